// Moving the dataset's cursor, finding rows and refreshing.
#include <algorithm>

#include "platform/data/DB.h"

namespace data {

namespace {

// Key fields of these types are compared as strings in Locate, which is what allows partial and
// case-insensitive matching.
bool IsTextType(TFieldType type) {
    return type == ftString || type == ftWideString || type == ftMemo || type == ftWideMemo;
}

}  // namespace

// Any position outside the view, including -1, leaves no current row and sets FPos to -1.
void TDataSet::SetCursor(int pos) {
    FPos = pos;
    FCur = (pos >= 0 && static_cast<size_t>(pos) < FView.size()) ? FView[static_cast<size_t>(pos)] : nullptr;
    if (!FCur) FPos = -1;
}

// Calculated values are filled in before the scroll event and AfterScroll fire, so listeners see
// the current row complete.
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

// The number is 1-based. While inserting with append or without an FInsertBefore row, it is the
// count plus one: with 5 rows, 6.
int TDataSet::GetRecNo() const {
    if (!FActive) return 0;
    EnsureOrdered();
    if (FState == dsInsert) {
        if (FAppending || !FInsertBefore) return static_cast<int>(FView.size()) + 1;
        return FPos + 1;
    }
    return FPos + 1;
}

// BOF is always set here, and EOF as well when the view is empty.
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
    // The offset is computed in long so that step times distance added to FPos cannot overflow
    // int. Example: FPos 10, step -1, distance 8 gives position 2. Positions outside the view give
    // nullptr.
    const auto at = [&](int distance) -> const TRecordBuffer* {
        const long pos = static_cast<long>(FPos) + static_cast<long>(step) * distance;
        return pos >= 0 && static_cast<size_t>(pos) < FView.size() ? FView[static_cast<size_t>(pos)] : nullptr;
    };
    if (const TRecordBuffer* record = at(8)) __builtin_prefetch(record);
    if (const TRecordBuffer* record = at(4)) {
        const char* values = reinterpret_cast<const char*>(record->Values.data());
        const size_t size = record->Values.size() * sizeof(Variant);
        // Prefetches every 64-byte stretch of the value array, so arrays longer than 64 bytes are
        // fully covered.
        for (size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(values + offset);
    }
    if (const TRecordBuffer* record = at(2))
        for (const Variant& value : record->Values)
            if (value.IsString()) __builtin_prefetch(value.StringRef().data());
}

// Moves one row at a time and stops at either end with EOF or BOF set, returning the signed count
// actually moved. Example: 5 rows, cursor at index 3, MoveBy(4) moves once to index 4, sets EOF
// and returns 1. A zero distance, or a move toward an end already flagged, returns 0 with no
// events.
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
        // With no current row, counting starts from the first row.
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
        // The sign of the move picks the prefetch direction; a move of zero is treated as
        // backward.
        PrefetchAhead(moved > 0 ? 1 : -1);
    }
    AfterMove();
    return moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// The value is clamped to 1..count: 0 goes to row 1, and 99 on 10 rows goes to row 10. Landing on
// the current row fires nothing.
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

// Scans the view in order and stops at the first row where every key part matches. Key values are
// coerced once: to string for text fields, otherwise through the field's Coerce. A NULL key
// matches only a NULL value. With loPartialKey the row's text is cut to the key's length, so "Sm"
// matches "Smith". Calculated key fields are recomputed for each row before comparing.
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
                const std::string_view want = part.Value.StringRef();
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

// Binary search over the ordered view. Fewer values than key parts match on the leading parts
// only, and the first row whose key is not less than the values is taken. Values are coerced
// through the field in each key slot when one exists.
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
            const int c =
                CompareValues(record->Values[static_cast<size_t>(FKey[i].Slot)], key[i], FKey[i].CaseInsensitive);
            // Negating for a descending index keeps the comparison in step with the view's order,
            // which partition_point relies on.
            if (c != 0) return FDescending ? -c : c;
        }
        return 0;
    };
    const auto it =
        std::partition_point(FView.begin(), FView.end(), [&](const TRecordBuffer* r) { return compare(r) < 0; });
    // Not found when no row is not-less, or when the first such row differs from the values.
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
    // Clearing FCur makes RebuildView drop the old position, so the cursor always lands on the
    // first row.
    FCur = nullptr;
    RebuildView();
    SetCursor(FView.empty() ? -1 : 0);
    FBof = true;
    FEof = FView.empty();
    CalculateFields(FCur);
    DataEvent(deDataSetChange);
}

// Reloads the rows and pads them for calculated slots. If the current row left the view, the
// cursor moves to its old index clamped to the last row: index 7 with 5 rows left goes to index 4.
// BOF and EOF end up equal, true only when the view is empty.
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

}  // namespace data
