/*
 * Tests how a terminal's default values fall back to its region's own value and then to the
 * company's record, and how the Has checks tell whether a level holds a value of its own. A
 * TRegion is built on a company pointer and a TTerminal on a region pointer, and each GetDefault
 * call tries the nearest level first. Start times have two unset forms: a 12:39 am time, bare or
 * on 1900-01-01, counts as held for Has but is passed over by the defaults, while midnight on
 * 1968-11-05 counts as not held at all. The tests also expect terminals made with make_shared to
 * keep a shared region alive, and a null owner to throw.
 */
#include "domain/Region.h"

#include <gtest/gtest.h>

#include "domain/Terminal.h"
#include "domain/VtoCompany.h"

using namespace rtl;

namespace {

// Thirty-nine minutes past midnight, the time these tests treat as held by a level yet standing
// for no start time.
const TDateTime TwelveThirtyNine = EncodeTime(0, 39, 0, 0);

// A company with a record of its own, as an activation would leave it.
std::unique_ptr<TVtoCompany> CompanyWithRecord() {
    auto company = CreateVtoCompany();
    company->SetJurisdiction("CA 80:8");
    company->SetSpeedLimit(62);
    // A full date and time is set so the checks can show that the date part plays no role in the
    // default.
    company->SetStartTime(EncodeDateTime(2020, 3, 4, 7, 30, 0, 0));
    company->SetManager("Pat");
    // A negative delta, so the checks can tell the company's value from the 0 the getters give
    // when nothing is set.
    company->SetEasternTimeZoneDelta(-3);
    return company;
}

}  // namespace

TEST(Region, ANewRegionOrTerminalHoldsNothingAndReportsTheCompanysRecord) {
    auto company = CompanyWithRecord();
    TRegion region(company.get());
    TTerminal terminal(&region);

    // A region built without a row has id 0 and keeps the company pointer it was given; the
    // terminal likewise keeps its region pointer.
    EXPECT_EQ(region.GetId(), 0);
    EXPECT_EQ(region.GetCompany(), company.get());
    EXPECT_EQ(terminal.GetRegion(), &region);
    EXPECT_FALSE(region.HasJurisdiction() || region.HasSpeedLimit() || region.HasStartTime() || region.HasManager() ||
                 region.HasEasternTimezoneDelta());
    EXPECT_FALSE(terminal.HasJurisdiction() || terminal.HasSpeedLimit() || terminal.HasStartTime() ||
                 terminal.HasManager() || terminal.HasEasternTimezoneDelta() || terminal.HasDistrict());
    // With no district of its own, the terminal's default district is 0.
    EXPECT_EQ(terminal.GetDefaultDistrict(), 0);

    // The company's start time counts by its time of day; manager and delta are taken as stored.
    for (auto values :
         {std::make_tuple(region.GetDefaultJurisdiction(), region.GetDefaultSpeedLimit(), region.GetDefaultStartTime(),
                          region.GetDefaultManager(), region.GetDefaultEasternTimeZoneDelta()),
          std::make_tuple(terminal.GetDefaultJurisdiction(), terminal.GetDefaultSpeedLimit(),
                          terminal.GetDefaultStartTime(), terminal.GetDefaultManager(),
                          terminal.GetDefaultEasternTimeZoneDelta())}) {
        // Each tuple is one level's five defaults, read when the list is built, so both levels are
        // checked against the same company values.
        EXPECT_EQ(std::get<0>(values), "CA 80:8");
        EXPECT_EQ(std::get<1>(values), 62);
        EXPECT_DOUBLE_EQ(std::get<2>(values), EncodeTime(7, 30, 0, 0));
        EXPECT_EQ(std::get<3>(values), "Pat");
        EXPECT_EQ(std::get<4>(values), -3);
    }
}

// No level here holds any value, so the terminal's defaults end at the company's built-in getter
// values, and these literals must follow them.
TEST(Region, ACompanyWithoutARecordGivesItsGetterDefaults) {
    auto company = CreateVtoCompany();
    TRegion region(company.get());
    TTerminal terminal(&region);
    EXPECT_EQ(terminal.GetDefaultJurisdiction(), "US 70:8");
    EXPECT_EQ(terminal.GetDefaultSpeedLimit(), 75);
    // Zero is the company's unset start time passed through; no level holds a time.
    EXPECT_EQ(terminal.GetDefaultStartTime(), 0);
    EXPECT_EQ(terminal.GetDefaultManager(), "");
    EXPECT_EQ(terminal.GetDefaultEasternTimeZoneDelta(), 0);
}

TEST(Region, EachLevelsOwnValueWinsOverTheLevelAbove) {
    auto company = CompanyWithRecord();
    TRegion region(company.get());
    region.SetJurisdiction("TX 70:8");
    region.SetSpeedLimit(70);
    region.SetStartTime(EncodeTime(6, 0, 0, 0));
    region.SetManager("Lee");
    region.SetEasternTimeZoneDelta(0);  // 0 is a set delta, only -1 is unset
    // This terminal sets nothing, so every default stops at the region; the next one sets all five
    // values and a district.
    TTerminal inherits(&region);
    TTerminal own(&region);
    own.SetJurisdiction("NV 60:7");
    own.SetSpeedLimit(55);
    own.SetStartTime(EncodeTime(5, 15, 0, 0));
    own.SetManager("Kim");
    own.SetEasternTimeZoneDelta(-2);
    own.SetDistrict(4);

    // Because the region's 0 is a value of its own, the company's -3 is never reached from the
    // region or from the inheriting terminal.
    EXPECT_TRUE(region.HasEasternTimezoneDelta());
    // Each row pairs the values read from one level with the expected ones, and the level's name
    // is streamed into each failure message.
    struct {
        const char* level;
        std::string jurisdiction;
        double speed;
        TDateTime start;
        std::string manager;
        int delta;
        std::string wantJurisdiction;
        double wantSpeed;
        TDateTime wantStart;
        std::string wantManager;
        int wantDelta;
    } cases[] = {
        {"region", region.GetDefaultJurisdiction(), region.GetDefaultSpeedLimit(), region.GetDefaultStartTime(),
         region.GetDefaultManager(), region.GetDefaultEasternTimeZoneDelta(), "TX 70:8", 70, EncodeTime(6, 0, 0, 0),
         "Lee", 0},
        {"terminal without values", inherits.GetDefaultJurisdiction(), inherits.GetDefaultSpeedLimit(),
         inherits.GetDefaultStartTime(), inherits.GetDefaultManager(), inherits.GetDefaultEasternTimeZoneDelta(),
         "TX 70:8", 70, EncodeTime(6, 0, 0, 0), "Lee", 0},
        {"terminal with values", own.GetDefaultJurisdiction(), own.GetDefaultSpeedLimit(), own.GetDefaultStartTime(),
         own.GetDefaultManager(), own.GetDefaultEasternTimeZoneDelta(), "NV 60:7", 55, EncodeTime(5, 15, 0, 0), "Kim",
         -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.jurisdiction, c.wantJurisdiction) << c.level;
        EXPECT_EQ(c.speed, c.wantSpeed) << c.level;
        EXPECT_DOUBLE_EQ(c.start, c.wantStart) << c.level;
        EXPECT_EQ(c.manager, c.wantManager) << c.level;
        EXPECT_EQ(c.delta, c.wantDelta) << c.level;
    }
    EXPECT_TRUE(own.HasDistrict());
    // Only this terminal has a district, and its default district returns it directly: 4.
    EXPECT_EQ(own.GetDefaultDistrict(), 4);
}

TEST(Region, TwelveThirtyNineIsSetForHasButUnsetForTheDefaults) {
    auto company = CompanyWithRecord();
    TRegion region(company.get());
    // The region holds 6:00, so a marker on the terminal falls back to the region rather than to
    // the company.
    region.SetStartTime(EncodeTime(6, 0, 0, 0));
    TTerminal terminal(&region);
    // A bare time of day, and the same time on 1900-01-01 as SQL Server keeps a time without a date.
    for (TDateTime mark : {TwelveThirtyNine, EncodeDateTime(1900, 1, 1, 0, 39, 0, 0)}) {
        terminal.SetStartTime(mark);
        // Trace: the terminal holds 0:39, so Has is true, yet the default skips it and returns the
        // region's 6:00.
        EXPECT_TRUE(terminal.HasStartTime());
        EXPECT_DOUBLE_EQ(terminal.GetDefaultStartTime(), EncodeTime(6, 0, 0, 0));
    }
    // The terminal still holds the 1900-01-01 marker from the loop; with the region now holding
    // the marker too, both levels fall through to the company's 7:30 time of day.
    region.SetStartTime(TwelveThirtyNine);
    EXPECT_TRUE(region.HasStartTime());
    EXPECT_DOUBLE_EQ(region.GetDefaultStartTime(), EncodeTime(7, 30, 0, 0));
    EXPECT_DOUBLE_EQ(terminal.GetDefaultStartTime(), EncodeTime(7, 30, 0, 0));

    // Midnight and 12:39 on another day are real start times.
    for (TDateTime start : {0.0, EncodeDateTime(2020, 1, 1, 0, 39, 0, 0)}) {
        // Midnight with no date and 0:39 on 2020-01-01 are each returned as set, so the 0:39
        // marker is recognised only as a bare time or on 1900-01-01.
        region.SetStartTime(start);
        EXPECT_DOUBLE_EQ(region.GetDefaultStartTime(), start);
    }
}

// The check for the no-start-time date must give the same answer whatever short date format and
// separator are in force.
TEST(Region, TheNoStartTimeDateIsRecognisedUnderAnyDateSettings) {
    // The loop changes the process-wide FormatSettings, and keep is the guard held around those
    // changes for the whole test.
    ScopedFormatSettings keep;
    auto company = CompanyWithRecord();
    for (const char* shortDate : {"M/d/yyyy", "dd.MM.yyyy", "yyyy-MM-dd"}) {
        FormatSettings.ShortDateFormat = shortDate;
        // The separator follows the format: "M/d/yyyy" has '/' at index 1, "dd.MM.yyyy" has '.' at
        // index 2, and "yyyy-MM-dd" has neither, so it gets '-'.
        FormatSettings.DateSeparator = shortDate[1] == '/' ? '/' : shortDate[2] == '.' ? '.' : '-';
        TRegion region(company.get());
        TTerminal terminal(&region);
        EXPECT_FALSE(region.HasStartTime()) << shortDate;
        EXPECT_DOUBLE_EQ(terminal.GetDefaultStartTime(), EncodeTime(7, 30, 0, 0)) << shortDate;
        // Midnight on this date is read as no start time, so Has stays false, just as for a region
        // that was never set.
        region.SetStartTime(EncodeDate(1968, 11, 5));
        EXPECT_FALSE(region.HasStartTime()) << shortDate;
        region.SetStartTime(EncodeDateTime(1968, 11, 5, 0, 0, 1, 0));  // a second later is a time
        EXPECT_TRUE(region.HasStartTime()) << shortDate;
    }
}

// Only a raw region pointer goes to the terminal, yet the test expects the terminal made with
// make_shared to hold the region until the terminal itself is released.
TEST(Region, TerminalsKeepASharedRegionAlive) {
    auto company = CompanyWithRecord();
    auto region = std::make_shared<TRegion>(company.get());
    region->SetManager("Lee");
    auto terminal = std::make_shared<TTerminal>(region.get());
    std::weak_ptr<TRegion> watch = region;
    region.reset();
    ASSERT_FALSE(watch.expired());
    // The manager set on the region is still readable through the terminal, so the region object
    // is still whole.
    EXPECT_EQ(terminal->GetDefaultManager(), "Lee");
    terminal.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(Region, NeedsItsOwner) {
    // A null company or a null region is refused with an Exception when the object is built.
    EXPECT_THROW(TRegion(nullptr), Exception);
    EXPECT_THROW(TTerminal(nullptr), Exception);
}
