/*
 * Tests an in-memory client dataset: the order an index over two text fields gives under its case
 * and descending options, whether the index is chosen before or after the rows come in and whether
 * each row is posted or added in one step. Other tests cover where the cursor is after a post,
 * duplicate keys in a primary index and text cut to a width counted in characters. They also check
 * coercion, events and filtering for rows added in one step, NULL beside empty text, navigation
 * flags, closing and emptying, and opening without creating. The Table helper builds the indexed
 * dataset and Walk reads it back in its current order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DBClient.h"

using namespace data;

namespace {

// A two-column table with an index in the given options, filled with the rows in order.
struct Table {
    TClientDataSet ds;
    // The index is made current before the rows are posted, or (chooseLater) only after all of them;
    // each row is appended and posted, or (oneStep) added in one step.
    Table(TIndexOptions options, const std::vector<std::pair<Variant, Variant>>& rows, bool chooseLater = false,
          bool oneStep = false) {
        // The index is added after CreateDataSet, on both fields in the order A then B.
        ds.GetFieldDefs().Add("A", ftString, 10);
        ds.GetFieldDefs().Add("B", ftString, 10);
        ds.CreateDataSet();
        ds.AddIndex("ix", "A; B", options);
        if (!chooseLater) ds.SetIndexName("ix");
        for (const auto& [a, b] : rows) {
            if (oneStep) {
                ds.AddRecord({a, b});
                continue;
            }
            ds.Append();
            // The fields are defined as A and B but looked up as a and b, so this relies on lookup
            // ignoring case.
            ds.FieldByName("a").SetValue(a);
            ds.FieldByName("b").SetValue(b);
            ds.Post();
        }
        if (chooseLater) ds.SetIndexName("ix");
    }
    // Lists the rows in the current order as A/B, separated by spaces. A NULL in A shows as ~ and
    // an empty A as nothing, so they read ~/x and /y.
    std::string Walk() {
        std::string out;
        for (ds.First(); !ds.GetEof(); ds.Next()) {
            if (!out.empty()) out += ' ';
            const TField& a = ds.FieldByName("A");
            out += a.GetIsNull() ? "~" : a.GetAsString();
            out += '/';
            out += ds.FieldByName("B").GetAsString();
        }
        return out;
    }
};

}  // namespace

TEST(ClientDataSet, IndexOrder) {
    const Variant null;
    // The rows mix a NULL and an empty A with upper- and lower-case letters, and repeat A values,
    // so ties and case rules both show in the order.
    const std::vector<std::pair<Variant, Variant>> rows = {
        {"b", "2"}, {"B", "1"}, {"a", "9"}, {null, "x"}, {"", "y"}, {"A", "0"}, {"b", "1"},
    };
    // Without options, upper case sorts before lower case (A, B, a, b), and NULL and empty text
    // come first. In the case-insensitive descending order, b/2 leads on B. B/1 and b/1 have equal
    // keys, so B/1, posted second, comes before b/1, posted seventh.
    struct Case {
        TIndexOptions options;
        const char* expected;
    } cases[] = {
        // case-insensitive: equal keys keep the order in which they were posted
        {ixCaseInsensitive, "~/x /y A/0 a/9 B/1 b/1 b/2"},
        {0, "~/x /y A/0 B/1 a/9 b/1 b/2"},
        {ixDescending, "b/2 b/1 a/9 B/1 A/0 /y ~/x"},
        {ixCaseInsensitive | ixDescending, "b/2 B/1 b/1 a/9 A/0 /y ~/x"},
    };
    for (const Case& c : cases) {
        for (int way = 0; way < 4; ++way) {
            // The two bits of way give all four mixes of choosing the index late and adding each
            // row in one step.
            const bool chooseLater = way & 1, oneStep = way & 2;
            Table t(c.options, rows, chooseLater, oneStep);
            EXPECT_EQ(t.Walk(), c.expected)
                << c.options << " chosen later: " << chooseLater << " one step: " << oneStep;
            // All seven rows are kept, NULL and empty A included.
            EXPECT_EQ(t.ds.GetRecordCount(), 7);
            // Choosing the current index again keeps the order.
            t.ds.SetIndexName("ix");
            EXPECT_EQ(t.Walk(), c.expected) << c.options;
        }
    }
}

TEST(ClientDataSet, PostedRowStaysCurrentAndIndexCanBeChosenLater) {
    TClientDataSet ds;
    ds.GetFieldDefs().Add("Name", ftString, 10);
    ds.GetFieldDefs().Add("N", ftInteger);
    ds.CreateDataSet();
    for (int n : {3, 1, 2}) {
        ds.Append();
        ds.FieldByName("N").SetAsInteger(n);
        ds.FieldByName("Name").SetAsString("r" + std::to_string(n));
        ds.Post();
        // After each Post the cursor stays on the row just posted.
        EXPECT_EQ(ds.FieldByName("N").GetAsInteger(), n);
    }
    std::string natural;
    for (ds.First(); !ds.GetEof(); ds.Next()) natural += ds.FieldByName("N").GetAsString();
    // With no index current, the order is the order of posting.
    EXPECT_EQ(natural, "312");

    // The index is added through the index definitions after the rows exist, and ixPrimary makes N
    // a unique key.
    ds.GetIndexDefs().Add("byN", "N", ixPrimary);
    ds.SetIndexName("byN");
    std::string ordered;
    for (ds.First(); !ds.GetEof(); ds.Next()) ordered += ds.FieldByName("N").GetAsString();
    EXPECT_EQ(ordered, "123");

    // a row posted while an index is current goes to its place; the cursor follows it
    ds.Append();
    ds.FieldByName("N").SetAsInteger(0);
    ds.Post();
    // The new 0 sorts before 1, 2 and 3, so it lands as record 1 and the cursor moves with it.
    EXPECT_EQ(ds.GetRecNo(), 1);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("N").GetAsInteger(), 1);

    // the primary index refuses a second row with the same key and keeps the insert open
    ds.Append();
    ds.FieldByName("N").SetAsInteger(2);
    // 2 is already taken, so Post throws and the insert stays open; Cancel then drops it, leaving
    // the four posted rows.
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.GetState(), dsInsert);
    ds.Cancel();
    EXPECT_EQ(ds.GetRecordCount(), 4);
}

// The width of 4 counts characters, not bytes. In the multi-byte cases the cut falls after the
// fourth whole character, so the last case keeps 16 bytes where "abcdef" keeps 4.
TEST(ClientDataSet, TextIsCutToTheWidthInCharacters) {
    TClientDataSet ds;
    ds.GetFieldDefs().Add("S", ftString, 4);
    ds.CreateDataSet();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abcdef", "abcd"},
        {"abcd", "abcd"},
        {"\xC3\xA9t\xC3\xA9s!", "\xC3\xA9t\xC3\xA9s"},                             // 2-byte characters kept whole
        {"ab\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "ab\xE2\x82\xAC\xE2\x82\xAC"},  // euro signs
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80x",
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        ds.Append();
        ds.FieldByName("S").SetAsString(c.in);
        // The cut is made when the value is set, not only when the row is posted.
        EXPECT_EQ(ds.FieldByName("S").GetAsString(), c.out);
        ds.Post();
        EXPECT_EQ(ds.FieldByName("S").GetAsString(), c.out);
    }
}

TEST(ClientDataSet, ARowAddedInOneStepIsCoercedAndFiltered) {
    TClientDataSet ds;
    ds.GetFieldDefs().Add("S", ftString, 4);
    ds.GetFieldDefs().Add("N", ftInteger);
    ds.GetFieldDefs().Add("T", ftString, 4);
    ds.CreateDataSet();
    std::string events;
    // Each call gives a handler that appends its event name; the name is captured by value and the
    // shared text by reference.
    const auto note = [&](const char* name) { return [&events, name](TDataSet&) { events += name; }; };
    ds.SetBeforeInsert(note(" BeforeInsert"));
    ds.SetBeforePost(note(" BeforePost"));
    ds.SetAfterPost(note(" AfterPost"));
    ds.SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("N").GetAsInteger() != 13; });
    ds.SetFiltered(true);

    // A pending insert is posted first, as by Append.
    ds.Append();
    ds.FieldByName("S").SetAsString("a");
    // The pending insert of "a" is posted first. This record's "abcdef" is cut to abcd, " 42 "
    // becomes the integer 42 and the empty Variant leaves T NULL.
    ds.AddRecord({Variant("abcdef"), Variant(" 42 "), Variant()});
    EXPECT_EQ(events, " BeforeInsert BeforePost AfterPost");
    EXPECT_EQ(ds.GetState(), dsBrowse);
    EXPECT_EQ(ds.FieldByName("S").GetAsString(), "a");  // the cursor stays on the posted row
    ds.AddRecord({Variant("x"), Variant("13")});        // left out by the filter
    ds.AddRecord({Variant("y")});                       // the missing values are NULL
    // Text that is no number cannot become an integer, so AddRecord throws and no row is added.
    EXPECT_THROW(ds.AddRecord({Variant("z"), Variant("no number")}), rtl::Exception);
    // The events are unchanged from before, so the rows added in one step raised none of these
    // three events.
    EXPECT_EQ(events, " BeforeInsert BeforePost AfterPost");

    std::string rows;
    for (ds.First(); !ds.GetEof(); ds.Next())
        rows += ds.FieldByName("S").GetAsString() + "|" +
                (ds.FieldByName("N").GetIsNull() ? "~" : ds.FieldByName("N").GetAsString()) + "|" +
                (ds.FieldByName("T").GetIsNull() ? "~" : "?") + " ";
    // The row with N 13 is hidden by the filter, and the rest keep the order they were added in.
    EXPECT_EQ(rows, "a|~|~ abcd|42|~ y|~|~ ");
    ds.SetFiltered(false);
    // Four rows counted without the filter show that the hidden row, with N 13, was stored.
    EXPECT_EQ(ds.GetRecordCount(), 4);
}

TEST(ClientDataSet, NullAndEmptyTextDiffer) {
    TClientDataSet ds;
    ds.GetFieldDefs().Add("S", ftString, 5);
    ds.GetFieldDefs().Add("N", ftInteger);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("S").SetAsString("");
    ds.Post();
    EXPECT_FALSE(ds.FieldByName("S").GetIsNull());
    EXPECT_TRUE(ds.FieldByName("N").GetIsNull());
    // A NULL integer reads as 0 and as empty text.
    EXPECT_EQ(ds.FieldByName("N").GetAsInteger(), 0);
    EXPECT_EQ(ds.FieldByName("N").GetAsString(), "");
    ds.Edit();
    // Clear makes the text NULL, unlike setting it to "", which stored an empty value above.
    ds.FieldByName("S").Clear();
    ds.FieldByName("N").SetAsString("");  // empty text stores NULL in a number
    ds.Post();
    EXPECT_TRUE(ds.FieldByName("S").GetIsNull());
    EXPECT_TRUE(ds.FieldByName("N").GetIsNull());
    EXPECT_EQ(ds.FieldByName("S").GetAsString(), "");
}

TEST(ClientDataSet, NavigationFlagsAndEmptying) {
    TClientDataSet ds;
    ds.GetFieldDefs().Add("N", ftInteger);
    ds.CreateDataSet();
    EXPECT_TRUE(ds.GetBof());
    EXPECT_TRUE(ds.GetEof());
    EXPECT_TRUE(ds.IsEmpty());
    // Deleting from an empty dataset throws.
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    for (int n = 1; n <= 3; ++n) {
        ds.Append();
        ds.FieldByName("N").SetAsInteger(n);
        ds.Post();
    }
    ds.First();
    EXPECT_TRUE(ds.GetBof());
    EXPECT_FALSE(ds.GetEof());
    // Prior on the first row stays there and keeps Bof set.
    ds.Prior();
    EXPECT_TRUE(ds.GetBof());
    EXPECT_EQ(ds.FieldByName("N").GetAsInteger(), 1);
    ds.Last();
    // Last already sets Eof while standing on the last row, and Next there leaves the row
    // unchanged.
    EXPECT_TRUE(ds.GetEof());
    EXPECT_EQ(ds.GetRecNo(), 3);
    ds.Next();
    EXPECT_TRUE(ds.GetEof());
    EXPECT_EQ(ds.FieldByName("N").GetAsInteger(), 3);
    ds.First();
    ds.Next();
    EXPECT_FALSE(ds.GetBof());
    EXPECT_FALSE(ds.GetEof());
    EXPECT_EQ(ds.FieldByName("N").GetAsInteger(), 2);

    ds.Close();
    // A closed dataset refuses navigation; opening it again brings back the same rows.
    EXPECT_THROW(ds.First(), EDatabaseError);
    ds.Open();  // rows survive closing
    EXPECT_EQ(ds.GetRecordCount(), 3);
    ds.EmptyDataSet();
    EXPECT_EQ(ds.GetRecordCount(), 0);
    EXPECT_TRUE(ds.GetEof());
    // A field name not in the dataset throws rather than returning nothing.
    EXPECT_THROW(ds.FieldByName("Missing"), EDatabaseError);
}

TEST(ClientDataSet, OpenWithoutCreateFails) {
    TClientDataSet ds;
    ds.GetFieldDefs().Add("N", ftInteger);
    // The field definitions alone do not create a dataset, so Open throws and it stays inactive.
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.GetActive());
}
