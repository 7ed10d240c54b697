/*
 * Implements TStringList over a vector of items, each holding a text, a raw object pointer and a
 * shared owner. A sorted list keeps its order by Compare, which is CompareStr with case or
 * AnsiCompareText without. Add finds its place through Find's binary search, while Insert and
 * SetStrings are refused on a sorted list. Changing Sorted or CaseSensitive sorts again. The
 * name=value helpers search line by line.
 */
#include "platform/rtl/Classes.h"

#include <algorithm>

namespace rtl {

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TStringList::Compare(std::string_view a, std::string_view b) const {
    return FCaseSensitive ? CompareStr(a, b) : AnsiCompareText(a, b);
}

const std::string& TStringList::Strings(int index) const {
    CheckIndex(index);
    return FItems[index].S;
}

void TStringList::SetStrings(int index, std::string value) {
    CheckIndex(index);
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    FItems[index].S = std::move(value);
}

// Unsorted lists append. On a sorted list, Find gives the first equal text or the insertion place.
// Example: in a, b, b, c, adding "b" with dupAccept gets index 1 from Find, steps past the equal
// items to 3, and inserts there. dupIgnore returns 1 and adds nothing.
int TStringList::AddItem(std::string s, void* object, std::shared_ptr<void> owned) {
    int index = Count();
    if (FSorted) {
        if (Find(s, index)) {
            if (FDuplicates == dupIgnore) return index;
            if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
            // dupAccept: after the equal ones, so equal texts keep the order they came in.
            while (index < Count() && Compare(FItems[index].S, s) == 0) ++index;
        }
    }
    InsertItem(index, TItem{std::move(s), object, std::move(owned)});
    return index;
}

void TStringList::InsertItem(int index, TItem item) { FItems.insert(FItems.begin() + index, std::move(item)); }

int TStringList::Add(std::string s) { return AddItem(std::move(s), nullptr, nullptr); }

int TStringList::AddObject(std::string s, void* object) { return AddItem(std::move(s), object, nullptr); }

// Index may equal Count, which appends.
void TStringList::Insert(int index, std::string s) {
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    InsertItem(index, TItem{std::move(s), nullptr, nullptr});
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

void TStringList::Clear() { FItems.clear(); }

void* TStringList::Objects(int index) const {
    CheckIndex(index);
    return FItems[index].Object;
}

// Binary search when sorted, else linear; either way the first equal text.
int TStringList::IndexOf(std::string_view s) const {
    if (FSorted) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(FItems[i].S, s) == 0) return i;
    return -1;
}

int TStringList::IndexOfObject(const void* object) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].Object == object) return i;
    return -1;
}

// Compares only the text before the first '=' under the list's case rule; lines without '=' never
// match. The search is linear even on a sorted list.
int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = FItems[i].S;
        auto eq = s.find('=');
        if (eq != std::string::npos && Compare(std::string_view(s).substr(0, eq), name) == 0) return i;
    }
    return -1;
}

std::string TStringList::Names(int index) const {
    const std::string& s = Strings(index);
    auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& s = Strings(index);
    auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

std::string TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

// An empty value deletes the line. On a sorted list the line is deleted and added again so it
// lands at its sorted place; otherwise it is replaced where it stands.
void TStringList::SetValues(std::string_view name, std::string_view value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    std::string line = std::string(name) + "=" + std::string(value);
    if (i < 0) {
        Add(std::move(line));
    } else if (FSorted) {
        Delete(i);
        Add(std::move(line));
    } else {
        FItems[i].S = std::move(line);
    }
}

// Every line, the last included, ends in CR LF; an empty list gives "".
std::string TStringList::Text() const {
    std::string text;
    for (const auto& item : FItems) {
        text += item.S;
        text += "\r\n";
    }
    return text;
}

// CR LF counts as one break: "a\r\n\nb" gives "a", "", "b". A trailing break adds no empty line.
// Lines go through Add, so a sorted list orders them and applies its duplicate rule.
void TStringList::SetText(std::string_view text) {
    Clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t e = i;
        while (e < text.size() && text[e] != '\r' && text[e] != '\n') ++e;
        Add(std::string(text.substr(i, e - i)));
        if (e < text.size() && text[e] == '\r') {
            ++e;
            if (e < text.size() && text[e] == '\n') ++e;
        } else if (e < text.size()) {
            ++e;
        }
        i = e;
    }
}

// A text is quoted when it is empty or holds a blank, comma, quote or control character, with
// inner quotes doubled: say "hi" becomes "say ""hi""".
std::string TStringList::CommaText() const {
    std::string text;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) text += ',';
        const std::string& s = FItems[i].S;
        bool quote = s.empty() || s.find_first_of(" ,\"") != std::string::npos;
        if (!quote) {
            for (unsigned char c : s)
                if (c < ' ') quote = true;
        }
        if (quote) {
            text += '"';
            for (char c : s) {
                text += c;
                if (c == '"') text += '"';
            }
            text += '"';
        } else {
            text += s;
        }
    }
    return text;
}

// The sort is stable, so equal texts keep their order.
void TStringList::Sort() {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const TItem& a, const TItem& b) { return Compare(a.S, b.S) < 0; });
}

void TStringList::SetSorted(bool value) {
    if (value && !FSorted) Sort();
    FSorted = value;
}

// The order depends on Compare, so a sorted list is sorted again.
void TStringList::SetCaseSensitive(bool value) {
    FCaseSensitive = value;
    if (FSorted) Sort();
}

// A lower-bound binary search, which assumes the list is sorted by Compare. For a, b, b, c and
// "b": mid 1 matches, so hi becomes 0; mid 0 is less, so lo becomes 1 and the result is index 1.
// When nothing matches, index is the insertion place.
bool TStringList::Find(std::string_view s, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = Compare(FItems[mid].S, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) found = true;  // keep going left to the first equal one
        }
    }
    index = lo;
    return found;
}

std::vector<std::string> TStringList::ToVector() const {
    std::vector<std::string> v;
    v.reserve(FItems.size());
    for (const auto& item : FItems) v.push_back(item.S);
    return v;
}

}  // namespace rtl
