/*
 * Builds the in-memory client dataset on top of the base dataset. CreateStorage takes field
 * definitions from the persistent data fields when none were given, clears the rows and sets
 * FCreated. Open then succeeds only because InternalOpen finds that flag set. Adding rows and
 * indexes is passed on to the base class.
 */
#include "platform/data/DBClient.h"

namespace data {

void TClientDataSet::CreateDataSet() {
    CreateStorage();
    Open();
}

void TClientDataSet::CreateStorage() {
    CheckInactive();
    if (GetFieldDefs().GetCount() == 0) {
        for (int i = 0; i < GetFieldCount(); ++i) {
            const TField& field = GetField(i);
            if (field.GetFieldKind() == fkData)
                GetFieldDefs().Add(field.GetFieldName(), field.GetDataType(), field.GetSize(), field.GetRequired());
        }
    }
    if (GetFieldDefs().GetCount() == 0) throw EDatabaseError("No fields defined. Cannot create dataset");
    ClearRecords();
    FCreated = true;
}

void TClientDataSet::InternalOpen() {
    // Only CreateStorage sets FCreated, so calling Open before CreateDataSet fails here.
    if (!FCreated) throw EDatabaseError("Missing data provider or data packet");
}

void TClientDataSet::EmptyDataSet() {
    CheckActive();
    Cancel();
    ClearRecords();
    First();
}

void TClientDataSet::AddRecord(std::vector<Variant> values) { AddRecordInBrowse(std::move(values)); }

void TClientDataSet::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options) {
    GetIndexDefs().Add(name, fields, options);
}

}  // namespace data
