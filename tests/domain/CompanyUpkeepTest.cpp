/*
 * Exercises the company domain object against the sandbox database. SetUp adds ACME with its own
 * default limit allowing 65 and a second limit allowing 75, then opens a shared TVtoCompany on
 * ACME by code. Post is checked through the statement texts the connection observer collects, and
 * through readbacks that set the code again or query the table directly. The distance-unit
 * property and terminal-name ordering are also checked. A derived fixture adds regions and
 * terminals for the listing, creation and deletion tests.
 */
#include "domain/VtoCompany.h"

#include <algorithm>

#include "domain/Terminal.h"
#include "tests/domain/DomainFixture.h"

using namespace rtl;

class CompanyUpkeepTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        AcmeId = AddCompany("ACME", "Acme Freight", 65, "07:30:00");
        // AddCompany returns only the company id, so the id of the default limit it stored is read
        // back from the row.
        Limit65Id =
            static_cast<int>(Scalar("select DefaultSpeedLimitId from vt_company where CompanyId = " + Id(AcmeId)));
        // This is a second ACME limit, posted 70 and allowing 75. The second Post case expects it
        // to be chosen, and GetSpeedLimit later reads it back as 75.
        Limit75Id = AddRow("vt_speedlimit", "CompanyId, Description, Posted, Allowed, IsCustom, Color",
                           {std::int64_t{AcmeId}, "Interstate", 70, 75, "F", "clBlack"});
        // This shared object is opened before any case posts. The readbacks after the first test's
        // loop therefore have to set its code again to see the new row.
        Company = CreateVtoCompany();
        Company->SetCompanyCode("ACME");
    }

    void TearDown() override {
        // The company is released before the base TearDown finalizes the session and deletes the
        // sandbox folder.
        Company.reset();
        DomainFixture::TearDown();
    }

    static std::string Id(int id) { return std::to_string(id); }

    // Returns the first column of the first row when it holds text. Any other type gives "<not
    // text>", so the comparison fails instead of std::get throwing; having no row still throws
    // from at(0).
    std::string Text(const std::string& sql) {
        ado::TResultSet result = Db->Query(sql);
        const ado::TValue& value = result.Rows.at(0).at(0);
        return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string("<not text>");
    }

    int AcmeId = 0;
    int Limit65Id = 0;
    int Limit75Id = 0;
    std::unique_ptr<TVtoCompany> Company;
    std::vector<std::string> Sent;
};

TEST_F(CompanyUpkeepTest, PostWritesOneUpdateByCode) {
    struct TCase {
        const char* Name;
        void (*Change)(TVtoCompany&);
        std::string Expected;
    };
    const std::string head = "update vt_company set ";
    // The first case posts the row unchanged, and its stored "07:30:00" comes back as '7:30:00
    // AM'. In the second, each single quote is doubled, as O'Hara becomes 'O''Hara'. A DotNumber
    // clause appears only after a DOT number is set, with the space before its comma.
    const TCase cases[] = {
        {"the record as read", [](TVtoCompany&) {},
         head +
             "CompanyName='Acme Freight', Address1='1 Main St', Address2='Suite 2', Address3='Springfield', "
             "Phone='555-0100', DefaultJurisdiction='CA 80:8', DefaultSpeedLimitId=" +
             Id(Limit65Id) +
             ", StartTime='7:30:00 AM', Manager='Pat', EasternTimeZoneDelta=-3 where companycode='ACME'"},
        {"defaults, quotes and a DOT number",
         [](TVtoCompany& c) {
             c.SetName("O'Hara Haulage");
             c.SetAddressLine1("");
             c.SetPhone("555 'x'");
             c.SetJurisdiction("");
             // A zero limit and an empty jurisdiction are expected to post as 'US 70:8' with the
             // 75-allowing limit's id.
             c.SetSpeedLimit(0);
             c.SetStartTime(EncodeTime(13, 5, 0, 0));
             c.SetManager("D'Arcy");
             c.SetEasternTimeZoneDelta(2);
             c.SetDotNumber("US'123");
         },
         head +
             "CompanyName='O''Hara Haulage', Address1='', Address2='Suite 2', Address3='Springfield', "
             "Phone='555 ''x''', DefaultJurisdiction='US 70:8', DefaultSpeedLimitId=" +
             Id(Limit75Id) +
             ", StartTime='1:05:00 PM', Manager='D''Arcy', EasternTimeZoneDelta=2 , DotNumber='US''123' "
             "where companycode='ACME'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto company = CreateVtoCompany();
        company->SetCompanyCode("ACME");
        c.Change(*company);
        Sent.clear();
        // Sent is cleared and the observer attached only after the fields are set, so the
        // collected texts are what Post alone sends.
        Observe(company->GetAdoConnection(), Sent);
        company->Post();
        ASSERT_FALSE(Sent.empty());
        // The update is the last statement sent, so any lookup statements come before it in Sent.
        EXPECT_EQ(Sent.back(), c.Expected);
        // The speed-limit lookup runs before the update.
        EXPECT_EQ(
            std::count_if(Sent.begin(), Sent.end(), [](const std::string& s) { return s.rfind("update", 0) == 0; }), 1);
    }

    // The last case is in the row and reads back.
    Company->SetCompanyCode("ACME");
    // Setting the code again re-reads ACME, which now holds the second case's values.
    EXPECT_EQ(Company->GetName(), "O'Hara Haulage");
    EXPECT_EQ(Company->GetPhone(), "555 'x'");
    EXPECT_EQ(Company->GetJurisdiction(), "US 70:8");
    EXPECT_EQ(Company->GetSpeedLimit(), 75);
    EXPECT_NEAR(Company->GetStartTime(), EncodeTime(13, 5, 0, 0), 1e-9);
    EXPECT_EQ(Company->GetManager(), "D'Arcy");
    EXPECT_EQ(Text("select DotNumber from vt_company where CompanyId = " + Id(AcmeId)), "US'123");
    auto lines = LogLines();
    // This log line carries ACME's id and shows that Post went through the speed-limit lookup.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Fubar: FindSpeedLimitId - Using ADO: " + Id(AcmeId)), lines.end());
}

TEST_F(CompanyUpkeepTest, PostWritesTheStartTimeTheSameWayUnderAnyTimeSettings) {
    ScopedFormatSettings keep;
    // A dot separator, a 24-hour long format and other AM/PM words are set. The posted text must
    // still be 6:45:10 PM for 18:45:10, and it must read back as the same time.
    FormatSettings.TimeSeparator = '.';
    FormatSettings.LongTimeFormat = "hh:nn:ss";
    FormatSettings.TimeAMString = "vorm.";
    FormatSettings.TimePMString = "nachm.";
    Company->SetStartTime(EncodeTime(18, 45, 10, 0));
    Observe(Company->GetAdoConnection(), Sent);
    Company->Post();
    ASSERT_FALSE(Sent.empty());
    EXPECT_NE(Sent.back().find("StartTime='6:45:10 PM', "), std::string::npos) << Sent.back();
    Company->SetCompanyCode("ACME");
    EXPECT_NEAR(Company->GetStartTime(), EncodeTime(18, 45, 10, 0), 1e-9);
}

TEST_F(CompanyUpkeepTest, PostOfACodeWithoutARowFailsInsteadOfReportingSuccess) {
    struct TCase {
        const char* Name;
        std::string Code;
        bool Activate;  // then its row goes before the update
    };
    // In both cases the object has a code with no row: either none at all, or one whose row is
    // gone.
    const TCase cases[] = {
        {"never activated: makes its command, has no code", "", false},
        {"row removed since the activation", "GONE", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto company = CreateVtoCompany();
        if (c.Activate) {
            AddCompany(c.Code, "Gone Lines");
            company->SetCompanyCode(c.Code);
            // The row is deleted after SetCompanyCode has read it, so the object keeps the code
            // "GONE" while the table no longer has it.
            Db->Execute("delete from vt_company where CompanyCode = ?", {c.Code});
        }
        company->SetName("Nobody");
        try {
            company->Post();
            ADD_FAILURE() << "Post reported success";
        } catch (const Exception& e) {
            // The message quotes the code, so the never-activated case reads `company code ""`.
            EXPECT_EQ(e.Message(), "Unable to update company code \"" + c.Code + "\": it has no row in vt_company.");
        }
        EXPECT_EQ(Scalar("select count(*) from vt_company where CompanyName = 'Nobody'"), 0);
    }
    EXPECT_EQ(Scalar("select count(*) from vt_company where CompanyName = 'Acme Freight'"), 1);
}

TEST_F(CompanyUpkeepTest, PostPassesDatabaseFailuresOn) {
    // Once the table is renamed, every statement on it fails, and Post must let that exception
    // out.
    Db->Execute("alter table vt_company rename to vt_company_away");
    EXPECT_THROW(Company->Post(), Exception);
}

TEST_F(CompanyUpkeepTest, TheDistanceUnitIsMilesExactlyForAnUpperCaseM) {
    struct TCase {
        const char* Stored;  // nullptr: no setting
        bool Miles;
    };
    // Only an exact "M", or no setting at all, means miles. Lower case, "K", empty and "Miles" all
    // do not.
    const TCase cases[] = {{nullptr, true}, {"M", true}, {"m", false}, {"K", false}, {"", false}, {"Miles", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored ? c.Stored : "(none)");
        // Each case starts from an empty property table, so only its own row can decide.
        Db->Execute("delete from vt_properties");
        if (c.Stored)
            AddRow("vt_properties", "PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode, CompanyId",
                   {"Company", "Settings", "DistanceUnit", c.Stored, "", std::int64_t{AcmeId}});
        EXPECT_EQ(Company->GetIsMilesPerHour(), c.Miles);
    }

    // Another company's unit and the global scope do not count.
    Db->Execute("delete from vt_properties");
    AddRow("vt_properties", "PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode, CompanyId",
           {"Company", "Settings", "DistanceUnit", "K", "", std::int64_t{AcmeId + 100}});
    AddRow("vt_properties", "PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode, CompanyId",
           {"Global", "Settings", "DistanceUnit", "K", "", std::int64_t{0}});
    // The two "K" rows match neither ACME's id nor the Company scope, so the unit falls back to
    // miles.
    EXPECT_TRUE(Company->GetIsMilesPerHour());
}

TEST_F(CompanyUpkeepTest, WritingTheDistanceUnitStoresMOrKForTheOpenCompany) {
    // Writing false stores "K" under ACME's Company/Settings/DistanceUnit property.
    Company->SetIsMilesPerHour(false);
    const std::string where =
        " from vt_properties where PropertyScope = 'Company' and PropertySection = 'Settings' "
        "and PropertyName = 'DistanceUnit' and CompanyId = " +
        Id(AcmeId);
    EXPECT_EQ(Text("select PropertyValue" + where), "K");
    EXPECT_FALSE(Company->GetIsMilesPerHour());
    Company->SetIsMilesPerHour(true);
    EXPECT_EQ(Text("select PropertyValue" + where), "M");
    // Two writes leave one row, so the second write changes the stored value instead of adding
    // another row.
    EXPECT_EQ(Scalar("select count(*)" + where), 1);
    EXPECT_TRUE(Company->GetIsMilesPerHour());
}

TEST_F(CompanyUpkeepTest, TerminalNamesCompareByCodeAfterCapitalisingAsciiLetters) {
    struct TCase {
        const char* A;
        const char* B;
        int Expected;
    };
    // Results are exactly -1, 0 or 1, and a shorter prefix sorts first. For "_dock" against "a",
    // "a" becomes 'A' (0x41), which is below '_' (0x5F), so the result is 1.
    const TCase cases[] = {
        {"alpha", "Beta", -1},       {"Beta", "alpha", 1}, {"ABC", "abc", 0},
        {"ab", "abc", -1},           {"abc", "ab", 1},     {"", "", 0},
        {"_dock", "a", 1},            // '_' stands after the capitals
        {"z", "\xC3\xA9", -1},        // bytes above ASCII stay as they are, above letters
        {"\xC3\xA9", "\xC3\x89", 1},  // and are not folded
    };
    // Each terminal needs a region, and that region needs the company.
    TRegion region(Company.get());
    for (const TCase& c : cases) {
        TTerminal a(&region), b(&region);
        a.SetName(c.A);
        b.SetName(c.B);
        EXPECT_EQ(CompareTerminalsByName(a, b), c.Expected) << c.A << " / " << c.B;
    }
}

// North has its own jurisdiction and South does not. BETA's region and its terminal "Aardvark"
// must never show up in ACME's lists.
class CompanyRegionsTest : public CompanyUpkeepTest {
protected:
    void SetUp() override {
        CompanyUpkeepTest::SetUp();
        NorthId = AddRow("vt_region", "CompanyId, RegionName, DefaultJurisdiction",
                         {std::int64_t{AcmeId}, "North", "NJ 60:7"});
        SouthId = AddRow("vt_region", "CompanyId, RegionName", {std::int64_t{AcmeId}, "South"});
        const int betaId = AddCompany("BETA", "Beta Lines");
        const int betaRegion = AddRow("vt_region", "CompanyId, RegionName", {std::int64_t{betaId}, "Elsewhere"});
        // North gets Beta and _Dock, and South gets Gamma and alpha, so sorting has to mix the two
        // regions.
        for (const char* name : {"Beta", "_Dock"})
            AddRow("vt_terminal", "RegionId, TerminalName", {std::int64_t{NorthId}, name});
        for (const char* name : {"Gamma", "alpha"})
            AddRow("vt_terminal", "RegionId, TerminalName", {std::int64_t{SouthId}, name});
        AddRow("vt_terminal", "RegionId, TerminalName", {std::int64_t{betaRegion}, "Aardvark"});
    }

    std::vector<std::string> RegionNames() {
        TRegionList regions;
        Company->GetRegions(regions);
        std::vector<std::string> names;
        for (const auto& region : regions) names.push_back(region->GetName());
        return names;
    }

    int NorthId = 0;
    int SouthId = 0;
};

TEST_F(CompanyRegionsTest, RegionsAreTheCompanysOwnAndReplaceTheListsContent) {
    // The stray region must be dropped, because GetRegions replaces the list's content rather than
    // appending.
    TRegionList regions{std::make_shared<TRegion>(Company.get())};
    Company->GetRegions(regions);
    ASSERT_EQ(regions.size(), 2u);
    // North comes first, and it carries the jurisdiction of its own row.
    EXPECT_EQ(regions[0]->GetId(), NorthId);
    EXPECT_EQ(regions[0]->GetDefaultJurisdiction(), "NJ 60:7");
    EXPECT_EQ(regions[1]->GetName(), "South");
    EXPECT_EQ(regions[1]->GetDefaultJurisdiction(), "CA 80:8");  // the company's
}

TEST_F(CompanyRegionsTest, TerminalsOfEveryRegionComeSortedByNameAndKeepTheirRegion) {
    auto stray = std::make_shared<TRegion>(Company.get());
    TTerminalList terminals{std::make_shared<TTerminal>(stray.get())};  // replaced, not added to

    Company->GetTerminals(terminals);
    std::vector<std::string> names;
    for (const auto& terminal : terminals) names.push_back(terminal->GetName());
    // With letters capitalised, "alpha" sorts before "Beta" and "Gamma", while '_' sorts after the
    // capitals. BETA's Aardvark is excluded.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Gamma", "_Dock"}));

    // No region list is held any more: each terminal's region is alive and cascades.
    ASSERT_EQ(terminals.size(), 4u);
    // Beta lies in North and takes North's jurisdiction. alpha lies in South, which has none, so
    // it falls back to the company's jurisdiction and its 65 limit.
    EXPECT_EQ(terminals[1]->GetRegion()->GetName(), "North");
    EXPECT_EQ(terminals[1]->GetDefaultJurisdiction(), "NJ 60:7");
    EXPECT_EQ(terminals[0]->GetRegion()->GetName(), "South");
    EXPECT_EQ(terminals[0]->GetDefaultJurisdiction(), "CA 80:8");
    EXPECT_EQ(terminals[0]->GetDefaultSpeedLimit(), 65);
}

TEST_F(CompanyRegionsTest, ACompanyWithoutRegionsHasNoTerminals) {
    // Without regions there is nothing to join terminals through, even though the terminal rows
    // remain.
    Db->Execute("delete from vt_region where CompanyId = " + Id(AcmeId));
    TTerminalList terminals;
    Company->GetTerminals(terminals);
    EXPECT_TRUE(terminals.empty());
}

TEST_F(CompanyRegionsTest, CreatingAndDeletingARegion) {
    // The new region gets a fresh identity above South's, belongs to ACME, and lists with an empty
    // name.
    const int id = Company->CreateRegion();
    EXPECT_GT(id, SouthId);
    EXPECT_EQ(Scalar("select CompanyId from vt_region where RegionId = " + Id(id)), AcmeId);
    EXPECT_EQ(RegionNames().size(), 3u);

    Company->DeleteRegion(NorthId);
    EXPECT_EQ(Scalar("select count(*) from vt_region where RegionId = " + Id(NorthId)), 0);
    // South is listed, then the new unnamed region.
    EXPECT_EQ(RegionNames(), (std::vector<std::string>{"South", ""}));

    // An unknown id deletes nothing.
    EXPECT_THROW(Company->DeleteRegion(id + 1000), Exception);
    // After the failed delete, three rows remain: South, the new region and BETA's Elsewhere.
    EXPECT_EQ(Scalar("select count(*) from vt_region"), 3);
}

TEST_F(CompanyRegionsTest, RegionOperationsPassDatabaseFailuresOn) {
    // Renaming vt_region makes all four region operations fail, and each must throw.
    Db->Execute("alter table vt_region rename to vt_region_away");
    TRegionList regions;
    TTerminalList terminals;
    EXPECT_THROW(Company->GetRegions(regions), Exception);
    EXPECT_THROW(Company->GetTerminals(terminals), Exception);
    EXPECT_THROW(Company->CreateRegion(), Exception);
    EXPECT_THROW(Company->DeleteRegion(SouthId), Exception);
}
