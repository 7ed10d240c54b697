// The service client against the stand-in service: sign-in once, answers for every kind of failure, the
// time-out, and exactly one sign-out per client.
#include "hos/DorvelQuarrowInterface.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "foundation/Log4Zerin.h"
#include "platform/soap/SOAPErrors.h"
#include "platform/soap/SOAPHTTPTrans.h"
#include "tests/hos_sandbox/HosSandbox.h"
#include "tests/hos_sandbox/TestCertificates.h"
#include "tests/support/TempDir.h"

using hos_sandbox::TFailure;

namespace {

// Strips every trailing '\n' and '\r', so a fixture saved with either line ending compares equal
// to the client's answer; an empty string stays empty.
std::string WithoutTrailingLineBreak(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Each test runs over HTTP and over HTTPS with a CA made for the test.
class DorvelQuarrowTest : public ::testing::TestWithParam<bool> {
protected:
    // Runs once before the suite's first test: two separate PKIs are made under a directory named
    // by the process id, so concurrent runs of the binary do not share files. "Trusted" signs the
    // sandbox's certificate; "Stranger" only supplies a CA bundle that did not sign it.
    static void SetUpTestSuite() {
        InitializeHOSServices();
        Dir = (std::filesystem::path(::testing::TempDir()) / ("hos-client-" + std::to_string(getpid()))).string();
        Trusted = hos_sandbox::MakeTestPki(Dir, "trusted");
        Stranger = hos_sandbox::MakeTestPki(Dir, "stranger");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(Dir); }

    // Every test gets a fresh sandbox on a port it picks itself (0), so call counts and recorded
    // requests start empty; StartSandbox also sets QUARROW_WSDL_URL, so the client is pointed at
    // this sandbox.
    void SetUp() override {
        // Short limits so the stalling service is given up quickly.
        soap::THTTPReqResp::SetDefaultTimeouts(5000, 500);
        // The 500 set just above is the idle limit quoted as "500 milliseconds" in the Headers and
        // Stall messages of FailuresAfterSignInBecomeTheAnswer.
        StartSandbox(0);
        CA.emplace("QUARROW_CA_BUNDLE", Trusted.CAFile);
        // "2" is the limit quoted as "within 2 seconds" in the Drip case, and "1" the "1 MiB" of
        // the Inflate case.
        RequestLimit.emplace("QUARROW_REQUEST_TIMEOUT", "2");
        AnswerLimit.emplace("QUARROW_MAX_ANSWER_MB", "1");
    }
    // Puts back wider limits so tests outside this fixture in the same binary do not inherit the
    // short ones.
    void TearDown() override { soap::THTTPReqResp::SetDefaultTimeouts(30000, 120000); }

    // Also called by tests with the port of a stopped sandbox, to bring the service back at the
    // address a client already holds; assigning Sandbox destroys the old one, so the new sandbox's
    // counts start at zero.
    void StartSandbox(int port) {
        hos_sandbox::TSandboxOptions options;
        options.FixtureDir = std::string(QD_FIXTURES_DIR) + "/sandbox";
        options.Https = GetParam();
        options.CertFile = Trusted.CertFile;
        options.KeyFile = Trusted.KeyFile;
        options.Port = port;
        // One byte every 100 ms never trips the 500 ms idle limit, yet the answer is not finished
        // within the 2 second request limit.
        options.DripIntervalMs = 100;  // steady enough for the idle limit, too slow for the request limit
        // 4 MB is above the 1 MiB answer limit set in SetUp, so the Inflate failure is refused
        // rather than read.
        options.InflateMB = 4;
        Sandbox = std::make_unique<hos_sandbox::THosSandbox>(options);
        Sandbox->Start();
        // optional::emplace destroys the previous TScopedEnv before making the new one, so a
        // restarted sandbox replaces the URL instead of stacking it.
        WSDL.emplace("QUARROW_WSDL_URL", Sandbox->WSDLURL());
    }

    // "secret" is the password the sandbox accepts; any other gives "Login Failed". The dates "W"
    // and "Y" are sent unchanged, as the request bodies checked below show.
    std::unique_ptr<TDorvelQuarrow> Client(const std::string& password = "secret") {
        auto c = std::make_unique<TDorvelQuarrow>(nullptr);
        c->SetUsername("dispatch@1001");
        c->SetPassword(password);
        c->SetStartDate("W");
        c->SetEndDate("Y");
        c->SetDriverId("D1001");
        return c;
    }

    int Calls(const char* op) const { return Sandbox->CallCount(op); }

    static inline std::string Dir;
    static inline hos_sandbox::TTestPki Trusted, Stranger;
    std::unique_ptr<hos_sandbox::THosSandbox> Sandbox;
    // Held in optionals so SetUp and StartSandbox can set them after construction and replace them
    // when the sandbox restarts.
    std::optional<TScopedEnv> WSDL, CA, RequestLimit, AnswerLimit;
};

}  // namespace

TEST_P(DorvelQuarrowTest, TwoRequestsSignInOnceAndSendTheCurrentProperties) {
    auto client = Client();
    EXPECT_EQ(client->GetLastAnswerKind(), TDorvelQuarrow::TAnswerKind::None);
    std::string first = client->GetDriverData();
    EXPECT_EQ(client->GetLastAnswerKind(), TDorvelQuarrow::TAnswerKind::Document);
    // Properties changed between requests must reach the second request; an empty end date is sent
    // as an empty element.
    client->SetDriverId("D200");
    client->SetStartDate("M");
    client->SetEndDate("");
    std::string second = client->GetDriverData();
    // D200 has no rows in the sandbox, so the answer is the text "No Data" with its own kind, not
    // a document.
    EXPECT_EQ(client->GetLastAnswerKind(), TDorvelQuarrow::TAnswerKind::NoData);
    client->Release();

    EXPECT_EQ(WithoutTrailingLineBreak(first),
              WithoutTrailingLineBreak(ReadFile(std::string(QD_FIXTURES_DIR) + "/elog/elog_one_driver.xml")));
    EXPECT_EQ(second, "No Data");
    // Two requests and one sign-in: the session from the first request is reused by the second.
    EXPECT_EQ(Calls("Login"), 1);
    EXPECT_EQ(Calls("DutyStatusCompanyDriver"), 2);
    EXPECT_EQ(Calls("Logout"), 1);

    // Only the DutyStatusCompanyDriver bodies, in the order they were sent, so sent[0] belongs to
    // the first request.
    std::vector<std::string> sent;
    for (const auto& r : Sandbox->Requests())
        if (r.Operation == "DutyStatusCompanyDriver") sent.push_back(r.Body);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("<Version>1.0</Version><CompanyDriverID>D1001</CompanyDriverID><StartDate>W</StartDate>"
                           "<EndDate>Y</EndDate>"),
              std::string::npos);
    EXPECT_NE(sent[1].find("<Version>1.0</Version><CompanyDriverID>D200</CompanyDriverID><StartDate>M</StartDate>"
                           "<EndDate></EndDate>"),
              std::string::npos);
}

TEST_P(DorvelQuarrowTest, AWrongPasswordFailsEachRequestAndIsTriedAgain) {
    auto client = Client("wrong");
    EXPECT_EQ(client->GetDriverData(), "Login Failed");
    EXPECT_EQ(client->GetLastAnswerKind(), TDorvelQuarrow::TAnswerKind::LoginFailed);
    EXPECT_EQ(client->GetDriverData(), "Login Failed");
    // A failed sign-in is not remembered: each request signs in again, so two requests make two
    // Login calls.
    EXPECT_EQ(Calls("Login"), 2);
    client->SetPassword("secret");
    // rfind(prefix, 0) == 0 tests that the answer begins with the prefix; after the password
    // changes, the third sign-in succeeds.
    EXPECT_EQ(client->GetDriverData().rfind("<?xml", 0), 0u);
    EXPECT_EQ(Calls("Login"), 3);
    EXPECT_EQ(Calls("DutyStatusCompanyDriver"), 1);
}

TEST_P(DorvelQuarrowTest, AnUnreachableServiceGivesLoginFailedAndAFailedSignOutAtRelease) {
    int port = Sandbox->Port();
    // Stopped before the client exists, so its sign-in finds no listener.
    Sandbox->Stop();
    auto client = Client();
    EXPECT_EQ(client->GetDriverData(), "Login Failed");
    // Release raises because its sign-out cannot reach the service.
    EXPECT_THROW(client->Release(), soap::ESOAPHTTPException);

    // Restarted on the same port so that a sign-out from the destructor would reach the sandbox
    // and be counted.
    StartSandbox(port);
    client.reset();
    EXPECT_EQ(Calls("Logout"), 0) << "the destructor does not sign out a second time";
}

// A sign-in that got no answer is tried again by the next request, which answers for itself: once the service is
// back, a wrong password is "Login Failed" again, not a missing answer.
TEST_P(DorvelQuarrowTest, AFailedSignInIsRetriedByTheNextRequest) {
    using enum TDorvelQuarrow::TAnswerKind;
    // Each case stops the service, fails one request, restarts it, and changes the password before
    // the second request.
    const struct {
        const char* PasswordOnReturn;
        std::string Answer;  // the start of it
        TDorvelQuarrow::TAnswerKind Kind;
    } cases[] = {
        {"secret", "<?xml", Document},
        {"wrong", "Login Failed", LoginFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.PasswordOnReturn);
        int port = Sandbox->Port();
        Sandbox->Stop();
        auto client = Client();
        EXPECT_EQ(client->GetDriverData(), "Login Failed");
        // No connection is NoAnswer, unlike the LoginFailed of a wrong password, although the text
        // is the same "Login Failed".
        EXPECT_EQ(client->GetLastAnswerKind(), NoAnswer);
        StartSandbox(port);
        client->SetPassword(c.PasswordOnReturn);
        const std::string answer = client->GetDriverData();
        EXPECT_EQ(answer.rfind(c.Answer, 0), 0u) << answer;
        EXPECT_EQ(client->GetLastAnswerKind(), c.Kind);
        EXPECT_EQ(client->GetLastError(), "");
        // Counts only the restarted sandbox: the attempt made while it was stopped reached no
        // sandbox, so one Login shows the second request signed in once.
        EXPECT_EQ(Calls("Login"), 1);
    }
}

TEST_P(DorvelQuarrowTest, FailuresAfterSignInBecomeTheAnswer) {
    auto client = Client();
    const std::string endpoint = Sandbox->EndpointURL();
    using enum TDorvelQuarrow::TAnswerKind;
    struct Case {
        const char* Driver;
        TFailure Failure;
        std::string Answer;  // exact, or the start of it for a parse error
        TDorvelQuarrow::TAnswerKind Kind;
    };
    const Case cases[] = {
        {"NOBODY", TFailure::None, "No such company driver", NoSuchDriver},
        {"D1001", TFailure::Http500, "The service answered HTTP 500 Internal Server Error (" + endpoint + ")", Failure},
        // A time limit ends the call however much of the answer came: that is no answer.
        {"D1001", TFailure::Headers, "No data received from the service for 500 milliseconds (" + endpoint + ")",
         NoAnswer},
        {"D1001", TFailure::Stall, "No data received from the service for 500 milliseconds (" + endpoint + ")",
         NoAnswer},
        {"D1001", TFailure::Drip, "The service did not complete its answer within 2 seconds (" + endpoint + ")",
         NoAnswer},
        {"D1001", TFailure::Cut, "transfer closed with ", Failure},
        {"D1001", TFailure::Truncated, "The answer to DutyStatusCompanyDriver is not well-formed XML: ", Failure},
        {"D1001", TFailure::EmptyFault, "SOAP fault s:Server without a message", Failure},
        {"D1001", TFailure::Inflate, "The answer of the service is larger than 1 MiB (" + endpoint + ")", Failure},
    };
    for (const auto& c : cases) {
        // The failure applies to DutyStatusCompanyDriver only, so Login keeps working; each case
        // replaces the previous failure.
        Sandbox->SetFailure("DutyStatusCompanyDriver", c.Failure);
        client->SetDriverId(c.Driver);
        std::string answer = client->GetDriverData();
        // Only the first c.Answer.size() characters are compared, so the answer need only begin
        // with the expected text.
        EXPECT_EQ(answer.substr(0, c.Answer.size()), c.Answer) << c.Driver;
        EXPECT_EQ(client->GetLastAnswerKind(), c.Kind) << answer;
    }
    // Clearing the failure shows the session survives all the failed requests above.
    Sandbox->SetFailure("DutyStatusCompanyDriver", TFailure::None);
    client->SetDriverId("D1001");
    EXPECT_EQ(client->GetDriverData().rfind("<?xml", 0), 0u);
    EXPECT_EQ(Calls("Login"), 1) << "the sign-in outlives failed requests";
}

// Control characters, a NUL reference and a stray byte in the answer's remarks: the document stays well-formed.
TEST_P(DorvelQuarrowTest, AnAnswerWithForbiddenCharactersGivesAWellFormedDocument) {
    Sandbox->SetFailure("DutyStatusCompanyDriver", TFailure::ControlChars);
    const std::string document = Client()->GetDriverData();
    XML_Parser parser = XML_ParserCreate(nullptr);
    // Expat parses as strict XML 1.0, so any character the document cannot carry fails here.
    EXPECT_EQ(XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1), XML_STATUS_OK)
        << XML_ErrorString(XML_GetErrorCode(parser)) << "\n"
        << document;
    XML_ParserFree(parser);
    // Checks the exact bytes written for the remarks, not only that the document parses.
    EXPECT_NE(
        document.find("remarks2=\"edited by office: Zo\xC3\xAB\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""),
        std::string::npos)
        << document;
}

TEST_P(DorvelQuarrowTest, SignOutExactlyOncePerClient) {
    enum Step { Request, Release, Destroy };
    const std::vector<std::vector<Step>> cases = {
        {Destroy},                             // no request, released by the destructor
        {Release, Destroy},                    // no request, explicit release
        {Request, Release, Release, Destroy},  // a second release does nothing
        {Request, Destroy},
    };
    for (const auto& steps : cases) {
        // Without clearing, the Logout counts of earlier cases would add up across the loop.
        Sandbox->ClearRequests();
        auto client = Client();
        for (Step s : steps) {
            if (s == Request) client->GetDriverData();
            if (s == Release) client->Release();
            // After reset the client pointer is null, so Destroy must stay the last step of each
            // case.
            if (s == Destroy) client.reset();
        }
        EXPECT_EQ(Calls("Logout"), 1) << "steps: " << steps.size();
    }
}

// The same fixture, over HTTPS only.
class DorvelQuarrowTlsTest : public DorvelQuarrowTest {};

TEST_P(DorvelQuarrowTlsTest, AServerCertificateOfAnUnknownCAIsRejected) {
    // Overrides the fixture's CA bundle for this test only; at scope end the fixture's value comes
    // back.
    TScopedEnv otherCA("QUARROW_CA_BUNDLE", Stranger.CAFile);
    auto client = Client();
    EXPECT_EQ(client->GetDriverData(), "Login Failed");
    EXPECT_THROW(client->Release(), soap::ESOAPHTTPException);
    // The handshake fails before any HTTP request, so the sandbox records nothing, not even Login.
    EXPECT_TRUE(Sandbox->Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, DorvelQuarrowTest, ::testing::Values(false, true),
                         [](const auto& instance) { return instance.param ? "Https" : "Http"; });
// Only HTTPS here, since over HTTP there is no certificate to reject.
INSTANTIATE_TEST_SUITE_P(Https, DorvelQuarrowTlsTest, ::testing::Values(true));

namespace {

// A global, because the log writer is a plain function and cannot capture test state.
std::vector<std::pair<std::string, std::string>> LogLines;  // caller, message

// Splits at the first '|' of the "%N|%M" format; with no bar, find gives npos, so the caller is
// the whole line and npos + 1 wraps to 0, making the message the whole line too.
void CatchLogLine(const std::string&, int, const std::string& line) {
    auto bar = line.find('|');
    LogLines.emplace_back(line.substr(0, bar), line.substr(bar + 1));
}

// The client over HTTP with every log line of every caller caught.
class DorvelQuarrowLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeHOSServices();
        // Must be written before InitializeLog4Zerin, which reads its configuration from the
        // Windows directory set to Dir/windows by Windir.
        Dir.Write("windows/VT5.ini", "[Log4Zerin]\nroot.level=debug\nroot.appender=eventViewer\nroot.format=%N|%M\n");
        InitializeLog4Zerin();
        // The writer is set only after initialization and the list cleared, so each test sees just
        // its own lines.
        TLog4Zerin::SetEventLogWriter(CatchLogLine);
        LogLines.clear();
        hos_sandbox::TSandboxOptions options;
        options.FixtureDir = std::string(QD_FIXTURES_DIR) + "/sandbox";
        Sandbox = std::make_unique<hos_sandbox::THosSandbox>(options);
        Sandbox->Start();
        WSDL.emplace("QUARROW_WSDL_URL", Sandbox->WSDLURL());
    }
    void TearDown() override {
        // The writer is detached before finalizing, so nothing is written through CatchLogLine
        // during shutdown.
        TLog4Zerin::SetEventLogWriter(nullptr);
        FinalizeLog4Zerin();
    }

    TempDir Dir;
    // Declared after Dir so Dir exists when Windir is made; members are destroyed in reverse
    // order, so Windir is restored before Dir is removed.
    ScopedWindir Windir{Dir / "windows"};
    std::unique_ptr<hos_sandbox::THosSandbox> Sandbox;
    std::optional<TScopedEnv> WSDL;
};

}  // namespace

TEST_F(DorvelQuarrowLogTest, DebugLinesOfARequestComeInOrder) {
    TDorvelQuarrow client(nullptr);
    client.SetUsername("dispatch@1001");
    client.SetPassword("secret");
    client.SetDriverId("D1001");
    std::string document = client.GetDriverData();
    client.Release();

    std::vector<std::string> expected;
    // Each line of D1001.txt is expected as one debug line of GetDriverData, followed by the two
    // converter lines.
    std::istringstream rows(ReadFile(std::string(QD_FIXTURES_DIR) + "/sandbox/drivers/D1001.txt"));
    for (std::string row; std::getline(rows, row);) expected.push_back(row);
    expected.push_back("Before Converter");
    expected.push_back("After Converter");

    std::vector<std::string> clientLines;
    // Index 0 stands for "not found"; created keeps only the first converter line, since the
    // converter logs several.
    std::size_t before = 0, after = 0, save = 0, created = 0;
    for (std::size_t i = 0; i < LogLines.size(); ++i) {
        const auto& [caller, message] = LogLines[i];
        if (caller == "GetDriverData") {
            clientLines.push_back(message);
            if (message == "Before Converter") before = i;
            if (message == "After Converter") after = i;
        }
        if (caller == "SaveToString") save = i;
        if (caller == "Create XmlConverter" && !created) created = i;
    }
    EXPECT_EQ(clientLines, expected);
    // The converter is made after the rows are logged; it writes the document between the two client lines.
    EXPECT_GT(created, 0u);
    EXPECT_LT(created, before);
    EXPECT_LT(before, save);
    EXPECT_LT(save, after);
    // SaveToString logs the very document that GetDriverData returned.
    EXPECT_EQ(LogLines[save].second, document);
}

TEST_F(DorvelQuarrowLogTest, TheDestructorLogsAFailedSignOutInsteadOfRaising) {
    int port = Sandbox->Port();
    Sandbox->Stop();
    {
        TDorvelQuarrow client(nullptr);
        EXPECT_EQ(client.GetDriverData(), "Login Failed");
    }
    ASSERT_FALSE(LogLines.empty());
    EXPECT_EQ(LogLines.back().first, "TDorvelQuarrow");
    EXPECT_EQ(LogLines.back().second.rfind("Logout failed: ", 0), 0u) << LogLines.back().second;
    // The logged failure names the address that could not be reached.
    EXPECT_NE(LogLines.back().second.find("127.0.0.1:" + std::to_string(port)), std::string::npos);
}

TEST_F(DorvelQuarrowLogTest, WhyASignInFailedIsLoggedWhileTheAnswerStaysLoginFailed) {
    int port = Sandbox->Port();
    Sandbox->Stop();
    TDorvelQuarrow client(nullptr);
    EXPECT_EQ(client.GetDriverData(), "Login Failed");
    auto line =
        std::find_if(LogLines.begin(), LogLines.end(), [](const auto& l) { return l.first == "EnsureLoggedIn"; });
    ASSERT_NE(line, LogLines.end());
    EXPECT_EQ(line->second.rfind("Login failed: ", 0), 0u) << line->second;
    EXPECT_NE(line->second.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << line->second;
}
