#pragma once
// A field value: NULL, text (UTF-8), integer, floating point or Boolean. Date-times travel as
// floating point (days since 1899-12-30), the way the fields store them.
//
// Text of up to InlineCapacity bytes is held inside the value itself; longer text in one block of
// its own. A table row is a vector of values, so most rows need no block beyond that vector.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace data {

class Variant {
public:
    enum TKind : uint8_t { vkNull, vkString, vkInteger, vkFloat, vkBoolean };

    // The longest text held in place (a zero byte follows it there too).
    static constexpr size_t InlineCapacity = 37;

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(std::string_view value) { SetText(value.data(), value.size()); }
    Variant(const std::string& value) : Variant(std::string_view(value)) {}
    Variant(const char* value) : Variant(std::string_view(value ? value : "")) {}
    Variant(int value) : Variant(static_cast<long long>(value)) {}
    Variant(long value) : Variant(static_cast<long long>(value)) {}
    Variant(long long value) : FKind(vkInteger) { Put(static_cast<int64_t>(value)); }
    Variant(unsigned value) : Variant(static_cast<long long>(value)) {}
    Variant(double value) : FKind(vkFloat) { Put(value); }
    Variant(bool value) : FKind(vkBoolean) { Put(value); }

    Variant(const Variant& other) { CopyFrom(other); }
    Variant(Variant&& other) noexcept { MoveFrom(other); }
    Variant& operator=(const Variant& other) {
        if (this != &other) {
            Release();
            CopyFrom(other);
        }
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            Release();
            MoveFrom(other);
        }
        return *this;
    }
    ~Variant() { Release(); }

    static Variant Null() { return Variant(); }

    TKind GetKind() const { return static_cast<TKind>(FKind); }
    bool IsNull() const { return FKind == vkNull; }
    bool IsString() const { return FKind == vkString; }
    bool IsNumeric() const { return FKind >= vkInteger; }  // integer, float or Boolean

    // Direct access; valid only for the matching kind. The text is followed by a zero byte, so
    // StringRef().data() may be read as a C string (up to an embedded zero byte).
    std::string_view StringRef() const {
        if (!OnHeap()) return std::string_view(FData, FInlineSize);
        const THeapText heap = Get<THeapText>();
        return std::string_view(heap.Data, heap.Size);
    }
    int64_t IntegerRef() const { return Get<int64_t>(); }
    double FloatRef() const { return Get<double>(); }
    bool BooleanRef() const { return Get<bool>(); }

    // Plain conversions: NULL gives "", 0, 0.0 or false. Text that is not a number raises
    // rtl::EConvertError with the run-time library's messages.
    std::string ToString() const;
    int64_t ToInteger() const;
    double ToFloat() const;
    bool ToBoolean() const;

    // Same kind and same value (NULL equals NULL); 1 and 1.0 are equal.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    static constexpr uint8_t HeapMark = 0xFF;  // FInlineSize of text held in a block

    struct THeapText {
        char* Data;
        size_t Size;
    };

    bool OnHeap() const { return FInlineSize == HeapMark; }
    template <class T>
    T Get() const {
        T value;
        std::memcpy(&value, FData, sizeof value);
        return value;
    }
    template <class T>
    void Put(const T& value) {
        std::memcpy(FData, &value, sizeof value);
    }
    void SetText(const char* data, size_t size);
    void CopyText(const Variant& other);
    void CopyFrom(const Variant& other) {
        if (other.IsString() && other.OnHeap())
            CopyText(other);
        else
            std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Variant));
    }
    void MoveFrom(Variant& other) noexcept {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Variant));
        if (other.IsString() && other.OnHeap()) {  // the block is ours now
            other.FKind = vkNull;
            other.FInlineSize = 0;
        }
    }
    void Release() noexcept {
        if (IsString() && OnHeap()) delete[] Get<THeapText>().Data;
    }

    // The text in place with its zero byte, the block of a longer text, or the number.
    alignas(8) char FData[InlineCapacity + 1] = {};
    uint8_t FInlineSize = 0;
    uint8_t FKind = vkNull;
};

static_assert(sizeof(Variant) == 40, "a value keeps the size of a text, its kind and a length");

// Ordering used by indexes: NULL first, then numbers by value, text byte-wise or without regard to
// ASCII letter case. Returns <0, 0 or >0. Text against a number compares their texts.
int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive);

}  // namespace data
