/*
 * Checks an in-memory SQL table: FindKey on the active index with single and compound keys,
 * Locate, EmptyTable and a time-only column. The Terminals fixture gives the table four columns
 * and one index named "Default" over the key fields it is given. It then calls CreateTable, Open
 * and SetIndexName in that order, so rows walk in key order from the start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/SQLMemTable.h"

using namespace data;

namespace {

struct Terminals {
    TSQLMemTable table;
    // The key is a semicolon list of columns, e.g. "RegionCode;TerminalName" for a compound index.
    explicit Terminals(const std::string& key = "TerminalCode") {
        table.Close();
        table.SetMasterSource(nullptr);
        table.GetFieldDefs().Clear();
        table.GetFieldDefs().Add("TerminalCode", ftInteger, 0, false);
        table.GetFieldDefs().Add("RegionCode", ftInteger, 0, false);
        table.GetFieldDefs().Add("TerminalName", ftString, 40, false);
        table.GetFieldDefs().Add("LogStartTime", ftTime, 0, false);
        table.GetIndexDefs().Clear();
        table.GetIndexDefs().Add("Default", key, 0);
        table.CreateTable();
        table.Open();
        table.SetIndexName("Default");
    }
    // Inserts one row with three columns set; LogStartTime is left unset.
    void Add(int terminal, int region, const std::string& name) {
        table.Insert();
        table.FieldByName("TerminalCode").SetAsInteger(terminal);
        table.FieldByName("RegionCode").SetAsInteger(region);
        table.FieldByName("TerminalName").SetAsString(name);
        table.Post();
    }
    int Current() { return table.FieldByName("TerminalCode").GetAsInteger(); }
};

}  // namespace

// Rows are added as 30, 10, 20 but walk as 10, 20, 30, the order of the index.
TEST(SQLMemTable, FindKeyOnTheActiveIndex) {
    Terminals t;
    t.Add(30, 2, "North");
    t.Add(10, 1, "East");
    t.Add(20, 1, "West");
    std::vector<int> walk;
    for (t.table.First(); !t.table.GetEof(); t.table.Next()) walk.push_back(t.Current());
    EXPECT_EQ(walk, (std::vector<int>{10, 20, 30}));

    // Each case gives a key and whether FindKey finds it. Only exact matches count, so 25, between
    // 20 and 30, fails. A miss leaves the cursor on 10, where First put it, and text "20" matches
    // the integer key.
    struct Case {
        Variant key;
        bool found;
    } cases[] = {{20, true}, {10, true}, {30, true}, {0, false}, {25, false}, {40, false}, {"20", true}};
    for (const Case& c : cases) {
        t.table.First();
        EXPECT_EQ(t.table.FindKey({c.key}), c.found) << c.key.ToString();
        EXPECT_EQ(t.Current(), c.found ? c.key.ToInteger() : 10) << c.key.ToString();
    }

    // Locate searches a column outside the index; "We" fails because no partial-key option is
    // given.
    EXPECT_TRUE(t.table.Locate("TerminalName", Variant("WEST"), loCaseInsensitive));
    EXPECT_EQ(t.Current(), 20);
    EXPECT_FALSE(t.table.Locate("TerminalName", Variant("We"), loCaseInsensitive));

    // After EmptyTable, FindKey fails and the cursor is at Eof.
    t.table.EmptyTable();
    EXPECT_EQ(t.table.GetRecordCount(), 0);
    EXPECT_FALSE(t.table.FindKey({10}));
    EXPECT_TRUE(t.table.GetEof());
}

// Sorted by region and then name, the rows run (1,"c") terminal 4, (1,"z") terminal 2, (2,"a")
// terminal 3, (2,"b") terminal 1, which is why region 1 alone lands on terminal 4.
TEST(SQLMemTable, CompoundKeyAndPartialKey) {
    Terminals t("RegionCode;TerminalName");
    t.Add(1, 2, "b");
    t.Add(2, 1, "z");
    t.Add(3, 2, "a");
    t.Add(4, 1, "c");
    EXPECT_TRUE(t.table.FindKey({2, "b"}));
    EXPECT_EQ(t.Current(), 1);
    EXPECT_FALSE(t.table.FindKey({2, "B"}));  // the index is not case-insensitive
    EXPECT_TRUE(t.table.FindKey({1}));        // the leading field alone finds the first such row
    EXPECT_EQ(t.Current(), 4);
    // Giving more values than the index has fields raises EDatabaseError.
    EXPECT_THROW(t.table.FindKey({1, "c", 3}), EDatabaseError);
    t.table.SetIndexName("");
    EXPECT_THROW(t.table.FindKey({1}), EDatabaseError);  // no index is current
}

TEST(SQLMemTable, TimeOfDayColumnKeepsOnlyTheTime) {
    Terminals t;
    t.table.Insert();
    t.table.FieldByName("TerminalCode").SetAsInteger(1);
    // Only the time of day is kept from this date-time, so the read-back equals 6:30 alone.
    t.table.FieldByName("LogStartTime").SetAsDateTime(rtl::EncodeDateTime(1968, 11, 5, 6, 30, 0, 0));
    t.table.Post();
    EXPECT_NEAR(t.table.FieldByName("LogStartTime").GetAsDateTime(), rtl::EncodeTime(6, 30, 0, 0), 1e-9);
}
