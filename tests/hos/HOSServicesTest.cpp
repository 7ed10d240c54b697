// The service interface on the wire, against the stand-in service over HTTP and HTTPS.
#include "hos/HOSServices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/soap/InvokeRegistry.h"
#include "platform/soap/SOAPErrors.h"
#include "platform/soap/SOAPHTTPClient.h"
#include "tests/hos_sandbox/HosSandbox.h"
#include "tests/hos_sandbox/TestCertificates.h"
#include "tests/support/TempDir.h"

namespace {

// Used to build both the expected xmlns attributes and the SOAPAction values.
const std::string NS = HOSServicesNamespace;

// Reproduces the exact prolog and envelope prefix the client writes, so that bodies can be
// compared byte for byte.
std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
}

// Runs each test over plain HTTP and over HTTPS with a CA made for the test.
class HOSServicesWire : public ::testing::TestWithParam<bool> {
protected:
    // Runs once for the suite, so both schemes share one certificate set. The process id in the
    // directory name keeps parallel test processes apart.
    static void SetUpTestSuite() {
        InitializeHOSServices();
        Dir = (std::filesystem::path(::testing::TempDir()) / ("hos-wire-" + std::to_string(getpid()))).string();
        Pki = hos_sandbox::MakeTestPki(Dir, "wire");
    }
    // Removes the certificates together with the directory.
    static void TearDownTestSuite() { std::filesystem::remove_all(Dir); }

    // Each test gets a fresh sandbox, so request logs do not carry over between tests. The scoped
    // environment variables are set only after Start, because the WSDL URL depends on the running
    // server. They let a proxy made with an empty address find this sandbox and trust the test CA.
    // Being declared after Sandbox, they are restored before the sandbox is destroyed.
    void SetUp() override {
        hos_sandbox::TSandboxOptions options;
        options.FixtureDir = std::string(QD_FIXTURES_DIR) + "/sandbox";
        options.Https = GetParam();
        options.CertFile = Pki.CertFile;
        options.KeyFile = Pki.KeyFile;
        Sandbox = std::make_unique<hos_sandbox::THosSandbox>(options);
        Sandbox->Start();
        WSDL.emplace("QUARROW_WSDL_URL", Sandbox->WSDLURL());
        CA.emplace("QUARROW_CA_BUNDLE", Pki.CAFile);
    }

    // The body and SOAPAction of the last call of an operation.
    hos_sandbox::TRecordedRequest Last(const std::string& operation) {
        // Searching from the newest entry makes the latest call of an operation count. If there is
        // none, an empty record is returned after recording a failure.
        auto requests = Sandbox->Requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->Operation == operation) return *it;
        ADD_FAILURE() << "no " << operation << " request";
        return {};
    }

    static inline std::string Dir;
    static inline hos_sandbox::TTestPki Pki;
    std::unique_ptr<hos_sandbox::THosSandbox> Sandbox;
    std::optional<TScopedEnv> WSDL, CA;
};

}  // namespace

// With WSDL mode and an empty address, the proxy takes its location from the environment. The
// password checks escaping: &, < and > become entities, while the double quotes stay raw in
// element text.
TEST_P(HOSServicesWire, TheThreeCallsOfTheClientByteForByte) {
    auto hos = CreateHOSServicesProxy(true, "", nullptr);
    EXPECT_TRUE(hos->Login("fleet@3003", "p&ss <w>rd \"q\""));
    auto rows = hos->DutyStatusCompanyDriver("1.0", "D100", "W", "");
    hos->Logout();

    // Each result row is one line of the returned XML, so entities inside a row stay escaped.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "<NewDataSet>");
    EXPECT_NE(rows[2].find("<EventUpdateText>Edited &amp; approved</EventUpdateText>"), std::string::npos);

    struct Expected {
        const char* Operation;
        std::string Body;
    };
    // Empty strings and parameterless calls are written as an open and a close tag, not as
    // self-closing elements.
    const Expected expected[] = {
        {"Login", Envelope("<Login xmlns=\"" + NS +
                           "\"><Username>fleet@3003</Username>"
                           "<Password>p&amp;ss &lt;w&gt;rd \"q\"</Password></Login>")},
        {"DutyStatusCompanyDriver",
         Envelope("<DutyStatusCompanyDriver xmlns=\"" + NS +
                  "\"><Version>1.0</Version>"
                  "<CompanyDriverID>D100</CompanyDriverID><StartDate>W</StartDate><EndDate></EndDate>"
                  "</DutyStatusCompanyDriver>")},
        {"Logout", Envelope("<Logout xmlns=\"" + NS + "\"></Logout>")},
    };
    for (const auto& e : expected) {
        auto r = Last(e.Operation);
        EXPECT_EQ(r.Body, e.Body) << e.Operation;
        // SOAPAction is the namespace and operation joined by a slash, wrapped in double quotes.
        EXPECT_EQ(r.Header("SOAPAction"), "\"" + NS + "/" + e.Operation + "\"");
        EXPECT_EQ(r.Header("Content-Type"), "text/xml; charset=utf-8");
        EXPECT_EQ(r.Target, std::string(hos_sandbox::EndpointPath));
    }
}

// The sandbox faults on these operations, but each request is recorded before the fault, so its
// body can still be checked.
TEST_P(HOSServicesWire, ArrayItemsAndExternalNamesOfTheOtherOperations) {
    auto hos = CreateHOSServicesProxy(true);
    // The stand-in answers only the client's three operations; the requests still show the wire format.
    EXPECT_THROW(hos->DutyStatusGrouped("1.0", {3, 14}, "M", "T"), soap::ERemotableException);
    // An int array is written as a Group_IDs element holding one int element per item, in order.
    EXPECT_EQ(Last("DutyStatusGrouped").Body,
              Envelope("<DutyStatusGrouped xmlns=\"" + NS +
                       "\"><Version>1.0</Version>"
                       "<Group_IDs><int>3</int><int>14</int></Group_IDs><StartDate>M</StartDate>"
                       "<EndDate>T</EndDate></DutyStatusGrouped>"));
    // The fault text must reach the caller as the exception's message.
    try {
        hos->DriverHoursAlt(42571.5, 42572.0, 7, 2);
        ADD_FAILURE() << "the stand-in answered DriverHoursAlt";
    } catch (const soap::ERemotableException& e) {
        EXPECT_EQ(e.Message(), "The sandbox does not answer DriverHoursAlt");
    }
    // The TDateTime 42571.5 is written as 2016-07-20T12:00:00.000, so the half-day fraction
    // becomes noon. Times carry milliseconds and no zone, and the parameters use lowercase wire
    // names.
    EXPECT_EQ(Last("DriverHoursAlt").Body,
              Envelope("<DriverHoursAlt xmlns=\"" + NS +
                       "\"><start>2016-07-20T12:00:00.000</start>"
                       "<end>2016-07-21T00:00:00.000</end><group_id>7</group_id><mode>2</mode></DriverHoursAlt>"));
}

// false runs over HTTP and true over HTTPS. The lambda names the instances after the scheme.
INSTANTIATE_TEST_SUITE_P(Schemes, HOSServicesWire, ::testing::Values(false, true),
                         [](const auto& instance) { return instance.param ? "Https" : "Http"; });

// The exact method count below would catch any entry registered twice by the repeated call.
TEST(HOSServices, RegistrationDescribesTheInterface) {
    InitializeHOSServices();
    InitializeHOSServices();  // start-up may run twice in tests; nothing doubles
    const auto& info = soap::InvRegistry().GetInterface("HOSServicesSoap");
    EXPECT_EQ(info.Namespace, "http://hos.quarrow.example/Webservices/HOSServices");
    EXPECT_EQ(info.WSDLEncoding, "utf-8");
    EXPECT_EQ(info.Options, soap::ioDocument | soap::ioLiteral);
    EXPECT_EQ(info.ActionOf("Login"), "http://hos.quarrow.example/Webservices/HOSServices/Login");

    struct Op {
        const char* Name;
        const char* Return;
        bool Optional;
        const char* ResultItem;
    };
    // The order must match the registry's method order, because the index checks further down
    // depend on it. Only Login and Logout have required returns, and Logout has no return name.
    // The four DutyStatus operations return string arrays.
    const Op ops[] = {
        {"DutyStatusGrouped", "DutyStatusGroupedResult", true, "string"},
        {"DutyStatusDrivers", "DutyStatusDriversResult", true, "string"},
        {"DutyStatusDriver", "DutyStatusDriverResult", true, "string"},
        {"DutyStatusCompanyDriver", "DutyStatusCompanyDriverResult", true, "string"},
        {"DriverHoursEx", "DriverHoursExResult", true, ""},
        {"DriverHoursExAlt", "DriverHoursExAltResult", true, ""},
        {"DriverHours", "DriverHoursResult", true, ""},
        {"DriverHoursAlt", "DriverHoursAltResult", true, ""},
        {"Login", "LoginResult", false, ""},
        {"Logout", "", false, ""},
    };
    ASSERT_EQ(info.Methods.size(), std::size(ops));
    for (std::size_t i = 0; i < std::size(ops); ++i) {
        const auto& m = info.Methods[i];
        EXPECT_EQ(m.Name, ops[i].Name);
        EXPECT_EQ(m.ReturnName, ops[i].Return) << m.Name;
        EXPECT_EQ(m.ReturnOptional, ops[i].Optional) << m.Name;
        EXPECT_EQ(m.ResultItemName, ops[i].ResultItem) << m.Name;
    }
    // Index 0 is DutyStatusGrouped and index 1 is DutyStatusDrivers. Their second parameter is an
    // int array.
    EXPECT_EQ(info.Methods[0].Params[1].ItemName, "int");
    EXPECT_EQ(info.Methods[1].Params[1].ItemName, "int");
    // Indexes 6 and 7 are DriverHours and DriverHoursAlt. Their second parameter goes on the wire
    // as "end".
    EXPECT_EQ(info.Methods[6].Params[1].WireName(), "end");
    EXPECT_EQ(info.Methods[7].Params[1].WireName(), "end");
    // Both array types must be registered in the interface's own namespace, under their own XML
    // names.
    for (const char* type : {"ArrayOfInt", "ArrayOfString"}) {
        const auto* xs = soap::RemClassRegistry().FindXSInfo(type);
        ASSERT_NE(xs, nullptr) << type;
        EXPECT_EQ(xs->Namespace, info.Namespace);
        EXPECT_EQ(xs->XMLName, type);
    }
}

TEST(HOSServices, TheFactoryFillsTheTransportObject) {
    InitializeHOSServices();
    {
        // An empty environment value falls back to the built-in WSDL location.
        TScopedEnv noOverride("QUARROW_WSDL_URL", "");
        EXPECT_EQ(HOSServicesWSDLLocation(),
                  "https://hos.quarrow.example/Quarrow/WebServices/HOSServices/HOSServices.asmx?WSDL");
    }
    struct Case {
        bool UseWSDL;
        std::string Addr;
        std::string WSDL, Service, Port, URL;
    };
    TScopedEnv env("QUARROW_WSDL_URL", "https://hos.vendor.example/x.asmx?WSDL");
    // In WSDL mode an empty address takes the environment location, and service and port are
    // filled in while the URL stays empty. Without WSDL, only the URL is set, using the default
    // endpoint when the address is empty.
    const Case cases[] = {
        {true, "", "https://hos.vendor.example/x.asmx?WSDL", "HOSServices", "HOSServicesSoap", ""},
        {true, "https://a.example/w?WSDL", "https://a.example/w?WSDL", "HOSServices", "HOSServicesSoap", ""},
        {false, "", "", "", "", HOSServicesDefaultEndpoint},
        {false, "https://a.example/e.asmx", "", "", "", "https://a.example/e.asmx"},
    };
    for (const auto& c : cases) {
        // Passing the transport object in lets the test read back what the factory set on it.
        auto rio = std::make_shared<soap::THTTPRIO>();
        auto hos = CreateHOSServicesProxy(c.UseWSDL, c.Addr, rio);
        ASSERT_NE(hos, nullptr);
        EXPECT_EQ(rio->GetWSDLLocation(), c.WSDL) << c.Addr;
        EXPECT_EQ(rio->GetService(), c.Service) << c.Addr;
        EXPECT_EQ(rio->GetPort(), c.Port) << c.Addr;
        EXPECT_EQ(rio->GetURL(), c.URL) << c.Addr;
    }

    // Without the registered interface the factory throws. Re-initializing afterwards restores the
    // registration for later tests in this process.
    soap::InvRegistry().UnregisterInterface("HOSServicesSoap");
    EXPECT_THROW(CreateHOSServicesProxy(true), soap::ESOAPError);
    InitializeHOSServices();
}
