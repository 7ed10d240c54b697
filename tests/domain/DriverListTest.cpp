/*
 * Exercises the list datasets the driver object builds for the open company.
 * CreateDriverListDataset returns an open, empty client dataset in a summary or detailed layout.
 * PopulateDriverListDataSet fills it from the rows the currently activated filters select, so
 * filters are set and then ActivateFilters is called before populating. The statements sent are
 * checked through Sent. A summary list moves the driver object as it scrolls, and a detailed list
 * leaves it at Eof. With districts enabled, the query joins terminals, and drivers whose terminal
 * is unknown drop out.
 */
#include "DriverFixture.h"

#include <gmock/gmock.h>

#include "platform/data/DBClient.h"

using ::testing::Contains;

namespace {

class DriverListTest : public DriverFixture {
protected:
    void EnableDistricts() {
        // Districts are switched on by a Company-scope property for CompanyId 1, the demo ACME.
        Db->Execute(
            "insert into vt_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode, "
            "CompanyId) values ('Company', 'District', 'Enabled', 'True', '', 1)");
    }

    // The list filled for the current filter.
    std::unique_ptr<data::TClientDataSet> Populate(bool details) {
        // The same flag picks the layout and the fill; a mismatched pairing is tested on its own.
        auto list = Drivers->CreateDriverListDataset(details);
        Drivers->PopulateDriverListDataSet(*list, details);
        return list;
    }

    // A column of every row of the list, in DriverId order, as text ("<null>" for NULL).
    static std::vector<std::string> Column(data::TClientDataSet& list, const std::string& name) {
        // Selecting PrimaryKey orders rows by DriverId, whatever index the caller left set.
        list.SetIndexName("PrimaryKey");
        std::vector<std::string> values;
        for (list.First(); !list.GetEof(); list.Next()) {
            const data::TField& field = list.FieldByName(name);
            values.push_back(field.GetIsNull() ? "<null>" : field.GetAsString());
        }
        return values;
    }

    static std::vector<std::string> Names(const data::TDataSet& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetFieldCount(); ++i) names.push_back(list.GetField(i).GetFieldName());
        return names;
    }
};

TEST_F(DriverListTest, LayoutsHaveTheirFieldsAndIndexesAndStartOpenAndEmpty) {
    MakeDrivers();
    const std::vector<std::string> summary = {"DriverId", "ParadoxId", "FullName", "SoundEx",
                                              "LastName", "FirstName", "IdNumber", "AltIdNumber",
                                              "Ssn",      "HireDate",  "TermDate"};
    std::vector<std::string> detailed = summary;
    for (const char* name : {"DriverType", "DrivingType", "TerminalName", "RegionName", "TerminalId", "RegionId",
                             "GroupCode", "ManagerCode", "PostalCode", "Address", "Email", "District"})
        detailed.push_back(name);

    // Both layouts start open, empty and with no index selected. They have the same six indexes,
    // only PrimaryKey is primary, and each secondary key ends in DriverId so that ties keep id
    // order.
    for (bool details : {false, true}) {
        auto list = Drivers->CreateDriverListDataset(details);
        EXPECT_TRUE(list->GetActive());
        EXPECT_EQ(list->GetRecordCount(), 0);
        EXPECT_EQ(Names(*list), details ? detailed : summary);
        EXPECT_EQ(list->GetIndexName(), "");
        const data::TIndexDefs& indexes = list->GetIndexDefs();
        ASSERT_EQ(indexes.GetCount(), 6);
        const std::pair<const char*, const char*> expected[] = {
            {"PrimaryKey", "DriverId"},        {"Name", "FullName;DriverId"}, {"Id", "IdNumber;DriverId"},
            {"AltId", "AltIdNumber;DriverId"}, {"Ssn", "Ssn;DriverId"},       {"SoundEx", "SoundEx;DriverId"}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(indexes.GetItem(i).GetName(), expected[i].first);
            EXPECT_EQ(indexes.GetItem(i).GetFields(), expected[i].second);
            EXPECT_EQ(indexes.GetItem(i).GetOptions(), i == 0 ? data::ixPrimary : 0u);
        }
    }
    auto list = Drivers->CreateDriverListDataset(true);
    // These are the declared text sizes of the detailed layout, plus the types of one date field
    // and one integer field.
    const std::pair<const char*, int> widths[] = {{"FullName", 35},  {"SoundEx", 4},      {"LastName", 12},
                                                  {"FirstName", 15}, {"IdNumber", 11},    {"DriverType", 1},
                                                  {"GroupCode", 10}, {"ManagerCode", 40}, {"Email", 128}};
    for (const auto& [name, width] : widths) EXPECT_EQ(list->FieldByName(name).GetSize(), width) << name;
    EXPECT_EQ(list->FieldByName("HireDate").GetDataType(), data::ftDateTime);
    EXPECT_EQ(list->FieldByName("RegionId").GetDataType(), data::ftInteger);
}

TEST_F(DriverListTest, SummaryListsTheFilteredDriversAndSteersTheDriverObject) {
    MakeDrivers();
    // "A" keeps drivers without a TermDate, so terminated drivers 3 and 5 drop out and four
    // remain.
    Drivers->SetFilterEmployed("A");
    Drivers->ActivateFilters();
    Sent.clear();
    auto list = Populate(false);
    // The statement keeps its double space before "where".
    EXPECT_EQ(Sent.front(), "select * from vt_driver  where companyId = 1 and ( TermDate is NULL )");
    EXPECT_EQ(Column(*list, "DriverId"), (std::vector<std::string>{"1", "2", "4", "6"}));
    EXPECT_EQ(Column(*list, "FullName"),
              (std::vector<std::string>{"Smith, John A", "Garcia, Maria", "Nguyen, Linh", "Kowalski, Anna M"}));
    EXPECT_EQ(Column(*list, "AltIdNumber"), (std::vector<std::string>{"A1001", "A1002", "<null>", "<null>"}));
    EXPECT_EQ(Column(*list, "TermDate"), (std::vector<std::string>{"<null>", "<null>", "<null>", "<null>"}));
    // The summary fill leaves ParadoxId and SoundEx NULL for every row.
    EXPECT_EQ(Column(*list, "ParadoxId"), std::vector<std::string>(4, "<null>"));
    EXPECT_EQ(Column(*list, "SoundEx"), std::vector<std::string>(4, "<null>"));
    list->SetIndexName("PrimaryKey");
    list->First();
    EXPECT_EQ(list->FieldByName("LastName").GetAsString(), "Smith");
    EXPECT_EQ(list->FieldByName("Ssn").GetAsString(), "111-22-3333");
    EXPECT_EQ(list->FieldByName("HireDate").GetAsDateTime(), rtl::EncodeDate(2015, 3, 1));

    // Scrolling the list moves the driver object, inside its view only.
    list->SetIndexName("Name");
    // By name, the order is Garcia, Kowalski, Nguyen, Smith. First, Last and Prior each move the
    // driver object to the matching record: Garcia, Smith, then Nguyen.
    list->First();
    EXPECT_EQ(Drivers->GetFullName(), "Garcia, Maria");
    list->Last();
    EXPECT_EQ(Drivers->GetFullName(), "Smith, John A");
    list->Prior();
    EXPECT_EQ(Drivers->GetFullName(), "Nguyen, Linh");
    // After scrolling, neither the driver dataset nor the list is left with its controls disabled.
    EXPECT_FALSE(Drivers->GetDataSet()->ControlsDisabled());
    EXPECT_FALSE(list->ControlsDisabled());
    list->SetAfterScroll(nullptr);
}

TEST_F(DriverListTest, DetailedListResolvesParadoxIdsTerminalsRegionsAndManagers) {
    // Driver 6 now points at a terminal id that matches no terminal.
    Db->Execute("update vt_driver set TerminalParadoxId = 99 where DriverId = 6");
    MakeDrivers();
    auto list = Populate(true);
    EXPECT_EQ(Sent.front(), "select * from vt_driver  where companyId = 1");
    EXPECT_EQ(Column(*list, "DriverId"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // Drivers 1 and 2 have translated codes 501 and 502. The others show their own DriverId.
    EXPECT_EQ(Column(*list, "ParadoxId"), (std::vector<std::string>{"501", "502", "3", "4", "5", "6"}));
    EXPECT_EQ(Column(*list, "TerminalId"), (std::vector<std::string>{"1", "1", "2", "3", "3", "99"}));
    // The unknown terminal yields empty names and RegionId 0, not NULL.
    EXPECT_EQ(Column(*list, "TerminalName"),
              (std::vector<std::string>{"Chicago", "Chicago", "Milwaukee", "Memphis", "Memphis", ""}));
    EXPECT_EQ(Column(*list, "RegionName"), (std::vector<std::string>{"North", "North", "North", "South", "South", ""}));
    EXPECT_EQ(Column(*list, "RegionId"), (std::vector<std::string>{"1", "1", "1", "2", "2", "0"}));
    // Own manager, else the terminal's chain (Chicago's, North's, the company's), else the company's.
    EXPECT_EQ(Column(*list, "ManagerCode"), (std::vector<std::string>{"JS", "CM", "NM", "MM", "JS", "JS"}));
    EXPECT_EQ(Column(*list, "DriverType"), (std::vector<std::string>{"F", "F", "P", "I", "F", "F"}));
    EXPECT_EQ(Column(*list, "DrivingType"), (std::vector<std::string>{"O", "O", "L", "R", "O", "O"}));
    EXPECT_EQ(Column(*list, "GroupCode"), (std::vector<std::string>{"G1", "G1", "G2", "G2", "G1", "G1"}));
    EXPECT_EQ(Column(*list, "Email")[0], "john.smith@example.com");
    EXPECT_EQ(Column(*list, "District"), std::vector<std::string>(6, ""));
    EXPECT_EQ(Column(*list, "SoundEx"), std::vector<std::string>(6, "<null>"));
    // One Paradox id lookup per driver, on a query of its own.
    int lookups = 0;
    // Each lookup starts with this exact text. Six matches mean one per driver, including the
    // drivers that fall back to their DriverId.
    for (const std::string& s : Sent)
        lookups += s.rfind("select PdoxDriverCode from vt_driver_xlate where CompanyId = 1  and DriverId = ", 0) == 0;
    EXPECT_EQ(lookups, 6);
    // The detailed list does not steer the driver object.
    list->Last();
    // Moving the detailed list leaves the driver object at Eof.
    EXPECT_TRUE(Drivers->Eof());
}

TEST_F(DriverListTest, WithDistrictsOnlyDriversOfKnownTerminalsAreListedWithTheirDistrict) {
    EnableDistricts();
    Db->Execute("update vt_driver set TerminalParadoxId = 99 where DriverId = 6");
    // Memphis (terminal 3) points at district 77, which no district row names, so its drivers list
    // with an empty district.
    Db->Execute("update vt_terminal set DistrictId = 77 where TerminalId = 3");  // a district nobody lists
    MakeDrivers();
    ASSERT_TRUE(Drivers->GetDistrictsEnabled());
    for (bool details : {false, true}) {
        Sent.clear();
        auto list = Populate(details);
        // Both layouts send the join. Driver 6's unknown terminal finds no match, so only drivers
        // 1 to 5 remain.
        EXPECT_THAT(Sent, Contains("select * from vt_driver  join vt_terminal on terminalparadoxid = "
                                   "vt_terminal.terminalid  where companyId = 1"));
        EXPECT_EQ(Column(*list, "DriverId"), (std::vector<std::string>{"1", "2", "3", "4", "5"})) << details;
        if (details) {
            EXPECT_EQ(Column(*list, "District"), (std::vector<std::string>{"N-EAST", "N-EAST", "", "", ""}));
        }
        list->SetAfterScroll(nullptr);
    }
    // One log line is written for each driver found in a district; here these are the two Chicago
    // drivers.
    EXPECT_THAT(LogLines(), Contains("Populate: District: N-EAST / Driver: Smith, John A"));
    EXPECT_THAT(LogLines(), Contains("Populate: District: N-EAST / Driver: Garcia, Maria"));
}

TEST_F(DriverListTest, WithDistrictsEveryFilterWorks) {
    EnableDistricts();
    MakeDrivers();
    // Manager is a column of the terminals as well.
    Drivers->SetFilterManager("JS");
    Drivers->SetFilterEmployed("A");
    Drivers->ActivateFilters();
    Sent.clear();
    auto list = Populate(true);
    // With a manager condition, the join is wrapped as a subquery "d", so the condition names a
    // single Manager column.
    EXPECT_THAT(Sent, Contains("select * from (select vt_driver.*, vt_terminal.DistrictId from vt_driver  join "
                               "vt_terminal on terminalparadoxid = vt_terminal.terminalid) as d  where companyId = 1 "
                               "and  Manager = 'JS' AND ( TermDate is NULL )"));
    // Only driver 1 is employed with JS as its own manager.
    EXPECT_EQ(Column(*list, "DriverId"), std::vector<std::string>{"1"});
    EXPECT_EQ(Column(*list, "District"), std::vector<std::string>{"N-EAST"});
    EXPECT_EQ(Column(*list, "ManagerCode"), std::vector<std::string>{"JS"});

    // Without a manager condition the join is sent as it is; the driver's own Phone and Manager are read.
    Drivers->ClearManagerFilter();
    Drivers->SetFilterGroupCode("G1");
    Drivers->ActivateFilters();
    Sent.clear();
    list = Populate(true);
    EXPECT_THAT(Sent,
                Contains("select * from vt_driver  join vt_terminal on terminalparadoxid = "
                         "vt_terminal.terminalid  where companyId = 1 and  GroupCode = 'G1' AND ( TermDate is NULL )"));
    // G1 with the employed filter still active gives drivers 1, 2 and 6.
    EXPECT_EQ(Column(*list, "DriverId"), (std::vector<std::string>{"1", "2", "6"}));
    EXPECT_EQ(Column(*list, "ManagerCode"), (std::vector<std::string>{"JS", "CM", "NM"}));
}

TEST_F(DriverListTest, PopulatingAgainReplacesTheRows) {
    MakeDrivers();
    auto list = Drivers->CreateDriverListDataset(true);
    Drivers->PopulateDriverListDataSet(*list, true);
    EXPECT_EQ(list->GetRecordCount(), 6);
    Drivers->SetFilterGroupCode("G2");
    Drivers->ActivateFilters();
    // The second fill holds only G2's drivers 3 and 4, so the earlier six rows were replaced, not
    // kept.
    Drivers->PopulateDriverListDataSet(*list, true);
    EXPECT_EQ(Column(*list, "DriverId"), (std::vector<std::string>{"3", "4"}));
}

TEST_F(DriverListTest, AnEmptyViewGivesAnEmptyListThatStillSteers) {
    MakeDrivers();
    // No driver has group "NONE", so the view is empty.
    Drivers->SetFilterGroupCode("NONE");
    Drivers->ActivateFilters();
    auto list = Populate(false);
    EXPECT_EQ(list->GetRecordCount(), 0);
    EXPECT_TRUE(static_cast<bool>(list->GetAfterScroll()));
    EXPECT_TRUE(Drivers->Eof());
    // The empty view still sends a lookup with DriverId 0, and the after-scroll handler stays set.
    EXPECT_THAT(Sent, Contains(testing::HasSubstr("and DriverId = 0")));
    list->SetAfterScroll(nullptr);
}

TEST_F(DriverListTest, FillingASummaryListTheDetailedWayFailsAtTheFirstMissingFieldAndLeavesTheListUsable) {
    MakeDrivers();
    auto list = Drivers->CreateDriverListDataset(false);
    try {
        // DriverType is the first detailed field, and a summary list lacks it.
        Drivers->PopulateDriverListDataSet(*list, true);
        FAIL() << "a summary list took the detailed columns";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'DriverType' not found");
    }
    // After the failure, the list is back in browse with its controls enabled and no rows.
    EXPECT_FALSE(list->ControlsDisabled());
    EXPECT_EQ(list->GetState(), data::dsBrowse);
    EXPECT_EQ(list->GetRecordCount(), 0);
    // The other way round the detailed columns stay NULL.
    auto detailed = Drivers->CreateDriverListDataset(true);
    // Filled the summary way, the detailed columns of all six rows stay NULL.
    Drivers->PopulateDriverListDataSet(*detailed, false);
    EXPECT_EQ(Column(*detailed, "TerminalName"), std::vector<std::string>(6, "<null>"));
    detailed->SetAfterScroll(nullptr);
}

}  // namespace
