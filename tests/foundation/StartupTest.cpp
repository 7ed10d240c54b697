/*
 * Drives the foundation start-up with hooks that record each step, and checks the order: service
 * interfaces run before the epoch is set, the domain after it, and the domain's shut-down runs
 * while logging is still up. A second shut-down does nothing more.
 */
#include "foundation/Startup.h"

#include "foundation/Log4Zerin.h"
#include "foundation/Timestamps.h"
#include "foundation/uVtDbSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Startup, RunsTheUnitsInOrderAndShutsThemDownInReverse) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "windows");
    ScopedWindir windir(dir / "windows");
    std::vector<std::string> steps;
    TStartupHooks hooks;
    hooks.RegisterServiceInterfaces = [&] {
        steps.push_back(std::string("service, logging ") + (LogSettings() ? "ready" : "missing") + ", epoch " +
                        std::to_string(Epoch));
    };
    hooks.InitializeDomain = [&] { steps.push_back("domain, epoch " + std::to_string(Epoch)); };
    hooks.FinalizeDomain = [&] {
        steps.push_back(std::string("domain down, logging ") + (LogSettings() ? "ready" : "missing"));
    };
    // Cleared so the first recorded step proves service registration ran before start-up set the
    // epoch to 29221.
    Epoch = 0;

    StartupFoundation(hooks);
    EXPECT_NE(LogSettings(), nullptr);
    EXPECT_EQ(Epoch, 29221.0);
    // No "VT5.ini" with its folders: the session is not made, and start-up goes on regardless.
    EXPECT_FALSE(VtDirectoriesAssigned());
    ShutdownFoundation();
    EXPECT_EQ(LogSettings(), nullptr);
    ShutdownFoundation();  // a second shut-down does nothing more

    EXPECT_EQ(steps, (std::vector<std::string>{"service, logging ready, epoch 0.000000", "domain, epoch 29221.000000",
                                               "domain down, logging ready"}));
    // Puts the default epoch back for the tests that run after this one.
    InitializeTimestamps();
}
