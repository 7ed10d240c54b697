// Runs of one company at the same time (a scheduled console run beside the window's Download, or two
// scheduled runs) save into one "Vantrell" folder: every document they save stays, each under a name of its
// own, also when IdNumbers differ only by letter case.
#include "tests/app/MainWindowSupport.h"
#include "tests/support/Processes.h"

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
    const std::vector<int> statuses = RunTogether(processes, [&](int p) {
        for (int s = 0; s < saves; ++s)
            frm.SaveDriverXml("<doc p=\"" + std::to_string(p) + "\" s=\"" + std::to_string(s) + "\"/>",
                              p % 2 ? "AB1" : "ab1");
        return 0;
    });
    ASSERT_EQ(statuses.size(), static_cast<size_t>(processes));
    for (const int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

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
