// Opening and closing a dataset.
#include "platform/data/DB.h"

namespace data {

// The open runs in this order: BeforeOpen, InternalOpen, binding, index key, view, first row, then
// the events. A failure while resolving the index or building the view puts the dataset back to
// inactive and rethrows. What InternalOpen loaded is not undone here.
void TDataSet::SetActive(bool value) {
    if (FActive == value) return;
    if (value) {
        Fire(FBeforeOpen);
        InternalOpen();
        BindFields();
        FActive = true;
        FState = dsBrowse;
        try {
            FKey.clear();
            FDescending = false;
            if (!FIndexName.empty()) {
                const int index = FIndexDefs.IndexOf(FIndexName);
                if (index < 0) throw EDatabaseError("Index '" + FIndexName + "' not found");
                const TIndexDef& def = FIndexDefs.GetItem(index);
                FKey = KeyOf(def.GetFields(), def.GetOptions());
                FDescending = (def.GetOptions() & ixDescending) != 0;
            }
            RebuildView();
            SetCursor(FView.empty() ? -1 : 0);
            FBof = true;
            FEof = FView.empty();
            CalculateFields(FCur);
        } catch (...) {
            FActive = false;
            FState = dsInactive;
            FView.clear();
            FCur = nullptr;
            throw;
        }
        DataEvent(deUpdateState);
        Fire(FAfterOpen);
        Fire(FAfterScroll);
    } else {
        // Any pending edit or insert is discarded without posting, and the cursor state is cleared
        // before InternalClose runs.
        Fire(FBeforeClose);
        FEdit.reset();
        FEditOrigin = nullptr;
        FInsertBefore = nullptr;
        FModified = false;
        FActive = false;
        FState = dsInactive;
        FView.clear();
        FSortedCount = 0;
        FCur = nullptr;
        FPos = -1;
        FBof = FEof = true;
        InternalClose();
        DataEvent(deUpdateState);
        Fire(FAfterClose);
    }
}

// Leaves an empty view that counts as rebuilt; the edit buffer is not touched here.
void TDataSet::ClearRecords() {
    FView.clear();
    FSortedCount = 0;
    FViewRebuilt = true;
    FRecords.clear();
    FDeleted.clear();
    FCur = nullptr;
    FPos = -1;
    FInsertBefore = nullptr;
}

// Values are stored as given, without coercion or padding to FSlotCount, and the view is marked as
// needing a rebuild.
void TDataSet::AddLoadedRecord(std::vector<Variant> values) {
    auto record = std::make_unique<TRecordBuffer>();
    record->Values = std::move(values);
    FRecords.push_back(std::move(record));
    FViewRebuilt = false;
}

void TDataSet::RecordApplied(TRecordBuffer& record) { record.MarkApplied(); }

// Matches by identity; the buffer is destroyed, so references to it become invalid.
void TDataSet::ForgetDeletedRecord(TRecordBuffer& record) {
    std::erase_if(FDeleted, [&](const std::unique_ptr<TRecordBuffer>& r) { return r.get() == &record; });
}

// The slot must be within this record's values. The value is coerced through the slot's field when
// one exists. If the record is the current row while browsing, its calculated fields are
// recomputed and a record change is announced.
void TDataSet::SetRecordValue(TRecordBuffer& record, int slot, const Variant& value) {
    if (slot < 0 || static_cast<size_t>(slot) >= record.Values.size()) throw EDatabaseError("Field index out of range");
    TField* field = static_cast<size_t>(slot) < FSlotFields.size() ? FSlotFields[static_cast<size_t>(slot)] : nullptr;
    record.Values[static_cast<size_t>(slot)] = field ? field->Coerce(value) : value;
    FViewRebuilt = false;  // a key value may have changed under the view
    if (&record == FCur && FState == dsBrowse) {
        CalculateFields(FCur);
        DataEvent(deRecordChange);
    }
}

}  // namespace data
