// An answer of millions of tiny elements is refused before the converter's tree or table outgrows a few
// times its size, and the refusal becomes the driver's answer; an ordinary answer converts within the same
// memory. Each run is a child process under a limit on its address space.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hos/DorvelQuarrowInterface.h"
#include "hos/DorvelQuarrowToVantrellXml.h"
#include "tests/hos_sandbox/HosSandbox.h"
#include "tests/platform/soap/MemoryLimit.h"
#include "tests/support/TempDir.h"

namespace {

const std::string Refusal = "The answer of the service holds too many XML elements for its size";

constexpr size_t TextBytes = size_t(16) << 20;
// Room for the text a few times over: enough for an ordinary conversion, far too little for a tree of
// millions of tiny elements (tens of bytes each) or a table row for every few bytes.
constexpr size_t Headroom = 8 * TextBytes;

// About `bytes` of the piece, again and again.
std::string Repeated(const std::string& piece, size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

// A duty-status event as the service's strings carry it.
const std::string Event =
    "<Table><DriverId>1001</DriverId><EventDate>2024-03-04</EventDate><EventTime>05:30:00</EventTime>"
    "<EventStatusCode>ON</EventStatusCode><LocationName>Springfield, IL</LocationName>"
    "<EventLatitude>39.7817</EventLatitude><EventLongitude>-89.6501</EventLongitude>"
    "<TotalVehicleMiles>245310</TotalVehicleMiles><ShippingUnformation>BOL 88120</ShippingUnformation>"
    "<EventUpdateText></EventUpdateText></Table>";

std::string ConvertUnderLimit(const ArrayOfString& rows) {
    return RunWithMemoryHeadroom(Headroom,
                                 [&] {
                                     TDorvelQuarrowToVantrellXml converter;
                                     const std::string document = converter.Convert(rows);
                                     return "document of " + std::to_string(document.size()) + " bytes";
                                 })
        .Output;
}

}  // namespace

TEST(AnswerMemory, TheConverterRefusesTinyElementsWithinTheirMemory) {
    struct Case {
        const char* What;
        ArrayOfString Rows;
    };
    const Case cases[] = {
        {"tiny elements", {"<NewDataSet>", Repeated("<a/>", TextBytes), "</NewDataSet>"}},
        {"tiny attributes", {"<NewDataSet><Table x=\"\" ", Repeated("b=\"\" ", TextBytes), "/></NewDataSet>"}},
        // A node for every 26 bytes, but a table row for each.
        {"tiny rows", {"<NewDataSet>", Repeated("<Table>0123456789</Table>\n", TextBytes), "</NewDataSet>"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertUnderLimit(c.Rows), "exception: " + Refusal) << c.What;
}

TEST(AnswerMemory, AnOrdinaryAnswerConvertsUnderTheSameLimit) {
    ArrayOfString rows{"<NewDataSet>"};
    for (size_t size = 0; size < TextBytes; size += Event.size()) rows.push_back(Event);
    rows.push_back("</NewDataSet>");
    const std::string outcome = ConvertUnderLimit(rows);
    EXPECT_EQ(outcome.rfind("document of ", 0), 0u) << outcome;
}

// Through the client and the stand-in service: the refused answer is the driver's answer, a failure.
TEST(AnswerMemory, ARefusedAnswerIsTheDriversFailure) {
    InitializeHOSServices();
    TempDir dir("qd-answer-memory");
    const std::filesystem::path fixtures = std::filesystem::path(QD_FIXTURES_DIR) / "sandbox";
    std::filesystem::copy_file(fixtures / "accounts.txt", dir.Path() / "accounts.txt");
    std::filesystem::copy_file(fixtures / "HOSServices.wsdl", dir.Path() / "HOSServices.wsdl");
    // An empty string a line: the answer's envelope is the dense part (17 bytes a string).
    dir.Write("drivers/EMPTY.txt", std::string(TextBytes / 17, '\n'));
    // One string of tiny elements: the converter's text is.
    dir.Write("drivers/TINY.txt", "<NewDataSet>" + Repeated("<a/>", TextBytes / 2) + "</NewDataSet>\n");
    dir.Write("drivers/ORDINARY.txt", "<NewDataSet>\n" + Repeated(Event + "\n", TextBytes / 2) + "</NewDataSet>\n");

    hos_sandbox::TSandboxOptions options;
    options.FixtureDir = dir.Path().string();
    hos_sandbox::THosSandbox sandbox(options);
    sandbox.Start();
    TScopedEnv wsdl("QUARROW_WSDL_URL", sandbox.WSDLURL());

    struct Case {
        const char* Driver;
        std::string Answer;
        TDorvelQuarrow::TAnswerKind Kind;
    };
    using enum TDorvelQuarrow::TAnswerKind;
    const Case cases[] = {
        {"EMPTY", Refusal + " (" + sandbox.EndpointURL() + ")", Failure},
        {"TINY", Refusal, Failure},
        {"ORDINARY", "<?xml", Document},
    };
    for (const Case& c : cases) {
        const TLimitedRun run = RunWithMemoryHeadroom(Headroom, [&] {
            TDorvelQuarrow client(nullptr);
            client.SetUsername("dispatch@1001");
            client.SetPassword("secret");
            client.SetStartDate("W");
            client.SetEndDate("Y");
            client.SetDriverId(c.Driver);
            const std::string answer = client.GetDriverData();
            return std::to_string(static_cast<int>(client.GetLastAnswerKind())) + " " + answer.substr(0, 300);
        });
        EXPECT_EQ(run.ExitCode, 0) << c.Driver << ": signal " << run.Signal;
        const std::string expected = std::to_string(static_cast<int>(c.Kind)) + " " + c.Answer;
        if (c.Kind == Failure)
            EXPECT_EQ(run.Output, expected) << c.Driver;
        else
            EXPECT_EQ(run.Output.rfind(expected, 0), 0u) << c.Driver << ": " << run.Output;
    }
}
