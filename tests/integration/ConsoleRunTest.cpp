// The program itself, started with switches on a sandbox installation against the stand-in service over
// HTTPS: what the console shows, the e-log files with their names and bytes, and "Logfile.txt".
#include "hos/DorvelQuarrowInterface.h"
#include "tests/integration/SandboxInstallation.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The program as a child process, its standard output and error going to files.
class TChild {
public:
    TChild(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
           const std::filesystem::path& outDir)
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
        for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
        std::vector<char*> argv, envp;
        for (auto& s : argStrings) argv.push_back(s.data());
        for (auto& s : envStrings) envp.push_back(s.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        FPid = fork();
        if (FPid == 0) {
            int out = open(FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(FErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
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
        int status = 0;
        waitpid(FPid, &status, 0);
        FReaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Running() {
        if (FReaped) return false;
        int status = 0;
        if (waitpid(FPid, &status, WNOHANG) == 0) return true;
        FReaped = true;
        return false;
    }
    std::string Out() const { return ReadFile(FOut); }
    std::string Err() const { return ReadFile(FErr); }

private:
    std::filesystem::path FOut, FErr;
    pid_t FPid = -1;
    bool FReaped = false;
};

class ConsoleRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeHOSServices(); }

    std::vector<std::pair<std::string, std::string>> Environment() const {
        return {{"WINDIR", Install.WindowsDir()},
                {"QUARROW_WSDL_URL", Service.WSDLURL()},
                {"QUARROW_CA_BUNDLE", Service.CABundle()},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }

    // Runs the program to its end.
    int Run(const std::vector<std::string>& args) {
        TChild child(args, Environment(), Install.Root());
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
        static const std::regex fields("<CompanyDriverID>(.*)</CompanyDriverID><StartDate>(.*)</StartDate>"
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
    EXPECT_EQ(Logfile(), "Company: Acme Freight Lines\r\nDate Range: W to Y\r\n1004 No Data\r\n\r\n"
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
    ASSERT_EQ(Run(args), 0) << Err;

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
        {[&] { WriteFile(blocked, "a file where the folder belongs"); },
         "Unable to create directory " + blocked + "/", "Downloading for company code: ACME\nx"},
        // Without a data folder the window's creation fails before the run starts.
        {[&] { WriteFile(Install.Root() / "windows" / "VT5.ini", "[Directories]\r\n"); },
         "Vantrell not installed.", ""},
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
