#include "domain/VtoCompany.h"

#include <algorithm>
#include <map>

#include "domain/ScopedSettings.h"
#include "tests/domain/DomainFixture.h"

using namespace rtl;

namespace {

// Each table a new company is seeded into, with its template table.
struct TSeededTable {
    const char* Table;
    const char* Template;
};
const TSeededTable SeededTables[] = {
    {"vt_speedlimit", "vt_initialspeedlimits"},
    {"vt_violation_class", "vt_initial_violation_class"},
    {"vt_violation_sub_class", "vt_initial_violation_sub_class"},
    {"vt_checkpoint_rule", "vt_initial_checkpoint_rule"},
    {"vt_properties", "vt_initial_properties"},
    {"vt_violation_severity", "vt_initial_violation_severity"},
};

std::string Lookup(const std::string& code) {
    return "select CompanyId from vt_company where CompanyCode = '" + code + "'";
}

}  // namespace

class CompanyCreationTest : public DomainFixture {
protected:
    // Template rows: two limits per unit (the second of each is the one a new company defaults to), the
    // distance unit, and one or two rows for each audit table.
    void AddTemplates(const std::string& distanceUnit) {
        Db->Execute(
            "insert into vt_initialspeedlimits (Description, Posted, Allowed, IsCustom, Color, Units) values "
            "('Highway', 65, 70, 'F', 'clBlack', 'MPH'), ('Interstate', 70, 75, 'F', 'clBlack', 'MPH'), "
            "('Route', 90, 90, 'F', 'clBlack', 'KPH'), ('Autoroute', 110, 100, 'F', 'clBlack', 'KPH')");
        Db->Execute(
            "insert into vt_initial_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, "
            "UserCode) values ('Company', 'Settings', 'DistanceUnit', ?, ''), "
            "('Company', 'District', 'Enabled', 'False', '')",
            {distanceUnit});
        Db->Execute(
            "insert into vt_initial_violation_class (Code, Description, ViolationType, AuditRule) values "
            "('11', 'Driving over 11 hours', 'HOS', 'US 70:8')");
        Db->Execute(
            "insert into vt_initial_violation_sub_class (ViolationClassCode, SubClassCode, Comment, "
            "SeverityLevel, Points) values ('11', '1', 'Up to one hour over', 2, 5), "
            "('11', '2', 'More than one hour over', 4, 10)");
        Db->Execute(
            "insert into vt_initial_checkpoint_rule (CpType, Enabled, Description, ViolSubClass, TimeRequired, "
            "MustBeContinuous, AllowedStatuses, WindowPrior, WindowAfter, AutoFalsify, EasternTimeZoneDelta) "
            "values ('FUEL', 1, 'Fuel purchase', '1', 15, 0, 'ON', 60, 60, 0, 0)");
        Db->Execute(
            "insert into vt_initial_violation_severity (ViolationClass, Sequence, [Rule], HoursOverLimit, "
            "HoursInViolation, MapToSubClass) values ('11', 1, '11 hour', '0.25', '0.25', '1')");
    }

    std::int64_t Rows(const std::string& table, int companyId) {
        return Scalar("select count(*) from " + table + " where CompanyId = " + std::to_string(companyId));
    }

    std::map<std::string, std::int64_t> SeededRows(int companyId) {
        std::map<std::string, std::int64_t> rows;
        for (const TSeededTable& t : SeededTables) rows[t.Table] = Rows(t.Table, companyId);
        return rows;
    }

    // The rows a company gets from AddTemplates (two speed limits of either unit).
    static std::map<std::string, std::int64_t> TemplateRows() {
        return {{"vt_speedlimit", 2},      {"vt_violation_class", 1}, {"vt_violation_sub_class", 2},
                {"vt_checkpoint_rule", 1}, {"vt_properties", 2},      {"vt_violation_severity", 1}};
    }

    int CompanyIdOf(const std::string& code) {
        return static_cast<int>(Scalar("select CompanyId from vt_company where CompanyCode = '" + code + "'"));
    }

    int LimitId(int companyId, double allowed) {
        return static_cast<int>(Scalar("select SpeedLimitId from vt_speedlimit where CompanyId = " +
                                       std::to_string(companyId) + " and Allowed = " + std::to_string(allowed)));
    }

    static long Count(const std::vector<std::string>& lines, const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    }

    std::vector<std::string> Sent;
};

TEST_F(CompanyCreationTest, AMissingCompanyIsInsertedSeededUpdatedAndReadBack) {
    AddTemplates("M");
    auto company = CreateVtoCompany();
    TRecordingSubscriber subscriber(company.get());
    Observe(company->GetAdoConnection(), Sent);
    company->SetCompanyCode("NEWCO");

    const int id = CompanyIdOf("NEWCO");
    EXPECT_EQ(company->GetId(), id);
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 1);
    EXPECT_EQ(SeededRows(id), TemplateRows());
    EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where Allowed >= 90"), 0);  // miles only

    ASSERT_GE(Sent.size(), 5u);
    EXPECT_EQ(Sent[0], Lookup("NEWCO"));
    EXPECT_EQ(Sent[1],
              " declare @companyId integer  insert into vt_company (CompanyCode, DefaultJurisdiction) "
              "values ('NEWCO', 'US 70:8')  set @companyId = (select CompanyId from vt_company  where "
              "CompanyCode = 'NEWCO') ");
    EXPECT_EQ(Sent[2], Lookup("NEWCO"));
    const std::string update =
        "update vt_company set CompanyName='', Address1='', Address2='', Address3='', Phone='', "
        "DefaultJurisdiction='US 70:8', DefaultSpeedLimitId=" +
        std::to_string(LimitId(id, 75)) +
        ", StartTime='12:00:00 AM', Manager='', EasternTimeZoneDelta=0 where companycode='NEWCO'";
    auto updateAt = std::find(Sent.begin(), Sent.end(), update);
    ASSERT_NE(updateAt, Sent.end());
    EXPECT_EQ(updateAt + 2, Sent.end());  // only the record read follows
    auto seedAt = std::find_if(Sent.begin(), Sent.end(), [](const std::string& s) {
        return s.find("FROM vt_initialspeedlimits") != std::string::npos;
    });
    EXPECT_LT(seedAt, updateAt);

    // The record read sees the new row through its default speed limit.
    EXPECT_EQ(company->GetSpeedLimit(), 75);
    EXPECT_EQ(company->GetJurisdiction(), "US 70:8");
    EXPECT_EQ(company->GetEasternTimeZoneDelta(), 0);
    ASSERT_EQ(subscriber.Notes.size(), 2u);
    EXPECT_TRUE(subscriber.Notes[1].Active);
    EXPECT_EQ(subscriber.Notes[1].CompanyId, id);

    auto lines = LogLines();
    auto post = std::find(lines.begin(), lines.end(), "TVtoAdoCompany: SetActive POST");
    ASSERT_NE(post, lines.end());
    EXPECT_NE(std::find(post, lines.end(), "TVtoAdoCompany: SetActive ReadCompanyRecord"), lines.end());

    // A second activation finds the row and creates nothing.
    Sent.clear();
    company->SetCompanyCode("NEWCO");
    EXPECT_EQ(company->GetId(), id);
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 1);
    EXPECT_EQ(SeededRows(id), TemplateRows());
    EXPECT_EQ(std::count_if(Sent.begin(), Sent.end(), [](const std::string& s) { return s.find("insert") != s.npos; }),
              0);
    EXPECT_EQ(Count(LogLines(), "TVtoAdoCompany: SetActive POST"), 1);
}

TEST_F(CompanyCreationTest, ACompanyCreatedAfterAnotherStartsFromEmptyValuesNotTheOthers) {
    AddTemplates("M");
    AddCompany("ACME", "Acme Freight");
    auto company = CreateVtoCompany();
    company->SetCompanyCode("ACME");
    ASSERT_EQ(company->GetName(), "Acme Freight");

    company->SetCompanyCode("NEWCO");
    const std::string newco = " where CompanyCode = 'NEWCO'";
    EXPECT_EQ(Scalar("select count(*) from vt_company where CompanyName = 'Acme Freight'"), 1);
    EXPECT_EQ(Scalar("select count(*) from vt_company" + newco +
                     " and CompanyName = '' and Address1 = '' and "
                     "Phone = '' and Manager = '' and DefaultJurisdiction = 'US 70:8' and EasternTimeZoneDelta = 0"),
              1);
    EXPECT_EQ(company->GetName(), "");
}

TEST_F(CompanyCreationTest, AKilometreInstallationSeedsKilometreLimitsAndDefaultsToOneHundred) {
    AddTemplates("K");
    auto company = CreateVtoCompany();
    company->SetCompanyCode("NEWCO");
    const int id = company->GetId();
    ASSERT_NE(id, 0);
    EXPECT_FALSE(company->GetIsMilesPerHour());
    EXPECT_EQ(SeededRows(id), TemplateRows());
    EXPECT_EQ(
        Scalar("select count(*) from vt_speedlimit where CompanyId = " + std::to_string(id) + " and Allowed < 90"), 0);
    EXPECT_EQ(Scalar("select DefaultSpeedLimitId from vt_company where CompanyId = " + std::to_string(id)),
              LimitId(id, 100));
    EXPECT_EQ(company->GetSpeedLimit(), 100);
}

TEST_F(CompanyCreationTest, EachMissingTemplateTableLeavesOnlyItsOwnTableEmpty) {
    AddTemplates("M");
    int n = 0;
    for (const TSeededTable& missing : SeededTables) {
        SCOPED_TRACE(missing.Template);
        const std::string code = "NEW" + std::to_string(++n);
        Db->Execute(std::string("alter table ") + missing.Template + " rename to template_away");
        auto company = CreateVtoCompany();
        company->SetCompanyCode(code);
        Db->Execute(std::string("alter table template_away rename to ") + missing.Template);

        const int id = CompanyIdOf(code);
        EXPECT_EQ(company->GetId(), id);
        auto expected = TemplateRows();
        expected[missing.Table] = 0;
        EXPECT_EQ(SeededRows(id), expected);
    }
}

TEST_F(CompanyCreationTest, WithoutAnyTemplateTheCompanyStillGetsItsRow) {
    for (const TSeededTable& t : SeededTables) Db->Execute(std::string("drop table ") + t.Template);
    auto company = CreateVtoCompany();
    company->SetCompanyCode("NEWCO");
    EXPECT_EQ(company->GetId(), CompanyIdOf("NEWCO"));
    EXPECT_EQ(Scalar("select DefaultJurisdiction = 'US 70:8' and DefaultSpeedLimitId = 0 from vt_company"), 1);
    EXPECT_EQ(company->GetSpeedLimit(), 75);  // no speed limit row: an empty record
}

TEST_F(CompanyCreationTest, AFailureHalfWayRollsTheCreationBackAndTheNextActivationStartsAgain) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Break, Mend;
        bool Wrapped;  // the speed-limit message replaces the database's
    };
    const TCase cases[] = {
        {"speed limits",
         {"alter table vt_initialspeedlimits rename to template_away",
          "create table vt_initialspeedlimits (Units varchar(3))"},
         {"drop table vt_initialspeedlimits", "alter table template_away rename to vt_initialspeedlimits"},
         true},
        {"violation classes",
         {"alter table vt_initial_violation_class rename to template_away",
          "create table vt_initial_violation_class (Code varchar(10))"},
         {"drop table vt_initial_violation_class", "alter table template_away rename to vt_initial_violation_class"},
         false},
        {"the last seed",
         {"create trigger no_severity before insert on vt_violation_severity "
          "begin select raise(abort, 'severities are closed'); end"},
         {"drop trigger no_severity"},
         false},
        {"the update",
         {"create trigger no_update before update on vt_company begin select raise(abort, 'no updates'); end"},
         {"drop trigger no_update"},
         false},
    };
    AddTemplates("M");
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string code = "BAD" + std::to_string(++n);
        for (const std::string& sql : c.Break) Db->ExecuteDirect(sql, {});
        auto company = CreateVtoCompany();
        TRecordingSubscriber subscriber(company.get());
        std::string message;
        try {
            company->SetCompanyCode(code);
            ADD_FAILURE() << "activation succeeded";
        } catch (const Exception& e) {
            message = e.what();
        }
        EXPECT_EQ(message.find("Could not populate from initial speed limits [Company: " + code + "("),
                  c.Wrapped ? 0 : std::string::npos)
            << message;
        EXPECT_TRUE(company->GetActive());
        EXPECT_EQ(company->GetCompanyCode(), code);
        EXPECT_EQ(company->GetId(), 0);
        EXPECT_EQ(subscriber.Notes.size(), 1u);  // the deactivation only
        // Nothing of the creation is left: no row, no seeded rows.
        EXPECT_EQ(Scalar("select count(*) from vt_company"), 0);
        for (const TSeededTable& t : SeededTables)
            EXPECT_EQ(Scalar(std::string("select count(*) from ") + t.Table), 0) << t.Table;

        for (const std::string& sql : c.Mend) Db->ExecuteDirect(sql, {});
        company->SetCompanyCode(code);
        const int id = CompanyIdOf(code);
        EXPECT_EQ(company->GetId(), id);
        EXPECT_EQ(SeededRows(id), TemplateRows());
        EXPECT_EQ(Scalar("select DefaultSpeedLimitId from vt_company where CompanyId = " + std::to_string(id)),
                  LimitId(id, 75));
        company.reset();
        Db->Execute("delete from vt_company");
        for (const TSeededTable& t : SeededTables) Db->Execute(std::string("delete from ") + t.Table);
    }
}

TEST_F(CompanyCreationTest, ARowTheDatabaseDoesNotKeepFailsNamingTheCodeAndSeedsNothing) {
    AddTemplates("M");
    Db->ExecuteDirect("create trigger keep_out before insert on vt_company begin select raise(ignore); end", {});
    auto company = CreateVtoCompany();
    TRecordingSubscriber subscriber(company.get());
    Observe(company->GetAdoConnection(), Sent);
    try {
        company->SetCompanyCode("GHOST");
        FAIL() << "activation succeeded";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unable to open/find/create company code \"GHOST\".");
    }
    EXPECT_EQ(company->GetCompanyCode(), "");
    EXPECT_TRUE(company->GetActive());
    EXPECT_EQ(subscriber.Notes.size(), 1u);
    EXPECT_EQ(SeededRows(0), (std::map<std::string, std::int64_t>{{"vt_speedlimit", 0},
                                                                  {"vt_violation_class", 0},
                                                                  {"vt_violation_sub_class", 0},
                                                                  {"vt_checkpoint_rule", 0},
                                                                  {"vt_properties", 0},
                                                                  {"vt_violation_severity", 0}}));
    // Lookup, insert, lookup: no seeding and no update under id 0.
    EXPECT_EQ(Sent.size(), 3u);
}

TEST_F(CompanyCreationTest, NoRowIsAddedForABlankCodeOrBesideSeveralRowsOfTheCode) {
    Db->Execute("drop index ix_company_code");
    Db->Execute("insert into vt_company (CompanyCode) values ('DUP'), ('DUP')");
    for (const std::string code : {"DUP", "", "  "}) {
        SCOPED_TRACE("[" + code + "]");
        auto company = CreateVtoCompany();
        try {
            company->SetCompanyCode(code);
            ADD_FAILURE() << "activation succeeded";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to open/find/create company code \"" + code + "\".");
        }
        EXPECT_EQ(company->GetCompanyCode(), "");
    }
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 2);
}

TEST_F(CompanyCreationTest, ReadingADocumentSettingCreatesTheOpenCompany) {
    AddTemplates("M");
    VtDbSession().SetCompanyCode("NEWCO");
    auto settings = TScopedSettings::CreateScopedSettings();
    EXPECT_EQ(settings->Load(scDocument, "Settings", "DistanceUnit", "none"), "M");  // the seeded value

    // The settings create the company through a company object of their own.
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 1);
    const int id = CompanyIdOf("NEWCO");
    EXPECT_EQ(SeededRows(id), TemplateRows());
    EXPECT_EQ(Count(LogLines(), "TVtoAdoCompany: SetActive POST"), 1);

    settings->Save(scDocument, "Settings", "DistanceUnit", "K");
    EXPECT_EQ(
        Scalar("select count(*) from vt_properties where PropertyValue = 'K' and CompanyId = " + std::to_string(id)),
        1);
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 1);
}
