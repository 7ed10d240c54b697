/*
 * Exercises the driver maintenance operations of the ADO-backed driver object against seeded
 * tables: adding drivers, mapping Paradox ids, the in-use lock flag, company-wide deletes and
 * updates, counts, and prefix searches. Each test builds the object with MakeDrivers, calls one
 * operation, then checks two things: the exact SQL recorded in Sent, and the table contents read
 * back with Text and Scalar. Many tests clear Sent just before the call under test so that only
 * that call's statements are compared. The assertions rely on this seed: drivers 1–6 in company 1,
 * drivers 7 and 8 in company 2, and drivers 1 and 2 mapped to 501 and 502.
 */
#include "DriverFixture.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "domain/DriverObject.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Fixture for these tests, with helpers for reaching the ADO-only API, filtering the recorded
// statements and inserting rows directly.
class DriverMaintenanceTest : public DriverFixture {
protected:
    // The dynamic_cast to a reference throws std::bad_cast if the object is not a TVtoAdoDriver.
    // AddViaParadoxId is reached only through this helper.
    TVtoAdoDriver& Ado() { return dynamic_cast<TVtoAdoDriver&>(*Drivers); }

    // Keeps send order and returns every recorded statement that holds part as a substring. This
    // lets a test pick out one kind of statement among the others a call issues.
    std::vector<std::string> SentContaining(const std::string& part) const {
        std::vector<std::string> hits;
        for (const std::string& s : Sent)
            if (s.find(part) != std::string::npos) hits.push_back(s);
        return hits;
    }

    // Adds a driver to ACME straight into the table; returns its DriverId.
    int AddRow(const std::string& last, const std::string& first, const std::string& idNumber,
               const std::string& termDate = "") {
        // Goes around the driver object, so there is no duplicate check and FullName is built here
        // as "last, first". An empty termDate is bound as a default ado::TValue, and the filter
        // and count tests treat such a row as still employed.
        Db->Execute(
            "insert into vt_driver (CompanyId, LName, FName, FullName, IdNumber, TermDate) values (1, ?, ?, ?, ?, ?)",
            {last, first, last + ", " + first, idNumber, termDate.empty() ? ado::TValue() : ado::TValue(termDate)});
        // LastIdentity yields a variant. std::get throws std::bad_variant_access if it does not
        // hold a 64-bit integer.
        return static_cast<int>(std::get<std::int64_t>(Db->LastIdentity()));
    }
};

// ---------------------------------------------------------------------------------------------
// Adding

TEST_F(DriverMaintenanceTest, AddInsertsOneRowWithDerivedNamesAndTheDrivingType) {
    MakeDrivers();
    // Without the optional last argument the stored driving type is expected to be OTR; passing
    // "L" stores L.
    struct TCase {
        bool WithDrivingType;
        const char* IdNumber;
        const char* Expected;
    };
    for (const TCase& c : {TCase{false, "3001", "OTR"}, TCase{true, "3002", "L"}}) {
        // Clearing per case makes Sent[0] and Sent[1] this case's duplicate lookup and insert.
        Sent.clear();
        // A leap day, expected in the SQL as '2024-02-29 00:00:00'.
        const rtl::TDateTime hired = rtl::EncodeDate(2024, 2, 29);
        if (c.WithDrivingType)
            Drivers->Add(c.IdNumber, "Pat", "Q", "O'Neil", "ALT-9", "F", hired, 2, "L");
        else
            Drivers->Add(c.IdNumber, "Pat", "Q", "O'Neil", "ALT-9", "F", hired, 2);
        // Exactly two statements, the IdNumber lookup and the insert, so adding this way issues no
        // re-read of the view.
        ASSERT_EQ(Sent.size(), 2u) << c.IdNumber;
        EXPECT_EQ(Sent[0], std::string("SELECT DriverId, IdNumber, FullName FROM vt_driver WHERE IdNumber = '") +
                               c.IdNumber + "' AND CompanyId = 1");
        // The apostrophe in O'Neil is doubled in every literal. FullName is "Last, First Initial",
        // SoundEx is expected as O54, and terminal 2 lands in TerminalParadoxId.
        EXPECT_EQ(Sent[1],
                  std::string("insert into vt_driver (CompanyId, TerminalParadoxId, LName, FName, Initial, FullName, "
                              "SoundEx, IdNumber, AltIdNumber, HireDate, DriverType, DrivingType)  VALUES (1, 2, "
                              "'O''Neil', 'Pat', 'Q', 'O''Neil, Pat Q', 'O54', '") +
                      c.IdNumber + "', 'ALT-9', '2024-02-29 00:00:00', 'F', '" + c.Expected + "')");
        // Reading back shows the stored values unescaped, e.g. FullName "O'Neil, Pat Q".
        const std::string where = std::string(" from vt_driver where IdNumber = '") + c.IdNumber + "'";
        EXPECT_EQ(Text("select FullName" + where), "O'Neil, Pat Q");
        EXPECT_EQ(Text("select DrivingType" + where), c.Expected);
        EXPECT_EQ(Text("select CompanyId" + where), "1");
    }
    // Neither insert moved the object.
    EXPECT_TRUE(Drivers->Eof());
}

TEST_F(DriverMaintenanceTest, AddRefusesAnIdNumberThatTheCompanyHasAlready) {
    MakeDrivers();
    // Count taken first, to prove the refused Add inserted nothing.
    const std::int64_t before = Scalar("select count(*) from vt_driver");
    try {
        // 1003 belongs to company 1's O'Brien. The message names the existing driver as FullName
        // followed by the IdNumber in parentheses.
        Drivers->Add("1003", "Pat", "", "Lee", "", "F", 0, 1);
        FAIL() << "a duplicate IdNumber was accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(
            e.what(),
            "Cannot add a new driver because a driver with that Id Number already exists: O'Brien, Sean P(1003)");
    }
    EXPECT_EQ(Scalar("select count(*) from vt_driver"), before);
    // BETA's number is free in ACME.
    Drivers->Add("2001", "Pat", "", "Lee", "", "F", 0, 1);
    EXPECT_EQ(Scalar("select count(*) from vt_driver where IdNumber = '2001'"), 2);
}

TEST_F(DriverMaintenanceTest, AddThroughTheDatasetSavesTheRowWithItsNames) {
    MakeDrivers();
    // Unlike the eight-argument Add, this overload leaves the object standing on the new row, so
    // its getters report the new driver.
    Drivers->Add("Pat", "Q", "Lee", "3001", "123-45-6789");
    EXPECT_EQ(Drivers->GetFullName(), "Lee, Pat Q");
    // Greater than 8, the highest seeded DriverId.
    EXPECT_GT(Drivers->GetId(), 8);
    const std::string where = " from vt_driver where DriverId = " + std::to_string(Drivers->GetId());
    EXPECT_EQ(Text("select FullName" + where), "Lee, Pat Q");
    EXPECT_EQ(Text("select Soundex" + where), "L");
    EXPECT_EQ(Text("select SSN" + where), "123-45-6789");
    EXPECT_EQ(Text("select IdNumber" + where), "3001");
    EXPECT_EQ(Text("select CompanyId" + where), "1");
}

TEST_F(DriverMaintenanceTest, IdNumberExistsLooksOnlyAtTheCompanysDrivers) {
    MakeDrivers();
    // "2001" is another company's number. The quote-laden string and the empty string must both
    // match nothing.
    const std::pair<const char*, bool> cases[] = {
        {"1001", true}, {"2001", false}, {"9999", false}, {"x' or '1'='1", false}, {"", false}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(Drivers->IdNumberExists(value), expected) << value;
    // Matched character for character, including the double space before "and".
    EXPECT_THAT(Sent, Contains("SELECT DriverId FROM vt_driver where CompanyId = 1  and ( IdNumber='1001')"));
}

// ---------------------------------------------------------------------------------------------
// Paradox ids

TEST_F(DriverMaintenanceTest, ParadoxIdIsTheMappedCodeElseTheDriverIdAndIsReadOnce) {
    MakeDrivers();
    // Drivers 1 and 2 have mapping rows; unmapped driver 3 falls back to its own DriverId.
    const std::pair<int, int> cases[] = {{1, 501}, {2, 502}, {3, 3}};
    for (const auto& [driverId, expected] : cases) {
        Drivers->FindById(driverId);
        // Cleared after the move, so only GetParadoxId's statements are compared.
        Sent.clear();
        EXPECT_EQ(Drivers->GetParadoxId(), expected) << driverId;
        EXPECT_EQ(Drivers->GetParadoxId(), expected) << driverId;
        // A single statement for two calls shows the value is read once and then reused. This
        // holds for driver 3's fallback value too.
        EXPECT_THAT(Sent,
                    ElementsAre("select PdoxDriverCode from vt_driver_xlate where CompanyId = 1  and DriverId = " +
                                std::to_string(driverId)));
    }
    // A move forgets the cached value: the driver found by its Paradox id is looked up again.
    Drivers->FindByParadoxId(502);
    EXPECT_EQ(Drivers->GetId(), 2);
    Sent.clear();
    EXPECT_EQ(Drivers->GetParadoxId(), 502);
    // Exactly one lookup after the move: the value cached for the previous position is not reused.
    EXPECT_EQ(SentContaining("select PdoxDriverCode").size(), 1u);
}

TEST_F(DriverMaintenanceTest, ParadoxIdOfAnEmptyViewIsZero) {
    MakeDrivers();
    // Right after MakeDrivers the object stands on no driver, so there is nothing to map.
    EXPECT_EQ(Drivers->GetParadoxId(), 0);
}

TEST_F(DriverMaintenanceTest, SetParadoxIdChangesTheMappingRowOrAddsOne) {
    MakeDrivers();
    Drivers->FindById(1);
    Sent.clear();
    // Driver 1 already has a mapping row, so its code is updated in place.
    Drivers->SetParadoxId(601);
    EXPECT_THAT(SentContaining("vt_driver_xlate set"),
                ElementsAre("update vt_driver_xlate set PdoxDriverCode = 601 where CompanyId = 1 and DriverId = 1"));
    EXPECT_EQ(Drivers->GetParadoxId(), 601);

    Drivers->FindById(3);
    Sent.clear();
    // Driver 3 has no mapping row, so one is inserted with company, driver and code.
    Drivers->SetParadoxId(603);
    EXPECT_THAT(SentContaining("insert into"),
                ElementsAre("insert into vt_driver_xlate (CompanyId, DriverId, PdoxDriverCode)  values (1, 3, 603)"));
    // The two seeded mappings plus driver 3's new one.
    EXPECT_EQ(Scalar("select count(*) from vt_driver_xlate where CompanyId = 1"), 2 + 1);
    EXPECT_EQ(Text("select PdoxDriverCode from vt_driver_xlate where DriverId = 1"), "601");
    EXPECT_EQ(Text("select PdoxDriverCode from vt_driver_xlate where DriverId = 3"), "603");
    // The new mapping is what FindByParadoxId now answers to.
    Drivers->FindByParadoxId(603);
    EXPECT_EQ(Drivers->GetId(), 3);
}

TEST_F(DriverMaintenanceTest, SetParadoxIdRefusesACodeOfAnotherDriverAndAnEmptyView) {
    MakeDrivers();
    // The object stands on no driver yet, so setting a code throws and no mapping row is written.
    EXPECT_THROW(Drivers->SetParadoxId(700), rtl::Exception);
    EXPECT_EQ(Scalar("select count(*) from vt_driver_xlate"), 2);

    Drivers->FindById(3);
    try {
        // 502 is driver 2's code, so driver 3 may not take it.
        Drivers->SetParadoxId(502);
        FAIL() << "two drivers got the same Paradox id";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Paradox id 502 already belongs to another driver");
    }
    EXPECT_EQ(Text("select DriverId from vt_driver_xlate where PdoxDriverCode = 502"), "2");
    // The refusal also leaves driver 3 without any mapping row.
    EXPECT_EQ(Text("select count(*) from vt_driver_xlate where DriverId = 3"), "0");
    // Its own code again is no conflict.
    Drivers->FindById(2);
    // Setting a driver's own current code passes the ownership check.
    Drivers->SetParadoxId(502);
    EXPECT_EQ(Drivers->GetParadoxId(), 502);
}

TEST_F(DriverMaintenanceTest, AddViaParadoxIdCreatesAndMapsAnUnknownDriverAndLeavesItInEditMode) {
    MakeDrivers();
    std::vector<std::string> events;
    // Handlers record the order of notifications; only the first and last are checked, so extra
    // events in between are allowed.
    Drivers->SetOnBeforeDriverChange([&](TVtoDriver&) { events.push_back("before"); });
    Drivers->SetOnAfterDriverChange([&](TVtoDriver&) { events.push_back("after"); });
    // 900 is mapped to no driver. The call creates a placeholder driver named "driver, new" in
    // company 1, maps it to 900, and leaves it in edit mode.
    Ado().AddViaParadoxId(900);
    const int id = Drivers->GetId();
    EXPECT_GT(id, 8);
    EXPECT_EQ(Drivers->GetDataSet()->GetState(), data::dsEdit);
    EXPECT_EQ(Drivers->GetFullName(), "driver, new");
    EXPECT_EQ(Drivers->GetCompanyId(), 1);
    EXPECT_EQ(Text("select DriverId from vt_driver_xlate where CompanyId = 1 and PdoxDriverCode = 900"),
              std::to_string(id));
    EXPECT_THAT(Sent, Contains("insert into vt_driver_xlate (CompanyId, DriverId, PdoxDriverCode)  values (1, " +
                               std::to_string(id) + ", 900)"));
    EXPECT_EQ(events.front(), "before");
    EXPECT_EQ(events.back(), "after");
    // The caller fills the row and posts it.
    Drivers->SetIdNumber("3900");
    Drivers->Post();
    EXPECT_EQ(Text("select IdNumber from vt_driver where DriverId = " + std::to_string(id)), "3900");
    // The mapping written during the add still holds after the post.
    EXPECT_EQ(Drivers->GetParadoxId(), 900);
}

TEST_F(DriverMaintenanceTest, AddViaParadoxIdStandsOnTheMappedDriver) {
    MakeDrivers();
    const std::int64_t before = Scalar("select count(*) from vt_driver");
    // 501 is driver 1's code, so the object moves onto driver 1 instead of creating one.
    Ado().AddViaParadoxId(501);
    EXPECT_EQ(Drivers->GetId(), 1);
    EXPECT_EQ(Drivers->GetDataSet()->GetState(), data::dsEdit);
    EXPECT_THAT(Sent, Contains("select DriverId from vt_driver_xlate where CompanyId = 1  and PdoxDriverCode = 501"));
    // The mapped driver's row is fetched by DriverId after the mapping lookup.
    EXPECT_THAT(Sent, Contains("select top 1 * from vt_driver where DriverId = 1"));
    // Cancelling the edit shows that no row was added along the way.
    Drivers->Cancel();
    EXPECT_EQ(Scalar("select count(*) from vt_driver"), before);
}

// Drivers 1 and 2 answer to 501 and 502; drivers 3 to 6 to their DriverIds. Besides, driver 5 is mapped
// to 4 while unmapped driver 4 still answers to 4.
TEST_F(DriverMaintenanceTest, FindByParadoxIdStandsOnTheOneDriverThatAnswersToIt) {
    // Inserted before MakeDrivers, so driver 5 answers to 4 alongside driver 4's own unmapped
    // DriverId.
    Db->Execute("insert into vt_driver_xlate (CompanyId, DriverId, PdoxDriverCode) values (1, 5, 4)");
    struct TCase {
        int From, ParadoxId;
        int Found;  // 0: no driver
    };
    // {1, 4, 5}: driver 5's mapping row beats driver 4's DriverId. {1, 5, 0}: once driver 5 is
    // mapped, its DriverId 5 no longer answers.
    const TCase cases[] = {
        {1, 1, 0},  // driver 1 answers to 501 only, also when the object stands on it
        {3, 1, 0}, {3, 501, 1}, {3, 3, 3}, {1, 4, 5},  // the mapping row wins
        {1, 5, 0}, {1, 6, 6},
    };
    MakeDrivers();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + " -> " + std::to_string(c.ParadoxId));
        Drivers->FindById(c.From);
        // Guards the starting position, so a found driver cannot be mistaken for one the object
        // was already on.
        ASSERT_EQ(Drivers->GetId(), c.From);
        Drivers->FindByParadoxId(c.ParadoxId);
        EXPECT_EQ(Drivers->GetId(), c.Found);
        // A miss leaves the object at Eof with no Paradox id, not on its previous driver.
        EXPECT_EQ(Drivers->Eof(), c.Found == 0);
        EXPECT_EQ(Drivers->GetParadoxId(), c.Found == 0 ? 0 : c.ParadoxId);
    }
}

TEST_F(DriverMaintenanceTest, SetParadoxIdRefusesTheDriverIdOfAnUnmappedDriver) {
    struct TCase {
        int Driver, ParadoxId;
        bool Refused;
    };
    // A code is taken if a mapping row holds it or an unmapped driver's DriverId equals it.
    // Drivers of another company do not count.
    const TCase cases[] = {
        {1, 3, true},    // unmapped driver 3 answers to 3
        {1, 2, false},   // driver 2 answers to 502 only
        {1, 7, false},   // driver 7 is another company's
        {3, 3, false},   // its own DriverId
        {4, 501, true},  // driver 1's code
    };
    MakeDrivers();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Driver) + " := " + std::to_string(c.ParadoxId));
        // The mapping table is reset each case, so a code set in one case cannot affect the next.
        Db->Execute("delete from vt_driver_xlate");
        Db->Execute(
            "insert into vt_driver_xlate (CompanyId, DriverId, PdoxDriverCode) values (1, 1, 501), (1, 2, 502)");
        Drivers->FindById(c.Driver);
        if (c.Refused) {
            EXPECT_THROW(Drivers->SetParadoxId(c.ParadoxId), rtl::Exception);
            EXPECT_EQ(Scalar("select count(*) from vt_driver_xlate"), 2);
        } else {
            Drivers->SetParadoxId(c.ParadoxId);
        }
        // Whatever happened, the Paradox id names one driver of the company.
        Drivers->FindById(c.Driver == 1 ? 3 : 1);
        Drivers->FindByParadoxId(c.ParadoxId);
        // Refused: the old owner keeps the code (501 → driver 1, 3 → driver 3). Accepted: the code
        // now finds the driver it was set on. For example, driver 1 := 2 is found again from
        // driver 3.
        EXPECT_EQ(Drivers->GetId(), c.Refused ? (c.ParadoxId == 501 ? 1 : c.ParadoxId) : c.Driver);
    }
}

TEST_F(DriverMaintenanceTest, AddViaParadoxIdStandsOnTheUnmappedDriverThatAnswersToIt) {
    struct TCase {
        int ParadoxId;
        int Driver;  // 0: a new driver
    };
    // 4: unmapped driver 4 answers, so nothing is added. 1: driver 1 answers only to 501, so a
    // driver is created. 7: driver 7 is company 2's, so a driver is created.
    const TCase cases[] = {{4, 4}, {1, 0}, {7, 0}};
    MakeDrivers();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ParadoxId);
        const std::int64_t drivers = Scalar("select count(*) from vt_driver");
        Ado().AddViaParadoxId(c.ParadoxId);
        // Ends the edit the add left open; for a created driver this saves the placeholder row.
        Drivers->Post();
        EXPECT_EQ(Scalar("select count(*) from vt_driver"), drivers + (c.Driver == 0 ? 1 : 0));
        if (c.Driver != 0) {
            EXPECT_EQ(Drivers->GetId(), c.Driver);
        }
        // Company 2's driver 7 is left where it is in every case.
        EXPECT_EQ(Scalar("select CompanyId from vt_driver where DriverId = 7"), 2);
        const int id = Drivers->GetId();
        // After moving away, the code must lead back to the same driver, created or found.
        Drivers->FindById(2);
        Drivers->FindByParadoxId(c.ParadoxId);
        EXPECT_EQ(Drivers->GetId(), id);
    }
}

// ---------------------------------------------------------------------------------------------
// The in-use flag

TEST_F(DriverMaintenanceTest, LockSucceedsOnlyOnAFreeDriverAndUnlockFreesIt) {
    MakeDrivers();
    // With no current driver there is nothing to flag.
    EXPECT_FALSE(Drivers->Lock("A")) << "an empty view";
    Drivers->FindById(1);
    EXPECT_TRUE(Drivers->Lock("A"));
    EXPECT_EQ(Text("select InUse from vt_driver where DriverId = 1"), "A");
    // Locking is not re-entrant: the holder's own second Lock also fails.
    EXPECT_FALSE(Drivers->Lock("A")) << "held by the same user";
    EXPECT_FALSE(Drivers->Lock("B"));
    EXPECT_EQ(Text("select InUse from vt_driver where DriverId = 1"), "A");
    Drivers->Unlock();
    // Unlock stores an empty string, which is what marks the driver as free.
    EXPECT_EQ(Text("select InUse from vt_driver where DriverId = 1"), "");
    EXPECT_TRUE(Drivers->Lock("B"));
    EXPECT_EQ(Text("select InUse from vt_driver where DriverId = 1"), "B");
}

TEST_F(DriverMaintenanceTest, LockReadsTheFlagFreshFromTheDatabase) {
    MakeDrivers();
    Drivers->FindById(1);
    // The flag is set behind the object's back after it read the row.
    Db->Execute("update vt_driver set InUse = 'OTHER' where DriverId = 1");
    EXPECT_FALSE(Drivers->Lock("A"));
    // The failed Lock reports the holder it found in the database.
    EXPECT_EQ(Drivers->GetInUseByUser(), "OTHER");
}

TEST_F(DriverMaintenanceTest, OfTwoObjectsLockingTheSameDriverOnlyOneSucceeds) {
    TVtoDriver& first = MakeDrivers();
    auto second = CreateVtoDriver(Company.get());
    // Both objects stand on driver 4; only the first Lock may write its user.
    first.FindById(4);
    second->FindById(4);
    EXPECT_TRUE(first.Lock("A"));
    EXPECT_FALSE(second->Lock("B"));
    EXPECT_EQ(Text("select InUse from vt_driver where DriverId = 4"), "A");
    second->Release();
}

TEST_F(DriverMaintenanceTest, LockLosesARaceBetweenItsReadAndItsSaveWithoutLeavingAPendingChange) {
    MakeDrivers();
    Drivers->FindById(4);
    // Another user sets the flag right after this object read it, before its save reaches the database.
    bool raced = false;
    // The observer sees each statement the connection sends. The first statement starting with
    // "update vt_driver" triggers the rival's write, and raced keeps it to one write.
    Company->GetAdoConnection()->SetStatementObserver([&](const ado::TStatementEvent& e) {
        if (!raced && e.Text.rfind("update vt_driver", 0) == 0) {
            raced = true;
            Db->Execute("update vt_driver set InUse = 'RIVAL' where DriverId = 4");
        }
    });
    // The rival's write lands between the lock's read and its save, so the lock must report
    // failure.
    EXPECT_FALSE(Drivers->Lock("A"));
    EXPECT_TRUE(raced);
    EXPECT_EQ(Text("select InUse from vt_driver where DriverId = 4"), "RIVAL");
    // Back in browse mode, so the failed lock left no edit behind.
    EXPECT_EQ(Drivers->GetDataSet()->GetState(), data::dsBrowse);
    // Nothing of the failed lock is left to save: moving on works.
    EXPECT_NO_THROW(Drivers->Next());
    EXPECT_EQ(Text("select InUse from vt_driver where DriverId = 4"), "RIVAL");
}

TEST_F(DriverMaintenanceTest, UnlockAllDriversFreesEveryDriverOfTheCompanyWhateverTheView) {
    // Driver 3 is terminated and outside the filter; driver 7 is company 2's.
    Db->Execute("update vt_driver set InUse = 'U' where DriverId in (1, 3, 7)");
    MakeDrivers();
    Drivers->SetFilterEmployed("A");
    Drivers->ActivateFilters();
    // Moving off the first driver lets the test see that the call returns to it.
    Drivers->Next();
    Sent.clear();
    Drivers->UnlockAllDrivers();
    // The ADO class frees the whole company in one update, ignoring the filter.
    EXPECT_EQ(Sent.front(), "update vt_driver set InUse = '' where CompanyId = 1");
    EXPECT_EQ(Scalar("select count(*) from vt_driver where CompanyId = 1 and InUse <> ''"), 0);
    EXPECT_EQ(Text("select InUse from vt_driver where DriverId = 7"), "U") << "another company's driver";
    EXPECT_EQ(Drivers->GetId(), 1) << "back on the first driver of the view";
}

// The base class's release walks the view and saves driver by driver.
class TViewUnlockDriver : public TVtoAdoDriver {
public:
    using TVtoAdoDriver::TVtoAdoDriver;
    // Calls the base implementation, skipping the ADO class's single company-wide update.
    void UnlockAllDrivers() override { TVtoDriver::UnlockAllDrivers(); }
};

TEST_F(DriverMaintenanceTest, UnlockAllDriversOfTheBaseClassFreesOnlyTheDriversOfTheView) {
    Db->Execute("update vt_driver set InUse = 'U' where DriverId in (1, 3, 6, 7)");
    Drivers = MakeVtoObject<TViewUnlockDriver>(Company.get());
    Drivers->SetFilterEmployed("A");
    Drivers->ActivateFilters();
    Drivers->UnlockAllDrivers();
    // Driver 3 is outside the employed filter and driver 7 is another company's, so both keep 'U';
    // drivers 1 and 6 in the view are freed.
    const std::pair<int, const char*> cases[] = {{1, ""}, {3, "U"}, {6, ""}, {7, "U"}};
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(Text("select InUse from vt_driver where DriverId = " + std::to_string(id)), expected) << id;
    // The base walk leaves the object past the last driver of the view.
    EXPECT_TRUE(Drivers->Eof());
}

// ---------------------------------------------------------------------------------------------
// Company-wide changes

TEST_F(DriverMaintenanceTest, DeleteAllRemovesEveryDriverOfTheCompanyWithItsDependentRows) {
    const char* tables[] = {"vt_driver_xlate",   "vt_checkpt",     "vt_violation",
                            "vt_driverlog",      "vt_drivermonth", "vt_jurisdiction_event",
                            "vt_location_event", "vt_truck_event", "vt_driver_expirations"};
    for (const char* table : tables) {
        // Mapping rows need CompanyId and PdoxDriverCode, so driver 7's row is added separately
        // below.
        if (std::string(table) == "vt_driver_xlate") continue;
        // Drivers 1 and 3 are company 1's (3 terminated); driver 7 is company 2's and must
        // survive.
        for (int driverId : {1, 3, 7})
            Db->Execute(std::string("insert into ") + table + " (DriverId) values (" + std::to_string(driverId) + ")");
    }
    Db->Execute("insert into vt_driver_xlate (CompanyId, DriverId, PdoxDriverCode) values (2, 7, 707)");
    MakeDrivers();
    // A filter is active: the terminated drivers 3 and 5 are outside the view, and go all the same.
    Drivers->SetFilterEmployed("A");
    Drivers->ActivateFilters();
    Sent.clear();
    Drivers->DeleteAll();

    std::vector<std::string> expected;
    for (const char* table : tables)
        expected.push_back(std::string("delete from ") + table +
                           " where DriverId in (select DriverId from vt_driver where CompanyId = 1)");
    // The first nine statements clear the dependent tables, in this order, for every company-1
    // driver.
    ASSERT_GE(Sent.size(), expected.size());
    EXPECT_THAT(std::vector<std::string>(Sent.begin(), Sent.begin() + 9), ElementsAreArray(expected));
    EXPECT_EQ(Scalar("select count(*) from vt_driver where CompanyId = 1"), 0);
    for (const char* table : tables) {
        EXPECT_EQ(Scalar(std::string("select count(*) from ") + table + " where DriverId in (1, 3)"), 0) << table;
        // Driver 7 keeps exactly its one row in each table, including the mapping row added for
        // it.
        EXPECT_EQ(Scalar(std::string("select count(*) from ") + table + " where DriverId = 7"), 1) << table;
    }
    // Only company 2's two drivers remain.
    EXPECT_EQ(Scalar("select count(*) from vt_driver where CompanyId = 2"), 2);
    EXPECT_TRUE(Drivers->Eof());
    // The filter still holds for what comes next.
    AddRow("Late", "Terminated", "4001", "2020-01-01 00:00:00");
    AddRow("New", "Active", "4002");
    EXPECT_EQ(WalkNames(), std::vector<std::string>{"New, Active"});

    // Without drivers the nine statements run and nothing else is deleted.
    Sent.clear();
    // Emptied directly, so DeleteAll runs with no company-1 drivers at all.
    Db->Execute("delete from vt_driver where CompanyId = 1");
    Drivers->DeleteAll();
    EXPECT_EQ(SentContaining("delete from").size(), 9u);
    // Company 2's two drivers are untouched.
    EXPECT_EQ(Scalar("select count(*) from vt_driver"), 2);
}

TEST_F(DriverMaintenanceTest, DeleteAllThatFailsPartWayChangesNothing) {
    struct TCase {
        const char* Name;
        const char* Break;
        const char* Mend;
    };
    // The first case makes a dependent-table delete fail. The second lets every dependent delete
    // succeed and then aborts on driver 4's row.
    const TCase cases[] = {
        {"a dependent table is gone", "alter table vt_truck_event rename to truck_away",
         "alter table truck_away rename to vt_truck_event"},
        {"one driver cannot be deleted",
         "create trigger keep_driver before delete on vt_driver when old.DriverId = 4 "
         "begin select raise(abort, 'driver 4 is kept'); end",
         "drop trigger keep_driver"},
    };
    const char* const tables[] = {"vt_driver", "vt_driver_xlate", "vt_checkpt", "vt_driverlog",
                                  "vt_driver_expirations"};
    for (const char* table : {"vt_checkpt", "vt_driverlog", "vt_driver_expirations"})
        for (int driverId : {1, 4, 6})
            Db->Execute(std::string("insert into ") + table + " (DriverId) values (" + std::to_string(driverId) + ")");
    // Row counts of the listed tables in a fixed order, compared whole before and after.
    auto counts = [&] {
        std::vector<std::int64_t> n;
        for (const char* table : tables) n.push_back(Scalar(std::string("select count(*) from ") + table));
        return n;
    };
    const std::vector<std::int64_t> before = counts();
    MakeDrivers();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Db->ExecuteDirect(c.Break, {});
        EXPECT_THROW(Drivers->DeleteAll(), rtl::Exception);
        Db->ExecuteDirect(c.Mend, {});
        // A failed DeleteAll leaves no transaction open on the connection.
        EXPECT_FALSE(Company->GetAdoConnection()->InTransaction());
        // Unchanged counts in every table show that the deletes that already ran were undone too.
        EXPECT_EQ(counts(), before);
        // Driver 1 keeps its Paradox id.
        Drivers->FindById(1);
        EXPECT_EQ(Drivers->GetParadoxId(), 501);
    }
}

TEST_F(DriverMaintenanceTest, GlobalChangeLastExpireDateFillsOnlyActiveDriversWithoutADate) {
    // Driver 2 already has a date, which must not be overwritten.
    Db->Execute("update vt_driver set Exp8 = '2030-01-31 00:00:00' where DriverId = 2");
    MakeDrivers();
    // Sorted by name and moved to the second driver, so the test can see the object return to the
    // first.
    Drivers->SetSortBy("Name");
    Drivers->First();
    Drivers->Next();
    Sent.clear();
    Drivers->GlobalChangeLastExpireDate(rtl::EncodeDate(2031, 12, 1));
    // One statement limited to company 1's employed drivers whose Exp8 is null.
    EXPECT_EQ(
        Sent.front(),
        "update vt_driver set Exp8 = '2031-12-01 00:00:00' where CompanyId = 1 and TermDate is NULL and Exp8 is NULL");
    // Drivers 3 and 5 are terminated and 7 is another company's, so they stay null; 2 keeps its
    // own date.
    const std::pair<int, const char*> cases[] = {
        {1, "2031-12-01 00:00:00"},
        {2, "2030-01-31 00:00:00"},
        {3, "<null>"},
        {4, "2031-12-01 00:00:00"},
        {5, "<null>"},
        {6, "2031-12-01 00:00:00"},
        {7, "<null>"},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(Text("select Exp8 from vt_driver where DriverId = " + std::to_string(id)), expected) << id;
    EXPECT_EQ(Drivers->GetFullName(), "Garcia, Maria") << "back on the first driver by name";
}

TEST_F(DriverMaintenanceTest, CountsJudgeByTodayOverEveryCompany) {
    const rtl::TDateTime today = rtl::Date();
    // Terminated today counts as terminated (TermDate <= today), while tomorrow's termination
    // still counts as active.
    AddRow("Today", "Left", "5001", rtl::FormatDateTime("yyyy-mm-dd", today) + " 00:00:00");
    AddRow("Tomorrow", "Leaves", "5002", rtl::FormatDateTime("yyyy-mm-dd", today + 1) + " 00:00:00");
    MakeDrivers();
    // Demo: drivers 3, 5 and 8 are terminated in the past; 1, 2, 4, 6 and 7 have no termination date.
    EXPECT_EQ(Drivers->GetTotalDriverCount(), 10);
    // The three past terminations plus today's: 3 + 1 = 4. Active: the five without a date plus
    // tomorrow's: 5 + 1 = 6.
    EXPECT_EQ(Drivers->GetTerminatedDriverCount(), 4);
    EXPECT_EQ(Drivers->GetActiveDriverCount(), 6);
    // Today's date at midnight; the count queries carry no CompanyId condition.
    const std::string literal = "'" + rtl::FormatDateTime("yyyy-mm-dd", today) + " 00:00:00'";
    EXPECT_THAT(
        Sent, ElementsAre("SELECT COUNT(*) AS TotalDriverCount FROM vt_driver",
                          "SELECT COUNT(*) AS TerminatedDriverCount FROM vt_driver WHERE (TermDate <= " + literal + ")",
                          "SELECT COUNT(*) AS ActiveDriverCount FROM vt_driver WHERE (TermDate > " + literal +
                              " OR TermDate is NULL)"));
}

// ---------------------------------------------------------------------------------------------
// Searching

TEST_F(DriverMaintenanceTest, FindMatchesListsEachDriverOnceByTheFirstColumnThatMatched) {
    // Matches "Ko" by IdNumber and by last name, yet must be listed once, under IdNumber.
    AddRow("Kox", "Ben", "Ko77");      // id number and last name
    AddRow("Barnes", "Kofi", "6001");  // first name
    MakeDrivers();
    std::unique_ptr<rtl::TStringList> found = Drivers->FindMatches("Ko");
    // Ko77, seeded Kowalski (1006) and Barnes: one entry per driver.
    ASSERT_EQ(found->Count(), 3);
    struct TExpected {
        const char* Text;
        const char* FoundBy;
        const char* First;
        const char* Last;
    };
    const TExpected expected[] = {
        {"Ko77 (Kox, Ben)", "IdNumber", "Ben", "Kox"},
        {"1006 (Kowalski, Anna M)", "LName", "Anna", "Kowalski"},
        {"6001 (Barnes, Kofi)", "FName", "Kofi", "Barnes"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(found->Strings(i), expected[i].Text);
        // Each entry's object records which column found it and the driver's names.
        const TDriverObject* hit = found->ObjectAs<TDriverObject>(i);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->GetFoundBy(), expected[i].FoundBy);
        EXPECT_EQ(hit->GetFirstName(), expected[i].First);
        EXPECT_EQ(hit->GetLastName(), expected[i].Last);
        EXPECT_EQ(found->Strings(i), hit->GetIdNumber() + " (" + hit->GetFullname() + ")");
    }
    // The seeded Kowalski is DriverId 6.
    EXPECT_EQ(found->ObjectAs<TDriverObject>(1)->GetDriverId(), 6);
    // Columns are searched in the order IdNumber, LName, FName; that order decides FoundBy for
    // drivers matched more than once.
    EXPECT_THAT(Sent, ElementsAre("SELECT DriverId, IdNumber, FullName, LName, FName FROM vt_driver where CompanyId = "
                                  "1  and ( IdNumber LIKE 'Ko%')",
                                  "SELECT DriverId, IdNumber, FullName, LName, FName FROM vt_driver where CompanyId = "
                                  "1  and ( LName LIKE 'Ko%')",
                                  "SELECT DriverId, IdNumber, FullName, LName, FName FROM vt_driver where CompanyId = "
                                  "1  and ( FName LIKE 'Ko%')"));
    // The log must carry these running counts; other log lines are allowed.
    EXPECT_THAT(LogLines(), testing::IsSupersetOf({"DoFindMatches: Count: 1", "DoFindMatches: Count: 2"}));
}

TEST_F(DriverMaintenanceTest, FindMatchesQuotesTheSearchTextAndStaysInTheCompany) {
    MakeDrivers();
    // The apostrophe is escaped inside the LIKE pattern, and the driver is still found.
    std::unique_ptr<rtl::TStringList> found = Drivers->FindMatches("O'B");
    EXPECT_EQ(found->ToVector(), std::vector<std::string>{"1003 (O'Brien, Sean P)"});
    // Numbers starting with 2 belong only to company 2, so the company-1 search finds none.
    EXPECT_EQ(Drivers->FindMatches("2")->Count(), 0) << "BETA's id numbers start with 2";
    EXPECT_EQ(Drivers->FindMatches("zz")->Count(), 0);
}

}  // namespace
