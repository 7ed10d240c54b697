/*
 * Tests the speed-limit object made by CreateVtoSpeedLimit, and the company lookups built on it.
 * The fixture company has three rows: Highway from the base fixture, Town with the custom flag "T"
 * and no colour, and School with no flag and a red colour. Sent records each statement the objects
 * issue, so tests check the exact SQL as well as the rows. Edits go through setters and Post into
 * a batch that is written when the object refilters or deactivates. The before-post check rejects
 * any flag but "T" or "F" and cancels the row. Seeding copies a company's limits from the template
 * table by unit.
 */
#include "domain/VtoSpeedLimit.h"

#include <algorithm>
#include <functional>

#include "tests/domain/RefTableFixture.h"

using namespace rtl;

class VtoSpeedLimitTest : public RefTableFixture {
protected:
    void SetUp() override {
        RefTableFixture::SetUp();
        // Before the inserts below the company has exactly one row, so this picks out Highway's
        // id.
        HighwayId = static_cast<int>(Scalar("select SpeedLimitId from vt_speedlimit where CompanyId = " + Id(AcmeId)));
        // The NULL flag and the NULL colour exercise the custom filter's NULL case and the colour
        // default.
        Db->Execute(
            "insert into vt_speedlimit (CompanyId, Description, Posted, Allowed, IsCustom, Color) values "
            "(?, 'Town', 25, 30, 'T', NULL), (?, 'School', 15, 20, NULL, 'clRed')",
            {std::int64_t{AcmeId}, std::int64_t{AcmeId}});
    }

    // Stored rows only, as pipe-joined fields in id order; used to show that pending batch rows
    // have not reached the table.
    std::vector<std::string> AcmeLimits() {
        return Rows("select Description, Posted, Allowed, IsCustom, Color from vt_speedlimit where CompanyId = " +
                    Id(AcmeId) + " order by SpeedLimitId");
    }

    int HighwayId = 0;
};

TEST_F(VtoSpeedLimitTest, StartsEmptyAndFiltersOnTheCompanysRows) {
    auto limits = CreateVtoSpeedLimit(Company.get());
    EXPECT_EQ(limits->RecordCount(), 0);
    EXPECT_FALSE(limits->GetActive());

    limits->FilterByCompany();
    // The base fixture's row plus the two added in SetUp.
    EXPECT_EQ(limits->RecordCount(), 3);
    EXPECT_EQ(limits->GetSpeedLimitId(), HighwayId);  // on the first row
    EXPECT_EQ(limits->GetDescription(), "Highway");
    EXPECT_EQ(limits->GetPosted(), 70);
    EXPECT_EQ(limits->GetAllowed(), 65);
    EXPECT_EQ(limits->GetCompanyName(), "Acme Freight");

    limits->FilterByNotIsCustom();  // neither "T" nor NULL
    // Only Highway remains: "!= 'T'" is false for Town and not true for School's NULL.
    EXPECT_EQ(limits->RecordCount(), 1);
    EXPECT_EQ(limits->GetDescription(), "Highway");

    // The first statement is the empty one sent at creation. The custom filter adds its clause to
    // the company filter in a fresh statement rather than narrowing the open rows.
    EXPECT_EQ(Sent, (std::vector<std::string>{
                        "select * from vt_speedlimit where 1 = 0",
                        "select * from vt_speedlimit where CompanyId=" + Id(AcmeId),
                        "select * from vt_speedlimit where CompanyId=" + Id(AcmeId) + " and IsCustom != 'T'"}));
    // GetId is expected to throw with this message; the key is read through GetSpeedLimitId.
    try {
        limits->GetId();
        ADD_FAILURE() << "GetId returned";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "DriverId is not a feature of VtoSpeedLimit");
    }
}

TEST_F(VtoSpeedLimitTest, ACompanyWithoutLimitsReadsEmptyValues) {
    Db->Execute("delete from vt_speedlimit where CompanyId = " + Id(AcmeId));
    auto limits = CreateVtoSpeedLimit(Company.get());
    limits->FilterByCompany();
    EXPECT_EQ(limits->RecordCount(), 0);
    EXPECT_FALSE(limits->LocateById(HighwayId));
    EXPECT_EQ(limits->GetAllowed(), 0);
    EXPECT_EQ(limits->GetSpeedLimitId(), 0);
    EXPECT_EQ(limits->GetDescription(), "");
    // With no row, getters return empty values, and the colour falls back to the same default as a
    // stored NULL.
    EXPECT_EQ(limits->GetColor(), "clBlack");
}

TEST_F(VtoSpeedLimitTest, LocatesMatchExactlyAndLeaveTheRowAloneWhenNothingMatches) {
    Db->Execute(
        "insert into vt_speedlimit (CompanyId, Description, Posted, Allowed, IsCustom, Color) values "
        "(?, 'Near miss', 65, 64.99, 'F', 'clBlack')",
        {std::int64_t{AcmeId}});
    auto limits = CreateVtoSpeedLimit(Company.get());
    limits->FilterByCompany();
    // The cases run in order, each starting wherever the previous one left the cursor. A failed
    // locate leaves that row current.
    limits->Last();  // "Near miss"

    struct {
        const char* Name;
        std::function<bool()> Locate;
        bool Found;
        const char* Description;  // of the current row afterwards
    } cases[] = {
        {"no tolerance", [&] { return limits->LocateByAllowed(64.999); }, false, "Near miss"},
        {"allowed 65", [&] { return limits->LocateByAllowed(65); }, true, "Highway"},
        {"allowed 64.99", [&] { return limits->LocateByAllowed(64.99); }, true, "Near miss"},
        {"id", [&] { return limits->LocateById(HighwayId); }, true, "Highway"},
        {"unknown id", [&] { return limits->LocateById(HighwayId + 1000); }, false, "Highway"},
        {"allowed and custom", [&] { return limits->LocateByAllowedIsCustom(30, "T"); }, true, "Town"},
        {"custom compares with case", [&] { return limits->LocateByAllowedIsCustom(65, "f"); }, false, "Town"},
        {"allowed with another flag", [&] { return limits->LocateByAllowedIsCustom(30, "F"); }, false, "Town"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Locate(), c.Found) << c.Name;
        EXPECT_EQ(limits->GetDescription(), c.Description) << c.Name;
    }
    EXPECT_EQ(limits->GetColor(), "clBlack");  // Town has none stored
    limits->LocateById(HighwayId);
    EXPECT_EQ(limits->GetColor(), "clBlack");
    // Allowed 20 is School, the only row with a stored colour.
    limits->LocateByAllowed(20);
    EXPECT_EQ(limits->GetColor(), "clRed");
}

TEST_F(VtoSpeedLimitTest, AddWritesANewRowOfTheCompanyWhenTheBatchIsApplied) {
    const auto before = AcmeLimits();
    auto limits = CreateVtoSpeedLimit(Company.get());
    limits->FilterByCompany();

    // Add inserts, sets the fields and posts in one call, returning to browse with the row
    // pending. Allowed comes before Posted, so this stores Allowed 45 and Posted 40, as the
    // expected row shows.
    limits->Add("Work zone", 45, 40, "T");
    EXPECT_EQ(limits->GetDataSet()->GetState(), data::dsBrowse);
    EXPECT_EQ(limits->RecordCount(), 4);
    EXPECT_EQ(AcmeLimits(), before);  // pending in the batch

    // A row posted without a colour is stored with the default one.
    limits->Insert();
    limits->SetDescription("Ramp");
    limits->SetAllowed(35);
    limits->SetPosted(30);
    limits->SetIsCustom("F");
    limits->Post();

    limits->FilterByCompany();  // applies the batch
    auto expected = before;
    expected.push_back("Work zone|40|45|T|clBlack");
    expected.push_back("Ramp|30|35|F|clBlack");
    auto after = AcmeLimits();
    // Sorted, so the check does not depend on the order in which the batch writes the two rows.
    std::sort(expected.begin(), expected.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(limits->RecordCount(), 5);
    ASSERT_TRUE(limits->LocateByAllowed(45));
    // The written row got an id above the fixture's row.
    EXPECT_GT(limits->GetSpeedLimitId(), HighwayId);
}

TEST_F(VtoSpeedLimitTest, APostWithoutTOrFIsCancelledAndFails) {
    const auto before = AcmeLimits();
    auto limits = CreateVtoSpeedLimit(Company.get());
    limits->FilterByCompany();

    struct {
        const char* Name;
        std::function<void()> Change;
        const char* Message;
    } cases[] = {
        {"lower-case t",
         [&] {
             limits->Insert();
             limits->SetIsCustom("t");
         },
         "IsCustom must be either \"T\" or \"F\" was [t]"},
        {"no flag on a new row",
         [&] {
             // A new row's flag is empty, which the message shows as [].
             limits->Insert();
             limits->SetAllowed(50);
         },
         "IsCustom must be either \"T\" or \"F\" was []"},
        {"edit of a stored row",
         [&] {
             // Edits a stored row. The failed post cancels this edit as well, so Highway keeps
             // Allowed 65 below.
             limits->LocateById(HighwayId);
             limits->SetAllowed(99);
             limits->SetIsCustom("Y");
         },
         "IsCustom must be either \"T\" or \"F\" was [Y]"},
        {"Add", [&] { limits->Add("Bad", 10, 10, "X"); }, "IsCustom must be either \"T\" or \"F\" was [X]"},
    };
    for (const auto& c : cases) {
        try {
            c.Change();
            limits->Post();
            ADD_FAILURE() << c.Name << ": posted";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.Message) << c.Name;
        }
        EXPECT_EQ(limits->GetDataSet()->GetState(), data::dsBrowse) << c.Name;
        EXPECT_EQ(limits->RecordCount(), 3) << c.Name;
    }
    ASSERT_TRUE(limits->LocateById(HighwayId));
    EXPECT_EQ(limits->GetAllowed(), 65);  // the cancelled edit is gone
    EXPECT_EQ(limits->GetIsCustom(), "F");
    // Nothing is written on release: every change was cancelled.
    limits->Release();
    limits.reset();
    EXPECT_EQ(AcmeLimits(), before);
}

TEST_F(VtoSpeedLimitTest, FollowsTheCompanyAndWritesPendingRowsOnDeactivation) {
    auto limits = CreateVtoSpeedLimit(Company.get());
    limits->FilterByNotIsCustom();
    limits->Add("Bridge", 50, 50, "F");
    // Creation subscribed the object to the company, and it is first in the list.
    EXPECT_EQ(Company->GetSubscribers().IndexOf(limits.get()), 0);

    Company->SetCompanyCode("ACME");  // deactivates (writes), then activates (reopens on the last filter)

    EXPECT_TRUE(limits->GetActive());
    EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where Description = 'Bridge' and CompanyId = " + Id(AcmeId)),
              1);
    // Highway and the written Bridge, not the custom Town.
    EXPECT_EQ(limits->RecordCount(), 2);  // Highway and Bridge, not the custom Town
    EXPECT_EQ(Sent.back(), "select * from vt_speedlimit where CompanyId=" + Id(AcmeId) + " and IsCustom != 'T'");
}

TEST_F(VtoSpeedLimitTest, SeedingCopiesTheTemplateRowsOfTheCompanysUnit) {
    Db->Execute(
        "insert into vt_initialspeedlimits (Description, Posted, Allowed, IsCustom, Color, Units) values "
        "('Interstate', 70, 75, 'F', 'clBlue', 'MPH'), ('Autobahn', 130, 140, 'F', 'clNavy', 'KPH'), "
        "('City', 50, 55, 'T', NULL, 'KPH')");
    // A fresh company row one id above the largest; changing the code makes Company refer to it.
    const int newId = static_cast<int>(Scalar("select max(CompanyId) from vt_company")) + 1;
    Db->Execute("insert into vt_company (CompanyId, CompanyCode) values (" + Id(newId) + ", 'GAMMA')");
    Company->SetCompanyCode("GAMMA");
    // Cleared, so Sent holds only the seeding statement.
    Sent.clear();

    // false copies the KPH template rows; true copies the MPH ones.
    TVtoAdoSpeedLimit::PopulateInitialSpeedLimits(Company.get(), false);

    ASSERT_EQ(Sent.size(), 1u);
    // A single statement, guarded by an existence check on the template table, copies each
    // template row of the unit under the new company's id.
    EXPECT_EQ(Sent[0],
              "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initialspeedlimits]') and "
              "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_speedlimit(CompanyId, Description, Posted, Allowed, "
              "IsCustom, Color) (SELECT " +
                  Id(newId) +
                  ", Description, Posted, Allowed, IsCustom, Color  FROM "
                  "vt_initialspeedlimits WHERE Units = 'KPH' )");
    const std::string gamma =
        "select Description, Posted, Allowed, IsCustom, Color from vt_speedlimit where CompanyId = " + Id(newId) +
        " order by SpeedLimitId";
    // The template's NULL colour is copied as NULL, not replaced by a default.
    EXPECT_EQ(Rows(gamma), (std::vector<std::string>{"Autobahn|130|140|F|clNavy", "City|50|55|T|NULL"}));

    // Nothing guards against seeding twice; the miles-per-hour rows come with the other unit.
    TVtoAdoSpeedLimit::PopulateInitialSpeedLimits(Company.get(), true);
    EXPECT_NE(Sent.back().find("WHERE Units = 'MPH' )"), std::string::npos);
    EXPECT_EQ(Rows(gamma).size(), 3u);
    TVtoAdoSpeedLimit::PopulateInitialSpeedLimits(Company.get(), true);
    EXPECT_EQ(Rows(gamma).size(), 4u);

    // Without the template table the statement runs and inserts nothing.
    Db->Execute("drop table vt_initialspeedlimits");
    EXPECT_NO_THROW(TVtoAdoSpeedLimit::PopulateInitialSpeedLimits(Company.get(), true));
    EXPECT_EQ(Rows(gamma).size(), 4u);
}

TEST_F(VtoSpeedLimitTest, CompanyLookupsTurnIdsIntoSpeedsAndBack) {
    const int townId = static_cast<int>(
        Scalar("select SpeedLimitId from vt_speedlimit where Description = 'Town' and CompanyId = " + Id(AcmeId)));
    const int betaLimitId =
        static_cast<int>(Scalar("select SpeedLimitId from vt_speedlimit where CompanyId = " + Id(BetaId)));

    Sent.clear();
    // Id 0 answers 0 without sending any statement.
    EXPECT_EQ(Company->FindAllowedSpeed(0), 0);
    EXPECT_TRUE(Sent.empty());

    EXPECT_EQ(Company->FindAllowedSpeed(townId), 30);
    EXPECT_EQ(Company->FindSpeedLimitId(30), townId);
    EXPECT_EQ(Company->FindSpeedLimitId(65), HighwayId);
    // No match: the first of the company's rows answers.
    EXPECT_EQ(Company->FindSpeedLimitId(31), HighwayId);
    // The id lookup finds a row of another company, so it is not limited to this company's rows.
    EXPECT_EQ(Company->FindAllowedSpeed(betaLimitId), 65);

    EXPECT_EQ(Company->GetSubscribers().GetCount(), 0);  // every lookup object is gone
    const std::string using_ = "Fubar: FindSpeedLimitId - Using ADO: " + Id(AcmeId);
    auto lines = LogLines();
    // Each FindSpeedLimitId call logs this line once, and there were three calls above.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), using_), 3);

    Db->Execute("delete from vt_speedlimit where CompanyId = " + Id(AcmeId));
    // With no rows left, both lookups answer 0.
    EXPECT_EQ(Company->FindSpeedLimitId(65), 0);
    EXPECT_EQ(Company->FindAllowedSpeed(townId), 0);
}
