// Runs of one company at the same time (a scheduled console run beside the window's Download, or two
// scheduled runs) save into one "Vantrell" folder: every document they save stays, each under a name of its
// own, also when IdNumbers differ only by letter case.
#include "tests/app/MainWindowSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

using namespace rtl;

namespace {

class OverlappingRunsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        VtDirectories().SetCompanyCode("ACME");
    }
};

TEST_F(OverlappingRunsTest, ProcessesSavingTheSameDriversAtOnceKeepEveryDocument) {
    TTestableMain frm;
    // Four processes save nine documents each, released together; two save the driver "ab1", two "AB1".
    constexpr int processes = 4, saves = 9;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(3);
            try {
                for (int s = 0; s < saves; ++s)
                    frm.SaveDriverXml("<doc p=\"" + std::to_string(p) + "\" s=\"" + std::to_string(s) + "\"/>",
                                      p % 2 ? "AB1" : "ab1");
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    std::set<std::string> documents, namesWithoutCase;
    const std::vector<std::string> names = Install.VantrellFiles("ACME");
    for (const auto& name : names) {
        documents.insert(ReadFile(Install.VantrellFolder("ACME") / name));
        EXPECT_TRUE(namesWithoutCase.insert(AnsiLowerCase(name)).second) << name << " differs from another by case";
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(processes * saves));
    for (int p = 0; p < processes; ++p)
        for (int s = 0; s < saves; ++s) {
            const std::string doc = "<doc p=\"" + std::to_string(p) + "\" s=\"" + std::to_string(s) + "\"/>\r\n";
            EXPECT_EQ(documents.count(doc), 1u) << doc;
        }
}

}  // namespace
