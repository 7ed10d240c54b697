/*
 * Tests the converter that turns the service's XML answer, delivered as an array of string pieces,
 * into one driver's e-log document, or the text "No Data". Row, Event and Answer build answers;
 * Convert runs a fresh converter on them; ReadELog and ReadELogStrictly read the result back into
 * the driver's attributes and each point's attributes in document order. The fixture saves and
 * restores the global FormatSettings, because one test changes the date and time separators that
 * timestamps are written with. The cases cover piece joining, point order, element matching, field
 * widths, character replacement, timestamp parsing, errors, several drivers and the debug log.
 */
#include "hos/DorvelQuarrowToVantrellXml.h"

#include "foundation/Log4Zerin.h"
#include "hos/FormattedStrToDateTime.h"
#include "tests/support/TempDir.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <utility>

using namespace rtl;

namespace {

using TAttrs = std::map<std::string, std::string>;
using TItems = std::vector<std::pair<std::string, std::string>>;

std::string ReadFixture(const std::string& name) {
    // Read in binary so line endings stay byte-exact for the document comparison; a missing file
    // fails the test and gives an empty string.
    std::ifstream in(std::string(QD_FIXTURES_DIR) + "/elog/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Escapes only '&' and '<', which is enough for element content; '>' and quotes may stand as they
// are.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

// One row element of the service answer with the given children, in order.
std::string Row(const TItems& items) {
    // Element names go in unescaped, so tests can use prefixed names such as "a:LocationName".
    std::string row = "<Row>";
    for (const auto& [name, value] : items) row += "<" + name + ">" + Escaped(value) + "</" + name + ">";
    return row + "</Row>";
}

std::string Event(const std::string& driver, const std::string& date, const std::string& time,
                  const std::string& status = "D") {
    return Row({{"DriverId", driver}, {"EventDate", date}, {"EventTime", time}, {"EventStatusCode", status}});
}

std::string Answer(const std::string& rows) { return "<DutyStatus>" + rows + "</DutyStatus>"; }

// A new converter per call, so no state from an earlier conversion can leak in;
// AConverterCanBeUsedAgain tests reuse separately.
std::string Convert(const ArrayOfString& parts) {
    TDorvelQuarrowToVantrellXml converter(nullptr);
    return converter.Convert(parts);
}

// The written e-log, read back: the driver's attributes and each point's attributes in order.
struct TELog {
    TAttrs driver;
    std::vector<TAttrs> points;
};

// Keyed by name, so attribute order is lost; at() on a missing attribute throws and fails the
// test.
TAttrs AttrsOf(const pugi::xml_node& node) {
    TAttrs attrs;
    for (const pugi::xml_attribute& a : node.attributes()) attrs[a.name()] = a.value();
    return attrs;
}

TELog ReadELog(const std::string& text) {
    pugi::xml_document doc;
    // On a parse failure the document is empty and child() yields null nodes, so the result has no
    // driver attributes and no points.
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    const pugi::xml_node elog = doc.child("Vantrell_eLogs").child("elog");
    TELog result;
    result.driver = AttrsOf(elog.child("driver"));
    for (const pugi::xml_node& point : elog.child("duty_status_points").children("point"))
        result.points.push_back(AttrsOf(point));
    return result;
}

// The written e-log read by a strict XML 1.0 parser: a document it refuses fails the test.
TELog ReadELogStrictly(const std::string& text) {
    TELog result;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &result);
    // A lambda without captures converts to the C function pointer expat wants; the result reaches
    // it through the user data.
    XML_SetStartElementHandler(parser, [](void* user, const XML_Char* name, const XML_Char** attrs) {
        auto* elog = static_cast<TELog*>(user);
        TAttrs* target = nullptr;
        if (std::string(name) == "driver") target = &elog->driver;
        // emplace_back adds one entry per point element, so points keep document order.
        if (std::string(name) == "point") target = &elog->points.emplace_back();
        // Expat passes attributes as alternating names and values ending in a null pointer;
        // elements other than driver and point are skipped.
        for (int i = 0; target && attrs[i]; i += 2) (*target)[attrs[i]] = attrs[i + 1];
    });
    // The final argument 1 marks this as the whole input, so an unfinished document is an error
    // too.
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(parser)) << " at line " << XML_GetCurrentLineNumber(parser)
                    << ", column " << XML_GetCurrentColumnNumber(parser) << "\n"
                    << text;
    XML_ParserFree(parser);
    return result;
}

class ConverterTest : public ::testing::Test {
protected:
    // Saved because DatesFollowTheRegionalSeparators writes to the global FormatSettings, and
    // later tests expect '/' and ':'.
    void SetUp() override { FSaved = FormatSettings; }
    void TearDown() override { FormatSettings = FSaved; }

private:
    decltype(FormatSettings) FSaved;
};

}  // namespace

// The answer arrives in pieces cut anywhere (inside tags and characters); it starts with a declaration
// and a comment, names its elements in any case, and lists its events out of time order.
TEST_F(ConverterTest, JoinsPiecesAndWritesTheFixtureDocument) {
    const std::string answer = ReadFixture("answer_one_driver.xml");
    ArrayOfString parts;
    // Seven-byte pieces, the last shorter, so cuts fall inside tags, entities and multi-byte
    // characters.
    for (size_t at = 0; at < answer.size(); at += 7) parts.push_back(answer.substr(at, 7));
    EXPECT_EQ(ReadFixture("elog_one_driver.xml"), Convert(parts));
}

TEST_F(ConverterTest, PointsFollowTheTimestampOrder) {
    const std::string answer = Answer(Event("7", "2016-07-20", "09:00:00") + Event("7", "2016-07-18", "23:59:59") +
                                      Event("7", "2016-07-20", "08:59:59") + Event("7", "2016-07-19", "00:00:00"));
    // The cut at byte 50 splits an element.
    const TELog elog = ReadELog(Convert({answer.substr(0, 50), answer.substr(50)}));
    std::vector<std::string> stamps;
    for (const TAttrs& p : elog.points) stamps.push_back(p.at("timestamp"));
    EXPECT_EQ((std::vector<std::string>{"07/18/2016 23:59:59", "07/19/2016 00:00:00", "07/20/2016 08:59:59",
                                        "07/20/2016 09:00:00"}),
              stamps);
}

TEST_F(ConverterTest, RowElementNamesMatchInAnyCaseButNotWithAPrefix) {
    struct Case {
        std::string name;
        std::string attribute;  // empty: the element is ignored
    };
    // Each name maps to one attribute by an exact match apart from case; a near name, a shorter
    // name or a namespace prefix maps to nothing.
    const Case cases[] = {
        {"LocationName", "location"},
        {"LOCATIONNAME", "location"},
        {"eventlatitude", "latitude"},
        {"EventLongitude", "longitude"},
        {"TotalVehicleMiles", "odometer"},
        {"ShippingUnformation", "remarks1"},
        {"EventUpdateText", "remarks2"},
        {"ShippingInformation", ""},
        {"a:LocationName", ""},
        {"Location", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer =
            "<DutyStatus xmlns:a='urn:x'>" +
            Row({{"DriverId", "7"}, {"EventDate", "2016-07-20"}, {"EventTime", "10:00:00"}, {c.name, "v"}}) +
            "</DutyStatus>";
        const TELog elog = ReadELog(Convert({answer}));
        ASSERT_EQ(1u, elog.points.size());
        for (const char* attr : {"odometer", "location", "latitude", "longitude", "remarks1", "remarks2"})
            EXPECT_EQ(attr == c.attribute ? "v" : "", elog.points[0].at(attr)) << attr;
    }
}

TEST_F(ConverterTest, ValuesOfRowElements) {
    struct Case {
        std::string row;
        std::string location;
        std::string timestamp;
    };
    const std::string stamp = "<EventDate>2016-07-20</EventDate><EventTime>10:00:00</EventTime>";
    // EventTime set twice shows that the later value is used for the timestamp, while an empty
    // EventDate does not change it.
    const Case cases[] = {
        // an element that holds elements has no text
        {"<Row>" + stamp + "<LocationName>x<b>y</b></LocationName></Row>", "", "07/20/2016 10:00:00"},
        {"<Row>" + stamp + "<LocationName/></Row>", "", "07/20/2016 10:00:00"},
        {"<Row>" + stamp + "<LocationName><![CDATA[<a&b>]]></LocationName></Row>", "<a&b>", "07/20/2016 10:00:00"},
        // a later element of the same name overwrites the earlier value
        {"<Row>" + stamp + "<LocationName>one</LocationName><LocationName>two</LocationName></Row>", "two",
         "07/20/2016 10:00:00"},
        {"<Row>" + stamp + "<EventTime>11:30:00</EventTime></Row>", "", "07/20/2016 11:30:00"},
        // an empty later date does not undo the timestamp made before it
        {"<Row>" + stamp + "<EventDate/></Row>", "", "07/20/2016 10:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const TELog elog = ReadELog(Convert({"<DutyStatus>" + c.row + "</DutyStatus>"}));
        ASSERT_EQ(1u, elog.points.size());
        EXPECT_EQ(c.location, elog.points[0].at("location"));
        EXPECT_EQ(c.timestamp, elog.points[0].at("timestamp"));
    }
}

TEST_F(ConverterTest, LongValuesAreCutToTheFieldWidth) {
    std::string accented;
    // 300 two-byte characters cut to 255 characters, 510 bytes, show the width counts characters,
    // not bytes.
    for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";  // é
    std::string accentedCut;
    for (int i = 0; i < 255; ++i) accentedCut += "\xC3\xA9";
    struct Case {
        std::string location, expectedLocation, driver, expectedDriver;
    };
    const Case cases[] = {
        {std::string(300, 'x'), std::string(255, 'x'), "ABCDEFGHIJKLMN", "ABCDEFGHIJK"},
        {accented, accentedCut,
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const Case& c : cases) {
        const TELog elog = ReadELog(Convert({Answer(Row({{"DriverId", c.driver},
                                                         {"EventDate", "2016-07-20"},
                                                         {"EventTime", "10:00:00"},
                                                         {"LocationName", c.location}}))}));
        ASSERT_EQ(1u, elog.points.size());
        EXPECT_EQ(c.expectedLocation, elog.points[0].at("location"));
        EXPECT_EQ(c.expectedDriver, elog.driver.at("idnumber"));
    }
}

// Whatever the answer holds, the document is well-formed XML 1.0: characters XML cannot carry and bytes that
// are not UTF-8 become U+FFFD, one for each maximal ill-formed sequence; tab, line feed and carriage return
// come back as they were sent.
TEST_F(ConverterTest, EveryValueReadsBackThroughAStrictParser) {
    // The UTF-8 bytes of U+FFFD, used to build the expected replacements.
    const std::string R = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        const char* what;
        std::string sent;  // the element content in the answer, as it stands in the XML text
        std::string expected;
    } cases[] = {
        {"tab, line feed, carriage return", "a&#9;b&#10;c&#13;d", "a\tb\nc\rd"},
        {"hexadecimal references", "a&#x9;b&#xA;c&#xd;d", "a\tb\nc\rd"},
        {"entities and a C1 control", "&lt;&amp;&gt;&quot;&apos;\xC2\x85", "<&>\"'\xC2\x85"},
        {"vertical tab",
         "a\x0B"
         "b",
         "a" + R + "b"},
        {"escape and unit separator", "\x1B\x1F", R + R},
        {"reference to a vertical tab", "a&#11;b", "a" + R + "b"},
        {"reference to NUL", "a&#0;b", "a" + R + "b"},
        {"references to U+FFFE and U+FFFF", "&#xFFFE;&#65535;", R + R},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", R + R},
        {"reference to a surrogate", "&#xD800;b", R + "b"},
        {"references above U+10FFFF", "&#x110000;&#99999999999;b", R + R + "b"},
        {"stray continuation bytes",
         "a\x80\xBF"
         "b",
         "a" + R + R + "b"},
        {"truncated sequences",
         "\xE2\x82"
         "b\xF0\x9F\x98"
         "c\xC3",
         R + "b" + R + "c" + R},
        {"overlong forms", "\xC0\xAF\xE0\x80\xAF", R + R + R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80\xF5\xFF", R + R + R + R + R + R},
        {"well-formed characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + R},
        {"a CDATA section holds no references", "<![CDATA[&amp;\x0B]]>", "&amp;" + R},
        {"unknown and broken references stay text", "&nbsp;&#x;&#12a;&#X41;", "&nbsp;&#x;&#12a;&#X41;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = Answer(
            "<Row><DriverId>7</DriverId><EventDate>2016-07-20</EventDate>"
            "<EventTime>10:00:00</EventTime><EventUpdateText>" +
            c.sent + "</EventUpdateText></Row>");
        // Read strictly so a document that any replacement left invalid fails here, not silently.
        const TELog elog = ReadELogStrictly(Convert({answer}));
        EXPECT_EQ(1u, elog.points.size());
        if (!elog.points.empty()) {
            EXPECT_EQ(c.expected, elog.points[0].at("remarks2"));
        }
    }

    // The width counts characters: twelve stray bytes are twelve characters, cut to the driver id's eleven.
    std::string twelve(12, '\x80'), eleven;
    for (int i = 0; i < 11; ++i) eleven += R;
    const TELog elog = ReadELogStrictly(
        Convert({Answer(Row({{"DriverId", twelve}, {"EventDate", "2016-07-20"}, {"EventTime", "10:00:00"}}))}));
    EXPECT_EQ(eleven, elog.driver.at("idnumber"));
}

// A value one character longer than its field comes out cut at the field's width.
TEST_F(ConverterTest, EachFieldIsCutAtItsWidth) {
    const std::string stamp = "<EventDate>2016-07-20</EventDate><EventTime>10:00:00</EventTime>";
    // One character past the width, so a correct cut drops only the 'y'.
    auto over = [](int width) { return std::string(width, 'x') + "y"; };
    // The timestamp shows its cut in the order of two rows that differ only in the 41st character: cut, they are
    // equal and keep the order they came in.
    const std::string longTime = "10:00:00" + std::string(21, ' ');
    const std::string stampRows = Row({{"DriverId", "7"},
                                       {"EventDate", "2016-07-20"},
                                       {"EventTime", longTime + "b"},
                                       {"LocationName", "first"}}) +
                                  Row({{"DriverId", "7"},
                                       {"EventDate", "2016-07-20"},
                                       {"EventTime", longTime + "a"},
                                       {"LocationName", "second"}});
    const struct {
        const char* field;
        std::string rows;
        std::string attribute;  // of the first point, or of the driver for the id
        std::string expected;
    } cases[] = {
        {"DriverId", Row({{"DriverId", over(11)}, {"EventDate", "2016-07-20"}, {"EventTime", "10:00:00"}}), "idnumber",
         std::string(11, 'x')},
        {"EventTimestamp", stampRows, "location", "first"},
        // "D    x" cut to five is "D    ", a driving status once trimmed
        {"EventStatusCode", "<Row><DriverId>7</DriverId>" + stamp + "<EventStatusCode>D    x</EventStatusCode></Row>",
         "status", "3"},
        {"Location", "<Row>" + stamp + "<LocationName>" + over(255) + "</LocationName></Row>", "location",
         std::string(255, 'x')},
        {"Latitude", "<Row>" + stamp + "<EventLatitude>" + over(30) + "</EventLatitude></Row>", "latitude",
         std::string(30, 'x')},
        {"Longitude", "<Row>" + stamp + "<EventLongitude>" + over(30) + "</EventLongitude></Row>", "longitude",
         std::string(30, 'x')},
        {"Odometer", "<Row>" + stamp + "<TotalVehicleMiles>" + over(10) + "</TotalVehicleMiles></Row>", "odometer",
         std::string(10, 'x')},
        {"Remarks1", "<Row>" + stamp + "<ShippingUnformation>" + over(255) + "</ShippingUnformation></Row>", "remarks1",
         std::string(255, 'x')},
        {"Remarks2", "<Row>" + stamp + "<EventUpdateText>" + over(255) + "</EventUpdateText></Row>", "remarks2",
         std::string(255, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const TELog elog = ReadELogStrictly(Convert({Answer(c.rows)}));
        ASSERT_FALSE(elog.points.empty());
        // The driver id is on the driver element; every other field is read from the first point.
        EXPECT_EQ(c.expected, c.attribute == "idnumber" ? elog.driver.at("idnumber") : elog.points[0].at(c.attribute));
    }
}

TEST(MapDutyStatusCode, MapsTheFourStatuses) {
    // Matching ignores case but not spaces: " D" and "OFF " are neither driving nor off duty and
    // map to "4", like any unknown code or an empty one.
    const std::pair<const char*, const char*> cases[] = {
        {"OFF", "1"}, {"off", "1"}, {"oFf", "1"}, {"SB", "2"}, {"sb", "2"}, {"D", "3"},    {"d", "3"},
        {"ON", "4"},  {"", "4"},    {"X", "4"},   {"DR", "4"}, {" D", "4"}, {"OFF ", "4"},
    };
    for (const auto& [code, status] : cases) EXPECT_EQ(status, MapDutyStatusCode(code)) << "'" << code << "'";
}

TEST_F(ConverterTest, StatusIsMappedFromTheTrimmedCode) {
    // The converter trims the code before mapping, so " off " and " sb " still map to "1" and "2".
    const TELog elog = ReadELog(
        Convert({Answer(Event("7", "2016-07-18", "10:00:00", " off ") + Event("7", "2016-07-19", "10:00:00", " sb ") +
                        Event("7", "2016-07-20", "10:00:00", "d") + Event("7", "2016-07-21", "10:00:00", "on"))}));
    ASSERT_EQ(4u, elog.points.size());
    EXPECT_EQ("1", elog.points[0].at("status"));
    EXPECT_EQ("2", elog.points[1].at("status"));
    EXPECT_EQ("3", elog.points[2].at("status"));
    EXPECT_EQ("4", elog.points[3].at("status"));
}

TEST_F(ConverterTest, DatesFollowTheRegionalSeparators) {
    struct Case {
        char dateSeparator, timeSeparator;
        const char *timestamp, *clearFrom, *clearTo;
    };
    // clear_from is the earliest row's day at 12:00 AM and clear_to the latest row's day at
    // 11:59:59 PM, both with the chosen separators.
    const Case cases[] = {
        {'/', ':', "07/20/2016 14:05:09", "07/18/2016 12:00 AM", "07/20/2016 11:59:59 PM"},
        {'.', ':', "07.20.2016 14:05:09", "07.18.2016 12:00 AM", "07.20.2016 11:59:59 PM"},
        {'-', '.', "07-20-2016 14.05.09", "07-18-2016 12.00 AM", "07-20-2016 11.59.59 PM"},
    };
    const std::string answer = Answer(Event("7", "2016-07-20", "14:05:09") + Event("7", "2016-07-18", "23:00:00"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timestamp);
        FormatSettings.DateSeparator = c.dateSeparator;
        FormatSettings.TimeSeparator = c.timeSeparator;
        const TELog elog = ReadELog(Convert({answer}));
        ASSERT_EQ(2u, elog.points.size());
        // points[1] is the 20th, because points are sorted and the 18th comes first.
        EXPECT_EQ(c.timestamp, elog.points[1].at("timestamp"));
        EXPECT_EQ(c.clearFrom, elog.driver.at("clear_from"));
        EXPECT_EQ(c.clearTo, elog.driver.at("clear_to"));
    }
}

// Timestamps are read by position, as the full parse reads them, whatever the text: the same point or
// the same failure.
TEST_F(ConverterTest, TimestampsAsTheFullParseReadsThem) {
    // The full parse and format of one timestamp, or its failure message.
    const auto reference = [](const std::string& text) {
        try {
            return FormatDateTime("MM/DD/YYYY HH:NN:SS", FormattedStrToDateTime("YYYY-MM-DD HH:NN:SS", text));
        } catch (const Exception& e) {
            return "error: " + e.Message();
        }
    };
    // Between valid first and last rows, so that only the point itself reads the text.
    const auto converted = [](const std::string& date, const std::string& time) {
        try {
            const TELog elog = ReadELog(Convert({Answer(Event("1", "2016-01-01", "00:00:00") + Event("9", date, time) +
                                                        Event("9", "9999-12-31", "23:59:59"))}));
            return elog.points.size() == 2 ? elog.points[0].at("timestamp")
                                           : "points: " + std::to_string(elog.points.size());
        } catch (const Exception& e) {
            return "error: " + e.Message();
        }
    };
    const std::pair<const char*, const char*> cases[] = {
        {"2016-07-20", "14:05:09"}, {"2016-02-29", "00:00:00"},    {"2000-02-29", "23:59:59"},
        {"1900-01-01", "00:00:01"}, {"9999-12-31", "23:59:59"},    {"1899-12-31", "12:00:00"},
        {"1899-12-29", "23:00:00"}, {"0001-01-01", "06:30:00"},    {"0000-01-01", "06:30:00"},
        {"1900-02-29", "10:00:00"}, {"2016-13-01", "10:00:00"},    {"2016-00-10", "10:00:00"},
        {"2016-07-00", "10:00:00"}, {"2016-07-32", "10:00:00"},    {"2016-07-20", "24:00:00"},
        {"2016-07-20", "23:60:00"}, {"2016-07-20", "23:59:60"},    {"2016/07/20", "14.05.09"},
        {"2016-7-20", "14:05:09"},  {" 2016-07-20", "14:05:09"},   {"+016-07-20", "14:05:09"},
        {"2016-07-20", "7:05:09"},  {"2016-07-20", "07:05:09.75"}, {"2016-07-20", "07:05"},
        {"2016-07-20", "1x:00:00"}, {"2016-07-2x", "10:00:00"},    {"2016-07-20", "-1:00:00"},
        {"20160720", "140509"},
    };
    // Each case must give the same timestamp as the full parse, or fail with the same message.
    for (const auto& [date, time] : cases)
        EXPECT_EQ(reference(std::string(date) + " " + time), converted(date, time)) << date << " " << time;

    // Every 7th second of a day, early and late in the calendar, in one conversion each.
    for (const char* date : {"1900-01-01", "2016-02-29", "9999-12-31"}) {
        std::string rows;
        std::vector<std::string> expected;
        // Seconds 0, 7, ... 86394: 12343 rows per date, all in one answer.
        for (int second = 0; second < 86400; second += 7) {
            char time[16];
            // For second 3661 this gives "01:01:01".
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
            rows += Event("7", date, time);
            expected.push_back(reference(std::string(date) + " " + time));
        }
        const TELog elog = ReadELog(Convert({Answer(rows)}));
        ASSERT_EQ(expected.size(), elog.points.size()) << date;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(expected[i], elog.points[i].at("timestamp")) << date << " point " << i;
    }
}

TEST_F(ConverterTest, AnswerWithoutRowsGivesNoData) {
    // An answer with no rows, or rows holding no elements, yields "No Data" instead of a document.
    const char* answers[] = {
        "<DutyStatus/>",
        "<DutyStatus>only text</DutyStatus>",
        "<DutyStatus><Row/><Row></Row>\n  <Row>  </Row></DutyStatus>",
        "<?xml version=\"1.0\"?><!-- none --><DutyStatus/>",
    };
    for (const char* answer : answers) EXPECT_EQ("No Data", Convert({answer})) << answer;
}

// A declaration, comment or processing instruction before the rows must not hide them.
TEST_F(ConverterTest, RowsAfterADeclarationCommentOrInstructionAreRead) {
    for (const char* prolog :
         {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<!-- answer -->", "<?producer version=\"2\"?>",
          "<?xml version=\"1.0\"?>\r\n<!-- a -->\r\n", "\xEF\xBB\xBF<?xml version=\"1.0\"?>"}) {
        const TELog elog = ReadELog(Convert({prolog, Answer(Event("7", "2016-07-20", "14:05:09"))}));
        EXPECT_EQ(1u, elog.points.size()) << prolog;
        EXPECT_EQ("7", elog.driver.at("idnumber")) << prolog;
    }
}

TEST_F(ConverterTest, Failures) {
    struct Case {
        ArrayOfString parts;
        std::string message;  // the start of the message
    };
    // A row missing its date or time, or with no known elements, fails on the empty text read as
    // an integer, so a row without a timestamp is an error.
    const Case cases[] = {
        {{"<DutyStatus><Row><DriverId>7</DriverId></DutyStatus>"}, "XML parse error: Start-end tags mismatch"},
        {{"<DutyStatus>", "<Row>"}, "XML parse error:"},
        {{"no xml"}, "XML parse error:"},
        {{}, "The answer holds no XML document"},
        {{"", ""}, "The answer holds no XML document"},
        {{Answer(Row({{"DriverId", "7"}, {"EventDate", "2016-07-20"}}))}, "'' is not a valid integer value"},
        {{Answer(Row({{"DriverId", "7"}, {"EventTime", "10:00:00"}}))}, "'' is not a valid integer value"},
        {{Answer("<Row>text only</Row>")}, "'' is not a valid integer value"},
        {{Answer("<Row><Unknown>1</Unknown></Row>")}, "'' is not a valid integer value"},
        {{Answer(Event("7", "2016-02-30", "10:00:00"))}, "Invalid argument to date encode"},
        {{Answer(Event("7", "2016-07-20", "10:61:00"))}, "Invalid argument to time encode"},
        // one bad row among good ones fails the whole conversion
        {{Answer(Event("7", "2016-07-18", "10:00:00") + Event("7", "2016-07-19", "1x:00:00") +
                 Event("7", "2016-07-20", "10:00:00"))},
         "'1x' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts.empty() ? std::string("(empty)") : c.parts[0]);
        try {
            Convert(c.parts);
            // Reached only if Convert returned instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(c.message, e.Message().substr(0, c.message.size())) << e.Message();
        }
    }
}

TEST_F(ConverterTest, ParseErrorNamesLineAndColumn) {
    const std::pair<const char*, const char*> cases[] = {
        {"<DutyStatus>\n  <Row>\n  </Wrong>\n</DutyStatus>", "Start-end tags mismatch (line 3, column 5)"},
        // a second top-level element (two answers run together) must not lose its rows silently
        {"<DutyStatus/>\n<DutyStatus><Row><DriverId>7</DriverId></Row></DutyStatus>",
         "More than one document element (line 2, column 1)"},
    };
    for (const auto& [text, message] : cases) {
        try {
            Convert({text});
            ADD_FAILURE() << "no error: " << text;
        } catch (const EXmlParseError& e) {
            EXPECT_EQ(std::string("XML parse error: ") + message, e.Message());
        }
    }
}

// Several drivers: the document of the driver last in index order, with the clearing range of all rows.
// Ids that differ only in case sort together but form groups of their own.
TEST_F(ConverterTest, SeveralDriversGiveTheLastGroupsDocument) {
    // In index order D1's rows (18th, 20th) precede D2's (17th, 19th); the range runs from the
    // table's first row, D1's 18th, to its last, D2's 19th, rather than from the earliest to the
    // latest date.
    TELog elog =
        ReadELog(Convert({Answer(Event("D2", "2016-07-19", "08:00:00") + Event("D1", "2016-07-18", "08:00:00") +
                                 Event("D1", "2016-07-20", "08:00:00") + Event("D2", "2016-07-17", "08:00:00"))}));
    EXPECT_EQ("D2", elog.driver.at("idnumber"));
    ASSERT_EQ(2u, elog.points.size());
    EXPECT_EQ("07/17/2016 08:00:00", elog.points[0].at("timestamp"));
    EXPECT_EQ("07/19/2016 08:00:00", elog.points[1].at("timestamp"));
    EXPECT_EQ("07/18/2016 12:00 AM", elog.driver.at("clear_from"));  // first row of the table: D1's
    EXPECT_EQ("07/19/2016 11:59:59 PM", elog.driver.at("clear_to"));

    // "d1" and "D1" sort together, yet "d1" forms its own last group, so only its point appears.
    elog = ReadELog(Convert({Answer(Event("d1", "2016-07-21", "08:00:00") + Event("D1", "2016-07-18", "08:00:00"))}));
    EXPECT_EQ("d1", elog.driver.at("idnumber"));
    ASSERT_EQ(1u, elog.points.size());
    EXPECT_EQ("07/21/2016 08:00:00", elog.points[0].at("timestamp"));
}

TEST_F(ConverterTest, AConverterCanBeUsedAgain) {
    TDorvelQuarrowToVantrellXml converter(nullptr);
    // A second and third Convert on the same converter show the earlier rows do not carry over
    // into the next document.
    converter.Convert({Answer(Event("7", "2016-07-18", "08:00:00") + Event("7", "2016-07-19", "08:00:00"))});
    const TELog elog = ReadELog(converter.Convert({Answer(Event("8", "2016-07-20", "09:00:00"))}));
    EXPECT_EQ("8", elog.driver.at("idnumber"));
    EXPECT_EQ(1u, elog.points.size());
    EXPECT_EQ("No Data", converter.Convert({"<DutyStatus/>"}));
}

namespace {

// A global because the event log writer is a plain function.
std::vector<std::string> DebugLines;

void CatchDebugLine(const std::string&, int, const std::string& line) { DebugLines.push_back(line); }

}  // namespace

// Debug logging switched on through "VT5.ini", its lines caught as "caller|text".
class ConverterDebugTest : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        // Written before InitializeLog4Zerin, which reads it from the Windows directory FWindir
        // points at.
        FDir.Write("windows/VT5.ini", "[Log4Zerin]\nroot.level=debug\nroot.appender=eventViewer\nroot.format=%N|%M\n");
        InitializeLog4Zerin();
        DebugLines.clear();
        TLog4Zerin::SetEventLogWriter(CatchDebugLine);
    }
    void TearDown() override {
        TLog4Zerin::SetEventLogWriter(nullptr);
        FinalizeLog4Zerin();
        ConverterTest::TearDown();
    }

private:
    TempDir FDir;
    // Declared after FDir, so it is restored before FDir is removed.
    ScopedWindir FWindir{FDir / "windows"};
};

TEST_F(ConverterDebugTest, LinesOfOneConversionInOrder) {
    const std::vector<std::string> creation{"Create XmlConverter|Start Create",
                                            "Create XmlConverter|Create Dataset",
                                            "Create XmlConverter|FDataSet.CreateDataSet",
                                            "Create XmlConverter|Active true",
                                            "Create XmlConverter|Indes 1",
                                            "Create XmlConverter|Index 2",
                                            "Create XmlConverter|Done"};
    std::string result;
    {
        TDorvelQuarrowToVantrellXml converter(nullptr);
        // Making a converter logs exactly these seven lines, before any conversion.
        EXPECT_EQ(creation, DebugLines);
        result = converter.Convert({Answer(Event("7", "2016-07-20", "14:05:09"))});
    }
    // Seven creation lines plus one from the conversion: Convert logs only the SaveToString line.
    ASSERT_EQ(8u, DebugLines.size());
    EXPECT_EQ("SaveToString|" + result, DebugLines.back());

    DebugLines.clear();
    // Convert builds its own converter, so the seven creation lines come again, ending with the
    // "No Data" result.
    EXPECT_EQ("No Data", Convert({"<DutyStatus/>"}));
    ASSERT_EQ(8u, DebugLines.size());
    EXPECT_EQ("SaveToString|No Data", DebugLines.back());
}
