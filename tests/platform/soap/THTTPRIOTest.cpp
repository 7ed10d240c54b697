// The remote-invocation object against the stand-in service: WSDL, connection, cookies, faults, HTTP and TLS
// failures and time-outs.
#include "platform/soap/SOAPHTTPClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "platform/soap/SOAPErrors.h"
#include "platform/soap/SOAPHTTPTrans.h"
#include "tests/hos_sandbox/HosSandbox.h"
#include "tests/hos_sandbox/TestCertificates.h"

using namespace soap;
using hos_sandbox::TFailure;

namespace {

const char* const Iface = "SandboxSoap";

// The three operations the stand-in answers, registered the way an application registers its interface.
void RegisterSandboxInterface(const std::string& ns) {
    TMethodInfo login{"Login",
                      {{"Username", TSOAPKind::String, "", ""}, {"Password", TSOAPKind::String, "", ""}},
                      TSOAPKind::Boolean,
                      "LoginResult",
                      false,
                      ""};
    TMethodInfo duty{"DutyStatusCompanyDriver",
                     {{"Version", TSOAPKind::String, "", ""},
                      {"CompanyDriverID", TSOAPKind::String, "", ""},
                      {"StartDate", TSOAPKind::String, "", ""},
                      {"EndDate", TSOAPKind::String, "", ""}},
                     TSOAPKind::StringArray,
                     "DutyStatusCompanyDriverResult",
                     true,
                     "string"};
    TMethodInfo logout{"Logout", {}, TSOAPKind::None, "", false, ""};
    InvRegistry().RegisterInterface(Iface, ns, "utf-8", {login, duty, logout});
    InvRegistry().RegisterDefaultSOAPAction(Iface, ns + "/%operationName%");
    InvRegistry().RegisterInvokeOptions(Iface, ioDocument | ioLiteral);
}

std::string Fixtures() { return std::string(QD_FIXTURES_DIR) + "/sandbox"; }

class RIOTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterSandboxInterface(hos_sandbox::DefaultNamespace); }

    void StartSandbox(hos_sandbox::TSandboxOptions options = {}) {
        options.FixtureDir = Fixtures();
        Sandbox = std::make_unique<hos_sandbox::THosSandbox>(options);
        Sandbox->Start();
        RIO.SetWSDLLocation(Sandbox->WSDLURL());
        RIO.SetService("HOSServices");
        RIO.SetPort("HOSServicesSoap");
    }

    bool Login(const std::string& user = "dispatch@1001", const std::string& password = "secret") {
        return std::get<bool>(RIO.Invoke(Iface, "Login", {user, password}));
    }
    std::vector<std::string> Duty(const std::string& id) {
        return std::get<std::vector<std::string>>(
            RIO.Invoke(Iface, "DutyStatusCompanyDriver", {std::string("1.0"), id, std::string("W"), std::string("Y")}));
    }
    template <class E>
    E Raised(const std::function<void()>& call) {
        try {
            call();
        } catch (const E& e) {
            return e;
        }
        ADD_FAILURE() << "nothing raised";
        throw std::logic_error("nothing raised");
    }

    std::unique_ptr<hos_sandbox::THosSandbox> Sandbox;
    THTTPRIO RIO;
};

}  // namespace

TEST_F(RIOTest, OneWSDLFetchOneConnectionAndTheSessionCookieForAllCalls) {
    StartSandbox();
    EXPECT_TRUE(Login());
    EXPECT_EQ(Duty("D100").size(), 4u);
    EXPECT_EQ(Duty("D200"), std::vector<std::string>{"<NewDataSet></NewDataSet>"});
    EXPECT_NO_THROW(RIO.Invoke(Iface, "Logout", {}));
    EXPECT_EQ(RIO.GetURL(), Sandbox->EndpointURL());

    auto requests = Sandbox->Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Target, "/Quarrow/WebServices/HOSServices/HOSServices.asmx?WSDL");
    std::set<int> ports;
    for (const auto& r : requests) ports.insert(r.RemotePort);
    EXPECT_EQ(ports.size(), 1u) << "every call should reuse the first connection";
    EXPECT_NE(requests[2].Header("Cookie").find("HosSession="), std::string::npos);
}

TEST_F(RIOTest, FaultsCarryTheServiceText) {
    StartSandbox();
    // Without a sign-in the stand-in refuses; with one, an unknown driver is its fault.
    EXPECT_EQ(Raised<ERemotableException>([&] { Duty("D100"); }).Message(), "Not signed in");
    ASSERT_TRUE(Login());
    auto fault = Raised<ERemotableException>([&] { Duty("NOBODY"); });
    EXPECT_EQ(fault.Message(), "No such company driver");
    EXPECT_EQ(fault.FaultCode(), "s:Server");
    EXPECT_FALSE(Login("dispatch@1001", "wrong"));
}

TEST_F(RIOTest, BrokenAnswersRaiseReadableErrors) {
    StartSandbox();
    ASSERT_TRUE(Login());

    Sandbox->SetFailure("DutyStatusCompanyDriver", TFailure::Http500);
    auto http = Raised<ESOAPHTTPException>([&] { Duty("D100"); });
    EXPECT_EQ(http.StatusCode(), 500);
    EXPECT_EQ(http.Message(), "The service answered HTTP 500 Internal Server Error (" + Sandbox->EndpointURL() + ")");

    Sandbox->SetFailure("DutyStatusCompanyDriver", TFailure::Truncated);
    auto cut = Raised<ESOAPError>([&] { Duty("D100"); });
    EXPECT_NE(cut.Message().find("is not well-formed XML"), std::string::npos) << cut.Message();

    Sandbox->SetFailure("DutyStatusCompanyDriver", TFailure::None);
    EXPECT_EQ(Duty("D100").size(), 4u);  // the same client goes on working
}

TEST_F(RIOTest, AStalledAnswerIsGivenUpAfterTheReceiveTimeout) {
    StartSandbox();
    RIO.HTTPWebNode().SetReceiveTimeout(500);
    ASSERT_TRUE(Login());
    Sandbox->SetFailure("DutyStatusCompanyDriver", TFailure::Stall);
    auto e = Raised<ESOAPNoAnswer>([&] { Duty("D100"); });  // a time limit: no answer, whatever came before
    EXPECT_EQ(e.StatusCode(), 0);
    EXPECT_EQ(e.Message(), "No data received from the service for 500 milliseconds (" + Sandbox->EndpointURL() + ")");
    Sandbox->SetFailure("DutyStatusCompanyDriver", TFailure::None);
    EXPECT_EQ(Duty("D100").size(), 4u);
}

TEST_F(RIOTest, AnAnswerThatNeverEndsIsGivenUpAtTheRequestLimit) {
    hos_sandbox::TSandboxOptions options;
    options.DripIntervalMs = 100;  // never idle long enough for the receive time-out
    StartSandbox(options);
    RIO.HTTPWebNode().SetReceiveTimeout(1000);
    RIO.HTTPWebNode().SetRequestTimeout(1500);
    ASSERT_TRUE(Login());
    Sandbox->SetFailure("DutyStatusCompanyDriver", TFailure::Drip);
    auto e = Raised<ESOAPNoAnswer>([&] { Duty("D100"); });
    EXPECT_EQ(e.StatusCode(), 0);
    EXPECT_EQ(e.Message(),
              "The service did not complete its answer within 1500 milliseconds (" + Sandbox->EndpointURL() + ")");
}

TEST_F(RIOTest, AnAnswerIsReadOnlyUpToTheLimitOnItsDecodedSize) {
    hos_sandbox::TSandboxOptions options;
    options.InflateMB = 8;
    StartSandbox(options);
    RIO.HTTPWebNode().SetMaxAnswerBytes(1 << 20);
    ASSERT_TRUE(Login());
    Sandbox->SetFailure("DutyStatusCompanyDriver", TFailure::Inflate);
    auto e = Raised<ESOAPHTTPException>([&] { Duty("D100"); });
    EXPECT_EQ(e.Message(), "The answer of the service is larger than 1 MiB (" + Sandbox->EndpointURL() + ")");
    RIO.HTTPWebNode().SetMaxAnswerBytes(16 << 20);
    EXPECT_EQ(Duty("D100").size(), 4u);  // the same answer under a higher limit
}

// A user name and password in an address never reach a message.
TEST_F(RIOTest, CredentialsInAnAddressAreMasked) {
    StartSandbox();
    hos_sandbox::TSandboxOptions options;
    options.Port = Sandbox->Port();
    const std::string masked = "http://dispatch:***@127.0.0.1:";
    const std::string withSecret = "http://dispatch:s3cret@127.0.0.1:" + std::to_string(options.Port);
    Sandbox->Stop();
    RIO.SetWSDLLocation(withSecret + hos_sandbox::EndpointPath + "?WSDL");
    auto down = Raised<ESOAPHTTPException>([&] { Login(); });
    StartSandbox(options);
    RIO.SetWSDLLocation(withSecret + "/nothing?WSDL");  // 404
    auto missing = Raised<ESOAPHTTPException>([&] { Login(); });
    RIO.SetURL(withSecret + hos_sandbox::EndpointPath);
    Sandbox->SetFailure("", TFailure::Http500);
    auto failing = Raised<ESOAPHTTPException>([&] { Login(); });
    for (const auto* e : {&missing, &failing, &down}) {
        EXPECT_EQ(e->Message().find("s3cret"), std::string::npos) << e->Message();
        EXPECT_EQ(e->URL().find("s3cret"), std::string::npos) << e->URL();
        EXPECT_NE(e->Message().find(masked), std::string::npos) << e->Message();
    }
}

TEST(RIOTransport, URLPasswordsAreMaskedWhereverTheyStandInAText) {
    const std::pair<const char*, const char*> cases[] = {
        {"failed (https://u:s3cret@host:8/a?b=c@d)", "failed (https://u:***@host:8/a?b=c@d)"},
        {"https://u:p@ss@host/", "https://u:***@host/"},  // the user information ends at the last "@"
        {"https://:pw@h/ then http://v:w@k", "https://:***@h/ then http://v:***@k"},
        {"https://user@host/ http://host/a:b@c", "https://user@host/ http://host/a:b@c"},  // nothing to mask
    };
    for (const auto& [text, masked] : cases) EXPECT_EQ(MaskURLPasswords(text), masked) << text;
}

TEST(RIOTransport, DefaultsAndConnectTimeout) {
    EXPECT_EQ(THTTPReqResp::DefaultConnectTimeout(), 30000);
    EXPECT_EQ(THTTPReqResp::DefaultReceiveTimeout(), 120000);
    THTTPReqResp fresh;
    EXPECT_EQ(fresh.GetRequestTimeout(), 600000);
    EXPECT_EQ(fresh.GetMaxAnswerBytes(), std::size_t(256) << 20);

    // A listener that never accepts: TCP connects, the TLS handshake never gets an answer.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x?WSDL";

    THTTPReqResp web;
    web.SetConnectTimeout(300);
    try {
        web.Get(url);
        ADD_FAILURE() << "no time-out";
    } catch (const ESOAPHTTPException& e) {
        EXPECT_EQ(e.StatusCode(), 0);
        EXPECT_NE(e.Message().find("(" + url + ")"), std::string::npos) << e.Message();
    }
    close(listener);
}

TEST_F(RIOTest, UnreachableServiceAndMissingWSDL) {
    StartSandbox();
    int port = Sandbox->Port();
    Sandbox->Stop();
    auto down = Raised<ESOAPHTTPException>([&] { Login(); });
    EXPECT_EQ(down.StatusCode(), 0);
    EXPECT_NE(down.Message().find("127.0.0.1"), std::string::npos) << down.Message();

    hos_sandbox::TSandboxOptions options;
    options.Port = port;
    StartSandbox(options);  // the same address comes back: the next call fetches the WSDL it missed
    EXPECT_TRUE(Login());

    RIO.SetWSDLLocation(Sandbox->BaseURL() + "/nothing?WSDL");
    EXPECT_EQ(Raised<ESOAPHTTPException>([&] { Login(); }).StatusCode(), 404);
    RIO.SetWSDLLocation(Sandbox->WSDLURL());
    RIO.SetService("Elsewhere");
    EXPECT_NE(Raised<ESOAPError>([&] { Login(); }).Message().find("has no service Elsewhere"), std::string::npos);
}

TEST_F(RIOTest, TheWSDLNamespaceReplacesTheRegisteredOne) {
    hos_sandbox::TSandboxOptions options;
    options.Namespace = "http://vendor.example/Webservices/HOSServices";
    StartSandbox(options);  // the stand-in refuses calls in any other namespace or with another action
    EXPECT_TRUE(Login());
    auto r = Sandbox->Requests().back();
    EXPECT_EQ(r.Header("SOAPAction"), "\"http://vendor.example/Webservices/HOSServices/Login\"");
    EXPECT_NE(r.Body.find("<Login xmlns=\"http://vendor.example/Webservices/HOSServices\">"), std::string::npos);

    RIO.SetURL(Sandbox->EndpointURL());  // without a WSDL the registered namespace is all there is
    EXPECT_EQ(Raised<ERemotableException>([&] { Login(); }).FaultCode(), "s:Client");
}

class RIOTlsTest : public RIOTest {
protected:
    static void SetUpTestSuite() {
        Dir = (std::filesystem::path(::testing::TempDir()) / ("soap-tls-" + std::to_string(getpid()))).string();
        Trusted = hos_sandbox::MakeTestPki(Dir, "trusted");
        Stranger = hos_sandbox::MakeTestPki(Dir, "stranger");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(Dir); }

    void StartHttps(const hos_sandbox::TTestPki& server) {
        hos_sandbox::TSandboxOptions options;
        options.Https = true;
        options.CertFile = server.CertFile;
        options.KeyFile = server.KeyFile;
        StartSandbox(options);
    }

    static inline std::string Dir;
    static inline hos_sandbox::TTestPki Trusted, Stranger;
};

TEST_F(RIOTlsTest, ACertificateOfTheTrustedCAIsAccepted) {
    StartHttps(Trusted);
    RIO.HTTPWebNode().SetCABundle(Trusted.CAFile);
    EXPECT_TRUE(Login());
    EXPECT_EQ(Duty("D100").size(), 4u);
    EXPECT_EQ(RIO.GetURL().rfind("https://127.0.0.1:", 0), 0u);
}

TEST_F(RIOTlsTest, ACertificateOfAnUnknownCAIsRejected) {
    StartHttps(Stranger);
    for (const std::string& bundle : {Trusted.CAFile, std::string()}) {  // our CA, then the system's
        THTTPRIO rio;
        rio.SetWSDLLocation(Sandbox->WSDLURL());
        rio.SetService("HOSServices");
        rio.SetPort("HOSServicesSoap");
        rio.HTTPWebNode().SetCABundle(bundle);
        try {
            rio.Invoke(Iface, "Login", {std::string("dispatch@1001"), std::string("secret")});
            ADD_FAILURE() << "an unknown CA was accepted with bundle '" << bundle << "'";
        } catch (const ESOAPHTTPException& e) {
            EXPECT_EQ(e.StatusCode(), 0);
            EXPECT_NE(e.Message().find("certificate"), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(Sandbox->Requests().size(), 0u);
}

// The password only travels over TLS: a WSDL fetched over HTTPS may neither redirect to plain HTTP nor name a
// plain HTTP endpoint elsewhere. A plain stand-in listens where the password would go.
class RIOPasswordTest : public RIOTlsTest {
protected:
    void StartBoth(const std::function<void(hos_sandbox::TSandboxOptions&)>& configure) {
        hos_sandbox::TSandboxOptions plainOptions;
        plainOptions.FixtureDir = Fixtures();
        Plain = std::make_unique<hos_sandbox::THosSandbox>(plainOptions);
        Plain->Start();
        hos_sandbox::TSandboxOptions options;
        options.Https = true;
        options.CertFile = Trusted.CertFile;
        options.KeyFile = Trusted.KeyFile;
        configure(options);
        StartSandbox(options);
        RIO.HTTPWebNode().SetCABundle(Trusted.CAFile);
    }
    std::string PlainEndpoint(const std::string& host) const {
        return "http://" + host + ":" + std::to_string(Plain->Port()) + hos_sandbox::EndpointPath;
    }
    std::unique_ptr<hos_sandbox::THosSandbox> Plain;
};

TEST_F(RIOPasswordTest, ARedirectFromHttpsToHttpIsNotFollowed) {
    StartBoth([&](auto& o) { o.WSDLRedirect = Plain->WSDLURL(); });
    auto e = Raised<ESOAPHTTPException>([&] { Login(); });
    EXPECT_EQ(e.Message(), "The service redirected the request from HTTPS to " + Plain->WSDLURL() +
                               "; redirects are followed from HTTPS only to HTTPS (" + Sandbox->WSDLURL() + ")");
    EXPECT_TRUE(Plain->Requests().empty());
}

TEST_F(RIOPasswordTest, APlainEndpointOfAnHttpsWSDLIsRefusedBeforeTheSignIn) {
    StartBoth([&](auto& o) { o.Endpoint = PlainEndpoint("localhost"); });
    auto e = Raised<ESOAPError>([&] { Login(); });
    EXPECT_EQ(e.Message(), "The WSDL fetched over HTTPS names the endpoint " + PlainEndpoint("localhost") +
                               ", which is not HTTPS; the password is sent over HTTPS only (" + Sandbox->WSDLURL() +
                               ")");
    EXPECT_TRUE(Plain->Requests().empty());
    EXPECT_EQ(Sandbox->CallCount("Login"), 0);
}

// A service behind TLS offloading names its own host over http: it is called over https at the WSDL's port.
TEST_F(RIOPasswordTest, APlainEndpointOnTheWSDLsHostIsCalledOverHttps) {
    StartBoth([&](auto& o) { o.Endpoint = PlainEndpoint("127.0.0.1"); });
    EXPECT_TRUE(Login());
    EXPECT_EQ(RIO.GetURL(), Sandbox->EndpointURL());
    EXPECT_TRUE(Plain->Requests().empty());
    EXPECT_EQ(Sandbox->CallCount("Login"), 1);
}
