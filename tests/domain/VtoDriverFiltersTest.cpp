/*
 * Checks how the driver object turns its filter settings into a SQL condition and which drivers
 * that condition selects. Setters only store values. ActivateFilters builds the combined clause,
 * requeries and positions on the first matching driver, while DeactivateFilters clears the clause
 * but keeps the settings. TProbeDriver exposes the clause and the suffix appended after the
 * company condition. The remaining tests cover the sort key, the sort value shown for a driver,
 * and saving and loading a named filter set through an ini store.
 */
#include "DriverFixture.h"

#include <gmock/gmock.h>

#include "foundation/StaticMemory.h"
#include "platform/rtl/SysUtils.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Shows the clause that the filters build.
class TProbeDriver : public TVtoAdoDriver {
public:
    using TVtoAdoDriver::TVtoAdoDriver;
    // Reaches the clause and the suffix through the derived class so the tests can compare their
    // exact text.
    const std::string& Clause() const { return FCombinedFilterClause; }
    std::string Suffix() const { return FilterSuffix(); }
};

class VtoDriverFiltersTest : public DriverFixture {
protected:
    // The probe is moved into Drivers, which then owns it, so the returned reference stays valid
    // until Drivers is replaced. Statements are recorded only from this point on.
    TProbeDriver& MakeProbe() {
        auto probe = MakeVtoObject<TProbeDriver>(Company.get());
        TProbeDriver& result = *probe;
        Drivers = std::move(probe);
        Observe(Company->GetAdoConnection(), Sent);
        return result;
    }

    // The lines of the two filter callers, in order.
    std::vector<std::string> FilterLogLines() const {
        // rfind with position 0 is a prefix test, so lines beginning "ActivateFilters" are kept as
        // well as those beginning "ActivateFilter".
        std::vector<std::string> lines;
        for (const std::string& line : LogLines())
            if (line.rfind("ActivateFilter", 0) == 0) lines.push_back(line);
        return lines;
    }
};

TEST_F(VtoDriverFiltersTest, ActiveDriversBuildTheTermDateClauseAndPositionOnTheFirst) {
    TProbeDriver& drivers = MakeProbe();
    drivers.SetFilterEmployed("A");
    drivers.ActivateFilters();
    EXPECT_EQ(drivers.Clause(), "( TermDate is NULL )");
    EXPECT_EQ(drivers.Suffix(), " and ( TermDate is NULL )");
    EXPECT_EQ(drivers.GetId(), 1);
    // Two single-row queries are sent, the first without the clause and the second with it, both
    // ordered by DriverId, which leaves the object on driver 1.
    EXPECT_THAT(Sent, ElementsAre("select top 1 * from vt_driver where CompanyId = 1 order by  DriverId asc ",
                                  "select top 1 * from vt_driver where CompanyId = 1 and ( TermDate is NULL ) "
                                  "order by  DriverId asc "));
    // The combined clause is logged four times, numbered 1 to 4. It is empty at the first entry
    // and holds the term-date part from the second entry on.
    EXPECT_THAT(FilterLogLines(),
                ElementsAre("ActivateFilters: FFilterEmploymentType: [All]",
                            "ActivateFilter: CombinedFilterClause 1: ", "ActivateFilters: FFilterEmploymentType: [All]",
                            "ActivateFilter: SubClause 1:  TermDate is NULL ",
                            "ActivateFilter: CombinedFilterClause 2: ( TermDate is NULL )",
                            "ActivateFilters: FFilterDrivingType: [All]",
                            "ActivateFilter: CombinedFilterClause 3: ( TermDate is NULL )",
                            "ActivateFilter: CombinedFilterClause 4: ( TermDate is NULL )"));
}

TEST_F(VtoDriverFiltersTest, EachFilterBuildsItsPartOfTheClause) {
    struct TCase {
        const char* Name;
        std::function<void(TVtoDriver&)> Set;
        std::string Clause;
    };
    // Today minus 182 days, written as a SQL literal, is the lower bound that the
    // recent-and-active case compares with.
    const std::string recentLimit = SqlDateTimeLiteral(rtl::Date() - 182);
    // Employment type F is emitted first, with its NULL test, whatever order the letters are given
    // in. Lower-case letters, an empty text and a key field without a sort order add nothing.
    // Terminal 0 and group code '' are real filter values, and only the exact "[All]" means no
    // filter.
    const TCase cases[] = {
        {"defaults", [](TVtoDriver&) {}, ""},
        {"terminated or active", [](TVtoDriver& d) { d.SetFilterEmployed("TA"); },
         "( TermDate is not NULL  OR  TermDate is NULL )"},
        {"employment F and I", [](TVtoDriver& d) { d.SetFilterEmploymentType("IF"); },
         "( DriverType = 'F'  OR  DriverType is NULL  OR  DriverType = 'I' )"},
        {"driving L and K", [](TVtoDriver& d) { d.SetFilterDrivingType("LK"); },
         "( DrivingType = 'L'  OR  DrivingType = 'K' )"},
        {"driving R", [](TVtoDriver& d) { d.SetFilterDrivingType("R"); },
         "( DrivingType = 'R'  OR  DrivingType is NULL )"},
        {"lower-case letters count for nothing",
         [](TVtoDriver& d) {
             d.SetFilterEmployed("a");
             d.SetFilterDrivingType("");
         },
         ""},
        {"terminal 0", [](TVtoDriver& d) { d.SetFilterTerminalId(0); }, " TerminalParadoxId = 0 "},
        {"empty group code", [](TVtoDriver& d) { d.SetFilterGroupCode(""); }, " GroupCode = '' "},
        {"manager with a quote", [](TVtoDriver& d) { d.SetFilterManager("O'Hare"); }, " Manager = 'O''Hare' "},
        {"group code [all] is not [All]", [](TVtoDriver& d) { d.SetFilterGroupCode("[all]"); },
         " GroupCode = '[all]' "},
        {"key without a sort order", [](TVtoDriver& d) { d.SetFilterKeyField("Sm"); }, ""},
        {"key under the Ssn order",
         [](TVtoDriver& d) {
             d.SetSortBy("Ssn");
             d.SetFilterKeyField("Sm");
         },
         " SSN like 'Sm%' "},
        {"key with a quote",
         [](TVtoDriver& d) {
             d.SetSortBy("Name");
             d.SetFilterKeyField("O'B");
         },
         " FullName like 'O''B%' "},
        {"audit wins over everything",
         [](TVtoDriver& d) {
             // The audit flag replaces every other part, the recent-and-active one included.
             d.SetFilterOnlyDriversNeedAudit(true);
             d.SetFilterRecentAndActiveDrivers(true);
             d.SetFilterEmployed("A");
             d.SetFilterGroupCode("G1");
         },
         " NeedsAudit = 1 "},
        {"recent and active wins over the others",
         [](TVtoDriver& d) {
             // Recent and active replaces the employed "T" setting in the clause.
             d.SetFilterRecentAndActiveDrivers(true);
             d.SetFilterEmployed("T");
         },
         "(TermDate IS NULL OR TermDate >= " + recentLimit + ") "},
        {"everything at once",
         [](TVtoDriver& d) {
             // The parts are joined with AND in a fixed order: group code, terminal, manager,
             // employment type, employed, driving type, then key. The spacing around each AND is
             // compared exactly.
             d.SetFilterGroupCode("G1");
             d.SetFilterTerminalId(7);
             d.SetFilterManager("MGR");
             d.SetFilterEmploymentType("FP");
             d.SetFilterEmployed("T");
             d.SetFilterDrivingType("R");
             d.SetSortBy("Name");
             d.SetFilterKeyField("Sm");
         },
         " GroupCode = 'G1'  AND  TerminalParadoxId = 7  AND  Manager = 'MGR' "
         "AND ( DriverType = 'F'  OR  DriverType is NULL  OR  DriverType = 'P' )"
         "AND ( TermDate is not NULL )"
         "AND ( DrivingType = 'R'  OR  DrivingType is NULL ) AND  FullName like 'Sm%' "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProbeDriver& drivers = MakeProbe();
        c.Set(drivers);
        drivers.ActivateFilters();
        EXPECT_EQ(drivers.Clause(), c.Clause);
        // The suffix is the clause prefixed with " and ", or empty when there is no clause.
        EXPECT_EQ(drivers.Suffix(), c.Clause.empty() ? "" : " and " + c.Clause);
    }
}

TEST_F(VtoDriverFiltersTest, TheClausesSelectTheRightDrivers) {
    struct TCase {
        const char* Name;
        std::function<void(TVtoDriver&)> Set;
        std::vector<std::string> Ids;
    };
    // Ids are the IdNumber values of the fixture's drivers, in the order Walk visits them.
    const TCase cases[] = {
        {"terminated", [](TVtoDriver& d) { d.SetFilterEmployed("T"); }, {"1003", "1005"}},
        {"part-time", [](TVtoDriver& d) { d.SetFilterEmploymentType("P"); }, {"1003"}},
        {"regional", [](TVtoDriver& d) { d.SetFilterDrivingType("R"); }, {"1004"}},
        {"group and terminal",
         [](TVtoDriver& d) {
             d.SetFilterGroupCode("G2");
             d.SetFilterTerminalId(3);
         },
         {"1004"}},
        {"manager", [](TVtoDriver& d) { d.SetFilterManager("JS"); }, {"1001"}},
        {"needs audit", [](TVtoDriver& d) { d.SetFilterOnlyDriversNeedAudit(true); }, {"1002"}},
        {"recent and active",
         [](TVtoDriver& d) { d.SetFilterRecentAndActiveDrivers(true); },
         {"1001", "1002", "1004", "1006"}},
        {"names from O, in name order",
         [](TVtoDriver& d) {
             // A lower-case sort key and a lower-case key text still select the two names starting
             // with O.
             d.SetSortBy("name");
             d.SetFilterKeyField("o");
         },
         {"1003", "1005"}},
        {"nobody",
         [](TVtoDriver& d) {
             d.SetFilterEmployed("T");
             d.SetFilterGroupCode("G9");
         },
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TVtoDriver& drivers = MakeDrivers();
        c.Set(drivers);
        drivers.ActivateFilters();
        // Right after activation, Eof is true exactly when nothing matches.
        EXPECT_EQ(drivers.Eof(), c.Ids.empty());
        EXPECT_EQ(Walk([](TVtoDriver& d) { return d.GetIdNumber(); }), c.Ids);
        EXPECT_EQ(drivers.RecordCount(), static_cast<int>(c.Ids.size()));
    }
}

TEST_F(VtoDriverFiltersTest, TheClauseChangesOnlyWhenFiltersAreActivatedOrDeactivated) {
    TProbeDriver& drivers = MakeProbe();
    drivers.SetFilterEmployed("A");
    drivers.ActivateFilters();
    // Changing a setting after activation leaves the clause, and the result of 4 drivers, as they
    // were.
    drivers.SetFilterEmployed("T");
    EXPECT_EQ(drivers.Clause(), "( TermDate is NULL )");
    EXPECT_EQ(drivers.RecordCount(), 4);

    // Deactivating clears the clause, keeps the stored setting "T", and requeries all 6 drivers,
    // positioned on driver 1.
    drivers.DeactivateFilters();
    EXPECT_EQ(drivers.Clause(), "");
    EXPECT_EQ(drivers.GetFilterEmployed(), "T");
    EXPECT_EQ(drivers.GetId(), 1);
    EXPECT_EQ(drivers.RecordCount(), 6);

    // Each Clear call restores the no-filter value: "[All]" for the employed setting and -1 for
    // the terminal.
    drivers.ClearEmployedFilter();
    drivers.SetFilterTerminalId(2);
    drivers.ClearTerminalIdFilter();
    EXPECT_EQ(drivers.GetFilterEmployed(), "[All]");
    EXPECT_EQ(drivers.GetFilterTerminalId(), -1);
}

TEST_F(VtoDriverFiltersTest, SortKeysAreMatchedWithoutCaseAndAnythingElseSortsByDriverId) {
    // Each given key is paired with the name stored. Known keys are matched without case; anything
    // else, including "FullName" and an empty text, becomes "None".
    const std::pair<const char*, const char*> cases[] = {
        {"name", "Name"},       {"ID", "Id"},         {"ssn", "Ssn"}, {"altid", "AltId"},
        {"SOUNDEX", "Soundex"}, {"FullName", "None"}, {"", "None"},   {"None", "None"},
    };
    TVtoDriver& drivers = MakeDrivers();
    for (const auto& [given, stored] : cases) {
        drivers.SetSortBy(given);
        EXPECT_EQ(drivers.GetSortBy(), stored) << given;
    }
}

TEST_F(VtoDriverFiltersTest, SortValueAndItsDisplayFollowTheSortKey) {
    struct TCase {
        const char* SortBy;
        const char* Value;
        const char* Beautified;
    };
    // Name and Soundex show the full name with the IdNumber in parentheses, and the other keys
    // show their value followed by the name. Under None the value is the DriverId.
    const TCase cases[] = {
        {"Name", "Smith, John A", "Smith, John A (1001)"},
        {"Soundex", "S530", "Smith, John A (1001)"},
        {"Id", "1001", "1001 (Smith, John A)"},
        {"Ssn", "111-22-3333", "111-22-3333 (Smith, John A)"},
        {"AltId", "A1001", "A1001 (Smith, John A)"},
        {"None", "1", "1 (Smith, John A)"},
    };
    TVtoDriver& drivers = MakeDrivers();
    drivers.FindById(1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.SortBy);
        drivers.SetSortBy(c.SortBy);
        EXPECT_EQ(drivers.GetSortFieldValue(), c.Value);
        EXPECT_EQ(drivers.GetBeautifiedSortByValue(), c.Beautified);
    }
    // Without a row: empty texts and DriverId 0.
    drivers.FindById(999);
    drivers.SetSortBy("Name");
    // After a failed FindById there is no row, so Name gives an empty text and None gives "0".
    EXPECT_EQ(drivers.GetBeautifiedSortByValue(), "");
    drivers.SetSortBy("None");
    EXPECT_EQ(drivers.GetBeautifiedSortByValue(), "0");
}

TEST_F(VtoDriverFiltersTest, AFilterSetIsSavedAndLoadedUnderItsName) {
    TQmIniStaticMemory store((Root / "filters.ini").string());
    TVtoDriver& drivers = MakeDrivers();
    drivers.SetFilterGroupCode("G1");
    drivers.SetFilterTerminalId(3);
    drivers.SetFilterManager("JS");
    drivers.SetFilterDrivingType("LK");
    drivers.SetFilterEmploymentType("FP");
    drivers.SetFilterKeyField("Sm");
    drivers.SetFilterEmployed("A");
    drivers.SetFilterOnlyDriversNeedAudit(true);
    // Items are stored under the user's section with the set name as a prefix, as in
    // Mine_DrFilterTerminalId.
    drivers.SaveFilters("pat", "Mine", &store);
    EXPECT_EQ(store.Get("pat", "Mine_DrFilterTerminalId", 0), 3);
    EXPECT_EQ(store.Get("pat", "Mine_DrFilterEmployed", ""), "A");

    auto other = CreateVtoDriver(Company.get());
    other->LoadFilters("pat", "Mine", nullptr);  // no store: nothing changes
    EXPECT_EQ(other->GetFilterGroupCode(), "[All]");
    other->SetFilterKeyField("kept");
    other->LoadFilters("pat", "Other", &store);  // no such items: nothing changes
    EXPECT_EQ(other->GetFilterKeyField(), "kept");
    EXPECT_EQ(other->GetFilterTerminalId(), -1);

    // Loading the saved set restores every setting except the audit flag.
    other->LoadFilters("pat", "Mine", &store);
    EXPECT_EQ(other->GetFilterGroupCode(), "G1");
    EXPECT_EQ(other->GetFilterTerminalId(), 3);
    EXPECT_EQ(other->GetFilterManager(), "JS");
    EXPECT_EQ(other->GetFilterDrivingType(), "LK");
    EXPECT_EQ(other->GetFilterEmploymentType(), "FP");
    EXPECT_EQ(other->GetFilterKeyField(), "Sm");
    EXPECT_EQ(other->GetFilterEmployed(), "A");
    EXPECT_FALSE(other->GetFilterOnlyDriversNeedAudit());  // not part of a stored set
    other.reset();
}

}  // namespace
