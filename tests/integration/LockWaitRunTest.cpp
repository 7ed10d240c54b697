// The program started on a sandbox installation while another process holds a lock that the run needs: past the
// bound of 10 seconds the run ends with status 1 and names what is locked on standard error, keeping what it
// wrote before; a lock let go within the bound costs the run nothing but the wait.
#include "hos/DorvelQuarrowInterface.h"
#include "tests/support/HeldLock.h"
#include "tests/support/SandboxInstallation.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

class LockWaitRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeHOSServices(); }

    // Runs the program for ACME to its end, with the installation and the service in its environment; the
    // exit code, -1 when it ended by a signal.
    int RunAcme() {
        const std::filesystem::path out = Install.Root() / "stdout.txt", err = Install.Root() / "stderr.txt";
        std::vector<std::string> args{QD_PROGRAM,        "/CompanyCode", "ACME",           "/username",
                                      sandbox::Username, "/password",    sandbox::Password};
        const std::vector<std::string> set{"WINDIR=" + Install.WindowsDir(), "QUARROW_WSDL_URL=" + Service.WSDLURL(),
                                           "QUARROW_CA_BUNDLE=" + Service.CABundle(), "QT_QPA_PLATFORM=offscreen"};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto& s : set) replaced |= entry.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
            if (!replaced) env.push_back(entry);
        }
        env.insert(env.end(), set.begin(), set.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(::open("/dev/null", O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        Out = ReadFile(out);
        Err = ReadFile(err);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path Vantrell() const { return Install.VantrellFolder("ACME"); }
    std::vector<std::string> Elogs() const {
        std::vector<std::string> names = Install.VantrellFiles("ACME");
        std::erase(names, "Logfile.txt");
        return names;
    }

    sandbox::TInstallationDir Install;
    sandbox::TServiceSandbox Service;
    std::string Out, Err;
};

const std::string Earlier = "Company: Acme Freight Lines\r\nDate Range: W to Y\r\n1004 No Data\r\n\r\n";

}  // namespace

// Both run on the real bound of 10 seconds.
TEST_F(LockWaitRunTest, ALogfileLockedPastTheBoundEndsTheRunAfterItsFiles) {
    std::filesystem::create_directories(Vantrell());
    WriteFile(Vantrell() / "Logfile.txt", Earlier);
    THeldLock other((Vantrell() / "Logfile.txt").string(), std::chrono::seconds(60));
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(RunAcme(), 1);
    EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxx");
    EXPECT_EQ(Err, (Vantrell() / "Logfile.txt").string() +
                       " is locked by another process; the run gave up waiting for it after 10 seconds\n");
    EXPECT_EQ(Elogs().size(), 3u);  // the drivers' files written before stay
    EXPECT_EQ(ReadFile(Vantrell() / "Logfile.txt"), Earlier);
}

TEST_F(LockWaitRunTest, AVantrellFolderLockedPastTheBoundEndsTheRunAtTheFirstSave) {
    std::filesystem::create_directories(Vantrell());
    THeldLock other(Vantrell().string(), std::chrono::seconds(60));
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(RunAcme(), 1);
    EXPECT_EQ(Out, "Downloading for company code: ACME\nx");
    EXPECT_EQ(Err, Vantrell().string() +
                       " is locked by another process; the run gave up waiting for it after 10 "
                       "seconds\n");
    EXPECT_TRUE(Install.VantrellFiles("ACME").empty());  // no file of its own, whole or in part
}

TEST_F(LockWaitRunTest, LocksLetGoWithinTheBoundCostTheRunOnlyTheWait) {
    std::filesystem::create_directories(Vantrell());
    WriteFile(Vantrell() / "Logfile.txt", Earlier);
    THeldLock folder(Vantrell().string(), std::chrono::seconds(2));
    THeldLock logfile((Vantrell() / "Logfile.txt").string(), std::chrono::seconds(3));
    ASSERT_TRUE(folder.Held() && logfile.Held());
    EXPECT_EQ(RunAcme(), 0) << Err;
    EXPECT_EQ(Out, "Downloading for company code: ACME\nxxxxDone\n");
    EXPECT_EQ(Elogs().size(), 3u);
    EXPECT_EQ(ReadFile(Vantrell() / "Logfile.txt"), Earlier + Earlier);
}
