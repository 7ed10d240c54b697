/*
 * Tests TTerminalDao against a database filled by DomainFixture: creating, saving, reading,
 * listing and deleting terminal rows. Most of these calls go through a region, and Observe
 * captures the SQL each step sends. SetUp builds one company with a custom speed limit row and two
 * regions, loads the North region through TRegionDao and makes the DAO for it. TearDown frees
 * these in reverse order before the base fixture tears down. The captured statements are compared
 * as whole strings, so the expected texts fix the exact SQL formatting. The tests also check that
 * listed terminals fall back to region and company values, keep their region alive, and that a bad
 * row stops the read.
 */
#include "domain/TerminalDao.h"

#include <algorithm>

#include "domain/RegionDao.h"
#include "tests/domain/DomainFixture.h"

using namespace rtl;

class TerminalDaoTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        // The company's speed of 65 and start of 07:30 are the fallbacks a terminal with no values
        // of its own will read.
        AcmeId = AddCompany("ACME", "Acme Freight", 65, "07:30:00");
        // A custom limit whose Allowed value is 55; a terminal speed of 55 is saved as this row's
        // id.
        Db->Execute(
            "insert into vt_speedlimit (CompanyId, Description, Posted, Allowed, IsCustom, Color) "
            "values (?, 'Town', 60, 55, 'T', 'clBlack')",
            {static_cast<std::int64_t>(AcmeId)});
        Limit55Id = static_cast<int>(std::get<std::int64_t>(Db->LastIdentity()));
        Company = CreateVtoCompany();
        // The code lets the company find its record, and it is also the name used in the not-found
        // message.
        Company->SetCompanyCode("ACME");
        // North has a manager, which its terminals inherit; South has none and stands for the
        // wrong region in the find test.
        NorthId = AddRow("vt_region", "CompanyId, RegionName, Manager", {std::int64_t{AcmeId}, "North", "Lee"});
        SouthId = AddRow("vt_region", "CompanyId, RegionName", {std::int64_t{AcmeId}, "South"});
        auto regions = TRegionDao::CreateRegionDao(Company.get());
        // North is held by a shared_ptr so the lifetime checks can watch it through a weak_ptr.
        North = std::make_shared<TRegion>(Company.get());
        regions->FindById(*North, NorthId);
        Dao = TTerminalDao::CreateTerminalDao(North.get());
    }

    void TearDown() override {
        // Each of these objects was given a raw pointer to the next, so they are released from the
        // DAO up to the company.
        Dao.reset();
        North.reset();
        Company.reset();
        DomainFixture::TearDown();
    }

    void StartObserving() {
        Sent.clear();
        // The capture is cleared first, so only statements sent after this call are compared.
        Observe(Company->GetAdoConnection(), Sent);
    }

    int AcmeId = 0;
    int Limit55Id = 0;
    int NorthId = 0;
    int SouthId = 0;
    std::unique_ptr<TVtoCompany> Company;
    std::shared_ptr<TRegion> North;
    std::unique_ptr<TTerminalDao> Dao;
    std::vector<std::string> Sent;
};

TEST_F(TerminalDaoTest, FactoriesGiveTheAdoVariantWhateverTheDriver) {
    // Whatever the driver text, even an empty one, the factory gives the ADO variant bound to
    // North.
    for (const char* driver : {"A", "P", ""}) {
        auto dao = TTerminalDao::CreateTerminalDao(driver, North.get());
        EXPECT_NE(dynamic_cast<TTerminalDaoAdo*>(dao.get()), nullptr) << driver;
        EXPECT_EQ(dao->GetRegion(), North.get());
    }
}

TEST_F(TerminalDaoTest, ANewTerminalIsCreatedThroughItsRegionAndSavedWithNullsAndNoDistrict) {
    StartObserving();
    // The region creates the row through vt_insert_terminal and returns its new id.
    const int id = North->CreateTerminal();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Scalar("select RegionId from vt_terminal where TerminalId = " + IntToStr(id)), NorthId);

    TTerminal terminal(North.get());
    terminal.SetId(id);
    // The object holds only an id, so Save writes every column from blank values.
    Dao->Save(terminal);
    // Unset values go out as null and empty strings as '', but the district goes out as 0.
    EXPECT_EQ(Sent, (std::vector<std::string>{
                        "vt_insert_terminal",
                        "UPDATE vt_terminal SET TerminalName='', Address1='', Address2='', Address3='', Phone='', "
                        "DefaultJurisdiction=null, StartTime=null, Manager=null, EasternTimezoneDelta=null, "
                        "DefaultSpeedLimitId=null, DistrictId=0 WHERE TerminalId=" +
                            IntToStr(id)}));
    EXPECT_EQ(Scalar("select count(*) from vt_terminal where TerminalId = " + IntToStr(id) +
                     " and DistrictId = 0 and StartTime is null and DefaultSpeedLimitId is null"),
              1);
}

TEST_F(TerminalDaoTest, EveryValueIsWrittenAndReadBack) {
    TTerminal terminal(North.get());
    // Insert gives the terminal its id before the values are set and saved.
    Dao->Insert(terminal);
    terminal.SetName("Dock 'A'");
    terminal.SetAddressLine1("9 Pier St");
    terminal.SetPhone("555-0199");
    terminal.SetJurisdiction("US 70:8");
    terminal.SetSpeedLimit(55);
    terminal.SetStartTime(EncodeTime(13, 5, 9, 0));
    terminal.SetManager("Kim");
    terminal.SetEasternTimeZoneDelta(-2);
    terminal.SetDistrict(3);
    // Capturing starts after Insert, so only the statements sent by Save are compared.
    StartObserving();
    Dao->Save(terminal);

    std::vector<std::string> updates;
    // rfind at position 0 is a prefix test, keeping only the texts that start with UPDATE.
    std::copy_if(Sent.begin(), Sent.end(), std::back_inserter(updates),
                 [](const std::string& text) { return text.rfind("UPDATE", 0) == 0; });
    // Quotes in the name are doubled, 13:05:09 is written as "01:05:09 PM", the delta is unquoted,
    // and speed 55 becomes the custom limit's id.
    EXPECT_EQ(updates, (std::vector<std::string>{
                           "UPDATE vt_terminal SET TerminalName='Dock ''A''', Address1='9 Pier St', Address2='', "
                           "Address3='', Phone='555-0199', DefaultJurisdiction='US 70:8', StartTime='01:05:09 PM', "
                           "Manager='Kim', EasternTimezoneDelta=-2, DefaultSpeedLimitId=" +
                           IntToStr(Limit55Id) + ", DistrictId=3 WHERE TerminalId=" + IntToStr(terminal.GetId())}));

    TTerminal read(North.get());
    // Reading back turns the limit id into 55 again and the time text into 13:05:09.
    Dao->FindById(read, terminal.GetId());
    EXPECT_EQ(read.GetId(), terminal.GetId());
    EXPECT_EQ(read.GetName(), "Dock 'A'");
    EXPECT_EQ(read.GetAddressLine1(), "9 Pier St");
    EXPECT_EQ(read.GetPhone(), "555-0199");
    EXPECT_EQ(read.GetDefaultJurisdiction(), "US 70:8");
    EXPECT_EQ(read.GetDefaultSpeedLimit(), 55);
    EXPECT_DOUBLE_EQ(read.GetDefaultStartTime(), EncodeTime(13, 5, 9, 0));
    EXPECT_EQ(read.GetDefaultManager(), "Kim");
    EXPECT_EQ(read.GetDefaultEasternTimeZoneDelta(), -2);
    EXPECT_TRUE(read.HasDistrict());
    EXPECT_EQ(read.GetDefaultDistrict(), 3);
}

TEST_F(TerminalDaoTest, RegionListsItsOwnTerminalsWhoseDefaultsCascadeToTheCompany) {
    // Dock has a speed limit id of its own; the South terminal must not appear in North's list.
    const int dock = AddRow("vt_terminal", "RegionId, TerminalName, DefaultSpeedLimitId",
                            {std::int64_t{NorthId}, "Dock", std::int64_t{Limit55Id}});
    AddRow("vt_terminal", "RegionId, TerminalName", {std::int64_t{SouthId}, "Elsewhere"});
    // Yard holds the 00:39 start marker and an explicit NULL district.
    const int yard = AddRow("vt_terminal", "RegionId, TerminalName, StartTime, DistrictId",
                            {std::int64_t{NorthId}, "Yard", "00:39:00", ado::TValue{}});

    // The list starts with one unrelated terminal; GetTerminals leaves it with only North's two
    // rows.
    TTerminalList terminals{std::make_shared<TTerminal>(North.get())};
    StartObserving();
    North->GetTerminals(terminals);
    // The first statement selects by the region's id.
    EXPECT_EQ(Sent.front(), "SELECT * FROM vt_terminal WHERE vt_terminal.RegionId=" + IntToStr(NorthId));
    ASSERT_EQ(terminals.size(), 2u);
    const TTerminal& first = *terminals[0];
    const TTerminal& second = *terminals[1];
    EXPECT_EQ(first.GetId(), dock);
    EXPECT_EQ(second.GetId(), yard);
    EXPECT_EQ(first.GetRegion(), North.get());

    // Dock: its own speed; the rest from the region (manager) and the company record.
    EXPECT_EQ(first.GetDefaultSpeedLimit(), 55);
    EXPECT_EQ(first.GetDefaultManager(), "Lee");
    EXPECT_EQ(first.GetDefaultJurisdiction(), "CA 80:8");
    EXPECT_DOUBLE_EQ(first.GetDefaultStartTime(), EncodeTime(7, 30, 0, 0));
    EXPECT_EQ(first.GetDefaultEasternTimeZoneDelta(), -3);
    // Yard: 12:39 am is held but stands for none; a NULL district reads as none.
    EXPECT_TRUE(second.HasStartTime());
    EXPECT_DOUBLE_EQ(second.GetDefaultStartTime(), EncodeTime(7, 30, 0, 0));
    // Neither Yard nor North has a speed limit, so the company's 65 is used.
    EXPECT_EQ(second.GetDefaultSpeedLimit(), 65);
    EXPECT_FALSE(second.HasDistrict());

    // The terminals keep their region alive after the region's last other holder let go.
    std::weak_ptr<TRegion> watch = North;
    // The DAO and the fixture's region pointer are both dropped, leaving the listed terminals as
    // the only holders.
    Dao.reset();
    North.reset();
    ASSERT_FALSE(watch.expired());
    // The region can still be read through a listed terminal.
    EXPECT_EQ(terminals[0]->GetRegion()->GetName(), "North");
    terminals.clear();
    EXPECT_TRUE(watch.expired());
}

TEST_F(TerminalDaoTest, FindByIdRaisesForAMissingRowNamingTheTerminalsRegion) {
    auto south = std::make_shared<TRegion>(Company.get());
    // This region has only an id set, and the error names it together with the company code, not
    // the DAO's North region.
    south->SetId(SouthId);
    TTerminal terminal(south.get());
    terminal.SetName("kept");
    StartObserving();
    try {
        Dao->FindById(terminal, 999);
        // Reached only if FindById returned without throwing.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Terminal [id: 999] not found for ACME and region [" + IntToStr(SouthId) + "]");
    }
    // Only the select was sent before the throw.
    EXPECT_EQ(Sent, (std::vector<std::string>{"SELECT * FROM vt_terminal WHERE vt_terminal.TerminalId=999"}));
    // The failed find left the terminal's values as they were.
    EXPECT_EQ(terminal.GetName(), "kept");
}

TEST_F(TerminalDaoTest, DeleteTerminalRemovesOnlyThatRow) {
    const int dock = AddRow("vt_terminal", "RegionId, TerminalName", {std::int64_t{NorthId}, "Dock"});
    const int yard = AddRow("vt_terminal", "RegionId, TerminalName", {std::int64_t{NorthId}, "Yard"});
    StartObserving();
    North->DeleteTerminal(dock);
    North->DeleteTerminal(dock);  // no row left: no error
    // Each call sends the same DELETE, even when no row is left to remove.
    EXPECT_EQ(Sent, (std::vector<std::string>(2, "DELETE vt_terminal WHERE TerminalId=" + IntToStr(dock))));
    TTerminalList terminals;
    North->GetTerminals(terminals);
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals[0]->GetId(), yard);
}

TEST_F(TerminalDaoTest, ARowThatDoesNotConvertStopsTheReading) {
    const int dock = AddRow("vt_terminal", "RegionId, TerminalName", {std::int64_t{NorthId}, "Dock"});
    // The speed limit id holds text that can't convert to a number.
    AddRow("vt_terminal", "RegionId, TerminalName, DefaultSpeedLimitId", {std::int64_t{NorthId}, "Bad", "fast"});
    TTerminalList terminals;
    EXPECT_ANY_THROW(North->GetTerminals(terminals));
    // Dock, read before the bad row, stays in the list, so rows already converted are kept when
    // the read stops.
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals[0]->GetId(), dock);
}
