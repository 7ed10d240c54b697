// The dataset: states, checks and events shared by its other files.
#include "platform/data/DB.h"

namespace data {

TDataSet::TDataSet() : FIndexDefs(this) {}

TDataSet::~TDataSet() {
    // Data sources and persistent fields outlive the dataset, so their back pointers are cleared
    // here; a field with slot -1 reads NullValue.
    for (TDataSource* source : FDataSources) source->FDataSet = nullptr;
    for (TField* field : FPersistent) {
        field->FDataSet = nullptr;
        field->FSlot = -1;
    }
    // Cleared before FOwnedFields frees them, so each field's destructor finds no dataset to
    // detach from.
    for (auto& field : FOwnedFields) field->FDataSet = nullptr;
}

void TDataSet::Fire(const TDataSetNotifyEvent& handler) {
    if (handler) {
        TDataSetNotifyEvent copy = handler;  // a handler may replace itself
        copy(*this);
    }
}

void TDataSet::CheckActive() const {
    if (!FActive) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
    if (FActive) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::SetState(TDataSetState state) {
    // Setting the same state again sends no deUpdateState to the data links.
    if (FState == state) return;
    FState = state;
    DataEvent(deUpdateState);
}

}  // namespace data
