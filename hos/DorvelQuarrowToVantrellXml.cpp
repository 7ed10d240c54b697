#include "hos/DorvelQuarrowToVantrellXml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/Log4Zerin.h"
#include "hos/FormattedStrToDateTime.h"
#include "platform/data/DBClient.h"
#include "platform/soap/SOAPXml.h"

using namespace rtl;

namespace {

const char* const CreateCaller = "Create XmlConverter";

// The parsed answer may take three times its text; an ordinary answer's tree takes about twice.
constexpr size_t TreeFactor = 3;
// A row of the working table takes about 500 bytes (its values, its record, its places in the table's lists):
// the rows may take five times the text, a row for every 100 bytes, which hold little more than a date and a
// time. The service's events are over 300 bytes.
constexpr size_t TableRowBytes = 512;
constexpr size_t TableFactor = 5;

struct TFieldDef {
    const char* Name;
    int Width;
};

// The working table's fields, in table order.
enum TFieldNo {
    fnDriverId,
    fnEventTimestamp,
    fnEventStatusCode,
    fnLocation,
    fnLatitude,
    fnLongitude,
    fnOdometer,
    fnRemarks1,
    fnRemarks2,
    FieldCount
};

constexpr std::array<TFieldDef, FieldCount> FieldDefs{{
    {"DriverId", 11},
    {"EventTimestamp", 40},
    {"EventStatusCode", 5},
    {"Location", 255},
    {"Latitude", 30},
    {"Longitude", 30},
    {"Odometer", 10},
    {"Remarks1", 255},
    {"Remarks2", 255},
}};

// What a row element's child does to the new record, by its lower-case name, in matching order.
enum TRowItem {
    riDriverId,
    riEventDate,
    riEventTime,
    riLatitude,
    riLongitude,
    riLocation,
    riStatusCode,
    riOdometer,
    riRemarks1,
    riRemarks2,
    riNone
};

constexpr std::array<std::string_view, riNone> RowItemNames{
    "driverid",     "eventdate",       "eventtime",         "eventlatitude",       "eventlongitude",
    "locationname", "eventstatuscode", "totalvehiclemiles", "shippingunformation", "eventupdatetext"};

// The field each row item fills; the date and the time together fill EventTimestamp.
constexpr std::array<int, riNone> RowItemField{
    fnDriverId, -1, -1, fnLatitude, fnLongitude, fnLocation, fnEventStatusCode, fnOdometer, fnRemarks1, fnRemarks2};

constexpr bool AllLowerCaseLetters() {
    for (const std::string_view name : RowItemNames)
        for (const char c : name)
            if (c < 'a' || c > 'z') return false;
    return true;
}
static_assert(AllLowerCaseLetters(), "RowItemOf matches a byte by setting its bit 0x20");

// True when the name, as long as the candidate, matches it without case: eight bytes at a time.
bool SameLetters(const char* name, std::string_view candidate) {
    const size_t n = candidate.size();
    if (n < 8) {
        size_t k = 0;
        while (k < n && (name[k] | 0x20) == candidate[k]) ++k;
        return k == n;
    }
    const auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w | 0x2020202020202020u;
    };
    for (size_t k = 0; k + 8 < n; k += 8)
        if (word(name + k) != word(candidate.data() + k)) return false;
    return word(name + n - 8) == word(candidate.data() + n - 8);  // the last eight, overlapping
}

TRowItem RowItemOf(const char* name) {
    // The full name, prefix included, without case (ASCII letters only); the length sorts most out.
    // The candidates are all lower-case letters, so a byte matches exactly when it is the candidate's
    // byte once its bit 0x20 is set (the letter in either case).
    const size_t n = std::strlen(name);
    for (size_t i = 0; i < RowItemNames.size(); ++i) {
        const std::string_view candidate = RowItemNames[i];
        if (candidate.size() != n) continue;
        if (SameLetters(name, candidate)) return static_cast<TRowItem>(i);
    }
    return riNone;
}

// The document is parsed with character data folded into its element, so "has child nodes" and
// "the text" look at both places.
bool HasChildNodes(const pugi::xml_node& node) {
    return node.first_child() || (node.type() == pugi::node_element && *node.value() != '\0');
}

// The element's text when its content is a single piece of text; empty otherwise (child elements,
// mixed content) and for an empty element. cdata tells whether the content starts with a CDATA
// section, whose text holds no references.
std::string_view TextOf(const pugi::xml_node& node, bool& cdata) {
    const pugi::xml_node child = node.first_child();
    cdata = child && child.type() == pugi::node_cdata;
    if (!child) return node.value();
    if (*node.value() != '\0' || child.next_sibling()) return {};
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return child.value();
    return {};
}

// Line and column (1-based) of a byte offset, for the parse error message.
std::string PositionText(const std::string& text, ptrdiff_t offset) {
    size_t line = 1, column = 1;
    const size_t end = std::min(text.size(), static_cast<size_t>(offset < 0 ? 0 : offset));
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Bytes kept in blocks of 1 MiB: it grows without ever copying what it holds, so a growing buffer
// never needs its old and its new storage at once. The first block may be smaller, for a small answer.
class TChunkedBuffer {
public:
    explicit TChunkedBuffer(size_t firstChunk = ChunkSize)
        : FFirstChunk(std::min(std::max<size_t>(firstChunk, 256), ChunkSize)) {}

    // Room for n bytes in one piece, to be filled by the caller.
    char* Take(size_t n) {
        if (FChunks.empty() || FRoom < n) {
            const size_t size = std::max(NextChunkSize(), n);
            FChunks.push_back({std::make_unique_for_overwrite<char[]>(size), 0});
            FRoom = size;
        }
        TChunk& chunk = FChunks.back();
        char* p = chunk.Data.get() + chunk.Used;
        chunk.Used += n;
        FRoom -= n;
        FSize += n;
        return p;
    }
    // Room for at least n bytes in one piece, filled by the caller, who then keeps what it used by Commit.
    char* Reserve(size_t n) {
        if (FChunks.empty() || FRoom < n) {
            const size_t size = std::max(NextChunkSize(), n);
            FChunks.push_back({std::make_unique_for_overwrite<char[]>(size), 0});
            FRoom = size;
        }
        TChunk& chunk = FChunks.back();
        return chunk.Data.get() + chunk.Used;
    }
    void Commit(size_t n) {
        FChunks.back().Used += n;
        FRoom -= n;
        FSize += n;
    }
    void Append(const char* p, size_t n) {
        while (n > 0) {
            if (FRoom == 0) NewChunk();
            const size_t part = std::min(n, FRoom);
            TChunk& chunk = FChunks.back();
            std::memcpy(chunk.Data.get() + chunk.Used, p, part);
            chunk.Used += part;
            FRoom -= part;
            FSize += part;
            p += part;
            n -= part;
        }
    }
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    void Clear() {
        FChunks.clear();
        FRoom = 0;
        FSize = 0;
    }
    // Calls f(data, size) for each block in order, letting each block go once f has read it.
    template <class F>
    void Drain(F&& f) {
        for (TChunk& chunk : FChunks) {
            f(static_cast<const char*>(chunk.Data.get()), chunk.Used);
            chunk.Data.reset();
        }
        Clear();
    }
    // Moves the bytes into one string sized once, letting each block go as soon as it is copied.
    void MoveTo(std::string& out) {
        out.reserve(out.size() + FSize);
        for (TChunk& chunk : FChunks) {
            out.append(chunk.Data.get(), chunk.Used);
            chunk.Data.reset();
        }
        Clear();
    }

private:
    static constexpr size_t ChunkSize = size_t(1) << 20;
    struct TChunk {
        std::unique_ptr<char[]> Data;
        size_t Used;
    };
    size_t NextChunkSize() const { return FChunks.empty() ? FFirstChunk : ChunkSize; }
    void NewChunk() {
        const size_t size = NextChunkSize();
        FChunks.push_back({std::make_unique_for_overwrite<char[]>(size), 0});
        FRoom = size;
    }
    size_t FFirstChunk;
    std::vector<TChunk> FChunks;
    size_t FRoom = 0;  // free bytes in the last block
    size_t FSize = 0;
};

// The row items of the answer in the order they are met, kept apart from the parsed document so that
// the document and the answer text are gone before the table fills: per row a row mark, then per value
// the field number, the length in 7-bit groups (low group first, high bit = more) and the bytes. A
// record never spans two blocks.
constexpr unsigned char RowMark = 0xFF;

class TRowStreamWriter {
public:
    explicit TRowStreamWriter(TChunkedBuffer& out) : FOut(out) {}
    void Row() {
        *FOut.Take(1) = static_cast<char>(RowMark);
        ++FRows;
    }
    size_t Rows() const { return FRows; }
    void Value(int field, std::string_view value) {
        char* p = Head(field, value.size());
        if (!value.empty()) std::memcpy(p, value.data(), value.size());  // an empty view may hold no pointer
    }
    void Timestamp(std::string_view date, std::string_view time) {
        char* p = Head(fnEventTimestamp, date.size() + 1 + time.size());
        std::memcpy(p, date.data(), date.size());
        p[date.size()] = ' ';
        std::memcpy(p + date.size() + 1, time.data(), time.size());
    }

private:
    // Writes the field number and the length; returns where the n value bytes go.
    char* Head(int field, size_t n) {
        size_t lengthBytes = 1;
        for (size_t rest = n; rest >= 0x80; rest >>= 7) ++lengthBytes;
        char* p = FOut.Take(1 + lengthBytes + n);
        *p++ = static_cast<char>(field);
        for (; n >= 0x80; n >>= 7) *p++ = static_cast<char>((n & 0x7F) | 0x80);
        *p++ = static_cast<char>(n);
        return p;
    }
    TChunkedBuffer& FOut;
    size_t FRows = 0;
};

// Values go into the table as well-formed XML 1.0 text, so that every document written from it can be
// read by a strict parser: the answer is parsed without resolving references, and each value is decoded
// here. A character XML 1.0 cannot carry (C0 controls other than tab, line feed and carriage return,
// U+FFFE, U+FFFF, surrogates, code points above U+10FFFF, whether sent raw or as a reference) becomes
// U+FFFD, and so does each maximal ill-formed UTF-8 sequence, as the Unicode Standard recommends.
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

constexpr std::array<bool, 256> MakePlainByte() {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c) table[static_cast<size_t>(c)] = c != '&';
    table['\t'] = table['\n'] = table['\r'] = true;
    return table;
}
constexpr std::array<bool, 256> PlainByte = MakePlainByte();

bool IsXmlChar(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

void AppendCodePoint(std::string& out, uint32_t cp) {
    if (!IsXmlChar(cp)) {
        out += Replacement;
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The reference at s[0] == '&' decoded onto out; returns its length, or 0 when it is none (an unknown
// entity or a broken reference stays text, as the parser would leave it).
size_t AppendReference(std::string_view s, std::string& out) {
    if (s.size() > 2 && s[1] == '#') {
        const bool hex = s[2] == 'x';
        size_t i = hex ? 3 : 2;
        const size_t first = i;
        uint32_t cp = 0;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t>(c - '0');
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                digit = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
            else
                break;
            cp = std::min<uint32_t>(cp * (hex ? 16 : 10) + digit, 0x110000);  // past the last code point
        }
        if (i == first || i == s.size() || s[i] != ';') return 0;
        AppendCodePoint(out, cp);
        return i + 1;
    }
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& [name, c] : entities)
        if (s.substr(0, name.size()) == name) {
            out += c;
            return name.size();
        }
    return 0;
}

// The UTF-8 sequence at the start of s onto out, or one U+FFFD for its maximal ill-formed part;
// returns the bytes used.
size_t AppendUtf8(std::string_view s, std::string& out) {
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80) {
        if (IsXmlChar(lead))
            out += static_cast<char>(lead);
        else
            out += Replacement;
        return 1;
    }
    size_t need;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        out += Replacement;
        return 1;
    }
    uint32_t cp = lead & (0x3Fu >> need);
    size_t i = 1;
    for (; i <= need; ++i) {
        const auto b = i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
        if (i == s.size() || b < low || b > high) {
            out += Replacement;
            return i;
        }
        cp = (cp << 6) | (b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    if (IsXmlChar(cp))
        out.append(s.data(), i);
    else
        out += Replacement;  // U+FFFE, U+FFFF
    return i;
}

// The value as it goes into the table: raw itself when it needs nothing, else its cleaned copy in
// scratch. CDATA text holds no references.
std::string_view CleanValue(std::string_view raw, bool references, std::string& scratch) {
    size_t i = 0;
    while (i < raw.size() && PlainByte[static_cast<unsigned char>(raw[i])]) ++i;
    if (i == raw.size()) return raw;
    scratch.assign(raw.data(), i);
    while (i < raw.size()) {
        size_t run = i;
        while (run < raw.size() && PlainByte[static_cast<unsigned char>(raw[run])]) ++run;
        scratch.append(raw.data() + i, run - i);
        i = run;
        if (i == raw.size()) break;
        if (raw[i] == '&' && references) {
            if (const size_t n = AppendReference(raw.substr(i), scratch)) {
                i += n;
                continue;
            }
            scratch += '&';
            ++i;
        } else {
            i += AppendUtf8(raw.substr(i), scratch);
        }
    }
    return scratch;
}

// The rows are the children of the container; a row without child nodes is skipped. A date and a
// time together make the timestamp, again each time either comes after both are known.
void WalkRows(const pugi::xml_node& container, TRowStreamWriter& sink) {
    std::string dateScratch, timeScratch, valueScratch;
    for (pugi::xml_node row = container.first_child(); row; row = row.next_sibling()) {
        std::string_view dateText, timeText;
        if (!HasChildNodes(row)) continue;
        sink.Row();
        for (pugi::xml_node item = row.first_child(); item; item = item.next_sibling()) {
            const TRowItem kind = RowItemOf(item.name());
            if (kind == riNone) continue;
            bool cdata = false;
            const std::string_view raw = TextOf(item, cdata);
            const bool references = !cdata;
            if (kind == riEventDate || kind == riEventTime) {
                if (kind == riEventDate)
                    dateText = CleanValue(raw, references, dateScratch);
                else
                    timeText = CleanValue(raw, references, timeScratch);
                if (!dateText.empty() && !timeText.empty()) sink.Timestamp(dateText, timeText);
            } else {
                sink.Value(RowItemField[kind], CleanValue(raw, references, valueScratch));
            }
        }
    }
}

// Attribute values are written as the XML writer writes them between double quotes: & < " as
// entities, control characters as two-digit character references, everything else (> ' and bytes
// above 127 included) as it is. A value ends at its first zero byte, as the C string it was handed over as.
constexpr std::array<unsigned char, 256> MakeAttrSpecial() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 32; ++c) table[static_cast<size_t>(c)] = 1;
    table['&'] = table['<'] = table['"'] = 1;
    return table;
}
constexpr std::array<unsigned char, 256> AttrSpecial = MakeAttrSpecial();

// Writes the escaped value at out, which has room for six bytes a byte of the value; returns the end.
char* EscapeInto(char* out, const char* s) {
    for (;;) {
        unsigned char c;
        while (!AttrSpecial[c = static_cast<unsigned char>(*s)]) {
            *out++ = static_cast<char>(c);
            ++s;
        }
        if (c == 0) return out;
        if (c == '&') {
            std::memcpy(out, "&amp;", 5);
            out += 5;
        } else if (c == '<') {
            std::memcpy(out, "&lt;", 4);
            out += 4;
        } else if (c == '"') {
            std::memcpy(out, "&quot;", 6);
            out += 6;
        } else {
            const char ref[5] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
            std::memcpy(out, ref, 5);
            out += 5;
        }
        ++s;
    }
}

// The most bytes an attribute takes: its lead ` name="`, the value escaped and the closing quote.
constexpr size_t AttrRoom(std::string_view lead, size_t valueSize) { return lead.size() + 6 * valueSize + 1; }

// One attribute at out: its lead ` name="`, the escaped value and the closing quote; returns the end.
char* AttrInto(char* out, std::string_view lead, const char* value) {
    std::memcpy(out, lead.data(), lead.size());
    out = EscapeInto(out + lead.size(), value);
    *out++ = '"';
    return out;
}

// One attribute: ` name="value"`.
void AppendAttr(TChunkedBuffer& out, std::string_view lead, const std::string& value) {
    char* const start = out.Reserve(AttrRoom(lead, value.size()));
    out.Commit(static_cast<size_t>(AttrInto(start, lead, value.c_str()) - start));
}

// The layout of the e-log document (two-space indent, CR LF line breaks). Each point is
// `      <point` + its attributes + PointEnd.
constexpr std::string_view DocumentStart = "<?xml version=\"1.0\"?>\r\n<Vantrell_eLogs>\r\n  <elog>\r\n    <driver";
constexpr std::string_view DriverEnd = " />\r\n    <duty_status_points timezone=\"GMT\">\r\n";
constexpr std::string_view PointStart = "      <point";
constexpr std::string_view PointEnd = " />\r\n";
constexpr std::string_view DocumentEnd = "    </duty_status_points>\r\n  </elog>\r\n</Vantrell_eLogs>\r\n";

// The point attributes that come straight from table fields, after status and timestamp.
constexpr std::array<std::pair<std::string_view, int>, 6> PointFieldAttrs{{
    {" odometer=\"", fnOdometer},
    {" location=\"", fnLocation},
    {" latitude=\"", fnLatitude},
    {" longitude=\"", fnLongitude},
    {" remarks1=\"", fnRemarks1},
    {" remarks2=\"", fnRemarks2},
}};
constexpr std::string_view StatusLead = " status=\"";
constexpr std::string_view TimestampLead = " timestamp=\"";

// Reorders a timestamp of the table, "YYYY-MM-DD HH:NN:SS" read by position, into "MM/DD/YYYY HH:NN:SS"
// with the date and time separators of the format settings, without the round trip through a date-time
// number, when every piece is plain digits of a valid date from 1900 on and a valid time. Anything else is
// left to the full parse and format (false), which also fails with its own message.
bool ReorderStamp(std::string_view text, std::string& out) {
    if (text.size() < 19) return false;
    const auto digits = [&](size_t at, size_t n, int& value) {
        value = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int y, m, d, h, n, sec;
    if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d) || !digits(11, 2, h) || !digits(14, 2, n) ||
        !digits(17, 2, sec))
        return false;
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m) || h > 23 || n > 59 || sec > 59) return false;
    const char dateSep = FormatSettings.DateSeparator, timeSep = FormatSettings.TimeSeparator;
    char stamp[24];
    char* p = stamp;
    const auto put = [&](size_t at, size_t count) {
        std::memcpy(p, text.data() + at, count);
        p += count;
    };
    put(5, 2);
    if (dateSep) *p++ = dateSep;
    put(8, 2);
    if (dateSep) *p++ = dateSep;
    put(0, 4);
    *p++ = ' ';
    put(11, 2);
    if (timeSep) *p++ = timeSep;
    put(14, 2);
    if (timeSep) *p++ = timeSep;
    put(17, 2);
    out.assign(stamp, static_cast<size_t>(p - stamp));
    return true;
}

// MapDutyStatusCode of the trimmed text, without making strings.
const char* StatusOf(std::string_view code) {
    while (!code.empty() && static_cast<unsigned char>(code.front()) <= ' ') code.remove_prefix(1);
    while (!code.empty() && static_cast<unsigned char>(code.back()) <= ' ') code.remove_suffix(1);
    const auto is = [&](std::string_view upper) {
        if (code.size() != upper.size()) return false;
        for (size_t i = 0; i < upper.size(); ++i)
            if (code[i] != upper[i] && code[i] != upper[i] - 'A' + 'a') return false;
        return true;
    };
    return is("OFF") ? "1" : is("SB") ? "2" : is("D") ? "3" : "4";
}

// The text of a field of the current row, read in place; a zero byte follows it.
std::string_view FieldText(const data::TField& field) {
    const data::Variant& value = field.GetValue();
    return value.IsString() ? value.StringRef() : std::string_view("");
}

}  // namespace

std::string MapDutyStatusCode(const std::string& Code) {
    std::string upper = Code;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "OFF") return "1";
    if (upper == "SB") return "2";
    if (upper == "D") return "3";
    return "4";
}

TDorvelQuarrowToVantrellXml::TDorvelQuarrowToVantrellXml(void* /*AOwner*/) {
    TLog4Zerin::Debug(CreateCaller, "Start Create");
    TLog4Zerin::Debug(CreateCaller, "Create Dataset");
    FDataSet = std::make_unique<data::TClientDataSet>();
    for (const TFieldDef& def : FieldDefs) FDataSet->GetFieldDefs().Add(def.Name, data::ftString, def.Width);
    TLog4Zerin::Debug(CreateCaller, "FDataSet.CreateDataSet");
    FDataSet->CreateDataSet();
    TLog4Zerin::Debug(CreateCaller, "Active true");
    FDataSet->Open();
    TLog4Zerin::Debug(CreateCaller, "Indes 1");
    FDataSet->AddIndex("byDriverDate", "DriverId; EventTimestamp", data::ixCaseInsensitive);
    TLog4Zerin::Debug(CreateCaller, "Index 2");
    FDataSet->SetIndexName("byDriverDate");
    TLog4Zerin::Debug(CreateCaller, "Done");
}

TDorvelQuarrowToVantrellXml::~TDorvelQuarrowToVantrellXml() = default;

std::string TDorvelQuarrowToVantrellXml::Convert(const ArrayOfString& Rows) {
    DorvelXmlDoc = std::make_unique<pugi::xml_document>();
    if (!FDataSet->GetActive()) FDataSet->Open();
    FDataSet->EmptyDataSet();

    size_t size = 0;
    for (const std::string& part : Rows) size += part.size();
    FDorvelText.clear();
    FDorvelText.shrink_to_fit();
    FDorvelText.reserve(size);
    for (const std::string& part : Rows) FDorvelText += part;
    if (FDorvelText.empty()) throw EXmlParseError("The answer holds no XML document");

    // Parsed in place: the document's names and values point into FDorvelText. References in values
    // are decoded by WalkRows.
    pugi::xml_parse_result parsed;
    bool exhausted = false;
    {
        soap::TXmlTreeBudget budget(soap::XmlTreeBudget(FDorvelText.size(), TreeFactor));
        parsed = DorvelXmlDoc->load_buffer_inplace(
            FDorvelText.data(), FDorvelText.size(),
            (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_embed_pcdata, pugi::encoding_utf8);
        exhausted = budget.Exhausted();
    }
    if (exhausted) throw EXmlParseError(soap::TooManyElementsMessage);
    if (!parsed)
        throw EXmlParseError(std::string("XML parse error: ") + parsed.description() + " (" +
                             PositionText(FDorvelText, parsed.offset) + ")");
    // The parser accepts several top-level elements; the rows of all but the first would be lost.
    const pugi::xml_node root = DorvelXmlDoc->document_element();
    for (pugi::xml_node other = root.next_sibling(); other; other = other.next_sibling())
        if (other.type() == pugi::node_element)
            throw EXmlParseError("XML parse error: More than one document element (" +
                                 PositionText(FDorvelText, other.offset_debug() - 1) + ")");

    LoadRows();
    // LoadRows has let the parsed answer and its text go.

    std::string result;
    WriteELogXml(result);
    return result;
}

void TDorvelQuarrowToVantrellXml::LoadRows() {
    // The rows are the children of the document element; a declaration, comment or processing
    // instruction before it is not the container.
    const pugi::xml_node container = DorvelXmlDoc->document_element();
    if (!container) throw EXmlParseError("The answer holds no XML document");

    TChunkedBuffer stream(FDorvelText.size());  // the rows' values take less room than their text
    {
        TRowStreamWriter writer(stream);
        WalkRows(container, writer);
        if (writer.Rows() > soap::XmlTreeBudget(FDorvelText.size(), TableFactor) / TableRowBytes)
            throw EXmlParseError(soap::TooManyElementsMessage);
    }
    // Everything the table needs is in the stream; the parsed answer and its text go first (swapped
    // out: assigning an empty string would keep the buffer).
    DorvelXmlDoc.reset();
    std::string().swap(FDorvelText);

    // Each row goes into the table in one step, its values as the field assignments would leave them.
    std::vector<data::Variant> values;
    bool inRow = false;
    stream.Drain([&](const char* p, size_t size) {
        const char* const end = p + size;
        while (p < end) {
            const auto head = static_cast<unsigned char>(*p++);
            if (head == RowMark) {
                if (inRow) FDataSet->AddRecord(std::move(values));
                values.assign(FieldCount, data::Variant());
                inRow = true;
                continue;
            }
            size_t length = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(*p++);
                length |= static_cast<size_t>(byte & 0x7F) << shift;
                if (byte < 0x80) break;
            }
            values[head] = data::Variant(std::string_view(p, length));
            p += length;
        }
    });
    if (inRow) FDataSet->AddRecord(std::move(values));
}

void TDorvelQuarrowToVantrellXml::WriteELogXml(std::string& Result) {
    Result.clear();
    if (!FDataSet->GetActive()) FDataSet->Open();
    FDataSet->SetIndexName("byDriverDate");

    std::array<data::TField*, FieldCount> fields{};
    for (int i = 0; i < FieldCount; ++i) fields[i] = &FDataSet->FieldByName(FieldDefs[i].Name);

    FDataSet->First();
    if (FDataSet->GetEof()) {
        Result = "No Data";
    } else {
        const TDateTime firstDay = FormattedStrToDate("YYYY-MM-DD", std::string(FieldText(*fields[fnEventTimestamp])));
        FDataSet->Last();
        const TDateTime lastDay = FormattedStrToDate("YYYY-MM-DD", std::string(FieldText(*fields[fnEventTimestamp])));
        FDataSet->First();
        const std::string clearFrom = FormatDateTime("MM/DD/YYYY HH:NN AM/PM", firstDay);
        const std::string clearTo = FormatDateTime("MM/DD/YYYY 11:59:59 ", lastDay) + "PM";

        // Each driver's group makes a document that replaces the previous one: the text starts again
        // with every group and the last one is kept.
        static const std::string stampFormat = "YYYY-MM-DD HH:NN:SS";
        std::string stampText;
        TChunkedBuffer text(static_cast<size_t>(FDataSet->GetRecordCount()) * 256 + 512);  // about a line a point
        while (!FDataSet->GetEof()) {
            const std::string groupId(FieldText(*fields[fnDriverId]));
            text.Clear();
            text.Append(DocumentStart);
            AppendAttr(text, " idnumber=\"", groupId);
            AppendAttr(text, " clear_from=\"", clearFrom);
            AppendAttr(text, " clear_to=\"", clearTo);
            text.Append(DriverEnd);
            do {
                const std::string_view stampField = FieldText(*fields[fnEventTimestamp]);
                if (!ReorderStamp(stampField, stampText))
                    stampText = FormatDateTime("MM/DD/YYYY HH:NN:SS",
                                               FormattedStrToDateTime(stampFormat, std::string(stampField)));
                std::array<std::string_view, PointFieldAttrs.size()> values;
                size_t room = PointStart.size() + AttrRoom(StatusLead, 1) + AttrRoom(TimestampLead, stampText.size()) +
                              PointEnd.size();
                for (size_t i = 0; i < values.size(); ++i) {
                    values[i] = FieldText(*fields[PointFieldAttrs[i].second]);
                    room += AttrRoom(PointFieldAttrs[i].first, values[i].size());
                }
                // The whole point written in one piece.
                char* const start = text.Reserve(room);
                char* out = start;
                std::memcpy(out, PointStart.data(), PointStart.size());
                out += PointStart.size();
                out = AttrInto(out, StatusLead, StatusOf(FieldText(*fields[fnEventStatusCode])));
                out = AttrInto(out, TimestampLead, stampText.c_str());
                for (size_t i = 0; i < values.size(); ++i)
                    out = AttrInto(out, PointFieldAttrs[i].first, values[i].data());
                std::memcpy(out, PointEnd.data(), PointEnd.size());
                out += PointEnd.size();
                text.Commit(static_cast<size_t>(out - start));
                FDataSet->Next();
            } while (!FDataSet->GetEof() && FieldText(*fields[fnDriverId]) == groupId);
            text.Append(DocumentEnd);
        }
        // The rows are not read again: they go before the text is put in one piece (the next
        // conversion would empty the table first anyway).
        FDataSet->EmptyDataSet();
        text.MoveTo(Result);
    }
    TLog4Zerin::Debug("SaveToString", Result);
}
