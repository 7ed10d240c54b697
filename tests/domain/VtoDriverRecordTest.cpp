/*
 * Tests of what a driver record holds and how it is written. They cover the static ComposeFullName
 * and Soundex helpers and the values read from the current row and from the driver's terminal,
 * region and company. They also cover the defaults and derived names of new and edited rows, the
 * name check on Post, and writes in immediate and batch-optimistic modes, including deletes and
 * Paradox mapping cleanup. Results are checked straight in the database through the fixture's Text
 * and Scalar helpers, where Text gives "<null>" for a NULL column.
 */
#include "DriverFixture.h"

#include <gmock/gmock.h>

#include "domain/NameAddress.h"
#include "domain/VtMemCompanies.h"
#include "platform/rtl/SysUtils.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class VtoDriverRecordTest : public DriverFixture {
protected:
    // A driver object whose changes wait for UpdateBatch.
    TVtoDriver& MakeBatchDrivers() {
        // Changes made through this object wait for the batch write instead of the immediate one.
        Drivers = MakeVtoObject<TVtoAdoDriver>(Company.get(), ado::ltBatchOptimistic);
        return *Drivers;
    }

    // Reads the raw dataset column, bypassing the driver's property getters.
    data::TField& Column(const std::string& name) { return Drivers->GetDataSet()->FieldByName(name); }
};

TEST(VtoDriverNames, FullNameKeepsItsSeparatorsWhenPartsAreEmpty) {
    struct TCase {
        const char* First;
        const char* Initial;
        const char* Last;
        const char* Expected;
    };
    // The form is "Last, First Initial". The comma is always kept, even when every part is empty,
    // and no space is left after an empty part.
    const TCase cases[] = {
        {"John", "Q", "Smith", "Smith, John Q"},
        {"John", "", "Smith", "Smith, John"},
        {"", "", "Smith", "Smith,"},
        {"John", "Q", "", ", John Q"},
        {"", "", "", ","},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TVtoDriver::ComposeFullName(c.First, c.Initial, c.Last), c.Expected) << c.Expected;
}

TEST(VtoDriverNames, SoundexKeepsTheFirstCharacterAndSuppressesOnlyRepeatsOfTheLastCodedOne) {
    // Codes are not padded: "Smith" gives "S53" and "Lee" gives only "L". The first character
    // keeps its case, an empty name gives an empty code, and a two-byte UTF-8 first letter is kept
    // with both bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"Smith", "S53"},
        {"smith", "s53"},
        {"Jackson", "J222"},
        {"Lloyd", "L43"},
        {"Pfister", "P123"},
        {"Ashcraft", "A226"},
        {"Bobby", "B1"},
        {"BbBb", "B111"},
        {"O'Neil", "O54"},
        {"Lee", "L"},
        {"", ""},
        {"Washington", "W252"},
        {"1st Street", "1232"},
        {"\xC3\x89lise Lambert",
         "\xC3\x89"
         "424"},  // a first letter of two bytes stays whole
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(TVtoDriver::Soundex(name), code) << name;
}

TEST_F(VtoDriverRecordTest, ConstructionOpensOnNoRowAndLogsDone) {
    TVtoDriver& drivers = MakeDrivers();
    // A new object stands on no row, so both flags are set, its id is 0 and its name is empty.
    EXPECT_TRUE(drivers.Eof());
    EXPECT_TRUE(drivers.Bof());
    EXPECT_EQ(drivers.GetId(), 0);
    EXPECT_EQ(drivers.GetFullName(), "");
    EXPECT_EQ(drivers.GetSortBy(), "None");
    EXPECT_FALSE(drivers.GetDistrictsEnabled());
    EXPECT_THAT(LogLines(), Contains("CreateVtoDriver: Done"));
    // Construction subscribes the object to its company, first in the company's subscriber list.
    EXPECT_EQ(Company->GetSubscribers().IndexOf(&drivers), 0);
}

TEST_F(VtoDriverRecordTest, DistrictsFollowTheCompanysSetting) {
    // The company property is inserted before the driver object is made, and the object reports
    // districts enabled.
    Db->Execute(
        "insert into vt_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode, "
        "CompanyId) values ('Company', 'District', 'Enabled', 'True', '', 1)");
    EXPECT_TRUE(MakeDrivers().GetDistrictsEnabled());
}

TEST_F(VtoDriverRecordTest, PropertiesReadTheCurrentRow) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.FindById(1);
    EXPECT_EQ(drivers.GetId(), 1);
    EXPECT_EQ(drivers.GetCompanyId(), 1);
    EXPECT_EQ(drivers.GetLastName(), "Smith");
    EXPECT_EQ(drivers.GetFirstName(), "John");
    EXPECT_EQ(drivers.GetMiddleInitial(), "A");
    EXPECT_EQ(drivers.GetFullName(), "Smith, John A");
    EXPECT_EQ(drivers.GetIdNumber(), "1001");
    EXPECT_EQ(drivers.GetAltIdNumber(), "A1001");
    EXPECT_EQ(drivers.GetSsn(), "111-22-3333");
    EXPECT_EQ(drivers.GetEmail(), "john.smith@example.com");
    EXPECT_EQ(drivers.GetDrivingType(), "OTR");
    EXPECT_EQ(drivers.GetEmploymentType(), "F");
    EXPECT_EQ(drivers.GetManagerCode(), "JS");
    EXPECT_EQ(drivers.GetTerminalId(), 1);
    EXPECT_DOUBLE_EQ(drivers.GetHireDate(), rtl::EncodeDate(2015, 3, 1));
    // NULL columns.
    EXPECT_DOUBLE_EQ(drivers.GetTerminationDate(), 0);
    EXPECT_EQ(drivers.GetPhone(), "");
    EXPECT_FALSE(drivers.GetNeedsAudit());
    // An expiry column that is NULL reads as 0. Expiry columns are named "Exp" followed by their
    // index.
    EXPECT_DOUBLE_EQ(drivers.GetExpireDate(20), 0);
    EXPECT_EQ(drivers.GetExpireDateFieldName(9), "Exp9");
    EXPECT_EQ(drivers.GetTerminalIdFieldName(), "TerminalParadoxId");
    EXPECT_EQ(drivers.GetDriverIdFieldName(), "DriverId");

    drivers.FindById(2);
    // Driver 2 needs an audit and has no email; a NULL email reads as an empty string.
    EXPECT_TRUE(drivers.GetNeedsAudit());
    EXPECT_EQ(drivers.GetEmail(), "");
}

TEST_F(VtoDriverRecordTest, CalculatedColumnsComeFromTheDriversTerminal) {
    TVtoDriver& drivers = MakeDrivers();
    struct TCase {
        int DriverId;
        int TerminalId;  // -1: make the column NULL; 0: leave it
        int RegionId;
        const char* Region;
        const char* Terminal;
        const char* Jurisdiction;
        double Speed;
        double StartHours;
    };
    const TCase cases[] = {
        {1, 0, 1, "North", "Chicago", "US 70:8", 70, 8},
        {4, 0, 2, "South", "Memphis", "US 60:7", 75, 6.5},
        {3, 99, 0, "", "", "US 70:8", 75, 8},  // a terminal the company does not have
        {6, -1, 0, "", "", "US 70:8", 75, 8},  // no terminal
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.DriverId);
        if (c.TerminalId > 0)
            Db->Execute("update vt_driver set TerminalParadoxId = ? where DriverId = ?",
                        {static_cast<std::int64_t>(c.TerminalId), static_cast<std::int64_t>(c.DriverId)});
        if (c.TerminalId < 0)
            Db->Execute("update vt_driver set TerminalParadoxId = NULL where DriverId = ?",
                        {static_cast<std::int64_t>(c.DriverId)});
        drivers.FindById(c.DriverId);
        EXPECT_EQ(drivers.GetRegionId(), c.RegionId);
        EXPECT_EQ(drivers.GetRegionName(), c.Region);
        EXPECT_EQ(drivers.GetTerminalName(), c.Terminal);
        EXPECT_EQ(drivers.GetDefaultJurisdiction(), c.Jurisdiction);
        EXPECT_DOUBLE_EQ(drivers.GetDefaultSpeedLimit(), c.Speed);
        EXPECT_EQ(drivers.GetTimezoneId(), 1);
        // The log start time is a fraction of a day: 6.5 hours is 6.5 / 24, about 0.2708.
        EXPECT_NEAR(drivers.GetLogStartTime(), c.StartHours / 24, 1e-9);
        // The stored CompanyName column is the same for every case, with or without a terminal.
        EXPECT_EQ(Column("CompanyName").GetAsString(), "Acme Freight Lines");
    }
}

TEST_F(VtoDriverRecordTest, CompanyNameIsTheCompanyObjectsAndLogStartTimeOnlyATimeOfDay) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.FindById(1);
    Company->SetName("Renamed");
    // GetCompanyName reads the company object, so the rename shows, while the stored column keeps
    // the old name.
    EXPECT_EQ(drivers.GetCompanyName(), "Renamed");
    EXPECT_EQ(Column("CompanyName").GetAsString(), "Acme Freight Lines");
    EXPECT_LT(drivers.GetLogStartTime(), 1.0);
}

TEST_F(VtoDriverRecordTest, WorkAddressFollowsRespondsToForAKnownTerminal) {
    Db->Execute("update vt_terminal set Address1 = '1 Lake St' where TerminalId = 1");
    Db->Execute("update vt_region set Address1 = '2 North Ave' where RegionId = 1");
    TVtoDriver& drivers = MakeDrivers();
    drivers.FindById(1);
    struct TCase {
        const char* RespondsTo;
        int TerminalId;
        const char* Name;
        const char* Address1;
        const char* Phone;
    };
    // Only "C" gives the company's address and only "R" the region's. Any other value, including
    // lower-case "c", "C " with a trailing space and an empty string, gives the terminal's. An
    // unknown terminal (99) or none (0) gives the company's address whatever RespondsTo holds.
    const TCase cases[] = {
        {"C", 1, "Acme Freight Lines", "100 Depot Road", "555-0100"},
        {"R", 1, "North", "2 North Ave", "555-0110"},
        {"c", 1, "Chicago", "1 Lake St", "555-0111"},
        {"C ", 1, "Chicago", "1 Lake St", "555-0111"},
        {"", 1, "Chicago", "1 Lake St", "555-0111"},
        {"R", 99, "Acme Freight Lines", "100 Depot Road", "555-0100"},
        {"T", 0, "Acme Freight Lines", "100 Depot Road", "555-0100"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("'") + c.RespondsTo + "' at " + std::to_string(c.TerminalId));
        drivers.SetRespondsTo(c.RespondsTo);
        drivers.SetTerminalId(c.TerminalId);
        TNameAddress address;
        drivers.GetWorkAddress(address);
        EXPECT_EQ(address.GetName(), c.Name);
        EXPECT_EQ(address.GetAddress1(), c.Address1);
        EXPECT_EQ(address.GetPhone(), c.Phone);
    }
    // The row was edited to run the cases, so the edit is discarded.
    drivers.Cancel();
}

TEST_F(VtoDriverRecordTest, ANewRowStartsWithItsDefaultsAndSavesWithItsDerivedNames) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.Insert();
    EXPECT_EQ(Drivers->GetDataSet()->GetState(), data::dsInsert);
    // NeedsAudit starts as false, not NULL.
    EXPECT_FALSE(Column("NeedsAudit").GetIsNull());
    EXPECT_FALSE(drivers.GetNeedsAudit());
    EXPECT_EQ(drivers.GetCompanyId(), Company->GetAdoId());
    // With every name part empty, the composed name is the bare comma.
    EXPECT_EQ(drivers.GetFullName(), ",");
    EXPECT_EQ(drivers.GetSoundex(), "");
    EXPECT_TRUE(Column("IdNumber").GetIsNull());
    EXPECT_TRUE(Column("TermDate").GetIsNull());

    drivers.SetLastName("O'Neil");
    drivers.SetFirstName("Pat");
    drivers.SetIdNumber("1007");
    // The full name and Soundex are recomputed as each name part is set, before the Post.
    EXPECT_EQ(drivers.GetFullName(), "O'Neil, Pat");
    EXPECT_EQ(drivers.GetSoundex(), "O54");
    drivers.Post();
    ASSERT_GT(drivers.GetId(), 8);
    const std::string id = std::to_string(drivers.GetId());
    EXPECT_EQ(Text("select FullName from vt_driver where DriverId = " + id), "O'Neil, Pat");
    EXPECT_EQ(Text("select Soundex from vt_driver where DriverId = " + id), "O54");
    EXPECT_EQ(Text("select CompanyId from vt_driver where DriverId = " + id), "1");
    EXPECT_EQ(Text("select NeedsAudit from vt_driver where DriverId = " + id), "0");
}

TEST_F(VtoDriverRecordTest, SettingAPropertyWithoutACurrentRowStartsANewRow) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.SetIdNumber("1008");
    // A setter with no current row starts an insert, which takes the company's id.
    EXPECT_EQ(Drivers->GetDataSet()->GetState(), data::dsInsert);
    EXPECT_EQ(drivers.GetCompanyId(), 1);
    EXPECT_EQ(drivers.GetIdNumber(), "1008");
}

TEST_F(VtoDriverRecordTest, APostNeedsAFirstOrALastName) {
    struct TCase {
        const char* First;
        const char* Last;
        bool Saved;
    };
    // A single space counts as a first name.
    const TCase cases[] = {{"", "", false}, {"Ann", "", true}, {"", "Lee", true}, {" ", "", true}};
    TVtoDriver& drivers = MakeDrivers();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("'") + c.First + "' '" + c.Last + "'");
        const std::int64_t before = Scalar("select count(*) from vt_driver");
        drivers.Insert();
        drivers.SetFirstName(c.First);
        drivers.SetLastName(c.Last);
        if (c.Saved) {
            drivers.Post();
        } else {
            try {
                drivers.Post();
                ADD_FAILURE() << "no exception";
            } catch (const rtl::Exception& e) {
                // The Post is refused without writing. Either way the dataset ends in browse
                // state, so a refused row is not left in insert.
                EXPECT_STREQ(e.what(), "Required field(s) not set in Driver record (FirstName, LastName)");
            }
        }
        EXPECT_EQ(Drivers->GetDataSet()->GetState(), data::dsBrowse);
        EXPECT_EQ(Scalar("select count(*) from vt_driver"), before + (c.Saved ? 1 : 0));
    }
}

TEST_F(VtoDriverRecordTest, AnEditRecomputesTheDerivedNamesAndWritesEachPostAtOnce) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.FindById(2);
    drivers.SetMiddleInitial("T");
    drivers.SetLastName("Garza");
    drivers.SetEmail("maria@example.com");
    drivers.SetHireDate(rtl::EncodeDate(2017, 1, 2));
    drivers.SetNeedsAudit(false);
    drivers.SetExcludeFromGpsAudit(true);
    drivers.SetExpireDate(12, rtl::EncodeDate(2030, 5, 6));
    // In immediate mode each Post writes the row at once; the queries below read the database
    // directly.
    drivers.Post();
    EXPECT_EQ(Text("select FullName from vt_driver where DriverId = 2"), "Garza, Maria T");
    EXPECT_EQ(Text("select Soundex from vt_driver where DriverId = 2"), "G62");
    EXPECT_EQ(Text("select Email from vt_driver where DriverId = 2"), "maria@example.com");
    EXPECT_THAT(Text("select HireDate from vt_driver where DriverId = 2"), StartsWith("2017-01-02"));
    EXPECT_THAT(Text("select Exp12 from vt_driver where DriverId = 2"), StartsWith("2030-05-06"));
    EXPECT_EQ(Text("select NeedsAudit from vt_driver where DriverId = 2"), "0");
    EXPECT_EQ(Text("select ExcludeFromGpsAudit from vt_driver where DriverId = 2"), "1");
}

TEST_F(VtoDriverRecordTest, ClearingTheTerminationDateEditsAndIsWrittenOnPost) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.FindById(3);
    drivers.ClearTerminationDate();
    // Clearing the date puts the row in edit state, but the database keeps the old date until the
    // Post.
    EXPECT_EQ(Drivers->GetDataSet()->GetState(), data::dsEdit);
    EXPECT_DOUBLE_EQ(drivers.GetTerminationDate(), 0);
    EXPECT_THAT(Text("select TermDate from vt_driver where DriverId = 3"), StartsWith("2019-05-31"));
    drivers.Post();
    EXPECT_EQ(Text("select TermDate from vt_driver where DriverId = 3"), "<null>");
}

TEST_F(VtoDriverRecordTest, DrivingTypeLogsBeforeAndAfterTheChange) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.FindById(4);
    drivers.SetDrivingType("L");
    std::vector<std::string> lines;
    for (const std::string& line : LogLines())
        if (line.rfind("DrivingType: ", 0) == 0) lines.push_back(line);
    // Setting the value logs three lines: the old value twice, then the new one.
    EXPECT_THAT(lines, ElementsAre("DrivingType: DrivingType: R", "DrivingType: DrivingType: R",
                                   "DrivingType: DrivingType: L"));
    drivers.Cancel();
}

TEST_F(VtoDriverRecordTest, AFailedBatchWriteIsReportedAsADriverThatCannotSave) {
    TVtoDriver& drivers = MakeBatchDrivers();
    drivers.FindById(1);
    drivers.SetPhone("555-0199");
    // Someone else changes the row meanwhile: the optimistic write must not overwrite it.
    Db->Execute("update vt_driver set FullName = 'Smith, Johnny' where DriverId = 1");
    try {
        drivers.Post();
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        // The reason from the failed write follows the prefix and must not be empty.
        EXPECT_THAT(e.what(), StartsWith("Driver cannot save because: "));
        EXPECT_GT(std::string(e.what()).size(), std::string("Driver cannot save because: ").size());
    }
    EXPECT_EQ(Text("select Phone from vt_driver where DriverId = 1"), "<null>");
    // The pending change also stops the next move, with the same message.
    EXPECT_THROW(drivers.Next(), rtl::Exception);
    // The failed move leaves the object on driver 1.
    EXPECT_EQ(drivers.GetId(), 1);
}

TEST_F(VtoDriverRecordTest, PendingBatchChangesAreWrittenWhenTheCompanyIsDeactivated) {
    TVtoDriver& drivers = MakeBatchDrivers();
    drivers.FindById(4);
    drivers.SetPhone("555-0144");
    // Even in batch mode the driver's Post writes the edit at once.
    drivers.Post();
    EXPECT_EQ(Text("select Phone from vt_driver where DriverId = 4"), "555-0144");

    drivers.FindById(5);
    drivers.Delete();  // pending until the batch is written
    EXPECT_EQ(Scalar("select count(*) from vt_driver where DriverId = 5"), 1);
    Company->SetActive(false);
    // Deactivating the company writes the pending batch, and with it the delete.
    EXPECT_EQ(Scalar("select count(*) from vt_driver where DriverId = 5"), 0);
}

TEST_F(VtoDriverRecordTest, DeletingADriverRemovesItsParadoxMapping) {
    TVtoDriver& drivers = MakeDrivers();
    drivers.FindById(1);
    drivers.Delete();
    EXPECT_EQ(Scalar("select count(*) from vt_driver where DriverId = 1"), 0);
    EXPECT_EQ(Scalar("select count(*) from vt_driver_xlate where DriverId = 1"), 0);
    // Only the deleted driver's mapping rows go; driver 2's mapping stays.
    EXPECT_EQ(Scalar("select count(*) from vt_driver_xlate where DriverId = 2"), 1);
    EXPECT_THAT(Sent, Contains("delete from vt_driver_xlate where CompanyId = 1 and DriverId = 1"));
}

}  // namespace
