#pragma once
// A field value: NULL, text (UTF-8), integer, floating point or Boolean. Date-times travel as
// floating point (days since 1899-12-30), the way the fields store them.
#include <cstdint>
#include <string>
#include <variant>

namespace data {

class Variant {
public:
    enum TKind : uint8_t { vkNull, vkString, vkInteger, vkFloat, vkBoolean };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(std::string value) : FValue(std::move(value)) {}
    Variant(std::string_view value) : FValue(std::string(value)) {}
    Variant(const char* value) : FValue(std::string(value ? value : "")) {}
    Variant(int value) : FValue(static_cast<int64_t>(value)) {}
    Variant(long value) : FValue(static_cast<int64_t>(value)) {}
    Variant(long long value) : FValue(static_cast<int64_t>(value)) {}
    Variant(unsigned value) : FValue(static_cast<int64_t>(value)) {}
    Variant(double value) : FValue(value) {}
    Variant(bool value) : FValue(value) {}

    static Variant Null() { return Variant(); }

    TKind GetKind() const { return static_cast<TKind>(FValue.index()); }
    bool IsNull() const { return FValue.index() == vkNull; }
    bool IsString() const { return FValue.index() == vkString; }
    bool IsNumeric() const { return FValue.index() >= vkInteger; }  // integer, float or Boolean

    // Direct access; valid only for the matching kind.
    const std::string& StringRef() const { return std::get<std::string>(FValue); }
    int64_t IntegerRef() const { return std::get<int64_t>(FValue); }
    double FloatRef() const { return std::get<double>(FValue); }
    bool BooleanRef() const { return std::get<bool>(FValue); }

    // Plain conversions: NULL gives "", 0, 0.0 or false. Text that is not a number raises
    // rtl::EConvertError with the run-time library's messages.
    std::string ToString() const;
    int64_t ToInteger() const;
    double ToFloat() const;
    bool ToBoolean() const;

    // Same kind and same value (NULL equals NULL); 1 and 1.0 are equal.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    std::variant<std::monostate, std::string, int64_t, double, bool> FValue;
};

// Ordering used by indexes: NULL first, then numbers by value, text byte-wise or without regard to
// ASCII letter case. Returns <0, 0 or >0. Text against a number compares their texts.
int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive);

}  // namespace data
