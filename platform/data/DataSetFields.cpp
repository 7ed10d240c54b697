// The dataset's fields: binding, lookup by name, values and calculated fields.
#include "platform/data/DB.h"

namespace data {

// Every call returns the same function-local static, default-constructed Variant, built on first
// use, so callers can hand out a reference that never dangles.
const Variant& NullValue() {
    static const Variant null;
    return null;
}

// The field joins both the persistent list and the active list, and its slot stays -1 until
// BindFields runs, so until then SetFieldValue rejects it as not found.
void TDataSet::AttachField(TField* field) {
    field->FDataSet = this;
    field->FSlot = -1;
    FPersistent.push_back(field);
    FFields.push_back(field);
}

// Slot entries that point at the field are nulled rather than erased, so slot indexes of the other
// fields stay valid.
void TDataSet::DetachField(TField* field) {
    std::erase(FPersistent, field);
    std::erase(FFields, field);
    for (auto& slotField : FSlotFields)
        if (slotField == field) slotField = nullptr;
    field->FDataSet = nullptr;
    field->FSlot = -1;
}

// Linear, case-insensitive search in FFields order: if two fields share a name, the first one
// wins; returns nullptr when none matches.
TField* TDataSet::FindField(std::string_view name) const {
    for (TField* field : FFields)
        if (rtl::SameText(field->GetFieldName(), name)) return field;
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (!field) throw EDatabaseError("Field '" + std::string(name) + "' not found");
    return *field;
}

// When any persistent field exists, those fields replace the default ones; otherwise one default
// field is made or reused per column def. Data fields then take their column index as slot and
// calculated fields take the slots after the columns in FFields order: with 3 columns and two
// calculated fields, those get slots 3 and 4 and FSlotCount becomes 5. Stored and deleted rows are
// then resized to that count.
void TDataSet::BindFields() {
    FColumnCount = FFieldDefs.GetCount();
    if (!FPersistent.empty()) {
        // Owned default fields are unlinked from the dataset before clear() destroys them.
        for (auto& field : FOwnedFields) field->FDataSet = nullptr;
        FOwnedFields.clear();
        FFields = FPersistent;
    } else {
        // Default fields; those that still match a column are kept so that pointers stay valid.
        std::vector<std::unique_ptr<TField>> old = std::move(FOwnedFields);
        FOwnedFields.clear();
        FFields.clear();
        for (int i = 0; i < FColumnCount; ++i) {
            const TFieldDef& def = FFieldDefs.GetItem(i);
            std::unique_ptr<TField> field;
            for (auto& candidate : old) {
                // A default field is reused only if the name matches ignoring case, the type
                // matches what a new field of the def's type reports, and the size matches.
                if (candidate && rtl::SameText(candidate->GetFieldName(), def.GetName()) &&
                    candidate->GetDataType() == CreateFieldOfType(def.GetDataType(), 0)->GetDataType() &&
                    candidate->GetSize() == def.GetSize()) {
                    field = std::move(candidate);
                    break;
                }
            }
            if (!field) {
                field = CreateFieldOfType(def.GetDataType(), def.GetSize());
                field->FFieldName = def.GetName();
                field->FRequired = def.GetRequired();
            }
            field->FDataSet = this;
            FFields.push_back(field.get());
            FOwnedFields.push_back(std::move(field));
        }
        // Old default fields that matched no column are unlinked here, before `old` destroys them.
        for (auto& field : old)
            if (field) field->FDataSet = nullptr;
    }
    FSlotFields.assign(static_cast<size_t>(FColumnCount), nullptr);
    int calculated = 0;
    for (TField* field : FFields) {
        if (field->GetFieldKind() == fkCalculated) {
            field->FSlot = FColumnCount + calculated++;
            FSlotFields.push_back(field);
        } else {
            const int index = FFieldDefs.IndexOf(field->GetFieldName());
            // A non-calculated field needs a column of the same name, otherwise binding throws.
            if (index < 0) throw EDatabaseError("Field '" + field->GetFieldName() + "' not found");
            field->FSlot = index;
            FSlotFields[static_cast<size_t>(index)] = field;
        }
    }
    FSlotCount = FColumnCount + calculated;
    for (auto& record : FRecords) PadRecord(*record);
    for (auto& record : FDeleted) PadRecord(*record);
}

// Growing adds null Variants for new slots; a longer record is cut to FSlotCount.
void TDataSet::PadRecord(TRecordBuffer& record) const {
    if (record.Values.size() != static_cast<size_t>(FSlotCount)) record.Values.resize(static_cast<size_t>(FSlotCount));
}

// Calculated slots may be written inside the calc handler (into FCalcBuffer) or in edit/insert
// mode (into FEdit). Data slots may be written only in edit/insert mode and never from inside the
// handler. A data write also marks the column as changed, sets FModified and recomputes the
// calculated fields before notifying.
void TDataSet::SetFieldValue(TField& field, Variant value) {
    CheckActive();
    if (field.FSlot < 0) throw EDatabaseError("Field '" + field.GetFieldName() + "' not found");
    const auto slot = static_cast<size_t>(field.FSlot);
    if (field.GetFieldKind() == fkCalculated) {
        TRecordBuffer* record =
            FCalcBuffer ? FCalcBuffer : ((FState == dsEdit || FState == dsInsert) ? FEdit.get() : nullptr);
        if (!record) throw EDatabaseError("Dataset not in edit or insert mode");
        record->Values[slot] = std::move(value);
        // Writes made by the calc handler itself raise no field-change event.
        if (!FCalcBuffer) DataEvent(deFieldChange, &field);
        return;
    }
    if (FCalcBuffer) throw EDatabaseError("Field '" + field.GetFieldName() + "' cannot be modified");
    if (FState != dsEdit && FState != dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
    TRecordBuffer& record = *FEdit;
    record.Values[slot] = std::move(value);
    // Changed covers the data columns only, so calculated slots are never flagged as changed.
    if (record.Changed.size() < static_cast<size_t>(FColumnCount))
        record.Changed.resize(static_cast<size_t>(FColumnCount));
    record.Changed.Set(slot);
    FModified = true;
    CalculateFields(&record);
    DataEvent(deFieldChange, &field);
}

// Calculated slots are first reset to null, then the handler runs with FCalcBuffer on this record
// and state dsCalcFields. Both are restored on return or on an exception, so nested calls give
// back the outer buffer and state.
void TDataSet::CalculateFields(TRecordBuffer* record) {
    if (!record || FSlotCount == FColumnCount) return;
    for (size_t i = static_cast<size_t>(FColumnCount); i < record->Values.size(); ++i) record->Values[i] = Variant();
    if (!FOnCalcFields) return;
    TDataSetNotifyEvent handler = FOnCalcFields;
    TRecordBuffer* savedBuffer = FCalcBuffer;
    const TDataSetState savedState = FState;
    FCalcBuffer = record;
    FState = dsCalcFields;
    try {
        handler(*this);
    } catch (...) {
        FCalcBuffer = savedBuffer;
        FState = savedState;
        throw;
    }
    FCalcBuffer = savedBuffer;
    FState = savedState;
}

}  // namespace data
