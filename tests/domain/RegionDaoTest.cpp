/*
 * Checks the region data-access object in two parts. The first is its static routines, which turn
 * column texts into region values and times into SQL literals. The second is its ADO variant's
 * insert, save, lookup, listing, count and delete against the sandbox database. RegionDaoTest sets
 * up two companies with their own defaults, a speed-limit row for the first company, a company
 * object on that company, and a region object made by the factory from it. Tests capture the SQL
 * sent on the company's connection after StartObserving, remove speed-limit reads with SentExcept,
 * compare texts and then read rows back. A region with unset values shows the company's defaults
 * through its getters.
 */
#include "domain/RegionDao.h"

#include <algorithm>

#include "domain/TerminalDao.h"
#include "tests/domain/DomainFixture.h"

using namespace rtl;

// Empty text means unset: empty for texts, 0 for the speed, -1 for the delta and
// NoStartTimeSentinel for the start time.
TEST(RegionDaoRoutines, ColumnTextsBecomeValuesWithEmptyTextUnset) {
    EXPECT_EQ(TRegionDao::ResolveJurisdiction(""), "");
    EXPECT_EQ(TRegionDao::ResolveJurisdiction("US 70:8"), "US 70:8");
    EXPECT_EQ(TRegionDao::ResolveManager(""), "");
    EXPECT_EQ(TRegionDao::ResolveManager("Pat"), "Pat");

    // The second argument may be null when the text parses on its own.
    EXPECT_EQ(TRegionDao::ResolveSpeedLimit("", nullptr), 0);
    EXPECT_EQ(TRegionDao::ResolveSpeedLimit("62.5", nullptr), 62.5);
    EXPECT_EQ(TRegionDao::ResolveSpeedLimitId("", nullptr), 0);  // no lookup for empty text

    EXPECT_EQ(TRegionDao::ResolveEasternTimezoneDelta(""), -1);
    EXPECT_EQ(TRegionDao::ResolveEasternTimezoneDelta("0"), 0);
    EXPECT_EQ(TRegionDao::ResolveEasternTimezoneDelta("-3"), -3);

    // Only the time of day is kept: 1/1/1900 8:00 AM gives 8:00, and a date with no time gives 0.
    EXPECT_EQ(TRegionDao::ResolveStartTime(""), NoStartTimeSentinel);
    EXPECT_DOUBLE_EQ(TRegionDao::ResolveStartTime("1/1/1900 8:00:00 AM"), EncodeTime(8, 0, 0, 0));
    // 12:39 AM parses to 0:39 unchanged; only Save replaces it.
    EXPECT_DOUBLE_EQ(TRegionDao::ResolveStartTime("7/20/2016 12:39:00 AM"), EncodeTime(0, 39, 0, 0));
    EXPECT_EQ(TRegionDao::ResolveStartTime("11/5/1968"), 0);

    // Text that does not parse throws EConvertError rather than counting as unset.
    EXPECT_THROW(TRegionDao::ResolveSpeedLimit("fast", nullptr), EConvertError);
    EXPECT_THROW(TRegionDao::ResolveEasternTimezoneDelta("x"), EConvertError);
    EXPECT_THROW(TRegionDao::ResolveStartTime("soon"), EConvertError);
}

// Parsing follows the process-wide FormatSettings, here a decimal comma and day-first dotted
// dates; ScopedFormatSettings restores them afterwards.
TEST(RegionDaoRoutines, NumbersAndDateTimesFollowTheProcessSettings) {
    ScopedFormatSettings keep;
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = '.';
    FormatSettings.ShortDateFormat = "dd.MM.yyyy";
    FormatSettings.DateSeparator = '.';
    EXPECT_EQ(TRegionDao::ResolveSpeedLimit("62,5", nullptr), 62.5);
    // A date text built with the same settings parses back, and only 17:45 is kept.
    EXPECT_DOUBLE_EQ(TRegionDao::ResolveStartTime(DateTimeToStr(EncodeDateTime(1900, 1, 1, 17, 45, 0, 0))),
                     EncodeTime(17, 45, 0, 0));
}

// The output is hh:nn:ss with AM or PM: midnight and 0:39 use hour 12 AM, noon uses 12 PM, and any
// date part is ignored.
TEST(RegionDaoRoutines, FormatTimeWritesTheTwelveHourClockForSql) {
    struct {
        TDateTime time;
        const char* text;
    } cases[] = {
        {EncodeTime(0, 39, 0, 0), "12:39:00 AM"},
        {EncodeTime(13, 5, 9, 0), "01:05:09 PM"},
        {0, "12:00:00 AM"},
        {EncodeTime(12, 0, 0, 0), "12:00:00 PM"},
        {EncodeTime(8, 0, 0, 0), "08:00:00 AM"},
        {EncodeDateTime(1900, 1, 1, 23, 59, 59, 0), "11:59:59 PM"},
    };
    ScopedFormatSettings keep;
    // The literal must read the same to the database whatever the process's time settings.
    for (bool localSettings : {false, true}) {
        // The second pass uses a dot separator and empty AM/PM markers, and the expected texts
        // stay the same.
        if (localSettings) {
            FormatSettings.TimeSeparator = '.';
            FormatSettings.TimeAMString = "";
            FormatSettings.TimePMString = "";
        }
        for (const auto& c : cases)
            EXPECT_EQ(TRegionDao::FormatTime(c.time), c.text) << c.text << (localSettings ? " (local)" : "");
    }
}

// Strips any number of leading and trailing single quotes in place and keeps the inner ones, so
// ''a''b' becomes a''b and ''' becomes empty.
TEST(RegionDaoRoutines, TrimTicksRemovesOnlyOuterQuotes) {
    struct {
        std::string text, trimmed;
    } cases[] = {{"'abc'", "abc"}, {"'''", ""}, {"a'b", "a'b"}, {"", ""}, {"''a''b'", "a''b"}, {"abc'", "abc"}};
    for (const auto& c : cases) {
        std::string text = c.text;
        TRegionDao::TrimTicks(text);
        EXPECT_EQ(text, c.trimmed) << c.text;
    }
    // The generic trims give the same results for any character and return a new string.
    EXPECT_EQ(TrimCharLeft("xxaxbxx", 'x'), "axbxx");
    EXPECT_EQ(TrimCharRight("xxaxbxx", 'x'), "xxaxb");
    EXPECT_EQ(TrimCharBoth("xxxx", 'x'), "");
}

class RegionDaoTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        // Fixture defaults: 65 and 07:30:00 for the first company, 60 and no start time for the
        // second.
        AcmeId = AddCompany("ACME", "Acme Freight", 65, "07:30:00");
        BetaId = AddCompany("BETA", "Beta Lines", 60);
        // A region saved with speed 55 writes this row's id, and reading that id back gives 55, so
        // the Allowed value is what matches.
        Db->Execute(
            "insert into vt_speedlimit (CompanyId, Description, Posted, Allowed, IsCustom, Color) "
            "values (?, 'Town', 60, 55, 'T', 'clBlack')",
            {static_cast<std::int64_t>(AcmeId)});
        Limit55Id = static_cast<int>(std::get<std::int64_t>(Db->LastIdentity()));
        Company = CreateVtoCompany();
        Company->SetCompanyCode("ACME");
        // The factory that takes only the company.
        Dao = TRegionDao::CreateRegionDao(Company.get());
    }

    // Releases in reverse order of creation, because the region object refers to the company
    // object.
    void TearDown() override {
        Dao.reset();
        Company.reset();
        DomainFixture::TearDown();
    }

    // The extra column and value lists each start with a comma, for example ", Manager" and ",
    // 'Lee'"; the function returns the new row's identity.
    int AddRegionRow(int companyId, const std::string& name, const std::string& extraColumns = "",
                     const std::string& extraValues = "") {
        Db->Execute(
            "insert into vt_region (CompanyId, RegionName" + extraColumns + ") values (?, ?" + extraValues + ")",
            {static_cast<std::int64_t>(companyId), name});
        return static_cast<int>(std::get<std::int64_t>(Db->LastIdentity()));
    }

    // Statements sent through the company's connection from now on.
    void StartObserving() {
        // Drops earlier texts so that only statements sent after this call are compared.
        Sent.clear();
        Observe(Company->GetAdoConnection(), Sent);
    }

    // Keeps the texts that do not start with prefix (a case-sensitive test), and is used to drop
    // the speed-limit reads.
    std::vector<std::string> SentExcept(const std::string& prefix) const {
        std::vector<std::string> texts;
        std::copy_if(Sent.begin(), Sent.end(), std::back_inserter(texts),
                     [&](const std::string& text) { return text.rfind(prefix, 0) != 0; });
        return texts;
    }

    int AcmeId = 0;
    int BetaId = 0;
    int Limit55Id = 0;
    std::unique_ptr<TVtoCompany> Company;
    std::unique_ptr<TRegionDao> Dao;
    std::vector<std::string> Sent;
};

// Every driver text, including an empty one and a company code, gives the ADO variant bound to the
// given company.
TEST_F(RegionDaoTest, FactoriesGiveTheAdoVariantWhateverTheDriver) {
    for (const char* driver : {"A", "P", "", "BETA"}) {
        auto dao = TRegionDao::CreateRegionDao(driver, Company.get());
        EXPECT_NE(dynamic_cast<TRegionDaoAdo*>(dao.get()), nullptr) << driver;
        EXPECT_EQ(dao->GetCompany(), Company.get());
    }
    EXPECT_NE(dynamic_cast<TRegionDaoAdo*>(Dao.get()), nullptr);
}

TEST_F(RegionDaoTest, InsertMakesARowForTheCompanyAndSaveWritesTheRegion) {
    StartObserving();
    TRegion region(Company.get());
    // Insert sends only the vt_insert_region call, and the new row gets an id and the active
    // company.
    Dao->Insert(region);
    ASSERT_GT(region.GetId(), 0);
    EXPECT_EQ(Scalar("select CompanyId from vt_region where RegionId = " + IntToStr(region.GetId())), AcmeId);

    region.SetName("North");
    region.SetPhone("555-0100");
    region.SetJurisdiction("US 70:8");
    region.SetManager("JS");
    Dao->Save(region);

    const std::string id = IntToStr(region.GetId());
    // Address lines and phone are always quoted, even when empty; start time, delta and
    // speed-limit id are null because they are unset.
    EXPECT_EQ(Sent, (std::vector<std::string>{
                        "vt_insert_region",
                        "UPDATE vt_region SET RegionName='North', Address1='', Address2='', Address3='', "
                        "Phone='555-0100', DefaultJurisdiction='US 70:8', StartTime=null, Manager='JS', "
                        "EasternTimezoneDelta=null, DefaultSpeedLimitId=null WHERE RegionId=" +
                            id}));

    TRegion read(Company.get());
    Dao->FindById(read, region.GetId());
    EXPECT_EQ(read.GetId(), region.GetId());
    EXPECT_EQ(read.GetName(), "North");
    EXPECT_EQ(read.GetPhone(), "555-0100");
    EXPECT_EQ(read.GetAddressLine1(), "");
    EXPECT_EQ(read.GetDefaultJurisdiction(), "US 70:8");
    EXPECT_EQ(read.GetDefaultManager(), "JS");
    // Nulls read back as unset, so the company's values show through.
    EXPECT_FALSE(read.HasSpeedLimit() || read.HasStartTime() || read.HasEasternTimezoneDelta());
    EXPECT_EQ(read.GetDefaultSpeedLimit(), 65);
    EXPECT_DOUBLE_EQ(read.GetDefaultStartTime(), EncodeTime(7, 30, 0, 0));
    EXPECT_EQ(read.GetDefaultEasternTimeZoneDelta(), -3);
}

// Empty jurisdiction and manager are written as null, unlike name, address lines and phone.
TEST_F(RegionDaoTest, ANewRegionIsSavedWithNullDefaults) {
    TRegion region(Company.get());
    Dao->Insert(region);
    StartObserving();
    Dao->Save(region);
    EXPECT_EQ(Sent, (std::vector<std::string>{
                        "UPDATE vt_region SET RegionName='', Address1='', Address2='', Address3='', Phone='', "
                        "DefaultJurisdiction=null, StartTime=null, Manager=null, EasternTimezoneDelta=null, "
                        "DefaultSpeedLimitId=null WHERE RegionId=" +
                        IntToStr(region.GetId())}));
    // Checks that real NULLs are stored, not empty texts or zeros.
    EXPECT_EQ(Scalar("select count(*) from vt_region where RegionId = " + IntToStr(region.GetId()) +
                     " and DefaultJurisdiction is null and StartTime is null and Manager is null"
                     " and EasternTimezoneDelta is null and DefaultSpeedLimitId is null"),
              1);
}

// Every value is set: quotes are doubled in each text, the start time becomes a twelve-hour
// literal, delta 0 is written as 0 and not null, and speed 55 becomes the matching speed-limit
// row's id.
TEST_F(RegionDaoTest, EveryDefaultIsWrittenAndReadBack) {
    TRegion region(Company.get());
    Dao->Insert(region);
    region.SetName("O'Hare");
    region.SetAddressLine1("1 Dock Rd");
    region.SetAddressLine2("Gate 'B'");
    region.SetAddressLine3("Chicago");
    region.SetPhone("555 'night'");
    region.SetJurisdiction("IL '70:8'");
    region.SetSpeedLimit(55);
    region.SetStartTime(EncodeDateTime(2019, 6, 1, 8, 0, 0, 0));
    region.SetManager("O'Brien");
    region.SetEasternTimeZoneDelta(0);
    StartObserving();
    Dao->Save(region);

    const std::string limitId = IntToStr(Limit55Id);
    // Speed-limit reads are filtered out, since resolving 55 to an id queries that table.
    EXPECT_EQ(SentExcept("select * from vt_speedlimit"),
              (std::vector<std::string>{
                  "UPDATE vt_region SET RegionName='O''Hare', Address1='1 Dock Rd', Address2='Gate ''B''', "
                  "Address3='Chicago', Phone='555 ''night''', DefaultJurisdiction='IL ''70:8''', "
                  "StartTime='08:00:00 AM', Manager='O''Brien', EasternTimezoneDelta=0, DefaultSpeedLimitId=" +
                  limitId + " WHERE RegionId=" + IntToStr(region.GetId())}));
    // The save also logs the chosen id, and the log line is matched exactly.
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "aRegion.HasSpeedLimit Id is : : " + limitId), lines.end());

    TRegion read(Company.get());
    Dao->FindById(read, region.GetId());
    EXPECT_EQ(read.GetName(), "O'Hare");
    EXPECT_EQ(read.GetAddressLine1(), "1 Dock Rd");
    EXPECT_EQ(read.GetAddressLine2(), "Gate 'B'");
    EXPECT_EQ(read.GetAddressLine3(), "Chicago");
    EXPECT_EQ(read.GetPhone(), "555 'night'");
    EXPECT_EQ(read.GetDefaultJurisdiction(), "IL '70:8'");
    EXPECT_EQ(read.GetDefaultSpeedLimit(), 55);
    EXPECT_DOUBLE_EQ(read.GetDefaultStartTime(), EncodeTime(8, 0, 0, 0));  // day zero, whatever the date
    EXPECT_EQ(read.GetDefaultManager(), "O'Brien");
    // Delta 0 counts as set, so 0 reads back and not the company's -3.
    EXPECT_TRUE(read.HasEasternTimezoneDelta());
    EXPECT_EQ(read.GetDefaultEasternTimeZoneDelta(), 0);
}

// 0:39 is saved as the company's 07:30 rather than as itself, and a terminal under the region
// reads that time too.
TEST_F(RegionDaoTest, TwelveThirtyNineIsSavedAsTheCompanysStartTime) {
    TRegion region(Company.get());
    Dao->Insert(region);
    region.SetStartTime(EncodeTime(0, 39, 0, 0));
    StartObserving();
    Dao->Save(region);
    // A single statement, because no speed is set and so no speed-limit lookup is needed.
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_NE(Sent[0].find(", StartTime='07:30:00 AM', "), std::string::npos) << Sent[0];

    TRegion read(Company.get());
    Dao->FindById(read, region.GetId());
    EXPECT_DOUBLE_EQ(read.GetDefaultStartTime(), EncodeTime(7, 30, 0, 0));
    TTerminal terminal(&read);
    EXPECT_DOUBLE_EQ(terminal.GetDefaultStartTime(), EncodeTime(7, 30, 0, 0));
}

// Speed-limit id 0 reads as unset, a stored date is dropped from the start time, and a stored 0:39
// counts as set yet shows the company's time.
TEST_F(RegionDaoTest, StoredColumnsReadAsTheRegionsValues) {
    struct {
        std::string columns;
        std::string values;
        double speed;
        TDateTime start;
        int delta;
    } cases[] = {
        {"", "", 0, NoStartTimeSentinel, -1},
        {", DefaultSpeedLimitId, StartTime, EasternTimezoneDelta", ", 0, '2016-07-20 08:00:00', 0", 0,
         EncodeTime(8, 0, 0, 0), 0},
        {", DefaultSpeedLimitId, StartTime", ", " + IntToStr(Limit55Id) + ", '00:39:00'", 55, EncodeTime(0, 39, 0, 0),
         -1},
        {", StartTime, EasternTimezoneDelta", ", '1900-01-01 17:45:00', 2", 0, EncodeTime(17, 45, 0, 0), 2},
    };
    for (const auto& c : cases) {
        const int id = AddRegionRow(AcmeId, "R", c.columns, c.values);
        TRegion region(Company.get());
        Dao->FindById(region, id);
        // What is unset (and 12:39 am) shows the company's 65, 7:30 and -3.
        const bool ownStart = c.start != NoStartTimeSentinel && c.start != EncodeTime(0, 39, 0, 0);
        EXPECT_EQ(region.HasSpeedLimit(), c.speed != 0) << c.values;
        EXPECT_EQ(region.GetDefaultSpeedLimit(), c.speed != 0 ? c.speed : 65) << c.values;
        EXPECT_EQ(region.HasStartTime(), c.start != NoStartTimeSentinel) << c.values;
        EXPECT_DOUBLE_EQ(region.GetDefaultStartTime(), ownStart ? c.start : EncodeTime(7, 30, 0, 0)) << c.values;
        EXPECT_EQ(region.HasEasternTimezoneDelta(), c.delta != -1) << c.values;
        EXPECT_EQ(region.GetDefaultEasternTimeZoneDelta(), c.delta != -1 ? c.delta : -3) << c.values;
    }
}

// FindAll drops what the list held and refills it with the active company's rows only, in the
// order the query returns them.
TEST_F(RegionDaoTest, FindAllReplacesTheListWithTheCompanysRegions) {
    const int north = AddRegionRow(AcmeId, "North");
    AddRegionRow(BetaId, "Elsewhere");
    const int south = AddRegionRow(AcmeId, "South", ", Manager", ", 'Lee'");
    // Starts with one region in the list, which must be dropped.
    TRegionList regions{std::make_shared<TRegion>(Company.get())};
    StartObserving();
    Dao->FindAll(regions);
    const std::string acme = IntToStr(AcmeId);
    EXPECT_EQ(SentExcept("select * from vt_speedlimit"),
              (std::vector<std::string>{"SELECT * FROM vt_region WHERE vt_region.CompanyId=" + acme}));
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0]->GetId(), north);
    EXPECT_EQ(regions[0]->GetName(), "North");
    EXPECT_EQ(regions[1]->GetId(), south);
    EXPECT_EQ(regions[1]->GetDefaultManager(), "Lee");
    // Each listed region belongs to the object's company object.
    EXPECT_EQ(regions[1]->GetCompany(), Company.get());

    StartObserving();
    // Both counters report 2, and the first statement sent is the count query filtered by company.
    EXPECT_EQ(Dao->GetCount(), 2);
    EXPECT_EQ(Dao->Count(), 2);
    EXPECT_EQ(Sent.front(), "SELECT COUNT(*) as regionCount FROM vt_region WHERE vt_region.CompanyId=" + acme);
}

// A missing id raises an error that names the id and the company code and leaves the region
// untouched.
TEST_F(RegionDaoTest, FindByIdRaisesForAMissingRowAndReadsAnyCompanysRow) {
    TRegion region(Company.get());
    region.SetName("kept");
    StartObserving();
    try {
        Dao->FindById(region, 999);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Region [id: 999] not found for ACME");
    }
    // The lookup filters on id only, with no company condition.
    EXPECT_EQ(Sent, (std::vector<std::string>{"SELECT * FROM vt_region WHERE vt_region.RegionId=999"}));
    EXPECT_EQ(region.GetName(), "kept");
    EXPECT_EQ(region.GetId(), 0);

    const int elsewhere = AddRegionRow(BetaId, "Elsewhere");
    Dao->FindById(region, elsewhere);
    EXPECT_EQ(region.GetName(), "Elsewhere");
    // The region keeps the object's company even when the row belongs to another company.
    EXPECT_EQ(region.GetCompany(), Company.get());
}

// A delta text that does not convert stops reading: FindAll keeps the regions read before the bad
// row, and the Later row is never reached.
TEST_F(RegionDaoTest, ARowThatDoesNotConvertStopsTheReading) {
    const int good = AddRegionRow(AcmeId, "Good");
    const int bad = AddRegionRow(AcmeId, "Bad", ", EasternTimezoneDelta", ", 'east'");
    AddRegionRow(AcmeId, "Later");

    TRegionList regions;
    EXPECT_ANY_THROW(Dao->FindAll(regions));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0]->GetId(), good);

    TRegion region(Company.get());
    region.SetName("kept");
    // FindById on the bad row also throws and leaves the region unchanged.
    EXPECT_ANY_THROW(Dao->FindById(region, bad));
    EXPECT_EQ(region.GetName(), "kept");
    EXPECT_EQ(region.GetId(), 0);
}

// The second Delete sends the same statement, matches no row and raises nothing.
TEST_F(RegionDaoTest, DeleteRemovesTheRowAndAMissingRowIsNoError) {
    const int north = AddRegionRow(AcmeId, "North");
    const int south = AddRegionRow(AcmeId, "South");
    TRegion region(Company.get());
    region.SetId(north);
    StartObserving();
    Dao->Delete(region);
    Dao->Delete(region);
    EXPECT_EQ(Sent, (std::vector<std::string>(2, "DELETE vt_region WHERE RegionId=" + IntToStr(north))));
    EXPECT_EQ(Scalar("select count(*) from vt_region where RegionId = " + IntToStr(north)), 0);
    // Only the targeted row was removed.
    EXPECT_EQ(Scalar("select count(*) from vt_region where RegionId = " + IntToStr(south)), 1);
}
