// A service that takes connections and never answers, or takes none: the all-drivers road stops after three
// drivers in a row got no answer (nothing at all, or nothing whole within a time limit), and goes on while
// answers come between.
#include "platform/ado/ADODB.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/hos_sandbox/ConnectProxy.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using hos_sandbox::TFailure;

namespace {

// A TCP port on 127.0.0.1 that takes connections without serving HTTP: the kernel takes them and nobody reads
// (Silent), each is closed at once (Closing), or nobody listens at all (Closed).
class TRawPort {
public:
    enum TMode { Silent, Closing, Closed };
    explicit TRawPort(TMode mode) {
        FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no port");
        FPort = ntohs(address.sin_port);
        if (mode == Closed) {
            close(FSocket);
            FSocket = -1;
            return;
        }
        if (listen(FSocket, 16) != 0) throw std::runtime_error("no listen");
        if (mode == Closing)
            FAcceptor = std::thread([this] {
                for (int c; (c = accept(FSocket, nullptr, nullptr)) >= 0;) close(c);
            });
    }
    ~TRawPort() {
        if (FSocket >= 0) shutdown(FSocket, SHUT_RDWR);  // ends a blocked accept
        if (FAcceptor.joinable()) FAcceptor.join();
        if (FSocket >= 0) close(FSocket);
    }
    TRawPort(const TRawPort&) = delete;
    TRawPort& operator=(const TRawPort&) = delete;
    std::string WSDLURL(const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(FPort) + "/HOSServices.asmx?WSDL";
    }

private:
    int FSocket = -1;
    int FPort = 0;
    std::thread FAcceptor;
};

const char* const StopText = "The service did not answer three drivers in a row; the run stops: ";

class SilentServiceTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        StartService();
    }

    // A window on ACME with the account typed in and no driver selected: "Download" fetches every driver.
    std::unique_ptr<TTestableMain> AllDriversWindow() {
        auto frm = WindowOnAcme();
        frm->edtUsername->setText(sandbox::Username);
        frm->edtPassword->setText(sandbox::Password);
        frm->cbxDriverId->setCurrentIndex(-1);
        frm->Memo1->clear();
        return frm;
    }

    // Clicks "Download" and closes the error box it shows, if any; answers the box's text.
    std::string DownloadAndCloseTheErrorBox(TTestableMain& frm) {
        std::string shown;
        TModalDriver closeBox([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) shown = box->text().toStdString();
            modal->close();
        });
        frm.Button1->click();
        return shown;
    }

    // The files of ACME's Vantrell folder and what each holds.
    std::vector<std::string> ElogContents() const {
        std::vector<std::string> contents;
        for (const std::string& name : Install.VantrellFiles("ACME"))
            contents.push_back(name.substr(0, 5) + ReadFile(Install.VantrellFolder("ACME") / name));
        return contents;
    }

    TScopedEnv RequestLimit{"QUARROW_REQUEST_TIMEOUT", "1"};
};

}  // namespace

TEST_F(SilentServiceTest, TheWindowStopsAfterThreeDriversWithoutAnAnswerAndShowsWhy) {
    Service->Service().SetFailure("DutyStatusCompanyDriver", TFailure::Silent);
    auto frm = AllDriversWindow();
    const std::string timeOut =
        "The service did not complete its answer within 1 second (" + Service->Service().EndpointURL() + ")";

    EXPECT_EQ(DownloadAndCloseTheErrorBox(*frm), StopText + timeOut);
    EXPECT_EQ(frm->MemoLines(), (std::vector<std::string>{
                                    "Downloading for company code: ACME", "Company: Acme Freight Lines",
                                    "Date Range: W to Y", "Saving Data for Smith, John A (1001)",
                                    "Saving Data for Garcia, Maria (1002)", "Saving Data for Nguyen, Linh (1004)"}));
    // The three drivers' files hold the failure, as any failed request's file does; the fourth is not asked for.
    EXPECT_EQ(ElogContents(), (std::vector<std::string>{"1001_" + timeOut + "\r\n", "1002_" + timeOut + "\r\n",
                                                        "1004_" + timeOut + "\r\n"}));
    EXPECT_EQ(Calls("DutyStatusCompanyDriver"), 3);
    EXPECT_EQ(Calls("Login"), 1);
    EXPECT_EQ(Calls("Logout"), 0) << "the client is let go without signing out";
}

// Behind an HTTP proxy the tunnel's "200 Connection established" is the proxy's answer, not the service's: a
// service that stays silent, or one that closes each connection at once, still stops the run after three
// drivers.
TEST_F(SilentServiceTest, BehindAProxyAServiceWithoutAnswersStillStopsTheWindow) {
    hos_sandbox::TConnectProxy proxy;
    TScopedEnv viaProxy("https_proxy", proxy.URL()), noBypass("no_proxy", ""), noBypassUpper("NO_PROXY", "");
    TRawPort closing(TRawPort::Closing);
    Service->Service().SetFailure("DutyStatusCompanyDriver", TFailure::Silent);
    const std::string timeOut =
        "The service did not complete its answer within 1 second (" + Service->Service().EndpointURL() + ")";
    const struct {
        const char* Name;
        std::string WSDL;
        std::string File;     // what each of the three files holds
        std::string Failure;  // the start of the last failure in the message
    } cases[] = {
        {"a silent service", Service->WSDLURL(), timeOut + "\r\n", timeOut},
        {"a service that closes each connection", closing.WSDLURL("https"), "Login Failed\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScopedEnv wsdl("QUARROW_WSDL_URL", c.WSDL);
        std::filesystem::remove_all(Install.VantrellFolder("ACME"));
        const int tunnels = proxy.Tunnels();
        auto frm = AllDriversWindow();
        const std::string shown = DownloadAndCloseTheErrorBox(*frm);
        EXPECT_EQ(shown.rfind(StopText + c.Failure, 0), 0u) << shown;
        if (c.Failure.empty()) {
            EXPECT_TRUE(shown.ends_with("(" + c.WSDL + ")")) << shown;  // the sign-in's own failure
        }
        EXPECT_EQ(ElogContents(), (std::vector<std::string>{"1001_" + c.File, "1002_" + c.File, "1004_" + c.File}));
        EXPECT_GT(proxy.Tunnels(), tunnels) << "the calls went through the proxy";
    }
}

// Two silent drivers, an answer, two silent drivers: never three in a row, so every driver is fetched.
TEST_F(SilentServiceTest, AnswersBetweenSilencesKeepTheWindowGoing) {
    {
        ado::TADOConnection db(VantrellConnectionString(Install.DatabaseFile()));
        db.Execute("update vt_driver set TermDate = NULL where IdNumber = '1005'");
    }
    Service->Service().SetFailureSequence(
        "DutyStatusCompanyDriver",
        {TFailure::Silent, TFailure::Silent, TFailure::None, TFailure::Silent, TFailure::Silent});
    auto frm = AllDriversWindow();

    EXPECT_EQ(DownloadAndCloseTheErrorBox(*frm), "");
    EXPECT_EQ(frm->MemoLines(),
              (std::vector<std::string>{
                  "Downloading for company code: ACME", "Company: Acme Freight Lines", "Date Range: W to Y",
                  "Saving Data for Smith, John A (1001)", "Saving Data for Garcia, Maria (1002)", "1004 No Data",
                  "Saving Data for Okafor, Chidi (1005)", "Saving Data for Kowalski, Anna M (1006)", "Done"}));
    EXPECT_EQ(Install.VantrellFiles("ACME").size(), 4u);
    EXPECT_EQ(Calls("DutyStatusCompanyDriver"), 5);
    EXPECT_EQ(Calls("Logout"), 1);
}

// Which failures the client counts as no answer: those where nothing came back from the service, and those that
// a time limit ended, however much of the answer had come by then.
TEST_F(SilentServiceTest, TheClientTellsACallWithoutAnyAnswerFromAFailedAnswer) {
    using enum TDorvelQuarrow::TAnswerKind;
    const std::string endpoint = Service->Service().EndpointURL();
    const std::string timeOut = "The service did not complete its answer within 1 second";
    const struct {
        const char* Name;
        std::optional<TRawPort::TMode> Port;  // the WSDL's address; none: the stand-in service
        const char* Operation;
        TFailure Failure;
        const char* Password;
        TDorvelQuarrow::TAnswerKind Kind;
        std::string Answer;  // the start of it
        std::string Error;   // the start of it
    } cases[] = {
        {"a refused connection", TRawPort::Closed, "", TFailure::None, sandbox::Password, NoAnswer, "Login Failed", ""},
        {"a service that takes the connection and never answers", TRawPort::Silent, "", TFailure::None,
         sandbox::Password, NoAnswer, "Login Failed", timeOut},
        {"a connection closed before any answer", TRawPort::Closing, "", TFailure::None, sandbox::Password, NoAnswer,
         "Login Failed", ""},
        {"a silent sign-in", std::nullopt, "Login", TFailure::Silent, sandbox::Password, NoAnswer, "Login Failed",
         timeOut + " (" + endpoint + ")"},
        {"a silent request", std::nullopt, "DutyStatusCompanyDriver", TFailure::Silent, sandbox::Password, NoAnswer,
         timeOut + " (" + endpoint + ")", timeOut + " (" + endpoint + ")"},
        {"headers, then silence", std::nullopt, "DutyStatusCompanyDriver", TFailure::Headers, sandbox::Password,
         NoAnswer, timeOut + " (" + endpoint + ")", timeOut + " (" + endpoint + ")"},
        {"half an answer, then silence", std::nullopt, "DutyStatusCompanyDriver", TFailure::Stall, sandbox::Password,
         NoAnswer, timeOut, timeOut},
        {"an answer a byte at a time", std::nullopt, "DutyStatusCompanyDriver", TFailure::Drip, sandbox::Password,
         NoAnswer, timeOut, timeOut},
        {"a sign-in that stalls after its headers", std::nullopt, "Login", TFailure::Headers, sandbox::Password,
         NoAnswer, "Login Failed", timeOut + " (" + endpoint + ")"},
        {"half an answer, then a closed connection", std::nullopt, "DutyStatusCompanyDriver", TFailure::Cut,
         sandbox::Password, Failure, "transfer closed with ", "transfer closed with "},
        {"an HTTP error", std::nullopt, "DutyStatusCompanyDriver", TFailure::Http500, sandbox::Password, Failure,
         "The service answered HTTP 500", "The service answered HTTP 500"},
        {"an HTTP error to the sign-in", std::nullopt, "Login", TFailure::Http500, sandbox::Password, LoginFailed,
         "Login Failed", "The service answered HTTP 500"},
        {"a wrong password", std::nullopt, "", TFailure::None, "wrong", LoginFailed, "Login Failed", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::optional<TRawPort> port;
        std::optional<TScopedEnv> wsdl;
        if (c.Port) {
            port.emplace(*c.Port);
            wsdl.emplace("QUARROW_WSDL_URL", port->WSDLURL());
        }
        if (*c.Operation) Service->Service().SetFailure(c.Operation, c.Failure);
        TDorvelQuarrow client;
        client.SetUsername(sandbox::Username);
        client.SetPassword(c.Password);
        client.SetDriverId("1001");
        const std::string answer = client.GetDriverData();
        EXPECT_EQ(client.GetLastAnswerKind(), c.Kind) << answer;
        EXPECT_EQ(answer.substr(0, c.Answer.size()), c.Answer);
        EXPECT_EQ(client.GetLastError().substr(0, c.Error.size()), c.Error);
        // Every failed call names its address; only the wrong password is no failed call.
        if (c.Kind != LoginFailed || c.Failure != TFailure::None) {
            EXPECT_EQ(client.GetLastError().back(), ')') << client.GetLastError();
        } else {
            EXPECT_EQ(client.GetLastError(), "");
        }
        if (*c.Operation) Service->Service().SetFailure(c.Operation, TFailure::None);
        client.Abandon();
    }
}
