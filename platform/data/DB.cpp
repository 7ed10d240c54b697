// The dataset: in-memory rows, cursor, states, order, filter, events; data sources and links.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/data/DB.h"

namespace data {

namespace {

const Variant& NullValue() {
    static const Variant null;
    return null;
}

bool IsTextType(TFieldType type) {
    return type == ftString || type == ftWideString || type == ftMemo || type == ftWideMemo;
}

}  // namespace

TDataSet::TDataSet() : FIndexDefs(this) {}

TDataSet::~TDataSet() {
    for (TDataSource* source : FDataSources) source->FDataSet = nullptr;
    for (TField* field : FPersistent) {
        field->FDataSet = nullptr;
        field->FSlot = -1;
    }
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
    if (FState == state) return;
    FState = state;
    DataEvent(deUpdateState);
}

// ---------------------------------------------------------------------------------------------
// Fields

void TDataSet::AttachField(TField* field) {
    field->FDataSet = this;
    field->FSlot = -1;
    FPersistent.push_back(field);
    FFields.push_back(field);
}

void TDataSet::DetachField(TField* field) {
    std::erase(FPersistent, field);
    std::erase(FFields, field);
    for (auto& slotField : FSlotFields)
        if (slotField == field) slotField = nullptr;
    field->FDataSet = nullptr;
    field->FSlot = -1;
}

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

void TDataSet::BindFields() {
    FColumnCount = FFieldDefs.GetCount();
    if (!FPersistent.empty()) {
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
            if (index < 0) throw EDatabaseError("Field '" + field->GetFieldName() + "' not found");
            field->FSlot = index;
            FSlotFields[static_cast<size_t>(index)] = field;
        }
    }
    FSlotCount = FColumnCount + calculated;
    for (auto& record : FRecords) PadRecord(*record);
    for (auto& record : FDeleted) PadRecord(*record);
}

void TDataSet::PadRecord(TRecordBuffer& record) const {
    if (record.Values.size() != static_cast<size_t>(FSlotCount)) record.Values.resize(static_cast<size_t>(FSlotCount));
}

TRecordBuffer* TDataSet::ActiveBuffer() const {
    if (FCalcBuffer) return FCalcBuffer;
    if (FState == dsEdit || FState == dsInsert) return FEdit.get();
    return FCur;
}

const Variant& TDataSet::GetFieldValue(const TField& field) const {
    if (!FActive || field.FSlot < 0) return NullValue();
    const TRecordBuffer* record = ActiveBuffer();
    if (!record || static_cast<size_t>(field.FSlot) >= record->Values.size()) return NullValue();
    return record->Values[static_cast<size_t>(field.FSlot)];
}

void TDataSet::SetFieldValue(TField& field, Variant value) {
    CheckActive();
    if (field.FSlot < 0) throw EDatabaseError("Field '" + field.GetFieldName() + "' not found");
    const auto slot = static_cast<size_t>(field.FSlot);
    if (field.GetFieldKind() == fkCalculated) {
        TRecordBuffer* record = FCalcBuffer ? FCalcBuffer : ((FState == dsEdit || FState == dsInsert) ? FEdit.get() : nullptr);
        if (!record) throw EDatabaseError("Dataset not in edit or insert mode");
        record->Values[slot] = std::move(value);
        if (!FCalcBuffer) DataEvent(deFieldChange, &field);
        return;
    }
    if (FCalcBuffer) throw EDatabaseError("Field '" + field.GetFieldName() + "' cannot be modified");
    if (FState != dsEdit && FState != dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
    TRecordBuffer& record = *FEdit;
    record.Values[slot] = std::move(value);
    if (record.Changed.size() < static_cast<size_t>(FColumnCount)) record.Changed.resize(static_cast<size_t>(FColumnCount));
    record.Changed[slot] = true;
    FModified = true;
    CalculateFields(&record);
    DataEvent(deFieldChange, &field);
}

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

// ---------------------------------------------------------------------------------------------
// Opening and closing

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

void TDataSet::AddLoadedRecord(std::vector<Variant> values) {
    auto record = std::make_unique<TRecordBuffer>();
    record->Values = std::move(values);
    FRecords.push_back(std::move(record));
    FViewRebuilt = false;
}

void TDataSet::RecordApplied(TRecordBuffer& record) { record.MarkApplied(); }

void TDataSet::ForgetDeletedRecord(TRecordBuffer& record) {
    std::erase_if(FDeleted, [&](const std::unique_ptr<TRecordBuffer>& r) { return r.get() == &record; });
}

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

// ---------------------------------------------------------------------------------------------
// Order and view

std::vector<TDataSet::TKeyPart> TDataSet::KeyOf(const std::string& fields, TIndexOptions options) const {
    std::vector<TKeyPart> key;
    for (const std::string& name : SplitFieldNames(fields)) {
        const TField& field = FieldByName(name);
        key.push_back({field.FSlot, (options & ixCaseInsensitive) != 0});
    }
    return key;
}

void TDataSet::SetIndexName(const std::string& name) {
    if (!FActive) {
        FIndexName = name;
        return;
    }
    CheckBrowseMode();
    std::vector<TKeyPart> key;
    bool descending = false;
    if (!name.empty()) {
        const int index = FIndexDefs.IndexOf(name);
        if (index < 0) throw EDatabaseError("Index '" + name + "' not found");
        const TIndexDef& def = FIndexDefs.GetItem(index);
        key = KeyOf(def.GetFields(), def.GetOptions());
        descending = (def.GetOptions() & ixDescending) != 0;
    }
    // The same order again (the name as before, or another index on the same fields): the view is
    // already what a rebuild would make of it unless rows moved in ways a rebuild orders differently,
    // a filter may now decide otherwise (its handler may have changed), or the key holds calculated
    // values.
    const bool keep = FViewRebuilt && SameKey(key, descending) && !FFiltered;
    FIndexName = name;
    FKey = std::move(key);
    FDescending = descending;
    if (keep)
        EnsureOrdered();
    else
        RebuildView();
    if (!FCur) SetCursor(FView.empty() ? -1 : 0);
    FBof = FView.empty() || FPos == 0;
    FEof = FView.empty();
    CalculateFields(FCur);
    DataEvent(deDataSetChange);
}

void TDataSet::ResolveIndex() {
    // The index definitions were cleared: an open dataset falls back to its natural order.
    if (FIndexName.empty() || FIndexDefs.IndexOf(FIndexName) >= 0) return;
    FIndexName.clear();
    if (FActive && !FKey.empty()) {
        FKey.clear();
        FDescending = false;
        RebuildView();
        if (!FCur) SetCursor(FView.empty() ? -1 : 0);
        DataEvent(deDataSetChange);
    }
}

int TDataSet::CompareKeys(const TRecordBuffer& a, const TRecordBuffer& b) const {
    for (const TKeyPart& part : FKey) {
        const auto slot = static_cast<size_t>(part.Slot);
        const int c = CompareValues(a.Values[slot], b.Values[slot], part.CaseInsensitive);
        if (c != 0) return FDescending ? -c : c;
    }
    return 0;
}

bool TDataSet::Less(const TRecordBuffer* a, const TRecordBuffer* b) const { return CompareKeys(*a, *b) < 0; }

bool TDataSet::SameKey(const std::vector<TKeyPart>& key, bool descending) const {
    if (key.size() != FKey.size() || descending != FDescending) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i].Slot != FKey[i].Slot || key[i].CaseInsensitive != FKey[i].CaseInsensitive) return false;
        if (key[i].Slot >= FColumnCount) return false;  // calculated: the stored values go stale
    }
    return true;
}

namespace {

// One row's place in a keyed sort: its key bytes in the shared buffer, the 8 bytes after the prefix
// every key shares (big-endian, so that one integer compare decides most pairs) and its position.
struct TSortEntry {
    uint64_t Head;
    size_t Start;
    uint32_t Length;
    uint32_t Pos;
};

}  // namespace

// Orders the whole view by the current key through one byte string per row whose byte order is the
// key order: per part 0 for NULL, or 1, the text (ASCII letters folded for a case-insensitive part,
// a zero byte written as 0 1) and the end mark 0 0. Ties keep their view order, so the result is the
// stable sort by CompareKeys. Returns false and leaves the view alone when a key value is neither
// text nor NULL (numbers order by value, not by their bytes).
bool TDataSet::SortViewByKeyBytes() const {
    const size_t n = FView.size();
    if (n > std::numeric_limits<uint32_t>::max()) return false;
    std::vector<TSortEntry> entries(n);
    std::string bytes;
    for (size_t i = 0; i < n; ++i) {
        // The rows lie scattered over the heap: ask ahead for the row, then its values, then its key
        // texts, each from what an earlier step brought in.
        if (i + 16 < n) __builtin_prefetch(FView[i + 16]);
        if (i + 8 < n)
            for (const TKeyPart& part : FKey) __builtin_prefetch(&FView[i + 8]->Values[static_cast<size_t>(part.Slot)]);
        if (i + 4 < n)
            for (const TKeyPart& part : FKey) {
                const Variant& ahead = FView[i + 4]->Values[static_cast<size_t>(part.Slot)];
                if (ahead.IsString()) __builtin_prefetch(ahead.StringRef().data());
            }
        const size_t start = bytes.size();
        for (const TKeyPart& part : FKey) {
            const Variant& value = FView[i]->Values[static_cast<size_t>(part.Slot)];
            if (value.IsNull()) {
                bytes += '\0';
                continue;
            }
            if (!value.IsString()) return false;
            const std::string& text = value.StringRef();
            bytes += '\1';
            for (const char c : text) {
                if (c == 0) {
                    bytes += '\0';
                    bytes += '\1';
                } else {
                    bytes += (part.CaseInsensitive && c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
                }
            }
            bytes.append(2, '\0');
        }
        if (bytes.size() - start > std::numeric_limits<uint32_t>::max()) return false;
        if (i == 0 && bytes.size() <= 256) bytes.reserve(bytes.size() * n + n);  // keys alike in size: no regrowth
        entries[i] = {0, start, static_cast<uint32_t>(bytes.size() - start), static_cast<uint32_t>(i)};
    }

    // The prefix all keys share decides nothing; the head is taken from just after it.
    const char* const base = bytes.data();
    size_t common = n ? entries[0].Length : 0;
    for (size_t i = 1; i < n && common > 0; ++i) {
        const char* a = base + entries[0].Start;
        const char* b = base + entries[i].Start;
        const size_t limit = std::min<size_t>(common, entries[i].Length);
        size_t k = 0;
        while (k < limit && a[k] == b[k]) ++k;
        common = k;
    }
    for (TSortEntry& entry : entries) {
        uint64_t head = 0;
        for (size_t k = 0; k < 8; ++k) {
            const size_t at = common + k;
            const unsigned char byte = at < entry.Length ? static_cast<unsigned char>(base[entry.Start + at]) : 0;
            head = (head << 8) | byte;
        }
        entry.Head = head;
    }

    const bool descending = FDescending;
    const size_t skip = common + 8;
    std::sort(entries.begin(), entries.end(), [base, skip, descending](const TSortEntry& a, const TSortEntry& b) {
        int c = 0;
        if (a.Head != b.Head) {
            c = a.Head < b.Head ? -1 : 1;
        } else {
            const size_t restA = a.Length > skip ? a.Length - skip : 0;
            const size_t restB = b.Length > skip ? b.Length - skip : 0;
            const size_t rest = std::min(restA, restB);
            if (rest > 0) c = std::memcmp(base + a.Start + skip, base + b.Start + skip, rest);
            if (c == 0) c = a.Length < b.Length ? -1 : (a.Length > b.Length ? 1 : 0);
        }
        if (c != 0) return descending ? c > 0 : c < 0;
        return a.Pos < b.Pos;
    });

    std::string().swap(bytes);  // not needed any more: let it go before the new view is made
    std::vector<TRecordBuffer*> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = FView[entries[i].Pos];
    FView.swap(sorted);
    return true;
}

bool TDataSet::Accepts(TRecordBuffer& record) {
    if (!FFiltered || !FOnFilterRecord) return true;
    CalculateFields(&record);
    TFilterRecordEvent handler = FOnFilterRecord;
    TRecordBuffer* savedBuffer = FCalcBuffer;
    const TDataSetState savedState = FState;
    FCalcBuffer = &record;
    FState = dsFilter;
    bool accept = true;
    try {
        handler(*this, accept);
    } catch (...) {
        FCalcBuffer = savedBuffer;
        FState = savedState;
        throw;
    }
    FCalcBuffer = savedBuffer;
    FState = savedState;
    return accept;
}

void TDataSet::RebuildView() {
    FView.clear();
    FView.reserve(FRecords.size());
    for (auto& record : FRecords)
        if (Accepts(*record)) FView.push_back(record.get());
    if (!FKey.empty() && !SortViewByKeyBytes())
        std::stable_sort(FView.begin(), FView.end(), [this](const TRecordBuffer* a, const TRecordBuffer* b) { return Less(a, b); });
    FSortedCount = FView.size();
    FViewRebuilt = true;
    const auto it = std::find(FView.begin(), FView.end(), FCur);
    if (FCur && it != FView.end()) {
        FPos = static_cast<int>(it - FView.begin());
    } else {
        FCur = nullptr;
        FPos = -1;
    }
}

void TDataSet::EnsureOrdered() const {
    if (FSortedCount >= FView.size()) return;
    // Many rows out of place (a bulk load): one keyed sort of the whole view, ties in view order, is
    // what sorting the rest and merging it in gives.
    const size_t unsorted = FView.size() - FSortedCount;
    if (unsorted >= 64 && unsorted * 8 >= FView.size() && SortViewByKeyBytes()) {
        FSortedCount = FView.size();
        if (FCur) FPos = static_cast<int>(std::find(FView.begin(), FView.end(), FCur) - FView.begin());
        return;
    }
    auto less = [this](const TRecordBuffer* a, const TRecordBuffer* b) { return Less(a, b); };
    const auto middle = FView.begin() + static_cast<std::ptrdiff_t>(FSortedCount);
    std::stable_sort(middle, FView.end(), less);
    std::inplace_merge(FView.begin(), middle, FView.end(), less);
    FSortedCount = FView.size();
    if (FCur) FPos = static_cast<int>(std::find(FView.begin(), FView.end(), FCur) - FView.begin());
}

void TDataSet::PlaceInView(TRecordBuffer* record, bool atCursor) {
    if (FKey.empty()) {
        auto at = FView.end();
        if (atCursor && FInsertBefore) {
            const auto it = std::find(FView.begin(), FView.end(), FInsertBefore);
            if (it != FView.end())
                at = it;
            else
                FViewRebuilt = false;  // the rows hold it before that row, the view at its end
        }
        const auto inserted = FView.insert(at, record);
        FPos = static_cast<int>(inserted - FView.begin());
        FSortedCount = FView.size();
    } else {
        // Rows that arrive in order stay ordered; others wait at the end for EnsureOrdered.
        const bool inOrder = FSortedCount == FView.size() && (FView.empty() || !Less(record, FView.back()));
        FView.push_back(record);
        if (inOrder) FSortedCount = FView.size();
        FPos = static_cast<int>(FView.size()) - 1;
    }
    FCur = record;
}

void TDataSet::RemoveFromView(TRecordBuffer* record) {
    const auto it = std::find(FView.begin(), FView.end(), record);
    if (it == FView.end()) return;
    const auto index = static_cast<size_t>(it - FView.begin());
    FView.erase(it);
    if (index < FSortedCount) --FSortedCount;
    if (FSortedCount > FView.size()) FSortedCount = FView.size();
    if (FCur == record) {
        FCur = nullptr;
        FPos = -1;
    } else if (FCur) {
        FPos = static_cast<int>(std::find(FView.begin(), FView.end(), FCur) - FView.begin());
    }
}

void TDataSet::CheckUniqueKeys(const TRecordBuffer& record, const TRecordBuffer* self) const {
    for (int i = 0; i < FIndexDefs.GetCount(); ++i) {
        const TIndexDef& def = FIndexDefs.GetItem(i);
        if ((def.GetOptions() & (ixUnique | ixPrimary)) == 0) continue;
        const std::vector<TKeyPart> key = KeyOf(def.GetFields(), def.GetOptions());
        for (const auto& other : FRecords) {
            if (other.get() == self) continue;
            bool equal = true;
            for (const TKeyPart& part : key) {
                const auto slot = static_cast<size_t>(part.Slot);
                if (CompareValues(other->Values[slot], record.Values[slot], part.CaseInsensitive) != 0) {
                    equal = false;
                    break;
                }
            }
            if (equal) throw EDatabaseError("Key violation.");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TDataSet::SetCursor(int pos) {
    FPos = pos;
    FCur = (pos >= 0 && static_cast<size_t>(pos) < FView.size()) ? FView[static_cast<size_t>(pos)] : nullptr;
    if (!FCur) FPos = -1;
}

void TDataSet::AfterMove() {
    CalculateFields(FCur);
    DataEvent(deDataSetScroll);
    Fire(FAfterScroll);
}

bool TDataSet::IsEmpty() const { return !FActive || FView.empty(); }

int TDataSet::GetRecordCount() const {
    if (!FActive) return 0;
    return static_cast<int>(FView.size());
}

int TDataSet::GetRecNo() const {
    if (!FActive) return 0;
    EnsureOrdered();
    if (FState == dsInsert) {
        if (FAppending || !FInsertBefore) return static_cast<int>(FView.size()) + 1;
        return FPos + 1;
    }
    return FPos + 1;
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    Fire(FBeforeScroll);
    EnsureOrdered();
    SetCursor(FView.empty() ? -1 : 0);
    FBof = true;
    FEof = FView.empty();
    AfterMove();
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    Fire(FBeforeScroll);
    EnsureOrdered();
    SetCursor(static_cast<int>(FView.size()) - 1);
    FEof = true;
    FBof = FView.empty();
    AfterMove();
}

// A walk through an ordered view visits rows scattered over the heap: ask for the rows a few steps
// ahead so that reading them does not wait on memory. Each level reads only what an earlier call
// has already brought in: the row object eight steps ahead, its values four steps ahead, the texts
// of the values two steps ahead.
// Inlined: as a call its only effect is invisible to the compiler, which drops it as dead code.
[[gnu::always_inline]] inline void TDataSet::PrefetchAhead(int step) const {
    const auto at = [&](int distance) -> const TRecordBuffer* {
        const long pos = static_cast<long>(FPos) + static_cast<long>(step) * distance;
        return pos >= 0 && static_cast<size_t>(pos) < FView.size() ? FView[static_cast<size_t>(pos)] : nullptr;
    };
    if (const TRecordBuffer* record = at(8)) __builtin_prefetch(record);
    if (const TRecordBuffer* record = at(4)) {
        const char* values = reinterpret_cast<const char*>(record->Values.data());
        const size_t size = record->Values.size() * sizeof(Variant);
        for (size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(values + offset);
    }
    if (const TRecordBuffer* record = at(2))
        for (const Variant& value : record->Values)
            if (value.IsString()) __builtin_prefetch(value.StringRef().data());
}

int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    int moved = 0;
    if ((distance > 0 && FEof) || (distance < 0 && FBof) || distance == 0) return 0;
    Fire(FBeforeScroll);
    EnsureOrdered();
    FBof = FEof = false;
    const int count = static_cast<int>(FView.size());
    if (count == 0) {
        FBof = FEof = true;
    } else {
        int pos = FPos < 0 ? 0 : FPos;
        while (distance > 0) {
            if (pos < count - 1) {
                ++pos;
                --distance;
                ++moved;
            } else {
                FEof = true;
                break;
            }
        }
        while (distance < 0) {
            if (pos > 0) {
                --pos;
                ++distance;
                --moved;
            } else {
                FBof = true;
                break;
            }
        }
        SetCursor(pos);
        PrefetchAhead(moved > 0 ? 1 : -1);
    }
    AfterMove();
    return moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::SetRecNo(int value) {
    CheckActive();
    CheckBrowseMode();
    EnsureOrdered();
    if (FView.empty()) return;
    const int pos = std::clamp(value, 1, static_cast<int>(FView.size())) - 1;
    if (pos == FPos) return;
    Fire(FBeforeScroll);
    SetCursor(pos);
    FBof = FEof = false;
    AfterMove();
}

bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValue, TLocateOptions options) {
    return Locate(keyFields, std::vector<Variant>{keyValue}, options);
}

bool TDataSet::Locate(std::string_view keyFields, const std::vector<Variant>& keyValues, TLocateOptions options) {
    CheckActive();
    const std::vector<std::string> names = SplitFieldNames(keyFields);
    if (names.empty() || names.size() != keyValues.size())
        throw EDatabaseError("Locate needs one value for each key field");
    struct TPart {
        size_t Slot;
        bool Text;
        Variant Value;
    };
    std::vector<TPart> parts;
    bool calculated = false;
    for (size_t i = 0; i < names.size(); ++i) {
        const TField& field = FieldByName(names[i]);
        calculated = calculated || field.GetFieldKind() == fkCalculated;
        const bool text = IsTextType(field.GetDataType());
        Variant value = keyValues[i];
        if (!value.IsNull()) value = text ? Variant(value.ToString()) : field.Coerce(value);
        parts.push_back({static_cast<size_t>(field.FSlot), text, std::move(value)});
    }
    const bool caseInsensitive = (options & loCaseInsensitive) != 0;
    const bool partial = (options & loPartialKey) != 0;
    CheckBrowseMode();
    EnsureOrdered();
    for (size_t i = 0; i < FView.size(); ++i) {
        TRecordBuffer& record = *FView[i];
        if (calculated) CalculateFields(&record);
        bool match = true;
        for (const TPart& part : parts) {
            const Variant& value = record.Values[part.Slot];
            if (part.Value.IsNull() || value.IsNull()) {
                match = part.Value.IsNull() && value.IsNull();
            } else if (part.Text) {
                std::string have = value.ToString();
                const std::string& want = part.Value.StringRef();
                if (partial && have.size() > want.size()) have.resize(want.size());
                match = CompareValues(Variant(have), part.Value, caseInsensitive) == 0;
            } else {
                match = CompareValues(value, part.Value, false) == 0;
            }
            if (!match) break;
        }
        if (match) {
            Fire(FBeforeScroll);
            SetCursor(static_cast<int>(i));
            FBof = FEof = false;
            AfterMove();
            return true;
        }
    }
    return false;
}

bool TDataSet::FindKey(const std::vector<Variant>& keyValues) {
    CheckActive();
    if (FKey.empty()) throw EDatabaseError("No index currently active");
    if (keyValues.empty() || keyValues.size() > FKey.size()) throw EDatabaseError("Too many or too few key values");
    CheckBrowseMode();
    EnsureOrdered();
    std::vector<Variant> key;
    for (size_t i = 0; i < keyValues.size(); ++i) {
        const TField* field = FSlotFields[static_cast<size_t>(FKey[i].Slot)];
        key.push_back(field ? field->Coerce(keyValues[i]) : keyValues[i]);
    }
    auto compare = [&](const TRecordBuffer* record) {
        for (size_t i = 0; i < key.size(); ++i) {
            const int c = CompareValues(record->Values[static_cast<size_t>(FKey[i].Slot)], key[i], FKey[i].CaseInsensitive);
            if (c != 0) return FDescending ? -c : c;
        }
        return 0;
    };
    const auto it = std::partition_point(FView.begin(), FView.end(), [&](const TRecordBuffer* r) { return compare(r) < 0; });
    if (it == FView.end() || compare(*it) != 0) return false;
    Fire(FBeforeScroll);
    SetCursor(static_cast<int>(it - FView.begin()));
    FBof = FEof = false;
    AfterMove();
    return true;
}

void TDataSet::SetFiltered(bool value) {
    if (FFiltered == value) return;
    if (FActive) CheckBrowseMode();
    FFiltered = value;
    if (!FActive) return;
    FCur = nullptr;
    RebuildView();
    SetCursor(FView.empty() ? -1 : 0);
    FBof = true;
    FEof = FView.empty();
    CalculateFields(FCur);
    DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    EnsureOrdered();
    const int pos = FPos;
    InternalRefresh();
    for (auto& record : FRecords) PadRecord(*record);
    RebuildView();
    if (!FCur) SetCursor(std::min(std::max(pos, 0), static_cast<int>(FView.size()) - 1));
    FBof = FEof = FView.empty();
    CalculateFields(FCur);
    DataEvent(deDataSetChange);
}

// ---------------------------------------------------------------------------------------------
// Editing

void TDataSet::CheckBrowseMode() {
    CheckActive();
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
    FInsertBefore = append ? nullptr : FCur;
    FModified = false;
    SetState(dsInsert);
    try {
        Fire(FOnNewRecord);
    } catch (...) {
        DiscardEdit();
        throw;
    }
    FModified = false;
    CalculateFields(FEdit.get());
    DataEvent(deDataSetChange);
    Fire(FAfterInsert);
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) return;
    if (!FCur) {
        Insert();
        return;
    }
    Fire(FBeforeEdit);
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
    if (FState != dsEdit && FState != dsInsert) return;  // the handler cancelled
    TRecordBuffer& buffer = *FEdit;
    for (TField* field : FFields)
        if (field->GetRequired() && field->GetFieldKind() == fkData && buffer.Values[static_cast<size_t>(field->FSlot)].IsNull())
            throw EDatabaseError("Field '" + field->GetDisplayLabel() + "' must have a value");
    const bool inserting = FState == dsInsert;
    if (!inserting && buffer.Status == usUnmodified && FModified) {
        buffer.OldValues.assign(FEditOrigin->Values.begin(), FEditOrigin->Values.begin() + FColumnCount);
        buffer.Status = usModified;
    }
    CheckUniqueKeys(buffer, inserting ? nullptr : FEditOrigin);
    if (inserting || buffer.Status != usUnmodified) InternalPost(buffer, inserting);

    TRecordBuffer* record;
    if (inserting) {
        std::unique_ptr<TRecordBuffer> owned = std::move(FEdit);
        record = owned.get();
        const bool atCursor = FKey.empty() && !FAppending && FInsertBefore;
        auto at = FRecords.end();
        if (atCursor) {
            at = std::find_if(FRecords.begin(), FRecords.end(),
                              [&](const std::unique_ptr<TRecordBuffer>& r) { return r.get() == FInsertBefore; });
        }
        FRecords.insert(at, std::move(owned));
        if (Accepts(*record)) PlaceInView(record, atCursor);
    } else {
        record = FEditOrigin;
        const bool keyChanged = !FKey.empty() && CompareKeys(*record, buffer) != 0;
        *record = std::move(buffer);
        FEdit.reset();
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
    FBof = FEof = FView.empty();
    SetState(dsBrowse);
    CalculateFields(FCur);
    DataEvent(deDataSetChange);
    Fire(FAfterPost);
}

void TDataSet::Delete() {
    CheckActive();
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
        if (pending && owned->Status != usInserted) {
            if (owned->OldValues.empty())
                owned->OldValues.assign(owned->Values.begin(), owned->Values.begin() + FColumnCount);
            owned->Status = usDeleted;
            FDeleted.push_back(std::move(owned));
        }
    }
    SetCursor(std::min(pos, static_cast<int>(FView.size()) - 1));
    FBof = FEof = FView.empty();
    CalculateFields(FCur);
    DataEvent(deDataSetChange);
    Fire(FAfterDelete);
    Fire(FAfterScroll);
}

// ---------------------------------------------------------------------------------------------
// Notifications

void TDataSet::DataEvent(TDataEvent event, TField* field) {
    if (FDisableCount > 0) return;
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* source : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
            source->NotifyLinks(event, field);
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount == 0) {
        DataEvent(deUpdateState);
        DataEvent(deDataSetChange);
    }
}

TDataSource::~TDataSource() {
    if (FDataSet) std::erase(FDataSet->FDataSources, this);
    for (TDataLink* link : FLinks) {
        link->FDataSource = nullptr;
        link->FLinkActive = false;
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet) return;
    if (FDataSet) std::erase(FDataSet->FDataSources, this);
    FDataSet = dataSet;
    if (FDataSet) FDataSet->FDataSources.push_back(this);
    ActiveChanged();
}

void TDataSource::SetEnabled(bool value) {
    if (FEnabled == value) return;
    FEnabled = value;
    ActiveChanged();
}

void TDataSource::ActiveChanged() {
    const std::vector<TDataLink*> links = FLinks;
    for (TDataLink* link : links)
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->UpdateState();
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field) {
    if (!FEnabled) return;
    if (event == deUpdateState) {
        ActiveChanged();
    }
    const std::vector<TDataLink*> links = FLinks;
    for (TDataLink* link : links)
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->DataEvent(event, field);
    if (FOnDataChange && event != deUpdateState && event != deLayoutChange) {
        auto handler = FOnDataChange;
        handler(event == deFieldChange ? field : nullptr);
    }
}

TDataLink::~TDataLink() {
    if (FDataSource) std::erase(FDataSource->FLinks, this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == FDataSource) return;
    if (FDataSource) std::erase(FDataSource->FLinks, this);
    FDataSource = source;
    if (FDataSource) FDataSource->FLinks.push_back(this);
    UpdateState();
}

bool TDataLink::GetActive() const {
    return FDataSource && FDataSource->GetEnabled() && FDataSource->GetDataSet() && FDataSource->GetDataSet()->GetActive();
}

void TDataLink::UpdateState() {
    const bool active = GetActive();
    if (active != FLinkActive) {
        FLinkActive = active;
        ActiveChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, TField* field) {
    if (!FLinkActive) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange: RecordChanged(field); break;
    case deDataSetChange:
    case deLayoutChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(); break;
    case deUpdateState: EditingChanged(); break;
    }
}

void TFieldDataLink::SetFieldName(std::string name) {
    FFieldName = std::move(name);
    if (GetActive() && FOnDataChange) {
        auto handler = FOnDataChange;
        handler();
    }
}

TField* TFieldDataLink::GetField() const {
    TDataSet* dataSet = GetDataSet();
    if (!dataSet || !dataSet->GetActive() || FFieldName.empty()) return nullptr;
    return dataSet->FindField(FFieldName);
}

void TFieldDataLink::ActiveChanged() {
    if (FOnDataChange) {
        auto handler = FOnDataChange;
        handler();
    }
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (!FOnDataChange) return;
    if (field && field != GetField()) return;
    auto handler = FOnDataChange;
    handler();
}

}  // namespace data
