/*
 * Tests that step a driver object through a company's drivers and check where it lands. They cover
 * forward and backward walks under each sort order, the Eof and Bof flags on empty and one-driver
 * views, and lookups by id, Paradox id, sort value and nearest value. They also check the before
 * and after change notifications. Most tests move the fixture's Drivers object, through Walk or
 * the backward helper below. Several compare the SQL captured in Sent, which shows a walk fetching
 * one row per step with "select top 1", keyed on the current sort value and DriverId.
 */
#include "DriverFixture.h"

#include <gmock/gmock.h>

#include "platform/data/DBClient.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Notes the driver-change hooks it receives.
class TDriverWatcher : public TInertObject {
public:
    // Every watcher in a test shares one notes vector, so the order in which the hooks of several
    // watchers fire shows up as the order of entries.
    TDriverWatcher(TVtoCompany* company, std::vector<std::string>& notes, std::string name)
        : TInertObject(company), Notes(notes), Name(std::move(name)) {}
    void BeforeDriverChange() override { Notes.push_back(Name + " before"); }
    void AfterDriverChange() override { Notes.push_back(Name + " after"); }

    // Held by reference: the vector passed in must outlive the watcher.
    std::vector<std::string>& Notes;
    std::string Name;
};

// Opens the row-following step of the driver list to the tests.
class TListFollowingDriver : public TVtoAdoDriver {
public:
    using TVtoAdoDriver::MoveToRowDriver;
    using TVtoAdoDriver::TVtoAdoDriver;
};

class VtoDriverNavigationTest : public DriverFixture {
protected:
    // Collects the IdNumber of each driver that the fixture's forward walk passes.
    std::vector<std::string> WalkIds() {
        return Walk([](TVtoDriver& d) { return d.GetIdNumber(); });
    }

    // Starts on the last driver and steps with Prior until Eof. Eof, not Bof, is the stop test,
    // because stepping off either end leaves both flags set, as the first test checks.
    std::vector<std::string> WalkIdsBackwards() {
        std::vector<std::string> seen;
        for (Drivers->Last(); !Drivers->Eof(); Drivers->Prior()) seen.push_back(Drivers->GetIdNumber());
        return seen;
    }
};

TEST_F(VtoDriverNavigationTest, MainWindowWalksTheActiveDrivers) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.SetFilterEmployed("A");
    drivers.ActivateFilters();
    // Cleared so that Sent holds only the statements of the walk itself.
    Sent.clear();
    std::vector<std::string> entries =
        Walk([](TVtoDriver& d) { return d.GetFullName() + " (" + d.GetIdNumber() + ")"; });
    EXPECT_THAT(entries, ElementsAre("Smith, John A (1001)", "Garcia, Maria (1002)", "Nguyen, Linh (1004)",
                                     "Kowalski, Anna M (1006)"));
    EXPECT_TRUE(drivers.Eof());
    EXPECT_TRUE(drivers.Bof());
    // Four active drivers (DriverIds 1, 2, 4 and 6) cost five statements: the first select, three
    // steps, and the step keyed on DriverId 6, which finds nothing and ends the walk.
    ASSERT_EQ(Sent.size(), 5u);
    EXPECT_EQ(Sent[0],
              "select top 1 * from vt_driver where CompanyId = 1 and ( TermDate is NULL ) order by  DriverId asc ");
    EXPECT_EQ(Sent[1],
              "select top 1 * from vt_driver  where  CompanyId = 1  and DriverId > 1 and ( TermDate is NULL ) "
              "order by  DriverId asc ");
    EXPECT_EQ(Sent[4],
              "select top 1 * from vt_driver  where  CompanyId = 1  and DriverId > 6 and ( TermDate is NULL ) "
              "order by  DriverId asc ");
}

// The driver object is made while the company has no code yet. The same object then walks BETA's
// one active driver and ACME's four, so the company in force is the one set when the filters are
// activated.
TEST_F(VtoDriverNavigationTest, AWindowsDriverObjectBuiltBeforeAnyCompanyWalksEachCompanyChosenLater) {
    auto company = CreateVtoCompany();
    auto drivers = CreateVtoDriver(company.get());
    auto activeDrivers = [&drivers] {
        drivers->SetFilterEmployed("A");
        drivers->ActivateFilters();
        std::vector<std::string> names;
        for (drivers->First(); !drivers->Eof(); drivers->Next()) names.push_back(drivers->GetFullName());
        return names;
    };
    company->SetCompanyCode("BETA");
    EXPECT_THAT(activeDrivers(), ElementsAre("Tremblay, Luc"));
    company->SetCompanyCode("ACME");
    EXPECT_THAT(activeDrivers(), ElementsAre("Smith, John A", "Garcia, Maria", "Nguyen, Linh", "Kowalski, Anna M"));
    drivers->Release();
    drivers.reset();
}

TEST_F(VtoDriverNavigationTest, EveryOrderWalksForwardAndBackward) {
    struct TCase {
        const char* SortBy;
        std::vector<std::string> Ids;
    };
    // Each order is checked both ways on one object, reset only by SetSortBy between cases.
    const TCase cases[] = {
        {"None", {"1001", "1002", "1003", "1004", "1005", "1006"}},
        {"Id", {"1001", "1002", "1003", "1004", "1005", "1006"}},
        {"Name", {"1002", "1006", "1004", "1003", "1005", "1001"}},
        {"Soundex", {"1002", "1006", "1004", "1003", "1005", "1001"}},
        // Drivers without a sort value come first, in DriverId order, and are not skipped.
        {"AltId", {"1003", "1004", "1005", "1006", "1001", "1002"}},
        {"Ssn", {"1003", "1004", "1005", "1006", "1001", "1002"}},
    };
    TVtoDriver& drivers = MakeDrivers();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.SortBy);
        drivers.SetSortBy(c.SortBy);
        EXPECT_EQ(WalkIds(), c.Ids);
        // The backward walk must give exactly the forward order reversed, with no driver dropped
        // or repeated.
        EXPECT_EQ(WalkIdsBackwards(), std::vector<std::string>(c.Ids.rbegin(), c.Ids.rend()));
    }
}

TEST_F(VtoDriverNavigationTest, DriversWithTheSameNameAreSteppedInDriverIdOrder) {
    // Driver 6 now has the same name as driver 4, so the Name order needs a tie-break.
    Db->Execute("update vt_driver set FullName = 'Nguyen, Linh' where DriverId = 6");
    TVtoDriver& drivers = MakeDrivers();
    drivers.SetSortBy("Name");
    // Ties go by DriverId: 1004 comes before 1006 forward, and after it backward.
    EXPECT_THAT(WalkIds(), ElementsAre("1002", "1004", "1006", "1003", "1005", "1001"));
    EXPECT_THAT(WalkIdsBackwards(), ElementsAre("1001", "1005", "1003", "1006", "1004", "1002"));

    // From O'Brien (DriverId 3), Next first counts drivers with the same name and a higher
    // DriverId. None are found, so it fetches the first row with a greater name, ordered by name
    // and then DriverId, which is 1005. The quote in the name appears doubled in the SQL text.
    drivers.FindById(3);
    Sent.clear();
    drivers.Next();
    EXPECT_THAT(Sent,
                ElementsAre("select count(driverId) as SameCount from vt_driver  where  CompanyId = 1  and "
                            "FullName = 'O''Brien, Sean P' and DriverId  > 3 ",
                            "select top 1 * from vt_driver  where  CompanyId = 1  and FullName > 'O''Brien, Sean P' "
                            "order by FullName asc ,  DriverId asc "));
    EXPECT_EQ(drivers.GetIdNumber(), "1005");
}

TEST_F(VtoDriverNavigationTest, EndFlagsWithNoDriverAndWithOne) {
    TVtoDriver& drivers = MakeDrivers();
    // No driver has this manager code, so the view is empty: both flags are set and the walk
    // yields nothing.
    drivers.SetFilterManager("NOBODY");
    drivers.ActivateFilters();
    EXPECT_TRUE(drivers.Eof());
    EXPECT_TRUE(drivers.Bof());
    EXPECT_EQ(drivers.RecordCount(), 0);
    EXPECT_THAT(WalkIds(), IsEmpty());

    drivers.SetFilterManager("JS");
    drivers.ActivateFilters();
    EXPECT_FALSE(drivers.Eof());
    EXPECT_FALSE(drivers.Bof());
    EXPECT_EQ(drivers.GetIdNumber(), "1001");
    // One driver in the view: a single Next goes past it and sets both flags.
    drivers.Next();
    EXPECT_TRUE(drivers.Eof());
    EXPECT_TRUE(drivers.Bof());
    // From no row, Next starts the order again and Prior finds nothing.
    drivers.DeactivateFilters();
    drivers.Last();
    drivers.Next();
    ASSERT_TRUE(drivers.Eof());
    drivers.Next();
    EXPECT_EQ(drivers.GetIdNumber(), "1001");
    // The object is put back past the end before Prior is checked.
    drivers.Last();
    drivers.Next();
    drivers.Prior();
    EXPECT_TRUE(drivers.Eof());
}

TEST_F(VtoDriverNavigationTest, PriorAfterTheEndFindsNothingAlsoBesideDriversWithoutASortValue) {
    // Driver 4 loses its name and Soundex, giving the Name and Soundex orders a driver without a
    // sort value.
    Db->Execute("update vt_driver set FullName = NULL, Soundex = NULL where DriverId = 4");
    TVtoDriver& drivers = MakeDrivers();
    for (const char* sortBy : {"None", "Id", "Name", "Soundex", "AltId", "Ssn"}) {
        SCOPED_TRACE(sortBy);
        drivers.SetSortBy(sortBy);
        drivers.Last();
        drivers.Next();
        ASSERT_TRUE(drivers.Eof());
        // Prior from past the end must find no row under every order, including beside a driver
        // whose sort value is NULL. GetId reads 0 when there is no row.
        drivers.Prior();
        EXPECT_TRUE(drivers.Eof());
        EXPECT_EQ(drivers.GetId(), 0);
    }
}

TEST_F(VtoDriverNavigationTest, RecordCountIsTheViewsWhereverTheObjectStands) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.SetFilterEmployed("T");
    drivers.ActivateFilters();
    // RecordCount is the size of the filtered view, not the number of rows the object holds. It
    // stays 2 after a step, while RecNo reads 1.
    EXPECT_EQ(drivers.RecordCount(), 2);
    drivers.Next();
    EXPECT_EQ(drivers.RecordCount(), 2);
    EXPECT_EQ(drivers.RecNo(), 1);
}

TEST_F(VtoDriverNavigationTest, SubscribersAndEventsAreToldAroundEveryChange) {
    std::vector<std::string> notes;
    TDriverWatcher first(Company.get(), notes, "first");
    TDriverWatcher second(Company.get(), notes, "second");
    TVtoDriver& drivers = MakeDrivers();
    drivers.Subscribe(&first);
    drivers.Subscribe(&second);
    drivers.SetOnBeforeDriverChange(
        [&notes](TVtoDriver& sender) { notes.push_back("event before " + sender.GetIdNumber()); });
    drivers.SetOnAfterDriverChange(
        [&notes](TVtoDriver& sender) { notes.push_back("event after " + sender.GetIdNumber()); });

    drivers.FindById(2);
    // Order of the hooks: subscriber befores in subscription order, then the before event, then
    // subscriber afters, then the after event. The before event sees no IdNumber because no driver
    // was current yet.
    EXPECT_THAT(notes, ElementsAre("first before", "second before", "event before ", "first after", "second after",
                                   "event after 1002"));
    notes.clear();
    drivers.FindById(2);  // already there
    drivers.FilterByEntireCompany();
    // Neither a move to the driver already current nor FilterByEntireCompany produces a
    // notification.
    EXPECT_THAT(notes, IsEmpty());

    drivers.Unsubscribe(&first);
    drivers.FindById(999);  // told even when nothing is found
    // The before event shows 1001, so FilterByEntireCompany left the object on the first driver
    // without notifying. The after event shows no IdNumber because nothing was found.
    EXPECT_THAT(notes, ElementsAre("second before", "event before 1001", "second after", "event after "));
    notes.clear();
    drivers.Insert();
    // Insert notifies as a move does. Both events see an empty IdNumber, because the new row has
    // none.
    EXPECT_THAT(notes, ElementsAre("second before", "event before ", "second after", "event after "));
    drivers.Cancel();
    // Both watchers are unsubscribed before they are destroyed at the end of the test.
    drivers.Unsubscribe(&second);
}

TEST_F(VtoDriverNavigationTest, AMoveThatCannotSaveTellsOnlyBefore) {
    // Replaces the fixture's object with a batch-optimistic one.
    Drivers = MakeVtoObject<TVtoAdoDriver>(Company.get(), ado::ltBatchOptimistic);
    std::vector<std::string> notes;
    Drivers->SetOnBeforeDriverChange([&notes](TVtoDriver&) { notes.push_back("before"); });
    Drivers->SetOnAfterDriverChange([&notes](TVtoDriver&) { notes.push_back("after"); });
    Drivers->FindById(1);
    Drivers->SetPhone("555-0199");
    // Calls the base class Post rather than the driver's own. The test then expects the next move,
    // not this call, to throw, so the edit is still pending here.
    Drivers->TVtoObject::Post();
    // The row changes underneath the pending edit, so the write that Next attempts fails.
    Db->Execute("update vt_driver set FullName = 'Smith, Johnny' where DriverId = 1");
    notes.clear();
    EXPECT_THROW(Drivers->Next(), rtl::Exception);
    // The failed save stops the move after the before notification and before any after
    // notification.
    EXPECT_THAT(notes, ElementsAre("before"));
}

TEST_F(VtoDriverNavigationTest, FindsByIdAndParadoxId) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.SetFilterEmployed("A");
    drivers.ActivateFilters();

    // 502 is found through the vt_driver_xlate mapping, which leads to driver 2.
    drivers.FindByParadoxId(502);
    EXPECT_EQ(drivers.GetIdNumber(), "1002");
    drivers.FindByParadoxId(4);  // no mapping: the DriverId
    EXPECT_EQ(drivers.GetIdNumber(), "1004");
    drivers.FindByParadoxId(1);  // no driver is mapped to 1, and driver 1 answers to 501 only
    EXPECT_TRUE(drivers.Eof());
    EXPECT_THAT(Sent, Contains("select DriverId from vt_driver_xlate where CompanyId = 1  and PdoxDriverCode = 502"));

    // Another company's driver and a terminated one: found whatever the view; steps go on inside the view.
    drivers.FindById(7);
    EXPECT_EQ(drivers.GetIdNumber(), "2001");
    drivers.FindById(3);
    EXPECT_EQ(drivers.GetIdNumber(), "1003");
    // From driver 3, which is outside the active view, Next steps to the next active driver, 1004.
    drivers.Next();
    EXPECT_EQ(drivers.GetIdNumber(), "1004");
    drivers.FindById(999);
    EXPECT_TRUE(drivers.Eof());
}

TEST_F(VtoDriverNavigationTest, FindBySortFieldAndLocateInViewGoBackWhenNothingMatches) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.SetSortBy("Id");
    drivers.SetFilterEmployed("A");
    drivers.ActivateFilters();
    // Under the Id sort, the value searched is the IdNumber.
    EXPECT_TRUE(drivers.FindBySortField("1004"));
    EXPECT_EQ(drivers.GetIdNumber(), "1004");
    EXPECT_FALSE(drivers.FindBySortField("1003"));  // terminated: not in the view
    EXPECT_EQ(drivers.GetIdNumber(), "1004");
    EXPECT_FALSE(drivers.FindBySortField("9999"));
    EXPECT_EQ(drivers.GetIdNumber(), "1004");

    // Exposes MoveToRowDriver, which moves to the driver named by the DriverId column of another
    // dataset's current row.
    auto follower = MakeVtoObject<TListFollowingDriver>(Company.get());
    follower->SetFilterEmployed("A");
    follower->ActivateFilters();
    data::TClientDataSet list;
    list.GetFieldDefs().Add("DriverId", data::ftInteger);
    list.CreateDataSet();
    // The list names driver 6 (active) and then driver 3 (terminated).
    for (int id : {6, 3}) {
        list.Append();
        list.FieldByName("DriverId").SetAsInteger(id);
        list.Post();
    }
    list.First();
    EXPECT_TRUE(follower->MoveToRowDriver(list));
    EXPECT_EQ(follower->GetIdNumber(), "1006");
    list.Next();
    EXPECT_FALSE(follower->MoveToRowDriver(list));  // terminated: back on the driver before
    EXPECT_EQ(follower->GetIdNumber(), "1006");
}

TEST_F(VtoDriverNavigationTest, FindNearestStandsOnTheFirstAtLeastTheValueElseOnTheLast) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.SetSortBy("Name");
    // Lands on the first name not less than "N", which is Nguyen (1004).
    drivers.FindNearest("N");
    EXPECT_EQ(drivers.GetIdNumber(), "1004");
    drivers.FindNearest("Zz");
    // No name is at least "Zz", so the object lands on the last driver in name order, Smith
    // (1001). The empty lookup shows in the log.
    EXPECT_EQ(drivers.GetIdNumber(), "1001");
    EXPECT_THAT(LogLines(), Contains("FindNearest: DataSet.RecordCount: 0"));
    drivers.SetSortBy("None");
    // Under the None order the value is a DriverId: 5 finds 1005.
    drivers.FindNearest(5);
    EXPECT_EQ(drivers.GetIdNumber(), "1005");
}

TEST_F(VtoDriverNavigationTest, RefreshRereadsTheCurrentDriver) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.FindById(4);
    Db->Execute("update vt_driver set Phone = '555-0404' where DriverId = 4");
    // The object still holds the row it read before the database update.
    EXPECT_EQ(drivers.GetPhone(), "");
    drivers.Refresh();
    EXPECT_EQ(drivers.GetPhone(), "555-0404");
}

TEST_F(VtoDriverNavigationTest, TheWholeCompanyAtOnceThenOneRowAgain) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.SetSortBy("Name");
    drivers.FilterByEntireCompany();
    // FilterByEntireCompany loads all six rows at once and stands on 1001, with Bof not set.
    EXPECT_EQ(drivers.GetDataSet()->GetRecordCount(), 6);
    EXPECT_EQ(drivers.GetIdNumber(), "1001");
    EXPECT_FALSE(drivers.Bof());
    drivers.Prior();  // before Smith in name order
    // Prior leaves whole-company mode: the dataset holds one row again, on the driver before Smith
    // in name order, 1005.
    EXPECT_EQ(drivers.GetDataSet()->GetRecordCount(), 1);
    EXPECT_EQ(drivers.GetIdNumber(), "1005");
}

}  // namespace
