/*
 * Tests the violation-severity object made by TVtoViolationSeverity::CreateVtoViolationSeverity,
 * which opens on the company's rows ordered by class and then by descending sequence. Tests find a
 * row by class and sequence, narrow to one class, delete the company's rows under batch and
 * immediate locking, and write new rows. AddSeverity inserts rows straight into the table with
 * fixed hour and subclass values. Walk lists the rows from First to Eof as class:sequence.
 */
#include "domain/VtoViolationSeverity.h"

#include "tests/domain/RefTableFixture.h"

using namespace rtl;

class VtoViolationSeverityTest : public RefTableFixture {
protected:
    void AddSeverity(int companyId, const std::string& violationClass, int sequence, const std::string& rule) {
        Db->Execute(
            "insert into vt_violation_severity (CompanyId, ViolationClass, Sequence, [Rule], HoursOverLimit, "
            "HoursInViolation, MapToSubClass) values (?, ?, ?, ?, '1', '2', 'B')",
            {std::int64_t{companyId}, violationClass, std::int64_t{sequence}, rule});
    }

    std::vector<std::string> Walk(TVtoViolationSeverity& severities) {
        std::vector<std::string> rows;
        for (severities.First(); !severities.Eof(); severities.Next())
            rows.push_back(severities.GetViolationClass() + ":" + std::to_string(severities.GetSequence()));
        return rows;
    }
};

TEST_F(VtoViolationSeverityTest, TheFactoryHoldsTheCompanysRowsByClassThenHighestSequence) {
    AddSeverity(AcmeId, "CD", 1, "r1");
    AddSeverity(AcmeId, "AB", 1, "r2");
    AddSeverity(AcmeId, "AB", 3, "r3");
    AddSeverity(BetaId, "AB", 9, "beta");
    AddSeverity(AcmeId, "AB", 2, "r4");
    // A class containing an apostrophe checks the quoting in FilterByViolationClass.
    AddSeverity(AcmeId, "O'", 1, "quoted");

    auto severities = TVtoViolationSeverity::CreateVtoViolationSeverity(Company.get());
    // The factory already filtered and ordered: the other company's row is missing, and within AB
    // the sequence runs 3, 2, 1.
    EXPECT_EQ(Walk(*severities), (std::vector<std::string>{"AB:3", "AB:2", "AB:1", "CD:1", "O':1"}));

    // The class match ignores case: "ab" finds AB.
    ASSERT_TRUE(severities->FindByClassAndSequence("ab", 2));
    EXPECT_EQ(severities->GetRule(), "r4");
    EXPECT_EQ(severities->GetHoursOverLimit(), "1");
    EXPECT_EQ(severities->GetHoursInViolation(), "2");
    EXPECT_EQ(severities->GetMapToSubClass(), "B");
    EXPECT_GT(severities->GetViolationSeverityId(), 0);
    EXPECT_FALSE(severities->FindByClassAndSequence("ab", 4));
    // A miss returns false and leaves the row found before as the current row.
    EXPECT_EQ(severities->GetRule(), "r4");

    // FilterByViolationClass exists only on the ADO subclass, so the factory's result is cast to
    // it.
    auto severity = dynamic_cast<TVtoViolationSeverityAdo*>(severities.get());
    ASSERT_NE(severity, nullptr);
    severity->FilterByViolationClass("O'");
    EXPECT_EQ(Walk(*severities), std::vector<std::string>{"O':1"});

    const std::string order = " Order By ViolationClass, Sequence DESC";
    // The factory itself sends the company statement, and the class filter keeps the same order
    // clause.
    EXPECT_EQ(Sent,
              (std::vector<std::string>{"select * from vt_violation_severity where 1 = 0",
                                        "SELECT * FROM vt_violation_severity WHERE CompanyId = " + Id(AcmeId) + order,
                                        "SELECT * FROM vt_violation_severity WHERE CompanyId = " + Id(AcmeId) +
                                            " AND ViolationClass='O'''" + order}));
    try {
        severities->GetId();
        ADD_FAILURE() << "GetId returned";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Should never be used.");
    }
}

TEST_F(VtoViolationSeverityTest, DeleteAllRemovesOnlyTheCompanysRows) {
    // Once with batch locking and once with immediate locking; deletion must reach the table under
    // both.
    for (auto lockType : {ado::ltBatchOptimistic, ado::ltOptimistic}) {
        SCOPED_TRACE(lockType);
        Db->Execute("delete from vt_violation_severity");
        AddSeverity(BetaId, "AB", 1, "beta");
        auto severities = TVtoViolationSeverity::CreateVtoViolationSeverity(Company.get(), lockType);
        EXPECT_NO_THROW(severities->DeleteAllTheFrickinRecords());  // none to delete

        AddSeverity(AcmeId, "AB", 1, "a1");
        AddSeverity(AcmeId, "AB", 2, "a2");
        AddSeverity(AcmeId, "CD", 1, "c1");
        // These rows were added after the object opened, and they are deleted too, so the deletion
        // does not depend on the rows loaded at creation.
        severities->DeleteAllTheFrickinRecords();
        EXPECT_EQ(severities->RecordCount(), 0);
        EXPECT_EQ(Rows("select CompanyId, [Rule] from vt_violation_severity"),
                  std::vector<std::string>{Id(BetaId) + "|beta"});
    }
}

TEST_F(VtoViolationSeverityTest, NewRowsBelongToTheCompany) {
    auto severities = TVtoViolationSeverity::CreateVtoViolationSeverity(Company.get());
    severities->Insert();
    severities->SetViolationClass("EF");
    severities->SetSequence(4);
    severities->SetRule("fourteen hour");
    severities->SetHoursOverLimit("0.5");
    severities->SetHoursInViolation("1");
    severities->SetMapToSubClass("C");
    severities->Post();
    // Release writes the posted row. The company id stored with it came from Insert, not from a
    // setter.
    severities->Release();
    EXPECT_EQ(Rows("select CompanyId, ViolationClass, Sequence, [Rule], HoursOverLimit, HoursInViolation, "
                   "MapToSubClass from vt_violation_severity"),
              std::vector<std::string>{Id(AcmeId) + "|EF|4|fourteen hour|0.5|1|C"});
}
