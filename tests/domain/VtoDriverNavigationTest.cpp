#include "DriverFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class VtoDriverNavigationTest : public DriverFixture {};

TEST_F(VtoDriverNavigationTest, MainWindowWalksTheActiveDrivers) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.SetFilterEmployed("A");
    drivers.ActivateFilters();
    std::vector<std::string> entries = Walk([](TVtoDriver& d) { return d.GetFullName() + " (" + d.GetIdNumber() + ")"; });
    EXPECT_THAT(entries, ElementsAre("Smith, John A (1001)", "Garcia, Maria (1002)", "Nguyen, Linh (1004)",
                                     "Kowalski, Anna M (1006)"));
    EXPECT_TRUE(drivers.Eof());
    EXPECT_TRUE(drivers.Bof());
}

}  // namespace
