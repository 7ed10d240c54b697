// The program itself, started with switches on a sandbox installation against the stand-in service over
// HTTPS: what the console shows, the e-log files with their names and bytes, and "Logfile.txt".
#include "hos/DorvelQuarrowInterface.h"
#include "platform/ado/ADODB.h"
#include "tests/support/SandboxInstallation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using hos_sandbox::TFailure;

namespace {

// Variables set for the child; one without a value is removed from its environment.
using TEnvironment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The program as a child process, its standard output and error going to files; standard output goes to
// `stdoutFd` instead when one is given.
class TChild {
public:
    TChild(const std::vector<std::string>& args, const TEnvironment& env, const std::filesystem::path& outDir,
           int stdoutFd = -1)
        : FOut(outDir / "stdout.txt"), FErr(outDir / "stderr.txt") {
        std::vector<std::string> argStrings{QD_PROGRAM};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool replaced = false;
            for (const auto& [name, value] : env) replaced |= entry.rfind(name + "=", 0) == 0;
            if (!replaced) envStrings.push_back(entry);
        }
        for (const auto& [name, value] : env)
            if (value) envStrings.push_back(name + "=" + *value);
        std::vector<char*> argv, envp;
        for (auto& s : argStrings) argv.push_back(s.data());
        for (auto& s : envStrings) envp.push_back(s.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        FPid = fork();
        if (FPid == 0) {
            int out = stdoutFd >= 0 ? stdoutFd : open(FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(FErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this process does with the signal
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~TChild() {
        if (FPid > 0 && !FReaped) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }

    // The exit code; -1 when it ended by a signal.
    int Wait() {
        if (!FReaped) {
            waitpid(FPid, &FStatus, 0);
            FReaped = true;
        }
        return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
    }
    bool Running() {
        if (FReaped) return false;
        if (waitpid(FPid, &FStatus, WNOHANG) == 0) return true;
        FReaped = true;
        return false;
    }
    std::string Out() const { return ReadFile(FOut); }
    std::string Err() const { return ReadFile(FErr); }

private:
    std::filesystem::path FOut, FErr;
    pid_t FPid = -1;
    bool FReaped = false;
    int FStatus = 0;
};

class ConsoleRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeHOSServices(); }

    TEnvironment Environment() const {
        return {{"WINDIR", Install.WindowsDir()},
                {"QUARROW_WSDL_URL", Service.WSDLURL()},
                {"QUARROW_CA_BUNDLE", Service.CABundle()},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }

    // Runs the program to its end; `extra` adds to or overrides the environment above.
    int Run(const std::vector<std::string>& args, const TEnvironment& extra = {}) {
        TEnvironment env = Environment();
        for (const auto& e : extra) {
            std::erase_if(env, [&](const auto& old) { return old.first == e.first; });
            env.push_back(e);
        }
        TChild child(args, env, Install.Root());
        int exitCode = child.Wait();
        Out = child.Out();
        Err = child.Err();
        return exitCode;
    }

    static std::vector<std::string> AccountSwitches(const char* password = sandbox::Password) {
        return {"/username", sandbox::Username, "/password", password};
    }

    // The answer the service gives for a driver, fetched by a client of the test's own.
    std::string Answer(const std::string& idNumber) {
        TScopedEnv wsdl("QUARROW_WSDL_URL", Service.WSDLURL());
        TScopedEnv ca("QUARROW_CA_BUNDLE", Service.CABundle());
        return sandbox::DriverAnswer(idNumber);
    }

    std::vector<std::string> SentCodes() {
        static const std::regex fields(
            "<CompanyDriverID>(.*)</CompanyDriverID><StartDate>(.*)</StartDate>"
            "<EndDate>(.*)</EndDate>");
        std::vector<std::string> sent;
        for (const auto& request : Service.Service().Requests()) {
            std::smatch m;
            if (request.Operation == "DutyStatusCompanyDriver" && std::regex_search(request.Body, m, fields))
                sent.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
        }
        return sent;
    }

    std::string Logfile() const { return ReadFile(Install.VantrellFolder("ACME") / "Logfile.txt"); }

    std::vector<std::string> AcmeArgs(const char* password = sandbox::Password) const {
        std::vector<std::string> args{"/CompanyCode", "ACME"};
        for (const auto& a : AccountSwitches(password)) args.push_back(a);
        return args;
    }

    void ExecuteSql(const std::string& sql) {
        ado::TADOConnection db(VantrellConnectionString(Install.DatabaseFile()));
        db.Execute(sql);
    }
    std::vector<std::string> CompanyCodes() {
        ado::TADOConnection db(VantrellConnectionString(Install.DatabaseFile()));
        std::vector<std::string> codes;
        for (const auto& row : db.Query("select CompanyCode from vt_company order by CompanyId").Rows)
            codes.push_back(std::get<std::string>(row[0]));
        return codes;
    }

    // The files of ACME's Vantrell folder but "Logfile.txt": IdNumber and content.
    std::map<std::string, std::string> AcmeElogs() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : Install.VantrellFiles("ACME"))
            if (name != "Logfile.txt")
                files[name.substr(0, name.rfind('_'))] = ReadFile(Install.VantrellFolder("ACME") / name);
        return files;
    }

    sandbox::TInstallationDir Install;
    sandbox::TServiceSandbox Service;
    std::string Out, Err;
};

const std::regex ElogName(R"((\d{4})_\d{14}\.xml)");

}  // namespace

TEST_F(ConsoleRunTest, ACompanyRunWritesEachDriverWithDataAndAppendsTheOthersToTheLogfile) {
    std::map<std::string, std::string> answers;
    for (const char* id : {"1001", "1002", "1006"}) answers[id] = Answer(id);
    Service.Service().ClearRequests();

    std::vector<std::string> args{"/CompanyCode", "ACME"};
    for (const auto& a : AccountSwitches()) args.push_back(a);
    ASSERT_EQ(Run(args), 0) << Err;

    EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxxDone\n");
    EXPECT_EQ(Logfile(), "Company: Acme Freight Lines\r\nDate Range: W to Y\r\n1004 No Data\r\n\r\n");
    std::set<std::string> written;
    for (const std::string& name : Install.VantrellFiles("ACME")) {
        std::smatch m;
        if (name == "Logfile.txt") continue;
        ASSERT_TRUE(std::regex_match(name, m, ElogName)) << name;
        written.insert(m[1]);
        EXPECT_EQ(ReadFile(Install.VantrellFolder("ACME") / name), answers[m[1]] + "\r\n") << name;
    }
    EXPECT_EQ(written, (std::set<std::string>{"1001", "1002", "1006"}));
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{"1001 W Y", "1002 W Y", "1004 W Y", "1006 W Y"}));
    EXPECT_EQ(Service.Service().CallCount("Login"), 1);
    EXPECT_EQ(Service.Service().CallCount("Logout"), 1);

    // A second run, with the switches in other cases, appends its own block.
    Service.Service().ClearRequests();
    args = {"/COMPANYCODE", "ACME", "/From", "M", "/TO", "T"};
    for (const auto& a : AccountSwitches()) args.push_back(a);
    ASSERT_EQ(Run(args), 0) << Err;
    EXPECT_EQ(Logfile(),
              "Company: Acme Freight Lines\r\nDate Range: W to Y\r\n1004 No Data\r\n\r\n"
              "Company: Acme Freight Lines\r\nDate Range: M to T\r\n1004 No Data\r\n\r\n");
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{"1001 M T", "1002 M T", "1004 M T", "1006 M T"}));
}

TEST_F(ConsoleRunTest, WithoutACompanyCodeOnlyDoneIsPrinted) {
    ASSERT_EQ(Run({"/from", "M"}), 0) << Err;
    EXPECT_EQ(Out, "Done\n");
    EXPECT_FALSE(std::filesystem::exists(Install.Root() / "data" / "EobLogImport"));
    EXPECT_TRUE(Service.Service().Requests().empty());
}

TEST_F(ConsoleRunTest, AFailedSignInIsWrittenAsEachDriversFile) {
    std::vector<std::string> args{"/CompanyCode", "ACME"};
    for (const auto& a : AccountSwitches("wrong")) args.push_back(a);
    ASSERT_EQ(Run(args), 2) << Err;

    EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxxDone\n");
    EXPECT_EQ(Logfile(), "Company: Acme Freight Lines\r\nDate Range: W to Y\r\n\r\n");
    int files = 0;
    for (const std::string& name : Install.VantrellFiles("ACME")) {
        if (name == "Logfile.txt") continue;
        ++files;
        EXPECT_EQ(ReadFile(Install.VantrellFolder("ACME") / name), "Login Failed\r\n") << name;
    }
    EXPECT_EQ(files, 4);
    EXPECT_EQ(Service.Service().CallCount("DutyStatusCompanyDriver"), 0);
}

TEST_F(ConsoleRunTest, WithoutADisplayAnErrorEndsTheRunWithItsMessageAndAFailureStatus) {
    const std::string blocked = Install.VantrellFolder("ACME").string();
    struct TCase {
        std::function<void()> Break;
        std::string Message;  // what standard error shows
        std::string Out;
    } cases[] = {
        // A file where the company's Vantrell folder belongs stops the first save.
        {[&] { WriteFile(blocked, "a file where the folder belongs"); }, "Unable to create directory " + blocked + "/",
         "Downloading for company code: ACME\nx"},
        // Without a data folder the window's creation fails before the run starts.
        {[&] { WriteFile(Install.Root() / "windows" / "VT5.ini", "[Directories]\r\n"); }, "Vantrell not installed.",
         ""},
    };
    std::vector<std::string> args{"/CompanyCode", "ACME"};
    for (const auto& a : AccountSwitches()) args.push_back(a);
    for (const TCase& c : cases) {
        c.Break();
        // No one could answer an error box on the offscreen platform, so the program must not wait for one.
        EXPECT_EQ(Run(args), 1) << c.Message;
        EXPECT_NE(Err.find(c.Message), std::string::npos) << Err;
        EXPECT_EQ(Out.find("Done"), std::string::npos) << Out;
        EXPECT_EQ(Out, c.Out);
    }
}

TEST_F(ConsoleRunTest, ACodeThatIsNotACompanyFolderIsRefusedBeforeAnythingIsOpened) {
    WriteFile(Install.Root() / "data" / "gamma" / "Settings.ini", "");  // a folder without "Company.VT5"
    const std::string databaseBefore = ReadFile(Install.DatabaseFile());
    // "../.." would put "Vantrell/Logfile.txt" into the installation's root folder.
    for (const std::string code : {"NOPE", "gamma", "", "  ", ".", "..", "../..", "acme/", "acme/../beta"}) {
        std::vector<std::string> args{"/CompanyCode", code};
        for (const auto& a : AccountSwitches()) args.push_back(a);
        EXPECT_EQ(Run(args), 1) << code;
        EXPECT_EQ(Out, "Downloading for company code: " + code + "\n");
        EXPECT_EQ(Err, "Company code " + code + " is not a company of this installation.\n");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Install.Root()))
            EXPECT_NE(entry.path().filename().string(), "Vantrell") << code << ": " << entry.path();
        EXPECT_FALSE(std::filesystem::exists(Install.Root() / "data" / "EobLogImport")) << code;
    }
    EXPECT_TRUE(ReadFile(Install.DatabaseFile()) == databaseBefore);
    EXPECT_TRUE(Service.Service().Requests().empty());
}

TEST_F(ConsoleRunTest, ACompanyFolderIsFoundInAnyCaseAndOneWithoutItsRowGetsIt) {
    WriteFile(Install.Root() / "data" / "Gamma" / "Company.VT5", "Gamma Haulage\r\n");
    for (const char* code : {"acme", "GAMMA"}) {
        std::vector<std::string> args{"/CompanyCode", code};
        for (const auto& a : AccountSwitches()) args.push_back(a);
        EXPECT_EQ(Run(args), 0) << Err;
        EXPECT_EQ(Err, "");
    }
    EXPECT_EQ(CompanyCodes(), (std::vector<std::string>{"ACME", "BETA", "GAMMA"}));
}

TEST_F(ConsoleRunTest, TheExitStatusTellsWhetherEveryDriversAnswerCameThrough) {
    const std::string longId = "1004" + std::string(300, '4');
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        const char* Password;
        int Status;
        std::string Reported;          // the drivers' lines of "Logfile.txt"
        std::vector<std::string> Ids;  // the drivers' files
        std::string Content;           // what each file holds; "<?xml": an e-log document; "": a failure message
    } cases[] = {
        {"a driver the service does not know",
         [&] { ExecuteSql("update vt_driver set TermDate = NULL where IdNumber = '1005'"); },
         sandbox::Password,
         0,
         "1004 No Data\r\n1005 No such company driver\r\n",
         {"1001", "1002", "1006"},
         "<?xml"},
        {"a wrong password", [] {}, "wrong", 2, "", {"1001", "1002", "1004", "1005", "1006"}, "Login Failed\r\n"},
        {"a service that fails each request",
         [&] { Service.Service().SetFailure("DutyStatusCompanyDriver", TFailure::Http500); },
         sandbox::Password,
         2,
         "",
         {"1001", "1002", "1004", "1005", "1006"},
         ""},
        {"IdNumbers that cannot name a file",
         [&] {
             Service.Service().SetFailure("DutyStatusCompanyDriver", TFailure::None);
             ExecuteSql("update vt_driver set IdNumber = '1002/x' where IdNumber = '1002'");
             ExecuteSql("update vt_driver set IdNumber = '" + longId + "' where IdNumber = '1004'");
         },
         "wrong",
         2,
         "1002/x cannot be part of a file name\r\n" + longId + " cannot be part of a file name\r\n",
         {"1001", "1005", "1006"},
         "Login Failed\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Install.VantrellFolder("ACME"));
        c.Arrange();
        const std::string databaseBefore = ReadFile(Install.DatabaseFile());
        EXPECT_EQ(Run(AcmeArgs(c.Password)), c.Status);
        EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxxxDone\n");
        EXPECT_EQ(Err, "");
        EXPECT_EQ(Logfile(), "Company: Acme Freight Lines\r\nDate Range: W to Y\r\n" + c.Reported + "\r\n");
        const auto files = AcmeElogs();
        std::vector<std::string> ids;
        for (const auto& [id, content] : files) {
            ids.push_back(id);
            if (c.Content == "<?xml")
                EXPECT_EQ(content.rfind("<?xml", 0), 0u) << id;
            else if (c.Content.empty())
                EXPECT_EQ(content.find("<?xml"), std::string::npos) << id;
            else
                EXPECT_EQ(content, c.Content) << id;
        }
        EXPECT_EQ(ids, c.Ids);
        EXPECT_TRUE(ReadFile(Install.DatabaseFile()) == databaseBefore);
    }
    EXPECT_FALSE(std::filesystem::exists(Install.VantrellFolder("ACME") / "1002"));
}

TEST_F(ConsoleRunTest, AFailedSignOutAtTheEndEndsTheRunWithoutDone) {
    Service.Service().SetFailure("Logout", TFailure::Http500);
    EXPECT_EQ(Run(AcmeArgs()), 1);
    EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxx");
    EXPECT_NE(Err, "");
    EXPECT_EQ(Logfile(), "Company: Acme Freight Lines\r\nDate Range: W to Y\r\n1004 No Data\r\n\r\n");
    EXPECT_EQ(AcmeElogs().size(), 3u);
    EXPECT_EQ(Service.Service().CallCount("Logout"), 1);
}

TEST_F(ConsoleRunTest, WithoutADisplayTheConsoleRunGoesOffscreenAndTheWindowEndsWithAMessage) {
    // No display at all, and one that does not answer; no runtime folder either.
    for (const std::optional<std::string>& display :
         {std::optional<std::string>{}, std::optional<std::string>{":87"}}) {
        const TEnvironment env{{"QT_QPA_PLATFORM", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"XDG_RUNTIME_DIR", std::nullopt},
                               {"DISPLAY", display}};
        SCOPED_TRACE(display.value_or("no display"));
        std::filesystem::remove_all(Install.VantrellFolder("ACME"));
        EXPECT_EQ(Run(AcmeArgs(), env), 0);
        EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxxDone\n");
        EXPECT_EQ(Err, "");
        EXPECT_EQ(AcmeElogs().size(), 3u);

        EXPECT_EQ(Run({}, env), 1);
        EXPECT_EQ(Out, "");
        EXPECT_NE(Err.find("The window cannot be shown: no display could be opened."), std::string::npos) << Err;
    }
}

namespace {

// Runs the program as the fixture's Run does, but gives it `seconds`: a run that hangs is killed and answers -2.
int RunWithin(int seconds, const std::vector<std::string>& args, const TEnvironment& env,
              const std::filesystem::path& outDir, std::string& out, std::string& err) {
    TChild child(args, env, outDir);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (child.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool hung = child.Running();
    const int status = hung ? -2 : child.Wait();
    out = child.Out();
    err = child.Err();
    return status;  // the child is killed by its destructor when it hung
}

}  // namespace

// Any run reads every company folder at start: another folder's odd "Company.VT5" neither hangs nor swells it,
// and a code whose folder holds no regular company file is refused like any other folder without one.
TEST_F(ConsoleRunTest, AnOddCompanyFileInAnyFolderNeitherHangsNorSwellsTheRun) {
    const std::filesystem::path odd = Install.Root() / "data" / "odd";
    const struct {
        const char* Name;
        std::function<void()> Plant;
    } cases[] = {
        {"a FIFO", [&] { mkfifo((odd / "Company.VT5").c_str(), 0644); }},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", odd / "Company.VT5"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(odd);
        std::filesystem::create_directories(odd);
        c.Plant();
        std::filesystem::remove_all(Install.VantrellFolder("ACME"));
        EXPECT_EQ(RunWithin(20, AcmeArgs(), Environment(), Install.Root(), Out, Err), 0) << Err;
        EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxxDone\n");
        EXPECT_EQ(AcmeElogs().size(), 3u);

        std::vector<std::string> args{"/CompanyCode", "odd"};
        for (const auto& a : AccountSwitches()) args.push_back(a);
        EXPECT_EQ(RunWithin(20, args, Environment(), Install.Root(), Out, Err), 1);
        EXPECT_EQ(Err, "Company code odd is not a company of this installation.\n");
    }
}

// A closed standard output ("| head -c 40") costs the run only its console text: the drivers are all fetched
// and written, and the status stays the run's own.
TEST_F(ConsoleRunTest, AClosedStandardOutputDoesNotStopTheRun) {
    std::vector<std::string> unknownCode{"/CompanyCode", "NOPE"};
    for (const auto& a : AccountSwitches()) unknownCode.push_back(a);
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::size_t ReadFirst;  // bytes the reader takes before it closes the pipe
        int Status;
        std::size_t Elogs;
        std::string Err;
    } cases[] = {
        {"closed at once", AcmeArgs(), 0, 0, 3, ""},
        {"closed after the first line", AcmeArgs(), 35, 0, 3, ""},
        {"a failed driver", AcmeArgs("wrong"), 0, 2, 4, ""},
        {"an error", unknownCode, 0, 1, 0, "Company code NOPE is not a company of this installation.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Install.VantrellFolder("ACME"));
        int pipeEnds[2];
        ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);  // the program keeps no reading end of its own
        TChild child(c.Args, Environment(), Install.Root(), pipeEnds[1]);
        close(pipeEnds[1]);
        std::string read;
        char buffer[64];
        for (ssize_t n; read.size() < c.ReadFirst &&
                        (n = ::read(pipeEnds[0], buffer, std::min(sizeof buffer, c.ReadFirst - read.size()))) > 0;)
            read.append(buffer, static_cast<std::size_t>(n));
        close(pipeEnds[0]);
        EXPECT_EQ(child.Wait(), c.Status) << "-1: ended by a signal; " << child.Err();
        EXPECT_EQ(child.Err(), c.Err);
        EXPECT_EQ(read, std::string("Downloading for company code: ACME\n").substr(0, c.ReadFirst));
        EXPECT_EQ(AcmeElogs().size(), c.Elogs);
        const std::string reported = c.Status == 0 ? "1004 No Data\r\n" : "";
        if (c.Elogs > 0) {
            EXPECT_EQ(Logfile(), "Company: Acme Freight Lines\r\nDate Range: W to Y\r\n" + reported + "\r\n");
        }
    }
}

// A symbolic link planted at "Logfile.txt" is not written through: the e-log files are written, then the run
// ends with the error and status 1, and the link's target stays as it was.
TEST_F(ConsoleRunTest, ALinkAtTheLogfileIsRefused) {
    const TempDir elsewhere;
    elsewhere.Write("target.txt", "not a log\r\n");
    const std::filesystem::path log = Install.VantrellFolder("ACME") / "Logfile.txt";
    std::filesystem::create_directories(log.parent_path());
    std::filesystem::create_symlink(elsewhere.Path() / "target.txt", log);
    EXPECT_EQ(Run(AcmeArgs()), 1);
    EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxx");
    EXPECT_EQ(Err, log.string() + " is a symbolic link; the run does not write through it\n");
    EXPECT_EQ(AcmeElogs().size(), 3u);
    EXPECT_EQ(ReadFile(elsewhere.Path() / "target.txt"), "not a log\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(log));
}

// A service that stops answering ends the run after three drivers in a row got no answer (nothing at all, or
// nothing whole within the time limit), with status 1 and the last failure, and without a sign-out; answered
// failures (HTTP errors, "Login Failed") never stop it, as the exit-status test shows.
TEST_F(ConsoleRunTest, AServiceThatDoesNotAnswerThreeDriversInARowEndsTheRun) {
    ExecuteSql("update vt_driver set TermDate = NULL where IdNumber = '1005'");  // five drivers
    // A port nobody listens on: every connection is refused.
    const int closedPort = [] {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        close(s);
        return static_cast<int>(ntohs(address.sin_port));
    }();
    const std::string refusedWSDL = "http://127.0.0.1:" + std::to_string(closedPort) + "/HOSServices.asmx?WSDL";
    const std::string endpoint = Service.Service().EndpointURL();
    const std::string timeOut = "The service did not complete its answer within 1 second (" + endpoint + ")";
    const struct {
        const char* Name;
        TFailure Mode;  // of every request for a driver
        TEnvironment Env;
        std::string Failure;   // the start of the last failure's message
        std::string FileText;  // what each of the three files holds; empty: the failure
    } cases[] = {
        {"requests that get no answer", TFailure::Silent, {{"QUARROW_REQUEST_TIMEOUT", "1"}}, timeOut, ""},
        {"answers that stall after their headers", TFailure::Headers, {{"QUARROW_REQUEST_TIMEOUT", "1"}}, timeOut, ""},
        {"answers that come a byte at a time", TFailure::Drip, {{"QUARROW_REQUEST_TIMEOUT", "1"}}, timeOut, ""},
        {"a refused connection", TFailure::Silent, {{"QUARROW_WSDL_URL", refusedWSDL}}, "", "Login Failed\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Install.VantrellFolder("ACME"));
        Service.Service().ClearRequests();
        Service.Service().SetFailure("DutyStatusCompanyDriver", c.Mode);
        EXPECT_EQ(Run(AcmeArgs(), c.Env), 1);
        EXPECT_EQ(Out, "Downloading for company code: ACME\nxxx");
        const std::string stop = "The service did not answer three drivers in a row; the run stops: ";
        EXPECT_EQ(Err.rfind(stop + c.Failure, 0), 0u) << Err;
        EXPECT_EQ(Err.find('\n'), Err.size() - 1) << Err;
        if (c.Failure.empty()) {
            // The sign-in's own failure is named, not the "Login Failed" it gives.
            EXPECT_NE(Err.find("(" + refusedWSDL + ")\n"), std::string::npos) << Err;
        }
        const auto files = AcmeElogs();
        EXPECT_EQ(files.size(), 3u);
        for (const auto& [id, content] : files)
            EXPECT_EQ(content, c.FileText.empty() ? c.Failure + "\r\n" : c.FileText) << id;
        EXPECT_EQ(Service.Service().CallCount("Logout"), 0)
            << "no sign-out is sent to a service that stopped answering";
        EXPECT_FALSE(std::filesystem::exists(Install.VantrellFolder("ACME") / "Logfile.txt"));
    }
}

// Drivers without an answer between answered ones fail one by one: the run goes to its end with status 2.
TEST_F(ConsoleRunTest, DriversWithoutAnAnswerBetweenAnsweredOnesEndWithAFailureStatus) {
    ExecuteSql("update vt_driver set TermDate = NULL where IdNumber = '1005'");  // five drivers
    Service.Service().SetFailureSequence("DutyStatusCompanyDriver", {TFailure::Silent, TFailure::Silent, TFailure::None,
                                                                     TFailure::Silent, TFailure::Silent});
    EXPECT_EQ(Run(AcmeArgs(), {{"QUARROW_REQUEST_TIMEOUT", "1"}}), 2) << Err;
    EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxxxDone\n");
    EXPECT_EQ(Err, "");
    EXPECT_EQ(Logfile(), "Company: Acme Freight Lines\r\nDate Range: W to Y\r\n1004 No Data\r\n\r\n");
    const std::string timeOut =
        "The service did not complete its answer within 1 second (" + Service.Service().EndpointURL() + ")\r\n";
    EXPECT_EQ(AcmeElogs(), (std::map<std::string, std::string>{
                               {"1001", timeOut}, {"1002", timeOut}, {"1005", timeOut}, {"1006", timeOut}}));
    EXPECT_EQ(Service.Service().CallCount("Logout"), 1);
}

// An answer of millions of tiny elements would take many times its size in memory as a tree: it is refused,
// and like any failed answer the refusal is that driver's file; the run goes on and ends with status 2.
TEST_F(ConsoleRunTest, AnAnswerTooDenseForItsSizeIsThatDriversFailure) {
    TempDir fixtures("qd-dense");
    const std::filesystem::path stock = std::filesystem::path(QD_FIXTURES_DIR) / "sandbox";
    std::filesystem::copy(stock, fixtures.Path(), std::filesystem::copy_options::recursive);
    // An empty string a line: about 17 bytes of envelope an element.
    WriteFile(fixtures.Path() / "drivers" / "1002.txt", std::string(size_t(1) << 20, '\n'));
    hos_sandbox::TSandboxOptions options;
    options.FixtureDir = fixtures.Path().string();
    hos_sandbox::THosSandbox dense(options);
    dense.Start();

    EXPECT_EQ(Run(AcmeArgs(), {{"QUARROW_WSDL_URL", dense.WSDLURL()}}), 2);
    EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxxDone\n");
    EXPECT_EQ(Err, "");
    const auto files = AcmeElogs();
    ASSERT_EQ(files.count("1002"), 1u);
    EXPECT_EQ(files.at("1002"),
              "The answer of the service holds too many XML elements for its size (" + dense.EndpointURL() + ")\r\n");
    for (const char* id : {"1001", "1006"}) {
        ASSERT_EQ(files.count(id), 1u) << id;
        EXPECT_EQ(files.at(id).rfind("<?xml", 0), 0u) << id;
    }
}
