#include "hos/DorvelQuarrowToVantrellXml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "foundation/Log4Zerin.h"
#include "hos/FormattedStrToDateTime.h"
#include "platform/data/DBClient.h"

using namespace rtl;

namespace {

const char* const CreateCaller = "Create XmlConverter";

struct TFieldDef {
    const char* Name;
    int Width;
};

// The working table's fields, in table order.
enum TFieldNo { fnDriverId, fnEventTimestamp, fnEventStatusCode, fnLocation, fnLatitude, fnLongitude,
                fnOdometer, fnRemarks1, fnRemarks2, FieldCount };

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
enum TRowItem { riDriverId, riEventDate, riEventTime, riLatitude, riLongitude, riLocation, riStatusCode,
                riOdometer, riRemarks1, riRemarks2, riNone };

constexpr std::array<std::string_view, riNone> RowItemNames{
    "driverid", "eventdate", "eventtime", "eventlatitude", "eventlongitude", "locationname",
    "eventstatuscode", "totalvehiclemiles", "shippingunformation", "eventupdatetext"};

// The field each row item fills; the date and the time together fill EventTimestamp.
constexpr std::array<int, riNone> RowItemField{fnDriverId, -1, -1, fnLatitude, fnLongitude, fnLocation,
                                               fnEventStatusCode, fnOdometer, fnRemarks1, fnRemarks2};

TRowItem RowItemOf(const char* name)
{
    // The full name, prefix included, in lower case (ASCII letters only).
    char lower[24];
    size_t n = 0;
    for (; name[n] != '\0'; ++n) {
        if (n == sizeof lower)
            return riNone;
        const char c = name[n];
        lower[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(lower, n);
    for (size_t i = 0; i < RowItemNames.size(); ++i)
        if (RowItemNames[i] == key)
            return static_cast<TRowItem>(i);
    return riNone;
}

// The document is parsed with character data folded into its element, so "has child nodes" and
// "the text" look at both places.
bool HasChildNodes(const pugi::xml_node& node)
{
    return node.first_child() || (node.type() == pugi::node_element && *node.value() != '\0');
}

// The element's text when its content is a single piece of text; empty otherwise (child elements,
// mixed content) and for an empty element.
std::string_view TextOf(const pugi::xml_node& node)
{
    const pugi::xml_node child = node.first_child();
    if (!child)
        return node.value();
    if (*node.value() != '\0' || child.next_sibling())
        return {};
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
        return child.value();
    return {};
}

// Line and column (1-based) of a byte offset, for the parse error message.
std::string PositionText(const std::string& text, ptrdiff_t offset)
{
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

// Size of the saved document with CR LF line breaks, so the text can be made in one piece.
class TSizeWriter : public pugi::xml_writer {
public:
    size_t Size = 0;
    void write(const void* data, size_t size) override
    {
        const char* p = static_cast<const char*>(data);
        Size += size + static_cast<size_t>(std::count(p, p + size, '\n'));
    }
};

// Collects the saved document with CR LF line breaks, the convention of the e-log files. Attribute
// values never hold a raw line break (the writer escapes them), so every '\n' here is a layout break.
class TCrLfWriter : public pugi::xml_writer {
public:
    explicit TCrLfWriter(std::string& out) : FOut(out) {}
    void write(const void* data, size_t size) override
    {
        const char* p = static_cast<const char*>(data);
        const char* end = p + size;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) {
                FOut.append(p, end);
                break;
            }
            FOut.append(p, nl);
            FOut.append("\r\n", 2);
            p = nl + 1;
        }
    }

private:
    std::string& FOut;
};

// The text of a field of the current row, read in place.
const std::string& FieldText(const data::TField& field)
{
    static const std::string empty;
    const data::Variant& value = field.GetValue();
    return value.IsString() ? value.StringRef() : empty;
}

}  // namespace

std::string MapDutyStatusCode(const std::string& Code)
{
    std::string upper = Code;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (upper == "OFF")
        return "1";
    if (upper == "SB")
        return "2";
    if (upper == "D")
        return "3";
    return "4";
}

TDorvelQuarrowToVantrellXml::TDorvelQuarrowToVantrellXml(void* /*AOwner*/)
{
    TLog4Zerin::Debug(CreateCaller, "Start Create");
    TLog4Zerin::Debug(CreateCaller, "Create Dataset");
    FDataSet = std::make_unique<data::TClientDataSet>();
    for (const TFieldDef& def : FieldDefs)
        FDataSet->GetFieldDefs().Add(def.Name, data::ftString, def.Width);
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

std::string TDorvelQuarrowToVantrellXml::Convert(const ArrayOfString& Rows)
{
    DorvelXmlDoc = std::make_unique<pugi::xml_document>();
    if (!FDataSet->GetActive())
        FDataSet->Open();
    FDataSet->EmptyDataSet();

    size_t size = 0;
    for (const std::string& part : Rows)
        size += part.size();
    FDorvelText.clear();
    FDorvelText.shrink_to_fit();
    FDorvelText.reserve(size);
    for (const std::string& part : Rows)
        FDorvelText += part;
    if (FDorvelText.empty())
        throw EXmlParseError("The answer holds no XML document");

    // Parsed in place: the document's names and values point into FDorvelText.
    const pugi::xml_parse_result parsed = DorvelXmlDoc->load_buffer_inplace(
        FDorvelText.data(), FDorvelText.size(), pugi::parse_default | pugi::parse_embed_pcdata,
        pugi::encoding_utf8);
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
    // The parsed answer is not read again; let it go before the e-log is built.
    DorvelXmlDoc.reset();
    FDorvelText = std::string();

    std::string result;
    WriteELogXml(result);
    return result;
}

void TDorvelQuarrowToVantrellXml::LoadRows()
{
    // The rows are the children of the document element; a declaration, comment or processing
    // instruction before it is not the container.
    const pugi::xml_node container = DorvelXmlDoc->document_element();
    if (!container)
        throw EXmlParseError("The answer holds no XML document");

    std::array<data::TField*, FieldCount> fields{};
    for (int i = 0; i < FieldCount; ++i)
        fields[i] = &FDataSet->FieldByName(FieldDefs[i].Name);

    std::string timestamp;
    for (pugi::xml_node row = container.first_child(); row; row = row.next_sibling()) {
        std::string_view dateText, timeText;
        if (!HasChildNodes(row))
            continue;
        FDataSet->Append();
        for (pugi::xml_node item = row.first_child(); item; item = item.next_sibling()) {
            const TRowItem kind = RowItemOf(item.name());
            if (kind == riNone)
                continue;
            const std::string_view value = TextOf(item);
            if (kind == riEventDate || kind == riEventTime) {
                (kind == riEventDate ? dateText : timeText) = value;
                if (!dateText.empty() && !timeText.empty()) {
                    timestamp.assign(dateText);
                    timestamp += ' ';
                    timestamp += timeText;
                    fields[fnEventTimestamp]->SetAsString(timestamp);
                }
            } else {
                fields[RowItemField[kind]]->SetAsString(std::string(value));
            }
        }
        FDataSet->Post();
    }
}

void TDorvelQuarrowToVantrellXml::WriteELogXml(std::string& Result)
{
    Result.clear();
    if (!FDataSet->GetActive())
        FDataSet->Open();
    FDataSet->SetIndexName("byDriverDate");
    VtXmlDoc = std::make_unique<pugi::xml_document>();

    std::array<data::TField*, FieldCount> fields{};
    for (int i = 0; i < FieldCount; ++i)
        fields[i] = &FDataSet->FieldByName(FieldDefs[i].Name);

    FDataSet->First();
    if (FDataSet->GetEof()) {
        Result = "No Data";
    } else {
        const TDateTime firstDay = FormattedStrToDate("YYYY-MM-DD", FieldText(*fields[fnEventTimestamp]));
        FDataSet->Last();
        const TDateTime lastDay = FormattedStrToDate("YYYY-MM-DD", FieldText(*fields[fnEventTimestamp]));
        FDataSet->First();
        const std::string clearFrom = FormatDateTime("MM/DD/YYYY HH:NN AM/PM", firstDay);
        const std::string clearTo = FormatDateTime("MM/DD/YYYY 11:59:59 ", lastDay) + "PM";

        while (!FDataSet->GetEof()) {
            pugi::xml_document& doc = *VtXmlDoc;
            doc.reset();
            doc.append_child(pugi::node_declaration).append_attribute("version").set_value("1.0");
            pugi::xml_node root = doc.append_child("Vantrell_eLogs");

            const std::string groupId = FieldText(*fields[fnDriverId]);
            pugi::xml_node elog = root.append_child("elog");
            pugi::xml_node driver = elog.append_child("driver");
            driver.append_attribute("idnumber").set_value(groupId.c_str());
            pugi::xml_node points = elog.append_child("duty_status_points");
            points.append_attribute("timezone").set_value("GMT");

            do {
                pugi::xml_node point = points.append_child("point");
                point.append_attribute("status").set_value(
                    MapDutyStatusCode(Trim(FieldText(*fields[fnEventStatusCode]))).c_str());
                const TDateTime stamp =
                    FormattedStrToDateTime("YYYY-MM-DD HH:NN:SS", FieldText(*fields[fnEventTimestamp]));
                point.append_attribute("timestamp").set_value(FormatDateTime("MM/DD/YYYY HH:NN:SS", stamp).c_str());
                point.append_attribute("odometer").set_value(FieldText(*fields[fnOdometer]).c_str());
                point.append_attribute("location").set_value(FieldText(*fields[fnLocation]).c_str());
                point.append_attribute("latitude").set_value(FieldText(*fields[fnLatitude]).c_str());
                point.append_attribute("longitude").set_value(FieldText(*fields[fnLongitude]).c_str());
                point.append_attribute("remarks1").set_value(FieldText(*fields[fnRemarks1]).c_str());
                point.append_attribute("remarks2").set_value(FieldText(*fields[fnRemarks2]).c_str());
                FDataSet->Next();
            } while (!FDataSet->GetEof() && FieldText(*fields[fnDriverId]) == groupId);

            driver.append_attribute("clear_from").set_value(clearFrom.c_str());
            driver.append_attribute("clear_to").set_value(clearTo.c_str());

            // Each group's document replaces the previous one, so only the last needs its text.
            if (FDataSet->GetEof()) {
                TSizeWriter size;
                doc.save(size, "  ", pugi::format_indent, pugi::encoding_utf8);
                Result.reserve(size.Size);
                TCrLfWriter writer(Result);
                doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
            }
        }
    }
    TLog4Zerin::Debug("SaveToString", Result);
}
