/*
 * Drives a client dataset through its public calls and checks what it does: field type
 * conversions, dataset states, inserting and deleting rows, event order, aborting handlers,
 * calculated fields, Locate, record filters, field data links and the binding of persistent
 * fields. The People fixture defines three columns, then binds four field objects by name in
 * another letter case, one of them calculated, and only then calls CreateDataSet. Binding is
 * refused once the dataset is open, so that order is required. Tests read and write rows through
 * those field objects, whose values follow the current row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/data/DBClient.h"

using namespace data;

namespace {

// A driver-like table made the domain objects' way: persistent field objects owned by the test,
// bound by name in another letter case than the column definitions.
struct People {
    // Declared first so it is destroyed last: the field objects below are destroyed before it, and
    // the last test shows that a freed field detaches itself.
    TClientDataSet ds;
    TIntegerField id;
    // Width 8, narrower than the 30 of the NAME column; StatesAndEditOnEmpty shows that the 8
    // decides how much is kept.
    TStringField name{8};
    TFloatField speed;
    // Has no column definition; it gets its value only from an OnCalcFields handler.
    TStringField full{20};  // calculated

    People() {
        ds.GetFieldDefs().Add("ID", ftInteger);
        ds.GetFieldDefs().Add("NAME", ftString, 30);
        ds.GetFieldDefs().Add("SPEED", ftFloat);
        id.SetFieldName("Id");
        name.SetFieldName("Name");
        speed.SetFieldName("Speed");
        full.SetFieldName("Full");
        full.SetCalculated(true);
        // Binding must come before CreateDataSet, since SetDataSet raises EDatabaseError on an
        // open dataset.
        for (TField* f : std::vector<TField*>{&id, &name, &speed, &full}) f->SetDataSet(&ds);
        ds.CreateDataSet();
    }
    // Appends one row with Id and Name set; Speed and the calculated Full are not touched, so
    // Speed stays NULL.
    void Add(int i, const std::string& n) {
        ds.Append();
        id.SetAsInteger(i);
        name.SetAsString(n);
        ds.Post();
    }
    // Walks from First to Eof, so the cursor is left past the last row. Each name is followed by a
    // comma, giving "a,b,c," for three rows, and under a filter only visible rows are listed.
    std::string Names() {
        std::string out;
        for (ds.First(); !ds.GetEof(); ds.Next()) out += name.GetAsString() + ",";
        return out;
    }
};

}  // namespace

// No column is defined here, so CreateDataSet must take all seven definitions from the field
// objects.
TEST(DataSet, FieldConversions) {
    TClientDataSet ds;
    TIntegerField i;
    TFloatField f;
    TBooleanField b;
    TDateField d;
    TTimeField t;
    TDateTimeField dt;
    TMemoField m;
    const char* names[] = {"I", "F", "B", "D", "T", "DT", "M"};
    TField* fields[] = {&i, &f, &b, &d, &t, &dt, &m};
    for (int k = 0; k < 7; ++k) {
        fields[k]->SetFieldName(names[k]);
        fields[k]->SetDataSet(&ds);
    }
    ds.CreateDataSet();  // definitions come from the persistent fields
    EXPECT_EQ(ds.GetFieldDefs().GetCount(), 7);
    ds.Append();
    // NULL reads as "", 0 or False
    for (TField* field : fields) {
        EXPECT_TRUE(field->GetIsNull());
        EXPECT_EQ(field->GetAsString(), "");
        EXPECT_EQ(field->GetAsInteger(), 0);
        EXPECT_FALSE(field->GetAsBoolean());
    }
    // A leading space is accepted in integer text, but trailing letters raise EConvertError.
    i.SetAsString(" 42");
    EXPECT_EQ(i.GetAsInteger(), 42);
    EXPECT_THROW(i.SetAsString("4x"), rtl::EConvertError);
    f.SetAsString("2.5");
    EXPECT_DOUBLE_EQ(f.GetAsFloat(), 2.5);
    EXPECT_EQ(f.GetAsString(), "2.5");
    // A float written to an integer field is rounded, not truncated: 2.6 becomes 3, and it is
    // still 3 after Post.
    i.SetAsFloat(2.6);
    EXPECT_EQ(i.GetAsInteger(), 3);
    b.SetAsString("True");
    EXPECT_TRUE(b.GetAsBoolean());
    EXPECT_EQ(b.GetAsString(), "True");
    // The whole part of this double is the date and its fraction the time of day, which is how the
    // date and time fields below are checked with std::trunc.
    const double when = rtl::EncodeDateTime(2016, 7, 20, 14, 5, 9, 0);
    d.SetAsDateTime(when);  // whole days only
    EXPECT_DOUBLE_EQ(d.GetAsDateTime(), std::trunc(when));
    // Dates format as month/day/year without leading zeros.
    EXPECT_EQ(d.GetAsString(), "7/20/2016");
    t.SetAsDateTime(when);  // time of day only
    EXPECT_NEAR(t.GetAsDateTime(), when - std::trunc(when), 1e-9);
    dt.SetAsString("7/20/2016 2:05:09 PM");
    EXPECT_NEAR(dt.GetAsDateTime(), when, 1e-9);
    m.SetAsString(std::string(1000, 'x'));  // no width limit
    EXPECT_EQ(m.GetAsString().size(), 1000u);
    ds.Post();
    EXPECT_EQ(i.GetAsInteger(), 3);
}

// A new People dataset is open and browsing right after construction, with no rows.
TEST(DataSet, StatesAndEditOnEmpty) {
    People p;
    EXPECT_EQ(p.ds.GetState(), dsBrowse);
    EXPECT_THROW(p.name.SetAsString("x"), EDatabaseError);  // not editing
    EXPECT_THROW(p.ds.Post(), EDatabaseError);
    p.ds.Edit();  // an empty dataset inserts
    EXPECT_EQ(p.ds.GetState(), dsInsert);
    p.id.SetAsInteger(1);
    p.name.SetAsString("Anna Maria");  // cut to the field object's width, not the column's
    p.ds.Post();
    EXPECT_EQ(p.ds.GetState(), dsBrowse);
    EXPECT_EQ(p.name.GetAsString(), "Anna Mar");
    // Now that a row exists, Edit enters dsEdit instead of inserting, and Cancel restores the
    // stored "Anna Mar".
    p.ds.Edit();
    EXPECT_EQ(p.ds.GetState(), dsEdit);
    p.name.SetAsString("Bo");
    p.ds.Cancel();
    EXPECT_EQ(p.name.GetAsString(), "Anna Mar");
    p.ds.Edit();
    p.name.SetAsString("Bo");
    p.ds.Next();  // a move posts a modified row
    EXPECT_EQ(p.ds.GetState(), dsBrowse);
    EXPECT_EQ(p.name.GetAsString(), "Bo");
    // Closing leaves the dataset inactive, and a field of a closed dataset reads as an empty
    // string.
    p.ds.Close();
    EXPECT_EQ(p.ds.GetState(), dsInactive);
    EXPECT_EQ(p.name.GetAsString(), "");
}

// With rows a and c and the cursor on c (record 2), Insert places b at position 2 rather than at
// the end, and the posted row stays current.
TEST(DataSet, InsertGoesBeforeTheCurrentRowAndDeleteLeavesAtOnce) {
    People p;
    p.Add(1, "a");
    p.Add(3, "c");
    p.ds.First();
    p.ds.Next();
    p.ds.Insert();
    p.name.SetAsString("b");
    p.ds.Post();
    EXPECT_EQ(p.ds.GetRecNo(), 2);
    EXPECT_EQ(p.Names(), "a,b,c,");
    // Trace of the deletes: b (record 2) goes and c becomes current; c is the last row, so the
    // cursor falls back to a; deleting a leaves the dataset empty and at Eof.
    p.ds.SetRecNo(2);
    p.ds.Delete();
    EXPECT_EQ(p.ds.GetRecordCount(), 2);
    EXPECT_EQ(p.name.GetAsString(), "c");  // the next row becomes current
    p.ds.Delete();                         // the last row: the cursor steps back
    EXPECT_EQ(p.name.GetAsString(), "a");
    p.ds.Delete();
    EXPECT_TRUE(p.ds.IsEmpty());
    EXPECT_TRUE(p.ds.GetEof());
}

TEST(DataSet, EventsRunInOrder) {
    People p;
    p.Add(1, "a");
    std::vector<std::string> log;
    // Builds a handler that logs a fixed label; the label is captured by value as a pointer to a
    // string literal, the log by reference.
    auto record = [&](const char* what) { return [&log, what](TDataSet&) { log.push_back(what); }; };
    p.ds.SetBeforeInsert(record("BeforeInsert"));
    p.ds.SetOnNewRecord([&](TDataSet& ds) {
        log.push_back("OnNewRecord");
        ds.FieldByName("Name").SetAsString("new");  // a default value
    });
    p.ds.SetBeforePost(record("BeforePost"));
    p.ds.SetAfterPost(record("AfterPost"));
    p.ds.SetBeforeDelete(record("BeforeDelete"));
    p.ds.SetAfterScroll(record("AfterScroll"));

    // Expected trace: Append logs BeforeInsert and OnNewRecord, Post logs BeforePost and
    // AfterPost, First from the appended row to row 1 logs AfterScroll, and deleting row 1 logs
    // BeforeDelete and then AfterScroll as the posted "new" row becomes current.
    p.ds.Append();
    EXPECT_EQ(p.name.GetAsString(), "new");
    EXPECT_FALSE(p.ds.GetModified());  // defaults alone do not count as a change
    p.ds.Post();
    p.ds.First();
    p.ds.Delete();
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeInsert", "OnNewRecord", "BeforePost", "AfterPost", "AfterScroll",
                                             "BeforeDelete", "AfterScroll"}));

    // a new row left with its defaults only is dropped by the next move
    log.clear();
    // Only the posted "new" row remains; this appended row holds nothing but the OnNewRecord
    // default, so First drops it and the count stays 1.
    p.ds.Append();
    p.ds.First();
    EXPECT_EQ(p.ds.GetRecordCount(), 1);
}

TEST(DataSet, AbortingHandlers) {
    People p;
    p.Add(1, "a");

    // before-post aborting alone: the row stays in its state
    p.ds.SetBeforePost([](TDataSet&) { throw rtl::EAbort(); });
    // The edit is still open after the failed Post, so the next Post runs the second handler on
    // the same pending change.
    p.ds.Edit();
    p.name.SetAsString("b");
    EXPECT_THROW(p.ds.Post(), rtl::EAbort);
    EXPECT_EQ(p.ds.GetState(), dsEdit);

    // a validation that cancels and raises: the edit is gone, the stored row unchanged
    p.ds.SetBeforePost([](TDataSet& ds) {
        // Cancel inside the handler restores the stored row and returns to browse before the
        // exception leaves Post.
        ds.Cancel();
        throw rtl::Exception("Required field(s) not set");
    });
    EXPECT_THROW(p.ds.Post(), rtl::Exception);
    EXPECT_EQ(p.ds.GetState(), dsBrowse);
    EXPECT_EQ(p.name.GetAsString(), "a");

    // before-insert aborting: nothing starts
    p.ds.SetBeforeInsert([](TDataSet&) { throw rtl::EAbort(); });
    EXPECT_THROW(p.ds.Insert(), rtl::EAbort);
    EXPECT_EQ(p.ds.GetState(), dsBrowse);

    // before-delete aborting: the row stays
    p.ds.SetBeforeDelete([](TDataSet&) { throw rtl::EAbort(); });
    EXPECT_THROW(p.ds.Delete(), rtl::EAbort);
    EXPECT_EQ(p.ds.GetRecordCount(), 1);
}

TEST(DataSet, CalculatedFieldsFollowTheRowAndEdits) {
    People p;
    int calls = 0;
    // Builds Full from Id and Name, e.g. "#1 a" for id 1 and name a, and checks that the handler
    // runs in dsCalcFields.
    p.ds.SetOnCalcFields([&](TDataSet& ds) {
        ++calls;
        EXPECT_EQ(ds.GetState(), dsCalcFields);
        ds.FieldByName("Full").SetAsString("#" + ds.FieldByName("Id").GetAsString() + " " +
                                           ds.FieldByName("Name").GetAsString());
        EXPECT_THROW(ds.FieldByName("Name").SetAsString("x"), EDatabaseError);  // data fields are read-only here
    });
    p.Add(1, "a");
    p.Add(2, "b");
    p.ds.First();
    EXPECT_EQ(p.full.GetAsString(), "#1 a");
    p.ds.Next();
    EXPECT_EQ(p.full.GetAsString(), "#2 b");
    p.ds.Edit();
    p.name.SetAsString("z");  // recalculated while editing
    EXPECT_EQ(p.full.GetAsString(), "#2 z");
    // After Post the dataset is back in dsBrowse and is not left in dsCalcFields by the
    // recalculation.
    p.ds.Post();
    EXPECT_EQ(p.full.GetAsString(), "#2 z");
    EXPECT_EQ(p.ds.GetState(), dsBrowse);
    EXPECT_GT(calls, 0);
}

TEST(DataSet, Locate) {
    People p;
    p.Add(1, "Smith");
    p.Add(2, "smith");
    p.Add(3, "Jones");
    p.ds.Append();
    p.id.SetAsInteger(4);  // NULL name
    p.ds.Post();
    // Each case gives a semicolon list of fields, one value per field, the options and the
    // expected id. Names match case-sensitively unless loCaseInsensitive is given, so "SMITH"
    // finds id 1 only with it. The search starts at the first row, not the current one. "Smi"
    // needs loPartialKey, a space after the semicolon is allowed, text "3" matches integer 3, and
    // a null Variant matches the NULL name of id 4, which "" does not.
    struct Case {
        const char* fields;
        std::vector<Variant> values;
        TLocateOptions options;
        int found;  // id of the row found, 0 for none
    } cases[] = {
        {"Name", {"smith"}, 0, 2},
        {"name", {"SMITH"}, loCaseInsensitive, 1},
        {"Name", {"SMITH"}, 0, 0},
        {"Name", {"Smi"}, 0, 0},
        {"Name", {"Smi"}, loPartialKey, 1},
        {"Name;Id", {"smith", 1}, loCaseInsensitive, 1},
        {"Name; Id", {"smith", 2}, 0, 2},
        {"Id", {"3"}, 0, 3},
        {"Id", {99}, 0, 0},
        {"Name", {Variant()}, 0, 4},
        {"Name", {""}, 0, 0},
    };
    for (const Case& c : cases) {
        p.ds.First();
        p.ds.Next();  // stands on id 2; a failed search stays there
        EXPECT_EQ(p.ds.Locate(c.fields, c.values, c.options), c.found != 0) << c.fields;
        EXPECT_EQ(p.id.GetAsInteger(), c.found ? c.found : 2) << c.fields;
    }
    // An unknown field name, and a value count that differs from the field count, both raise
    // EDatabaseError.
    EXPECT_THROW(p.ds.Locate("Nope", Variant(1)), EDatabaseError);
    EXPECT_THROW(p.ds.Locate("Id;Name", std::vector<Variant>{1}), EDatabaseError);
}

TEST(DataSet, Filter) {
    People p;
    for (int i = 1; i <= 5; ++i) p.Add(i, "n" + std::to_string(i));
    // Only odd ids pass, so of ids 1 to 5 the view holds 1, 3 and 5, and GetRecordCount counts
    // just those.
    p.ds.SetOnFilterRecord([](TDataSet& ds, bool& accept) { accept = ds.FieldByName("Id").GetAsInteger() % 2 == 1; });
    p.ds.SetFiltered(true);
    EXPECT_EQ(p.ds.GetRecordCount(), 3);
    EXPECT_EQ(p.Names(), "n1,n3,n5,");
    p.ds.First();
    p.ds.Edit();
    p.id.SetAsInteger(6);  // no longer passes: leaves the view
    p.ds.Post();
    // Row n1 now has id 6 and is hidden; turning the filter off shows all five rows again.
    EXPECT_EQ(p.Names(), "n3,n5,");
    p.ds.SetFiltered(false);
    EXPECT_EQ(p.ds.GetRecordCount(), 5);
}

TEST(DataSet, FieldDataLinks) {
    People p;
    p.Add(1, "a");
    p.Add(2, "b");
    TDataSource source;
    source.SetDataSet(&p.ds);
    TFieldDataLink link;
    int changes = 0;
    link.SetOnDataChange([&] { ++changes; });
    link.SetDataSource(&source);
    // Matches the field object named "Name" regardless of letter case.
    link.SetFieldName("NAME");
    EXPECT_EQ(link.GetField(), &p.name);
    // Each step runs an action and gives how many OnDataChange calls the link should see. A change
    // to Id alone does not notify a link bound to Name, and DisableControls holds back every
    // notification until EnableControls sends one.
    struct Step {
        const char* what;
        std::function<void()> run;
        int notified;
    } steps[] = {
        {"scroll", [&] { p.ds.Next(); }, 1},
        {"edit", [&] { p.ds.Edit(); }, 1},
        {"own field", [&] { p.name.SetAsString("x"); }, 1},
        {"other field", [&] { p.id.SetAsInteger(9); }, 0},
        {"post", [&] { p.ds.Post(); }, 1},
        {"insert", [&] { p.ds.Append(); }, 1},
        {"cancel", [&] { p.ds.Cancel(); }, 1},
        {"disabled",
         [&] {
             p.ds.DisableControls();
             p.ds.First();
             p.ds.Edit();
             p.name.SetAsString("y");
             p.ds.Post();
         },
         0},
        {"enabled again", [&] { p.ds.EnableControls(); }, 1},
    };
    for (const Step& s : steps) {
        changes = 0;
        s.run();
        EXPECT_EQ(changes, s.notified) << s.what;
    }
    // a destroyed data source leaves its links unlinked
    {
        // The link moves to a source that is destroyed at the end of this block; that unlinks it,
        // so scrolling afterwards notifies nothing.
        TDataSource other;
        other.SetDataSet(&p.ds);
        link.SetDataSource(&other);
    }
    EXPECT_EQ(link.GetDataSource(), nullptr);
    changes = 0;
    p.ds.Next();
    EXPECT_EQ(changes, 0);
}

TEST(DataSet, PersistentFieldsAreBoundByNameAndDetachWhenFreed) {
    TClientDataSet ds;
    ds.GetFieldDefs().Add("A", ftString, 5);
    auto missing = std::make_unique<TStringField>();
    missing->SetFieldName("Nope");
    missing->SetDataSet(&ds);
    // Fails because "Nope" has no column definition, and the dataset stays closed.
    EXPECT_THROW(ds.CreateDataSet(), EDatabaseError);  // a data field without a column
    EXPECT_FALSE(ds.GetActive());
    missing.reset();  // detaches itself
    EXPECT_EQ(ds.FindField("Nope"), nullptr);
    TStringField a;
    // Lower-case "a" binds to column "A", and FieldByName then returns this very object.
    a.SetFieldName("a");
    a.SetDataSet(&ds);
    ds.CreateDataSet();
    EXPECT_THROW(TStringField().SetDataSet(&ds), EDatabaseError);  // only while closed
    EXPECT_EQ(&ds.FieldByName("A"), &a);
}
