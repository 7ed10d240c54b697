/*
 * Tests TVtMemCompany, an in-memory table with one row per terminal that holds company, region and
 * terminal columns. Each default is taken from the terminal, else its region, else the company.
 * The table is filled from the database through a TRegionDao. Find and FindByName move to a row,
 * and when they fail the current values go back to the company level, with the region and terminal
 * columns empty. Values longer than their columns are cut. The table is read once until it is
 * emptied and filled again, and a company that isn't activated gives an empty table with the
 * getters' defaults.
 */
#include "DriverFixture.h"

#include <gmock/gmock.h>

#include "domain/RegionDao.h"
#include "domain/VtMemCompanies.h"
#include "platform/rtl/SysUtils.h"

using ::testing::ElementsAre;

namespace {

class VtMemCompaniesTest : public DriverFixture {
protected:
    std::unique_ptr<TVtMemCompany> MakeTable(TVtoCompany* company) {
        RegionDao = TRegionDao::CreateRegionDao(company);
        // The table gets only a raw pointer to the DAO, so the fixture holds the DAO for the whole
        // test.
        return std::make_unique<TVtMemCompany>(company, RegionDao.get());
    }

    // The company-level values with no region and no terminal.
    static void ExpectCompanyLevel(const TVtMemCompany& t, const std::string& manager = "JS") {
        EXPECT_EQ(t.GetCompanyCode(), 1);
        EXPECT_EQ(t.GetCompanyName(), "Acme Freight Lines");
        EXPECT_EQ(t.GetCompanyAddress1(), "100 Depot Road");
        EXPECT_EQ(t.GetCompanyPhone(), "555-0100");
        EXPECT_EQ(t.GetDefaultJurisdiction(), "US 70:8");
        EXPECT_DOUBLE_EQ(t.GetDefaultSpeedLimit(), 75);
        EXPECT_EQ(t.GetTimezoneId(), 1);
        // Start times are fractions of a day: 8.0 / 24 is 8:00.
        EXPECT_NEAR(t.GetLogStartTime(), 8.0 / 24, 1e-9);
        EXPECT_EQ(t.GetDriverManager(), manager);
        EXPECT_EQ(t.GetRegionCode(), 0);
        EXPECT_EQ(t.GetRegionName(), "");
        EXPECT_EQ(t.GetRegionPhone(), "");
        EXPECT_EQ(t.GetTerminalId(), 0);
        EXPECT_EQ(t.GetTerminalName(), "");
        EXPECT_EQ(t.GetTerminalPhone(), "");
        EXPECT_EQ(t.GetTerminalDistrictCode(), "");
    }

    std::unique_ptr<TRegionDao> RegionDao;
};

TEST_F(VtMemCompaniesTest, EachTerminalHoldsTheDefaultsCascadedFromRegionAndCompany) {
    struct TCase {
        int TerminalId;
        const char* Terminal;
        int RegionCode;
        const char* Region;
        const char* Jurisdiction;
        double Speed;
        int Delta;
        double StartHours;
        const char* Manager;
        const char* District;
    };
    // Chicago: its own manager and district; Milwaukee: all from North; Memphis: its own jurisdiction,
    // South's start time, the rest from the company.
    const TCase cases[] = {
        {1, "Chicago", 1, "North", "US 70:8", 70, 1, 8, "CM", "N-EAST"},
        {2, "Milwaukee", 1, "North", "US 70:8", 70, 1, 8, "NM", ""},
        {3, "Memphis", 2, "South", "US 60:7", 75, 1, 6.5, "JS", ""},
    };
    auto table = MakeTable(Company.get());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Terminal);
        // Find takes the terminal id as its key and returns whether a row matched.
        ASSERT_TRUE(table->Find({c.TerminalId}));
        EXPECT_EQ(table->GetTerminalId(), c.TerminalId);
        EXPECT_EQ(table->GetTerminalName(), c.Terminal);
        EXPECT_EQ(table->GetRegionCode(), c.RegionCode);
        EXPECT_EQ(table->GetRegionName(), c.Region);
        EXPECT_EQ(table->GetDefaultJurisdiction(), c.Jurisdiction);
        EXPECT_DOUBLE_EQ(table->GetDefaultSpeedLimit(), c.Speed);
        EXPECT_EQ(table->GetTimezoneId(), c.Delta);
        // Hours are turned into a day fraction: 6.5 / 24 is Memphis's start of 6:30, from South.
        EXPECT_NEAR(table->GetLogStartTime(), c.StartHours / 24, 1e-9);
        EXPECT_EQ(table->GetDriverManager(), c.Manager);
        EXPECT_EQ(table->GetTerminalDistrictCode(), c.District);
        // The company columns read the same on every terminal row.
        EXPECT_EQ(table->GetCompanyCode(), 1);
        EXPECT_EQ(table->GetCompanyName(), "Acme Freight Lines");
        EXPECT_EQ(table->GetCompanyAddress3(), "IL 62701");
    }
}

TEST_F(VtMemCompaniesTest, AnUnknownTerminalGivesTheCompanyLevelValues) {
    auto table = MakeTable(Company.get());
    for (int id : {0, 99, -1}) {
        SCOPED_TRACE(id);
        // A successful Find comes first, so the failed Find that follows must reset the values to
        // the company level.
        ASSERT_TRUE(table->Find({1}));
        EXPECT_FALSE(table->Find({id}));
        ExpectCompanyLevel(*table);
    }
}

TEST_F(VtMemCompaniesTest, FindByNameIgnoresCaseButNotAPrefix) {
    auto table = MakeTable(Company.get());
    EXPECT_TRUE(table->FindByName("mEMPHIS"));
    EXPECT_EQ(table->GetTerminalId(), 3);
    EXPECT_EQ(table->GetRegionName(), "South");
    // A prefix doesn't match, and the failed lookup also resets to the company level.
    EXPECT_FALSE(table->FindByName("Mem"));
    ExpectCompanyLevel(*table);
}

TEST_F(VtMemCompaniesTest, WalkIsInTerminalIdOrderAndCutsLongValuesToTheirColumns) {
    // A terminal of North added after Memphis, with a district nobody has and over-long values.
    const std::string longName(45, 'n');
    // District 77 has no row, and the name and jurisdiction are longer than their columns.
    Db->Execute(
        "insert into vt_terminal (TerminalId, RegionId, TerminalName, DefaultJurisdiction, Manager, "
        "DistrictId) values (9, 1, ?, ?, 'DISPATCH', 77)",
        {longName, std::string("US 70:8 with a long description")});
    auto table = MakeTable(Company.get());
    std::vector<int> ids;
    // First, Eof and Next walk the rows in terminal id order, with the later-added id 9 last.
    for (table->First(); !table->Eof(); table->Next()) ids.push_back(table->GetTerminalId());
    EXPECT_THAT(ids, ElementsAre(1, 2, 3, 9));

    ASSERT_TRUE(table->Find({9}));
    // Cuts: the name to 40 characters, the 31-character jurisdiction to 30, dropping its last
    // letter, and "DISPATCH" to "DISP".
    EXPECT_EQ(table->GetTerminalName(), std::string(40, 'n'));
    EXPECT_EQ(table->GetDefaultJurisdiction(), "US 70:8 with a long descriptio");
    EXPECT_EQ(table->GetDriverManager(), "DISP");
    // A district id with no matching district row gives an empty code.
    EXPECT_EQ(table->GetTerminalDistrictCode(), "");
}

TEST_F(VtMemCompaniesTest, WithoutDistrictsTheRowsCarryNoDistrictCode) {
    // With the district table gone, filling still succeeds and every district code is empty.
    Db->Execute("drop table vt_District");
    auto table = MakeTable(Company.get());
    ASSERT_TRUE(table->Find({1}));
    EXPECT_EQ(table->GetTerminalName(), "Chicago");
    EXPECT_EQ(table->GetTerminalDistrictCode(), "");
}

TEST_F(VtMemCompaniesTest, TheCompanyLevelManagerIsNotCut) {
    Db->Execute("update vt_company set Manager = 'DISPATCH' where CompanyId = 1");
    // The code is set again here so the company picks up the updated manager, which appears in
    // full after the failed Find.
    Company->SetCompanyCode("ACME");
    auto table = MakeTable(Company.get());
    ASSERT_TRUE(table->Find({3}));
    // Memphis takes the company's manager, but on its row the value is cut to 4 characters.
    EXPECT_EQ(table->GetDriverManager(), "DISP");
    EXPECT_FALSE(table->Find({0}));
    // At the company level the manager keeps all 8 characters.
    EXPECT_EQ(table->GetDriverManager(), "DISPATCH");
}

TEST_F(VtMemCompaniesTest, TheTableIsReadOnceAndCanBeEmptiedAndRefilled) {
    auto table = MakeTable(Company.get());
    Db->Execute("update vt_terminal set TerminalName = 'Gary' where TerminalId = 1");
    ASSERT_TRUE(table->Find({1}));
    // The rename came after the table was filled, so the old name is still shown.
    EXPECT_EQ(table->GetTerminalName(), "Chicago");

    table->EmptyTable();
    EXPECT_FALSE(table->Find({1}));
    table->First();
    EXPECT_TRUE(table->Eof());
    // Once emptied, the table matches nothing and reads terminal id 0.
    EXPECT_EQ(table->GetTerminalId(), 0);

    table->PopulateTable();
    ASSERT_TRUE(table->Find({1}));
    // PopulateTable reads the database again and picks up the new name.
    EXPECT_EQ(table->GetTerminalName(), "Gary");
}

TEST_F(VtMemCompaniesTest, ACompanyNotYetActivatedGivesAnEmptyTableWithTheGetterDefaults) {
    auto idle = CreateVtoCompany();
    auto table = MakeTable(idle.get());
    EXPECT_FALSE(table->Find({1}));
    // With no record, the company columns are zero or empty, while the defaults come from the
    // getters.
    EXPECT_EQ(table->GetCompanyCode(), 0);
    EXPECT_EQ(table->GetCompanyName(), "");
    EXPECT_EQ(table->GetDefaultJurisdiction(), "US 70:8");
    EXPECT_DOUBLE_EQ(table->GetDefaultSpeedLimit(), 75);
    EXPECT_EQ(table->GetTerminalId(), 0);
    table->First();
    EXPECT_TRUE(table->Eof());
}

TEST_F(VtMemCompaniesTest, BeforeAnyLookupTheCurrentValuesAreTheCompanys) {
    auto table = MakeTable(Company.get());
    // With no lookup yet, the current values are the company's.
    EXPECT_EQ(table->GetCompanyName(), "Acme Freight Lines");
    EXPECT_EQ(table->GetDefaultJurisdiction(), "US 70:8");
    EXPECT_DOUBLE_EQ(table->GetDefaultSpeedLimit(), 75);
    EXPECT_EQ(table->GetDriverManager(), "JS");
    // The table returns the DAO it was built with.
    EXPECT_EQ(table->GetRegionDao(), RegionDao.get());
}

}  // namespace
