// Inserting, editing, posting and deleting rows of a dataset.
#include <algorithm>
#include <memory>

#include "platform/data/DB.h"

namespace data {

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // A modified buffer is posted and an unmodified one is cancelled, so browse mode is reached
    // either way.
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Append() { StartInsert(true); }
void TDataSet::Insert() { StartInsert(false); }

void TDataSet::StartInsert(bool append) {
    CheckActive();
    CheckBrowseMode();
    Fire(FBeforeInsert);
    auto record = std::make_unique<TRecordBuffer>();
    record->Values.resize(static_cast<size_t>(FSlotCount));
    record->Status = usInserted;
    FEdit = std::move(record);
    FEditOrigin = nullptr;
    FAppending = append;
    // Insert puts the new row before the current one; Append leaves this null so the row goes at
    // the end.
    FInsertBefore = append ? nullptr : FCur;
    FModified = false;
    SetState(dsInsert);
    // If OnNewRecord throws, the insert is abandoned and the dataset returns to browse before the
    // exception goes on.
    try {
        Fire(FOnNewRecord);
    } catch (...) {
        DiscardEdit();
        throw;
    }
    // Values set by OnNewRecord do not count as changes, so leaving the row untouched cancels it
    // rather than posting defaults.
    FModified = false;
    CalculateFields(FEdit.get());
    DataEvent(deDataSetChange);
    Fire(FAfterInsert);
}

void TDataSet::Edit() {
    CheckActive();
    // Editing while already editing does nothing, and with no current row Edit becomes Insert.
    if (FState == dsEdit || FState == dsInsert) return;
    if (!FCur) {
        Insert();
        return;
    }
    Fire(FBeforeEdit);
    // Edits go to a copy; the stored row changes only on Post.
    FEdit = std::make_unique<TRecordBuffer>(*FCur);
    FEditOrigin = FCur;
    FModified = false;
    SetState(dsEdit);
    CalculateFields(FEdit.get());
    DataEvent(deRecordChange);
    Fire(FAfterEdit);
}

void TDataSet::DiscardEdit() {
    FEdit.reset();
    FEditOrigin = nullptr;
    FInsertBefore = nullptr;
    FModified = false;
    SetState(dsBrowse);
    CalculateFields(FCur);
    DataEvent(deDataSetChange);
}

void TDataSet::Cancel() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) return;
    Fire(FBeforeCancel);
    DiscardEdit();
    Fire(FAfterCancel);
}

void TDataSet::Post() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
    Fire(FBeforePost);
    // A BeforePost handler may call Cancel, and then nothing is posted.
    if (FState != dsEdit && FState != dsInsert) return;  // the handler cancelled
    TRecordBuffer& buffer = *FEdit;
    for (TField* field : FFields)
        if (field->GetRequired() && field->GetFieldKind() == fkData &&
            buffer.Values[static_cast<size_t>(field->FSlot)].IsNull())
            throw EDatabaseError("Field '" + field->GetDisplayLabel() + "' must have a value");
    const bool inserting = FState == dsInsert;
    // Old values are saved only when an unmodified row is first changed, so later edits keep the
    // values from before the first change.
    if (!inserting && buffer.Status == usUnmodified && FModified) {
        buffer.OldValues.assign(FEditOrigin->Values.begin(), FEditOrigin->Values.begin() + FColumnCount);
        buffer.Status = usModified;
    }
    CheckUniqueKeys(buffer, inserting ? nullptr : FEditOrigin);
    // An edit that changed nothing in an unmodified row skips InternalPost.
    if (inserting || buffer.Status != usUnmodified) InternalPost(buffer, inserting);

    TRecordBuffer* record;
    if (inserting) {
        std::unique_ptr<TRecordBuffer> owned = std::move(FEdit);
        record = owned.get();
        // The row goes before the row that was current at Insert only when there is no sort key
        // and this is not an append. Otherwise it goes at the end of the rows.
        const bool atCursor = FKey.empty() && !FAppending && FInsertBefore;
        auto at = FRecords.end();
        if (atCursor) {
            at = std::find_if(FRecords.begin(), FRecords.end(),
                              [&](const std::unique_ptr<TRecordBuffer>& r) { return r.get() == FInsertBefore; });
        }
        FRecords.insert(at, std::move(owned));
        // A row the filter rejects is stored but not shown.
        if (Accepts(*record)) PlaceInView(record, atCursor);
    } else {
        record = FEditOrigin;
        const bool keyChanged = !FKey.empty() && CompareKeys(*record, buffer) != 0;
        *record = std::move(buffer);
        FEdit.reset();
        // A row that now fails the filter leaves the view, and the cursor keeps its index, clamped
        // to the last row. For example, 4 in a 5-row view becomes 3 once the view holds 4 rows, or
        // -1 if the view is empty.
        if (!Accepts(*record)) {
            EnsureOrdered();
            const int pos = FPos;
            RemoveFromView(record);
            SetCursor(std::min(pos, static_cast<int>(FView.size()) - 1));
        } else if (keyChanged) {
            RemoveFromView(record);
            PlaceInView(record, false);
            FViewRebuilt = false;  // among equal keys it now follows rows it comes before in the rows
        }
    }
    FEditOrigin = nullptr;
    FInsertBefore = nullptr;
    FModified = false;
    // Bof and Eof are both true exactly when the view is empty.
    FBof = FEof = FView.empty();
    SetState(dsBrowse);
    CalculateFields(FCur);
    DataEvent(deDataSetChange);
    Fire(FAfterPost);
}

void TDataSet::AddRecordInBrowse(std::vector<Variant> values) {
    CheckActive();
    CheckBrowseMode();
    // Values past the last column are dropped; missing ones become default values.
    values.resize(static_cast<size_t>(FColumnCount));
    for (size_t slot = 0; slot < values.size(); ++slot) {
        const TField* field = FSlotFields[slot];
        // NULL stands for a field not assigned: it stays NULL, as in a new row.
        if (field && field->GetFieldKind() == fkData && !values[slot].IsNull())
            values[slot] = field->CoerceMoved(std::move(values[slot]));
    }
    auto owned = std::make_unique<TRecordBuffer>();
    owned->Values = std::move(values);
    PadRecord(*owned);
    TRecordBuffer* const record = owned.get();
    // Calculated fields are computed before the row is stored or filtered.
    CalculateFields(record);
    FRecords.push_back(std::move(owned));
    if (Accepts(*record)) {
        // As PlaceInView for a new row, but the cursor stays: rows in order stay ordered, others wait
        // at the end for EnsureOrdered.
        const bool inOrder =
            FKey.empty() || (FSortedCount == FView.size() && (FView.empty() || !Less(record, FView.back())));
        FView.push_back(record);
        if (inOrder) FSortedCount = FView.size();
    }
    DataEvent(deDataSetChange);
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting during an insert just cancels the new row.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (!FCur) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    Fire(FBeforeDelete);
    if (FState == dsEdit) {
        FEdit.reset();
        FEditOrigin = nullptr;
        FModified = false;
        SetState(dsBrowse);
    }
    TRecordBuffer* record = FCur;
    // The BeforeDelete handler may have emptied the dataset.
    if (!record) return;  // the handler emptied the dataset
    const bool pending = InternalDelete(*record);
    EnsureOrdered();
    const int pos = FPos;
    RemoveFromView(record);
    const auto it = std::find_if(FRecords.begin(), FRecords.end(),
                                 [&](const std::unique_ptr<TRecordBuffer>& r) { return r.get() == record; });
    if (it != FRecords.end()) {
        std::unique_ptr<TRecordBuffer> owned = std::move(*it);
        FRecords.erase(it);
        // Inserted rows are simply destroyed. Other rows go to FDeleted with their old values when
        // InternalDelete reports a pending delete.
        if (pending && owned->Status != usInserted) {
            if (owned->OldValues.empty())
                owned->OldValues.assign(owned->Values.begin(), owned->Values.begin() + FColumnCount);
            owned->Status = usDeleted;
            FDeleted.push_back(std::move(owned));
        }
    }
    // The cursor keeps its index, clamped to the new last row.
    SetCursor(std::min(pos, static_cast<int>(FView.size()) - 1));
    FBof = FEof = FView.empty();
    CalculateFields(FCur);
    DataEvent(deDataSetChange);
    Fire(FAfterDelete);
    Fire(FAfterScroll);
}

}  // namespace data
