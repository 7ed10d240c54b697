// One QApplication on the offscreen platform for the whole test program. It is made when the tests
// start, not when they are listed.
#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>
#include <memory>

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        FApp = std::make_unique<QApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApp.reset(); }

private:
    int FArgc = 1;
    char FName[9] = "test_app";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] testing::Environment* const Registered = testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
