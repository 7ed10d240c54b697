// Field objects, field and index definitions.
#include <cmath>

#include "platform/data/DB.h"

namespace data {

// Splits on ';', trims each piece and drops pieces left empty, so "A; B;;C" gives A, B, C and an
// empty text gives none. The loop runs while start <= size so the piece after the last ';' is read
// too: for "A;B", start goes 0 → 2 → 4 and stops.
std::vector<std::string> SplitFieldNames(std::string_view names) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string_view::npos) end = names.size();
        std::string name = rtl::Trim(names.substr(start, end - start));
        if (!name.empty()) result.push_back(std::move(name));
        start = end + 1;
    }
    return result;
}

// Counts UTF-8 characters by their lead bytes, skipping bytes of the form 10xxxxxx, and cuts just
// before the lead byte of character chars+1. A negative limit leaves the text whole. Example:
// "héllo" is 6 bytes and chars = 2. 'h' makes count 1, 0xC3 makes count 2, 0xA9 is skipped, and at
// 'l' (i = 3) count equals 2, giving "hé".
std::string CutToChars(const std::string& text, int chars) {
    if (chars < 0) return text;
    // Every character takes at least one byte, so a text with no more bytes than chars cannot hold
    // more characters.
    if (text.size() <= static_cast<size_t>(chars)) return text;  // fast path: bytes >= characters
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {  // first byte of a character
            if (count == chars) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

// ---------------------------------------------------------------------------------------------

TField::TField(TFieldType dataType, int size) : FDataType(dataType), FSize(size) {}

// A field still attached asks its dataset to detach it before it goes away.
TField::~TField() {
    if (FDataSet) FDataSet->DetachField(this);
}

// The dataset's CheckInactive runs before the change, and the same holds for the kind and the size
// below; if it raises, the old value stays.
void TField::SetFieldName(std::string name) {
    if (FDataSet) FDataSet->CheckInactive();
    FFieldName = std::move(name);
}

void TField::SetFieldKind(TFieldKind kind) {
    if (FDataSet) FDataSet->CheckInactive();
    FFieldKind = kind;
}

void TField::SetSize(int size) {
    if (FDataSet) FDataSet->CheckInactive();
    FSize = size;
}

// Both the new and the old dataset are checked before anything is detached, so a check that raises
// leaves the field where it was. Setting the same dataset again does nothing.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet) return;
    if (dataSet) dataSet->CheckInactive();
    if (FDataSet) {
        FDataSet->CheckInactive();
        FDataSet->DetachField(this);
    }
    if (dataSet) dataSet->AttachField(this);
}

// Every write needs a dataset and goes through the field type's Coerce before the dataset stores
// it.
void TField::SetValue(const Variant& value) {
    if (!FDataSet) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
    FDataSet->SetFieldValue(*this, Coerce(value));
}

// CoerceMoved lets a field type pass an rvalue on without a copy, as TStringField does for text
// already within its size.
void TField::SetValue(Variant&& value) {
    if (!FDataSet) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
    FDataSet->SetFieldValue(*this, CoerceMoved(std::move(value)));
}

std::string TField::GetAsString() const { return GetValue().ToString(); }
// The 64-bit value is narrowed to int.
int TField::GetAsInteger() const { return static_cast<int>(GetValue().ToInteger()); }
double TField::GetAsFloat() const { return GetValue().ToFloat(); }
bool TField::GetAsBoolean() const { return GetValue().ToBoolean(); }

// The base type stores any value as given.
Variant TField::Coerce(const Variant& value) const { return value; }

namespace {

// Empty text counts as NULL for the numeric, Boolean and date fields below.
bool IsEmptyText(const Variant& value) { return value.IsString() && value.StringRef().empty(); }

}  // namespace

// NULL passes through. A size of 0 or less means no limit. Other kinds become text first, then are
// cut to size characters. The byte check only decides whether to count: with size 3, a 4-byte text
// holding 3 characters reaches CutToChars and comes back whole.
Variant TStringField::Coerce(const Variant& value) const {
    if (value.IsNull()) return value;
    if (value.IsString()) {
        if (GetSize() > 0 && value.StringRef().size() > static_cast<size_t>(GetSize()))
            return Variant(CutToChars(std::string(value.StringRef()), GetSize()));
        return value;
    }
    return Variant(GetSize() > 0 ? CutToChars(value.ToString(), GetSize()) : value.ToString());
}

// Only text that fits is moved. Anything else falls back to Coerce, which copies.
Variant TStringField::CoerceMoved(Variant&& value) const {
    if (value.IsString() && (GetSize() <= 0 || value.StringRef().size() <= static_cast<size_t>(GetSize())))
        return std::move(value);
    return Coerce(value);
}

// Memo text has no size limit; other kinds become their text.
Variant TMemoField::Coerce(const Variant& value) const {
    if (value.IsNull() || value.IsString()) return value;
    return Variant(value.ToString());
}

// NULL shows as empty text.
std::string TIntegerField::GetAsString() const {
    const Variant& v = GetValue();
    return v.IsNull() ? std::string() : rtl::IntToStr(v.ToInteger());
}

// Text is trimmed and parsed as a 64-bit integer. Floats are rounded by ToInteger half away from
// zero (2.5 → 3, -2.5 → -3), and Booleans give 1 or 0.
Variant TIntegerField::Coerce(const Variant& value) const {
    if (value.IsNull() || IsEmptyText(value)) return Variant();
    if (value.GetKind() == Variant::vkInteger) return value;
    if (value.IsString()) return Variant(static_cast<long long>(rtl::StrToInt64(rtl::Trim(value.StringRef()))));
    return Variant(static_cast<long long>(value.ToInteger()));
}

std::string TFloatField::GetAsString() const {
    const Variant& v = GetValue();
    return v.IsNull() ? std::string() : rtl::FloatToStr(v.ToFloat());
}

// Text is parsed by rtl::StrToFloat; integers and Booleans become their number.
Variant TFloatField::Coerce(const Variant& value) const {
    if (value.IsNull() || IsEmptyText(value)) return Variant();
    if (value.GetKind() == Variant::vkFloat) return value;
    return Variant(value.ToFloat());
}

std::string TBooleanField::GetAsString() const {
    const Variant& v = GetValue();
    return v.IsNull() ? std::string() : (v.ToBoolean() ? "True" : "False");
}

// Accepts what Variant::ToBoolean accepts ("T", "1", "false" and so on); other text raises there.
Variant TBooleanField::Coerce(const Variant& value) const {
    if (value.IsNull() || IsEmptyText(value)) return Variant();
    return Variant(value.ToBoolean());
}

std::string TDateTimeField::GetAsString() const {
    const Variant& v = GetValue();
    return v.IsNull() ? std::string() : rtl::DateTimeToStr(v.ToFloat());
}

// Text is parsed by rtl::StrToDateTime; numbers are taken as day counts.
Variant TDateTimeField::Coerce(const Variant& value) const {
    if (value.IsNull() || IsEmptyText(value)) return Variant();
    if (value.IsString()) return Variant(rtl::StrToDateTime(value.StringRef()));
    return Variant(value.ToFloat());
}

std::string TDateField::GetAsString() const {
    const Variant& v = GetValue();
    return v.IsNull() ? std::string() : rtl::DateToStr(v.ToFloat());
}

// Truncation drops the time of day: 45000.75 → 45000.0, and -1.25 → -1.0, since it truncates
// toward zero.
Variant TDateField::Coerce(const Variant& value) const {
    Variant v = TDateTimeField::Coerce(value);
    if (v.IsNull()) return v;
    return Variant(std::trunc(v.FloatRef()));
}

std::string TTimeField::GetAsString() const {
    const Variant& v = GetValue();
    return v.IsNull() ? std::string() : rtl::TimeToStr(v.ToFloat());
}

// Non-empty text is parsed as a time alone. Anything else goes through the date-time rules, where
// NULL and "" give NULL. Only the fraction is kept, as a positive part of a day: 45000.75 → 0.75,
// and -1.25 → |−1.25 − (−1)| = 0.25.
Variant TTimeField::Coerce(const Variant& value) const {
    Variant v;
    if (value.IsString() && !value.StringRef().empty())
        v = Variant(rtl::StrToTime(value.StringRef()));
    else
        v = TDateTimeField::Coerce(value);
    if (v.IsNull()) return v;
    const double d = v.FloatRef();
    return Variant(std::fabs(d - std::trunc(d)));
}

// Only the string types take the size. The integer kinds share one class, as do float and currency
// and the two memo kinds. ftUnknown, and any value outside the switch, reach the throw.
std::unique_ptr<TField> CreateFieldOfType(TFieldType type, int size) {
    switch (type) {
    case ftString:
    case ftWideString: return std::make_unique<TStringField>(size);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return std::make_unique<TIntegerField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    case ftFloat:
    case ftCurrency: return std::make_unique<TFloatField>();
    case ftDate: return std::make_unique<TDateField>();
    case ftTime: return std::make_unique<TTimeField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftMemo:
    case ftWideMemo: return std::make_unique<TMemoField>();
    case ftUnknown: break;
    }
    throw EDatabaseError("Unsupported field type");
}

// ---------------------------------------------------------------------------------------------

void TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
    // Names are keyed in upper case, so "Code" and then "CODE" raise. try_emplace fails before
    // FItems changes. The mapped index is the size before emplace_back, which is the new item's
    // position.
    if (!FByName.try_emplace(rtl::UpperCase(name), static_cast<int>(FItems.size())).second)
        throw EDatabaseError("Duplicate field name '" + name + "'");
    FItems.emplace_back(name, dataType, size, required);
}

// Case-insensitive by the same upper-case key; -1 when absent.
int TFieldDefs::IndexOf(std::string_view name) const {
    auto it = FByName.find(rtl::UpperCase(name));
    return it == FByName.end() ? -1 : it->second;
}

void TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
    // Names are checked by a linear SameText search, so duplicates are refused regardless of case.
    if (IndexOf(name) >= 0) throw EDatabaseError("Duplicate index name '" + name + "'");
    FItems.emplace_back(name, fields, options);
}

void TIndexDefs::Clear() {
    FItems.clear();
    // The owner resolves its index again only after the items are gone.
    if (FOwner) FOwner->ResolveIndex();
}

// The first definition whose name matches regardless of case; -1 when none does.
int TIndexDefs::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (rtl::SameText(FItems[i].GetName(), name)) return static_cast<int>(i);
    return -1;
}

}  // namespace data
