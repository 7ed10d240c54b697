/*
 * Tests the object over the table vt_violation_sub_class, loaded for one company. SetUp seeds
 * three rows for Acme and one for Beta, so each test starts with three of the company's rows. The
 * tests cover locating and filtering, the SQL the object sends, the range check that Post applies
 * to severity and points, and the switch that refuses inserts.
 */
#include "domain/VtoViolationSubClass.h"

#include "tests/domain/RefTableFixture.h"

using namespace rtl;

class VtoViolationSubClassTest : public RefTableFixture {
protected:
    void SetUp() override {
        RefTableFixture::SetUp();
        // The last row belongs to BetaId and must stay out of Acme's record count. 'O''K' stores
        // the class code O'K.
        Db->Execute(
            "insert into vt_violation_sub_class (CompanyId, ViolationClassCode, SubClassCode, Comment, "
            "SeverityLevel, Points) values (?, '07', 'A', 'Minor', 1, 5), (?, '07', 'B', 'Major', 4, 40), "
            "(?, 'O''K', 'A', 'Quoted', 2, 10), (?, '07', 'A', 'Other company', 3, 30)",
            {std::int64_t{AcmeId}, std::int64_t{AcmeId}, std::int64_t{AcmeId}, std::int64_t{BetaId}});
    }
};

TEST_F(VtoViolationSubClassTest, ANewObjectHoldsTheCompanysSubClasses) {
    // Building the object sends the empty "where 1 = 0" query first, then the select of the
    // company's rows, as the check of Sent shows.
    auto subClasses = MakeVtoObject<TVtoAdoViolationSubClass>(Company.get());
    EXPECT_EQ(subClasses->RecordCount(), 3);
    EXPECT_TRUE(subClasses->GetAllowInsert());

    ASSERT_TRUE(subClasses->LocateByClassSubClass("07", "B"));
    EXPECT_EQ(subClasses->GetComment(), "Major");
    EXPECT_EQ(subClasses->GetSeverityLevel(), 4);
    EXPECT_EQ(subClasses->GetPoints(), 40);
    // The sub class code is compared with case. A failed locate leaves the current row where it
    // was, so "B" is still current.
    EXPECT_FALSE(subClasses->LocateByClassSubClass("07", "b"));
    EXPECT_EQ(subClasses->GetSubClassCode(), "B");

    // The apostrophe is doubled in the SQL the filter sends; see the third query expected in Sent.
    subClasses->FilterByClass("O'K");
    ASSERT_EQ(subClasses->RecordCount(), 1);
    EXPECT_EQ(subClasses->GetComment(), "Quoted");
    EXPECT_EQ(subClasses->GetCompanyName(), "Acme Freight");

    EXPECT_EQ(Sent, (std::vector<std::string>{"select * from vt_violation_sub_class where 1 = 0",
                                              "SELECT * FROM vt_violation_sub_class WHERE CompanyId=" + Id(AcmeId),
                                              "SELECT * FROM vt_violation_sub_class WHERE CompanyId=" + Id(AcmeId) +
                                                  " and ViolationClassCode='O''K'"}));
    // The object has no driver id, so GetId throws instead of returning.
    try {
        subClasses->GetId();
        ADD_FAILURE() << "GetId returned";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "DriverId is not a feature of VtoViolationSubClass");
    }
}

TEST_F(VtoViolationSubClassTest, PostsBringSeverityAndPointsIntoRange) {
    // Post keeps the severity within 1..5 and the points within 0..99. For example, {9, 150} is
    // stored as 5|99 and {-7, 100} as 1|99.
    struct {
        int Severity, Points;
        const char* Stored;
    } cases[] = {
        {9, 150, "5|99"}, {0, -3, "1|0"}, {5, 99, "5|99"}, {1, 0, "1|0"}, {3, 42, "3|42"}, {-7, 100, "1|99"},
    };
    auto subClasses = MakeVtoObject<TVtoAdoViolationSubClass>(Company.get());
    int n = 0;
    for (const auto& c : cases) {
        subClasses->Insert();
        subClasses->SetViolationClassCode("09");
        // Each insert gets a distinct code, S0 to S5, so "order by SubClassCode" returns the rows
        // in the order of cases.
        subClasses->SetSubClassCode("S" + std::to_string(n++));
        subClasses->SetSeverityLevel(c.Severity);
        subClasses->SetPoints(c.Points);
        subClasses->Post();
        EXPECT_EQ(std::to_string(subClasses->GetSeverityLevel()) + "|" + std::to_string(subClasses->GetPoints()),
                  c.Stored);
    }
    // An edit of a stored row passes the same check.
    ASSERT_TRUE(subClasses->LocateByClassSubClass("07", "A"));
    subClasses->SetPoints(500);
    subClasses->Post();
    subClasses->Release();

    std::vector<std::string> expected;
    // CompanyId is never set by the test; each inserted row still carries Acme's id.
    for (const auto& c : cases) expected.push_back(Id(AcmeId) + "|" + c.Stored);
    EXPECT_EQ(
        Rows("select CompanyId, SeverityLevel, Points from vt_violation_sub_class where ViolationClassCode = '09' "
             "order by SubClassCode"),
        expected);
    EXPECT_EQ(Rows("select Points from vt_violation_sub_class where Comment = 'Minor'"),
              std::vector<std::string>{"99"});
}

TEST_F(VtoViolationSubClassTest, InsertsAreRefusedSilentlyWhileNotAllowed) {
    auto subClasses = MakeVtoObject<TVtoAdoViolationSubClass>(Company.get());
    subClasses->SetAllowInsert(false);
    // A refused insert raises EAbort, the silent exception. The dataset stays in browse mode and
    // no row is added.
    EXPECT_THROW(subClasses->Insert(), EAbort);
    EXPECT_EQ(subClasses->GetDataSet()->GetState(), data::dsBrowse);
    EXPECT_EQ(subClasses->RecordCount(), 3);

    subClasses->SetAllowInsert(true);
    subClasses->Insert();
    EXPECT_EQ(subClasses->GetDataSet()->GetState(), data::dsInsert);
}
