/*
 * Checks the checkpoint-rule object and the four functions that seed a company's audit tables. The
 * factory first sends a probe that returns no rows, then selects the active company's rules with
 * its id as a literal, and keeps them in the order the test inserted them, duplicates included.
 * LocateByType moves the cursor the getters read from. Setters throw outside edit or insert state,
 * Insert fills defaults, and Post followed by Release stores the row. Each seeding function sends
 * one statement that copies its template table only if that table exists, so seeding without the
 * template does nothing.
 */
#include "domain/VtoCheckpointRule.h"

#include <functional>

#include "domain/VtoViolationClass.h"
#include "domain/VtoViolationSeverity.h"
#include "domain/VtoViolationSubClass.h"
#include "tests/domain/RefTableFixture.h"

using namespace rtl;

class VtoCheckpointRuleTest : public RefTableFixture {
protected:
    // Every column except the company, the type and the enabled flag gets a fixed value, so the
    // first test can compare any located rule's getters against 30, 'ODS', 60, 90 and -1.
    void AddRule(int companyId, const std::string& type, int enabled) {
        Db->Execute(
            "insert into vt_checkpoint_rule (CompanyId, CpType, Enabled, Description, ViolSubClass, "
            "TimeRequired, MustBeContinuous, AllowedStatuses, WindowPrior, WindowAfter, AutoFalsify, "
            "EasternTimeZoneDelta) values (?, ?, ?, 'Rule', '2', 30, 1, 'ODS', 60, 90, 1, -1)",
            {std::int64_t{companyId}, type, std::int64_t{enabled}});
    }
};

TEST_F(VtoCheckpointRuleTest, TheFactoryHoldsTheCompanysRulesInOrder) {
    // Beta's row sits between Acme's rows and type A appears twice, once disabled, so the expected
    // list A, B, A shows that only Acme's rows are kept, in insertion order, with duplicates and
    // disabled rows included.
    AddRule(AcmeId, "A", 1);
    AddRule(BetaId, "X", 1);
    AddRule(AcmeId, "B", 2);
    AddRule(AcmeId, "A", 0);

    auto rules = TVtoCheckpointRule::CreateVtoCheckpointRule(Company.get());

    // The where 1 = 0 statement returns no rows and is sent before the real select, which names
    // the company by its id.
    EXPECT_EQ(Sent, (std::vector<std::string>{"select * from vt_checkpoint_rule where 1 = 0",
                                              "SELECT * FROM vt_checkpoint_rule WHERE CompanyId=" + Id(AcmeId)}));
    EXPECT_EQ(rules->GetRuleList().ToVector(), (std::vector<std::string>{"A", "B", "A"}));
    // The cursor stands at the end once the factory returns; LocateByType below puts it on a row.
    EXPECT_TRUE(rules->Eof());

    ASSERT_TRUE(rules->LocateByType("B"));
    EXPECT_FALSE(rules->GetEnabled());  // 2 is not 1
    EXPECT_TRUE(rules->GetAutoFalsify());
    EXPECT_TRUE(rules->GetMustBeContinuous());
    EXPECT_EQ(rules->GetDescription(), "Rule");
    EXPECT_EQ(rules->GetViolationSubClass(), "2");
    EXPECT_EQ(rules->GetTimeRequired(), 30);
    EXPECT_EQ(rules->GetAllowedStatuses(), "ODS");
    EXPECT_EQ(rules->GetWindowPrior(), 60);
    EXPECT_EQ(rules->GetWindowAfter(), 90);
    EXPECT_EQ(rules->GetEasternTimeZoneDelta(), -1);
    EXPECT_FALSE(rules->LocateByType("b"));  // with case
    // The failed locate leaves the cursor where the last successful one put it, on B.
    EXPECT_EQ(rules->GetCpType(), "B");
    // The rule object has no id, so GetId throws, and the message is compared word for word.
    try {
        rules->GetId();
        ADD_FAILURE() << "GetId returned";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "DriverId is not a feature of VtoCheckpointRule");
    }
}

TEST_F(VtoCheckpointRuleTest, ANewRuleHasItsDefaultsAndSettersNeedEditState) {
    AddRule(AcmeId, "A", 1);
    auto rules = TVtoCheckpointRule::CreateVtoCheckpointRule(Company.get());

    // Neither Insert nor Edit has been called, so the setter throws data::EDatabaseError and the
    // dataset stays in browse state.
    try {
        rules->SetDescription("changed");
        ADD_FAILURE() << "set outside edit state";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
    }
    EXPECT_EQ(rules->GetDataSet()->GetState(), data::dsBrowse);

    // Insert gives the new row Enabled true, AutoFalsify false, a delta of 0 and sub class "1"
    // before any setter runs.
    rules->Insert();
    EXPECT_TRUE(rules->GetEnabled());
    EXPECT_FALSE(rules->GetAutoFalsify());
    EXPECT_EQ(rules->GetEasternTimeZoneDelta(), 0);
    EXPECT_EQ(rules->GetViolationSubClass(), "1");
    rules->SetCpType("FUEL");
    rules->SetMustBeContinuous(true);
    rules->SetAutoFalsify(true);
    rules->SetEnabled(false);
    rules->SetAllowedStatuses("ONDUTY");  // cut to the column's width
    // Post finishes the insert and Release stores it; the query below reads what reached the
    // table.
    rules->Post();
    rules->Release();

    // The company id is filled in although no setter gave it, and ViolSubClass keeps its default 1
    // and EasternTimeZoneDelta 0. Description stays NULL because the setter that threw earlier
    // never took effect, and "ONDUTY" arrives as "ONDU".
    EXPECT_EQ(Rows("select CompanyId, Enabled, ViolSubClass, MustBeContinuous, AllowedStatuses, AutoFalsify, "
                   "EasternTimeZoneDelta, Description from vt_checkpoint_rule where CpType = 'FUEL'"),
              (std::vector<std::string>{Id(AcmeId) + "|0|1|1|ONDU|1|0|NULL"}));
    // The rejected SetDescription("changed") left no row behind.
    EXPECT_EQ(Scalar("select count(*) from vt_checkpoint_rule where Description = 'changed'"), 0);
}

// The four audit tables seed the same way: one guarded statement, the company's id as a literal.
TEST_F(VtoCheckpointRuleTest, AuditTablesSeedFromTheirTemplates) {
    // One row goes into each template table, and the seeding functions must copy each row
    // unchanged into the active company's table.
    Db->Execute(
        "insert into vt_initial_violation_class (Code, Description, ViolationType, AuditRule) values "
        "('07', 'Eleven hours', 'HOS', 'R11')");
    Db->Execute(
        "insert into vt_initial_violation_sub_class (ViolationClassCode, SubClassCode, Comment, "
        "SeverityLevel, Points) values ('07', 'B', 'Over by far', 9, 150)");
    Db->Execute(
        "insert into vt_initial_checkpoint_rule (CpType, Enabled, Description, ViolSubClass, TimeRequired, "
        "MustBeContinuous, AllowedStatuses, WindowPrior, WindowAfter, AutoFalsify, EasternTimeZoneDelta) "
        "values ('FUEL', 1, 'Fuel stop', '3', 15, 0, 'ON', 30, 45, 0, 2)");
    Db->Execute(
        "insert into vt_initial_violation_severity (ViolationClass, Sequence, [Rule], HoursOverLimit, "
        "HoursInViolation, MapToSubClass) values ('07', 2, '11 hour', '1.5', '2', 'B')");
    // Company is switched to BETA, so every statement below must carry Beta's id as a literal.
    const std::string id = Id(BetaId);
    Company->SetCompanyCode("BETA");
    // guard1 and guard2 wrap each expected statement, so the insert runs only if the named
    // template table exists as a user table.
    const std::string guard1 = "if exists (select * from dbo.sysobjects where id = object_id(N'[";
    const std::string guard2 = "]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) ";

    struct {
        const char* Template;
        std::function<void()> Seed;
        std::string Statement;
        std::string Stored;  // the company's rows afterwards
    } cases[] = {
        {"vt_initial_violation_class", [&] { TVtoAdoViolationClass::PopulateInitialViolationClasses(Company.get()); },
         "INSERT vt_violation_class(CompanyId, Code, Description, ViolationType, AuditRule) SELECT " + id +
             ", Code, Description, ViolationType, AuditRule  FROM vt_initial_violation_class",
         "select Code, Description, ViolationType, AuditRule from vt_violation_class where CompanyId = " + id},
        {"vt_initial_violation_sub_class",
         [&] { TVtoAdoViolationSubClass::PopulateInitialViolationSubClasses(Company.get()); },
         "INSERT vt_violation_sub_class(CompanyId, ViolationClassCode, SubClassCode, Comment, SeverityLevel, Points) "
         "SELECT " +
             id +
             ", ViolationClassCode, SubClassCode, Comment, SeverityLevel, Points  FROM "
             "vt_initial_violation_sub_class",
         "select ViolationClassCode, SubClassCode, Comment, SeverityLevel, Points from vt_violation_sub_class "
         "where CompanyId = " +
             id},
        {"vt_initial_checkpoint_rule", [&] { TVtoCheckpointRuleAdo::PopulateInitialCheckpointRules(Company.get()); },
         "INSERT vt_checkpoint_rule(CompanyId, CpType, Enabled, Description, ViolSubClass, TimeRequired, "
         "MustBeContinuous, AllowedStatuses, WindowPrior, WindowAfter," +
             std::string(27, ' ') + "AutoFalsify, EasternTimeZoneDelta)SELECT " + id +
             ", CpType, Enabled, Description, ViolSubClass, TimeRequired, MustBeContinuous, AllowedStatuses, "
             "WindowPrior, WindowAfter," +
             std::string(27, ' ') + "AutoFalsify, EasternTimeZoneDelta FROM vt_initial_checkpoint_rule",
         "select CpType, Enabled, Description, ViolSubClass, TimeRequired, MustBeContinuous, AllowedStatuses, "
         "WindowPrior, WindowAfter, AutoFalsify, EasternTimeZoneDelta from vt_checkpoint_rule where CompanyId = " +
             id},
        {"vt_initial_violation_severity",
         [&] { TVtoViolationSeverityAdo::PopulateInitialViolationSeverity(Company.get()); },
         "INSERT vt_violation_severity(CompanyId, ViolationClass, Sequence, [Rule], HoursOverLimit, HoursInViolation, "
         "MapToSubClass)  SELECT " +
             id +
             ", ViolationClass, Sequence, [Rule], HoursOverLimit, HoursInViolation, MapToSubClass FROM "
             "vt_initial_violation_severity",
         "select ViolationClass, Sequence, [Rule], HoursOverLimit, HoursInViolation, MapToSubClass from "
         "vt_violation_severity where CompanyId = " +
             id},
    };
    // These are the rows expected in the company tables, one list per case, in the same order as
    // cases.
    const std::vector<std::string> copied[] = {
        {"07|Eleven hours|HOS|R11"},
        {"07|B|Over by far|9|150"},  // the clamp is the dataset's: seeded rows keep their values
        {"FUEL|1|Fuel stop|3|15|0|ON|30|45|0|2"},
        {"07|2|11 hour|1.5|2|B"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Sent is cleared so that each case sees only the statements its own seeding call sends.
        Sent.clear();
        c.Seed();
        // Exactly one statement is expected, compared character for character, including the run
        // of 27 spaces in the checkpoint-rule statement.
        EXPECT_EQ(Sent, std::vector<std::string>{guard1 + c.Template + guard2 + c.Statement}) << c.Template;
        EXPECT_EQ(Rows(c.Stored), copied[i]) << c.Template;

        // Once the template is dropped the guard is false, so seeding must not throw, and the rows
        // from the first run stay as they were, neither doubled nor removed.
        Db->Execute(std::string("drop table ") + c.Template);
        EXPECT_NO_THROW(c.Seed()) << c.Template;
        EXPECT_EQ(Rows(c.Stored), copied[i]) << c.Template;
    }
}
