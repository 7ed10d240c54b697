#pragma once
// String lists: an ordered list of texts, each with an optional object, with name=value access.
#include "platform/rtl/SysUtils.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

class EStringListError : public Exception {
    using Exception::Exception;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    TStringList() = default;
    virtual ~TStringList() = default;
    TStringList(const TStringList&) = default;
    TStringList& operator=(const TStringList&) = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Index checks raise "List index out of bounds (%d)".
    const std::string& Strings(int index) const;
    const std::string& operator[](int index) const { return Strings(index); }
    void SetStrings(int index, std::string value);

    // Adds at the end, or at its sorted place when Sorted (where dupIgnore drops an equal text and
    // dupError raises "String list does not allow duplicates"). Returns the index.
    int Add(std::string s);
    int AddObject(std::string s, void* object);
    // Adds an object that the list owns: freed when its item is deleted or the list is cleared
    // or destroyed (copies of the list share it).
    template <typename T>
    int AddOwnedObject(std::string s, std::unique_ptr<T> object) {
        std::shared_ptr<void> holder(object.release(), [](void* p) { delete static_cast<T*>(p); });
        return AddItem(std::move(s), holder.get(), holder);
    }
    void Insert(int index, std::string s);
    void Delete(int index);
    void Clear();

    void* Objects(int index) const;
    template <typename T>
    T* ObjectAs(int index) const {
        return static_cast<T*>(Objects(index));
    }

    // Without case (by the locale's comparison) unless CaseSensitive; -1 when absent.
    int IndexOf(std::string_view s) const;
    int IndexOfObject(const void* object) const;

    // name=value lines: the name is the text before the first "=", the value the rest.
    int IndexOfName(std::string_view name) const;
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    std::string Values(std::string_view name) const;  // empty when absent
    // Sets the value of the first line of that name, adds "name=value" when absent, deletes the
    // line when value is empty.
    void SetValues(std::string_view name, std::string_view value);

    // The lines, each followed by CR LF; SetText splits on CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view text);
    // Comma-separated, texts with blanks, commas or quotes between double quotes.
    std::string CommaText() const;

    // Stable sort by the locale's comparison without case (or with case when CaseSensitive).
    void Sort();
    bool GetSorted() const { return FSorted; }
    void SetSorted(bool value);
    TDuplicates GetDuplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    bool GetCaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    // On a sorted list: True when found; index is its place or where it would go.
    bool Find(std::string_view s, int& index) const;

    std::vector<std::string> ToVector() const;

private:
    struct TItem {
        std::string S;
        void* Object = nullptr;
        std::shared_ptr<void> Owned;
    };
    int AddItem(std::string s, void* object, std::shared_ptr<void> owned);
    void InsertItem(int index, TItem item);
    int Compare(std::string_view a, std::string_view b) const;
    void CheckIndex(int index) const;

    std::vector<TItem> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
};

}  // namespace rtl
