/*
 * Tests the string list: indexed access with bounds errors, lookups that ignore case until case
 * sensitivity is switched on, a stable case-blind sort, sorted insertion under each duplicate
 * mode, name=value pairs, text and comma conversions, and objects attached to items, some owned by
 * the list. Each test builds its own list, so no state passes between tests.
 */
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

using namespace rtl;

TEST(StringList, AddIndexDeleteAndBounds) {
    TStringList list;
    EXPECT_EQ(list.Add("beta"), 0);
    EXPECT_EQ(list.Add("Alpha"), 1);
    // Insert at 0 shifts both earlier items up, so "Alpha" ends at index 2, which IndexOf finds
    // from "ALPHA" because matching ignores case by default.
    list.Insert(0, "first");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "first");
    EXPECT_EQ(list.IndexOf("ALPHA"), 2);
    EXPECT_EQ(list.IndexOf("gamma"), -1);
    list.Delete(0);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"beta", "Alpha"}));
    // After the Delete only indices 0 and 1 are valid; reading index 2 must throw, and the message
    // carries the bad index.
    try {
        list.Strings(2);
        ADD_FAILURE();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (2)");
    }
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ALPHA"), -1);
}

TEST(StringList, SortIgnoresCaseAndKeepsEqualEntriesTogetherInOrder) {
    TStringList list;
    // Three spellings of one entry compare equal without case; the expected order shows the sort
    // keeps them in the order they were added.
    for (const char* s : {"delta (D)", "Acme (ACME)", "acme (ACME)", "beta (B)", "Acme (ACME)"}) list.Add(s);
    list.Sort();
    EXPECT_EQ(list.ToVector(),
              (std::vector<std::string>{"Acme (ACME)", "acme (ACME)", "Acme (ACME)", "beta (B)", "delta (D)"}));
}

TEST(StringList, SortedListsInsertInPlaceAndHandleDuplicates) {
    TStringList list;
    // With Sorted on, Add places each item at its sorted position, so after m, B and z the list
    // reads B, m, z.
    list.SetSorted(true);
    list.Add("m");
    list.Add("B");
    list.Add("z");
    EXPECT_EQ(list.Add("b"), 0);  // dupIgnore: the equal text is not added
    EXPECT_EQ(list.Count(), 3);
    int index;
    // Find matches without case; on a miss it still sets the index to where the text would go, so
    // "n" between m and z gives 2.
    EXPECT_TRUE(list.Find("M", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find("n", index));
    EXPECT_EQ(index, 2);
    // dupAccept puts the second "b" after the equal "B" already there.
    list.SetDuplicates(dupAccept);
    list.Add("b");
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"B", "b", "m", "z"}));
    list.SetDuplicates(dupError);
    // dupError throws for "Z" because it equals "z" without case; Insert at a given position is
    // refused on a sorted list even for a text not yet there.
    EXPECT_THROW(list.Add("Z"), EStringListError);
    EXPECT_THROW(list.Insert(0, "a"), EStringListError);
}

TEST(StringList, NamesAndValues) {
    TStringList list;
    list.Add("a=1");
    // The name ends at the first "=", so a later "=" stays in the value; an item without "=" has
    // an empty name and IndexOfName does not match it.
    list.Add("Data=/x=y");
    list.Add("plain");
    EXPECT_EQ(list.Names(1), "Data");
    EXPECT_EQ(list.ValueFromIndex(1), "/x=y");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.Values("DATA"), "/x=y");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.IndexOfName("a"), 0);
    EXPECT_EQ(list.IndexOfName("plain"), -1);
    // SetValues replaces an existing value, appends a pair for an unknown name, and removes the
    // item when the value is empty.
    list.SetValues("a", "2");
    list.SetValues("new", "3");
    list.SetValues("data", "");
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a=2", "plain", "new=3"}));
}

TEST(StringList, TextSplitsAnyLineBreakAndJoinsWithCrLf) {
    TStringList list;
    // CRLF, LF and a lone CR each end a line, so "three\r\r\n" gives "three" and an empty line;
    // Text ends every line, the last too, with CRLF.
    list.SetText("one\r\ntwo\nthree\r\r\nfour");
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"one", "two", "three", "", "four"}));
    EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\n\r\nfour\r\n");
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    list.Add("a b");
    list.Add("c");
    list.Add("say \"hi\"");
    // CommaText quotes items holding a space or a quote and doubles the quotes inside.
    EXPECT_EQ(list.CommaText(), "\"a b\",c,\"say \"\"hi\"\"\"");
}

namespace {
// Counts live instances in a shared counter, so the test sees when the list destroys an owned
// object.
struct Tracked {
    explicit Tracked(int& alive) : Alive(alive) { ++Alive; }
    ~Tracked() { --Alive; }
    int& Alive;
};
}  // namespace

TEST(StringList, OwnedObjectsGoWithTheirItems) {
    int alive = 0;
    int plain = 7;
    {
        TStringList list;
        list.AddOwnedObject("one", std::make_unique<Tracked>(alive));
        list.AddOwnedObject("two", std::make_unique<Tracked>(alive));
        list.AddObject("not owned", &plain);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(&list.ObjectAs<Tracked>(0)->Alive, &alive);
        EXPECT_EQ(list.IndexOfObject(&plain), 2);
        // Deleting item 0 destroys its owned object at once, taking alive from 2 to 1.
        list.Delete(0);
        EXPECT_EQ(alive, 1);
        // Sort moves objects with their strings: "not owned" sorts before "two", so index 0 now
        // holds the pointer to plain.
        list.Sort();
        EXPECT_EQ(list.ObjectAs<int>(0), &plain);
    }
    // Destroying the list destroyed the last owned object, while the unowned int was left alone.
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(plain, 7);
}
