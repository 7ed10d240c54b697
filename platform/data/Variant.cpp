/*
 * Implements the text storage, conversions and ordering of Variant. SetText copies short text into
 * the value and longer text into a new block marked by HeapMark; the header's CopyFrom relies on
 * CopyText so that a copy gets its own block. Each conversion switches on the kind. CompareValues
 * orders values for indexes: NULL first, numbers by value, text byte-wise. operator== builds on it
 * but keeps text apart from numbers.
 */
#include "platform/data/Variant.h"

#include <cmath>
#include <cstring>

#include "platform/rtl/SysUtils.h"

namespace data {

// Up to 37 bytes are held in place, with the zero byte at FData[size] (FData holds 38). A 38-byte
// text gets a block of size+1 bytes, whose pointer and length are stored in FData, and FInlineSize
// is set to HeapMark.
void Variant::SetText(const char* data, size_t size) {
    FKind = vkString;
    if (size <= InlineCapacity) {
        if (size > 0) std::memcpy(FData, data, size);
        FData[size] = '\0';
        FInlineSize = static_cast<uint8_t>(size);
        return;
    }
    char* const block = new char[size + 1];
    std::memcpy(block, data, size);
    block[size] = '\0';
    Put(THeapText{block, size});
    FInlineSize = HeapMark;
}

// Gives the copy a block of its own, so releasing one value leaves the other's text intact.
void Variant::CopyText(const Variant& other) {
    const std::string_view text = other.StringRef();
    SetText(text.data(), text.size());
}

std::string Variant::ToString() const {
    switch (GetKind()) {
    case vkNull: return {};
    case vkString: return std::string(StringRef());
    case vkInteger: return rtl::IntToStr(IntegerRef());
    case vkFloat: return rtl::FloatToStr(FloatRef());
    case vkBoolean: return BooleanRef() ? "True" : "False";
    }
    return {};
}

// Text is trimmed before parsing. Floats round half away from zero: 2.5 → 3.
int64_t Variant::ToInteger() const {
    switch (GetKind()) {
    case vkNull: return 0;
    case vkString: return rtl::StrToInt64(rtl::Trim(StringRef()));
    case vkInteger: return IntegerRef();
    case vkFloat: return static_cast<int64_t>(std::llround(FloatRef()));
    case vkBoolean: return BooleanRef() ? 1 : 0;
    }
    return 0;
}

double Variant::ToFloat() const {
    switch (GetKind()) {
    case vkNull: return 0;
    case vkString: return rtl::StrToFloat(StringRef());
    case vkInteger: return static_cast<double>(IntegerRef());
    case vkFloat: return FloatRef();
    case vkBoolean: return BooleanRef() ? 1 : 0;
    }
    return 0;
}

// "True", "T", "1", "False", "F" and "0" are taken regardless of case, and blank text is false.
// Any other text raises, quoting the untrimmed text.
bool Variant::ToBoolean() const {
    switch (GetKind()) {
    case vkNull: return false;
    case vkString: {
        const std::string text = rtl::Trim(StringRef());
        if (rtl::SameText(text, "True") || rtl::SameText(text, "T") || text == "1") return true;
        if (text.empty() || rtl::SameText(text, "False") || rtl::SameText(text, "F") || text == "0") return false;
        throw rtl::EConvertError("'" + std::string(StringRef()) + "' is not a valid boolean value");
    }
    case vkInteger: return IntegerRef() != 0;
    case vkFloat: return FloatRef() != 0;
    case vkBoolean: return BooleanRef();
    }
    return false;
}

namespace {

// Booleans count as 1 or 0, so true orders equal to 1.
double NumberOf(const Variant& v) {
    switch (v.GetKind()) {
    case Variant::vkInteger: return static_cast<double>(v.IntegerRef());
    case Variant::vkFloat: return v.FloatRef();
    case Variant::vkBoolean: return v.BooleanRef() ? 1 : 0;
    default: return 0;
    }
}

// Without case, only ASCII A–Z are folded, and bytes compare as unsigned, so UTF-8 multibyte
// characters sort after ASCII. A shorter prefix comes first: "ab" < "abc".
int CompareBytes(std::string_view a, std::string_view b, bool caseInsensitive) {
    if (!caseInsensitive) {
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

// Two integers compare exactly; any other pair of numbers compares as doubles. Text against a
// number compares their texts: "10" against 9 compares "10" with "9" and gives -1.
int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive) {
    const bool an = a.IsNull(), bn = b.IsNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (a.IsString() && b.IsString()) return CompareBytes(a.StringRef(), b.StringRef(), caseInsensitive);
    if (a.IsNumeric() && b.IsNumeric()) {
        if (a.GetKind() == Variant::vkInteger && b.GetKind() == Variant::vkInteger)
            return a.IntegerRef() < b.IntegerRef() ? -1 : (a.IntegerRef() > b.IntegerRef() ? 1 : 0);
        const double x = NumberOf(a), y = NumberOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return CompareBytes(a.ToString(), b.ToString(), caseInsensitive);
}

// NULL equals only NULL. Text never equals a number even when CompareValues gives 0 ("1" against
// 1), while 1, 1.0 and true are equal.
bool operator==(const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    if (a.IsString() != b.IsString()) return false;
    return CompareValues(a, b, false) == 0;
}

}  // namespace data
