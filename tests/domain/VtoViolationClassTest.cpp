/*
 * Tests TVtoAdoViolationClass over vt_violation_class: filtering on the company and on one
 * violation type, locating by a short code, and writing edited and new rows. SetUp adds three
 * classes for the fixture company and one for the second company with the same code "07", so the
 * company filter can be told apart from code matching. One stored type contains an apostrophe to
 * check that filters quote it.
 */
#include "domain/VtoViolationClass.h"

#include <functional>

#include "tests/domain/RefTableFixture.h"

using namespace rtl;

class VtoViolationClassTest : public RefTableFixture {
protected:
    void SetUp() override {
        RefTableFixture::SetUp();
        Db->Execute(
            "insert into vt_violation_class (CompanyId, Code, Description, ViolationType, AuditRule) values "
            "(?, '07', 'Eleven hours', 'HOS', 'R11'), (?, '12', 'Log missing', 'O''Brien', 'RLM'), "
            "(?, 'A', 'Audit', 'HOS', 'RA'), (?, '07', 'Other company', 'HOS', 'R11')",
            {std::int64_t{AcmeId}, std::int64_t{AcmeId}, std::int64_t{AcmeId}, std::int64_t{BetaId}});
    }
};

TEST_F(VtoViolationClassTest, FiltersOnTheCompanyAndOneTypeWithQuotesKept) {
    auto classes = MakeVtoObject<TVtoAdoViolationClass>(Company.get());
    EXPECT_EQ(classes->RecordCount(), 0);

    classes->FilterByCompany();
    EXPECT_EQ(classes->RecordCount(), 3);
    // The type is quoted into the statement: the apostrophe is doubled there and still matches the
    // stored value.
    classes->FilterByType("O'Brien");
    ASSERT_EQ(classes->RecordCount(), 1);
    EXPECT_EQ(classes->GetDescription(), "Log missing");
    EXPECT_EQ(classes->GetAuditRule(), "RLM");
    EXPECT_EQ(classes->GetViolationType(), "O'Brien");
    EXPECT_EQ(classes->GetCompanyName(), "Acme Freight");

    EXPECT_EQ(Sent, (std::vector<std::string>{"select * from vt_violation_class where 1 = 0",
                                              "SELECT * FROM vt_violation_class WHERE CompanyId=" + Id(AcmeId),
                                              "SELECT * FROM vt_violation_class WHERE CompanyId=" + Id(AcmeId) +
                                                  " and ViolationType='O''Brien'"}));
    // GetId is expected to throw this message instead of returning a key.
    try {
        classes->GetId();
        ADD_FAILURE() << "GetId returned";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "DriverId is not a feature of VtoViolationClass");
    }
}

// A single character gets a leading zero, so text "7" and number 7 both find "07". Longer input is
// not changed, so "007" and "123" miss, and number 0 matches nothing. Cases run in order, and a
// miss leaves the previous row current.
TEST_F(VtoViolationClassTest, LocateByCodePutsAZeroBeforeOneDigit) {
    auto classes = MakeVtoObject<TVtoAdoViolationClass>(Company.get());
    classes->FilterByCompany();
    classes->Last();

    struct {
        const char* Name;
        std::function<bool()> Locate;
        bool Found;
        const char* Code;  // of the current row afterwards
    } cases[] = {
        {"text 7", [&] { return classes->LocateByCode(std::string("7")); }, true, "07"},
        {"text 123 is too long", [&] { return classes->LocateByCode(std::string("123")); }, false, "07"},
        {"text A", [&] { return classes->LocateByCode(std::string("A")); }, true, "A"},
        {"text 12", [&] { return classes->LocateByCode(std::string("12")); }, true, "12"},
        {"text 007", [&] { return classes->LocateByCode(std::string("007")); }, false, "12"},
        {"empty text", [&] { return classes->LocateByCode(std::string()); }, false, "12"},
        {"number 7", [&] { return classes->LocateByCode(7); }, true, "07"},
        {"number 12", [&] { return classes->LocateByCode(12); }, true, "12"},
        {"number 0", [&] { return classes->LocateByCode(0); }, false, "12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Locate(), c.Found) << c.Name;
        EXPECT_EQ(classes->GetCode(), c.Code) << c.Name;
    }
}

TEST_F(VtoViolationClassTest, NewAndEditedRowsAreWrittenForTheCompany) {
    auto classes = MakeVtoObject<TVtoAdoViolationClass>(Company.get());
    classes->FilterByCompany();
    classes->LocateByCode(12);
    classes->SetDescription("Log not turned in");  // enters edit state by itself
    classes->Post();
    classes->Insert();
    classes->SetCode("15");
    classes->SetDescription("Speeding");
    classes->SetViolationType("SPD");
    classes->SetAuditRule("RSP");
    classes->Post();
    // Release writes the pending batch. The edit and the new row are both stored afterwards, and
    // the new row carries the company's id, which no setter supplied.
    classes->Release();

    EXPECT_EQ(Rows("select CompanyId, Code, Description, ViolationType, AuditRule from vt_violation_class where "
                   "Code in ('12', '15') order by Code"),
              (std::vector<std::string>{Id(AcmeId) + "|12|Log not turned in|O'Brien|RLM",
                                        Id(AcmeId) + "|15|Speeding|SPD|RSP"}));
}
