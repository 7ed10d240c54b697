// The dataset's order and view: index keys, sorting, the filter and unique keys.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/data/DB.h"

namespace data {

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

// One row's place in a keyed sort: its key bytes in the shared buffer, the 16 bytes after the prefix
// every key shares (big-endian, so that integer compares decide most pairs) and its position.
struct TSortEntry {
    uint64_t Head;
    uint64_t Head2;
    size_t Start;
    uint32_t Length;
    uint32_t Pos;
};

// The rows lie scattered over the heap: ask ahead for the row, then its values, then its key
// texts, each from what an earlier step brought in.
template <typename TKey>
void PrefetchKeys(const std::vector<TRecordBuffer*>& view, size_t i, const TKey& key) {
    const size_t n = view.size();
    if (i + 16 < n) __builtin_prefetch(view[i + 16]);
    if (i + 8 < n)
        for (const auto& part : key) __builtin_prefetch(&view[i + 8]->Values[static_cast<size_t>(part.Slot)]);
    if (i + 4 < n)
        for (const auto& part : key) {
            const Variant& ahead = view[i + 4]->Values[static_cast<size_t>(part.Slot)];
            if (ahead.IsString()) __builtin_prefetch(ahead.StringRef().data());
        }
}

// Appends the row's key bytes; false when a key value is neither text nor NULL.
template <typename TKey>
bool AppendKeyBytes(std::string& bytes, const TRecordBuffer& row, const TKey& key) {
    // Sized once for the longest form (every byte a zero), written in place, then cut to what was used.
    size_t longest = 0;
    for (const auto& part : key) {
        const Variant& value = row.Values[static_cast<size_t>(part.Slot)];
        if (value.IsString())
            longest += 2 * value.StringRef().size() + 3;
        else if (value.IsNull())
            longest += 1;
        else
            return false;
    }
    const size_t start = bytes.size();
    bytes.resize(start + longest);
    char* out = bytes.data() + start;
    for (const auto& part : key) {
        const Variant& value = row.Values[static_cast<size_t>(part.Slot)];
        if (value.IsNull()) {
            *out++ = '\0';
            continue;
        }
        *out++ = '\1';
        for (const char c : value.StringRef()) {
            if (c == 0) {
                *out++ = '\0';
                *out++ = '\1';
            } else {
                *out++ = (part.CaseInsensitive && c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            }
        }
        *out++ = '\0';
        *out++ = '\0';
    }
    bytes.resize(static_cast<size_t>(out - bytes.data()));
    return true;
}

// The prefix all keys share decides nothing; the head is taken from just after it. Returns the
// prefix's length.
size_t SetHeads(std::vector<TSortEntry>& entries, const char* base) {
    const size_t n = entries.size();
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
        const auto word = [&](size_t from) {
            if (std::endian::native == std::endian::little && from + 8 <= entry.Length) {
                uint64_t head;
                std::memcpy(&head, base + entry.Start + from, 8);
                return __builtin_bswap64(head);
            }
            uint64_t head = 0;
            for (size_t k = 0; k < 8; ++k) {
                const size_t at = from + k;
                const unsigned char byte = at < entry.Length ? static_cast<unsigned char>(base[entry.Start + at]) : 0;
                head = (head << 8) | byte;
            }
            return head;
        };
        entry.Head = word(common);
        entry.Head2 = word(common + 8);
    }
    return common;
}

void SortEntries(std::vector<TSortEntry>& entries, const char* base, size_t common, bool descending) {
    const size_t skip = common + 16;
    std::sort(entries.begin(), entries.end(), [base, skip, descending](const TSortEntry& a, const TSortEntry& b) {
        int c = 0;
        if (a.Head != b.Head) {
            c = a.Head < b.Head ? -1 : 1;
        } else if (a.Head2 != b.Head2) {
            c = a.Head2 < b.Head2 ? -1 : 1;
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
}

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
        PrefetchKeys(FView, i, FKey);
        const size_t start = bytes.size();
        if (!AppendKeyBytes(bytes, *FView[i], FKey)) return false;
        if (bytes.size() - start > std::numeric_limits<uint32_t>::max()) return false;
        if (i == 0 && bytes.size() <= 256)
            bytes.reserve(bytes.size() * (n + 2) + n + 64);  // keys alike in size: no regrowth
        entries[i] = {0, 0, start, static_cast<uint32_t>(bytes.size() - start), static_cast<uint32_t>(i)};
    }

    const char* const base = bytes.data();
    SortEntries(entries, base, SetHeads(entries, base), FDescending);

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
        std::stable_sort(FView.begin(), FView.end(),
                         [this](const TRecordBuffer* a, const TRecordBuffer* b) { return Less(a, b); });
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

}  // namespace data
