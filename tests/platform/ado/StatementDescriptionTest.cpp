// A result's description (its tables, base columns, types and keys) and a table's key columns are what a
// fresh connection would answer, whatever this connection answered before: for statements that differ only
// in a comment or in how they quote a name, after another process changed an attached database or a key,
// and with a temp table over a table of main.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ado/ADODB.h"
#include "platform/ado/SQLiteProvider.h"
#include "tests/support/SqliteFiles.h"

using namespace ado;

namespace {

// A database file made by the statements given, in the test's temporary folder.
struct TDatabaseFile {
    // The name holds the process id as well as the given name, so two test processes, or two files
    // of one test, get different paths.
    std::string Path;
    TDatabaseFile(const std::string& name, const std::string& sql) {
        Path = (std::filesystem::path(::testing::TempDir()) /
                ("qd-describe-" + std::to_string(::getpid()) + "-" + name + ".db"))
                   .string();
        // Any file left at this path by an earlier run is removed first, so the statements run on
        // a new, empty database.
        std::filesystem::remove(Path);
        MakeSqliteDatabase(Path, sql);
    }
    // The error_code overload keeps a missing file or a failed removal from throwing out of the
    // destructor.
    ~TDatabaseFile() {
        std::error_code ignored;
        std::filesystem::remove(Path, ignored);
    }
    // Copying is refused because each copy's destructor would remove the same file.
    TDatabaseFile(const TDatabaseFile&) = delete;
    TDatabaseFile& operator=(const TDatabaseFile&) = delete;
    std::string ConnectionString() const { return "Provider=SQLite;Data Source=" + Path; }
};

// Opens a provider directly, without a TADOConnection, on the file's connection string; the caller
// owns the provider and its connection.
std::unique_ptr<TProvider> Connect(const TDatabaseFile& file) {
    auto p = CreateSQLiteProvider();
    p->Open(file.ConnectionString());
    return p;
}

// A double is written with 17 significant digits and a trailing f, so 55 stored as a double reads
// "55f" and as an integer "55". Any other alternative of the value reads NULL.
std::string Text(const TValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) {
        std::ostringstream o;
        o.precision(17);
        o << *d << 'f';
        return o.str();
    }
    return "NULL";
}

// Everything a result tells of itself, as one text.
std::string Picture(const TResultSet& r) {
    // Each column gives one line: name|table|base column|type as a number|declared type|size|,
    // then nullable, key and identity as three digits with no separator. So
    // "id|a|id|1|INTEGER|0|011" is not nullable, a key and an identity. Each row then gives one
    // line of values, each followed by ';'.
    std::ostringstream o;
    for (const auto& c : r.Columns)
        o << c.Name << '|' << c.Table << '|' << c.BaseColumn << '|' << static_cast<int>(c.Type) << '|' << c.DeclaredType
          << '|' << c.Size << '|' << c.Nullable << c.Key << c.Identity << '\n';
    for (const auto& row : r.Rows) {
        for (const auto& v : row) o << Text(v) << ';';
        o << '\n';
    }
    return o.str();
}

// Both tables have the same columns and one row each, so an edit that lands on the wrong table
// shows as a changed Description in the other one.
const char* const KSpeedLimits =
    "create table vt_initialspeedlimits (SpeedLimitId integer primary key, Description varchar(40), Allowed float);"
    "create table vt_speedlimit (SpeedLimitId integer primary key, Description varchar(40), Allowed float);"
    "insert into vt_initialspeedlimits values (1, 'initial', 55);"
    "insert into vt_speedlimit values (1, 'company', 65);";

// The two statements of a case differ only in the table they read. The first is opened on the same
// connection before the second, so a description kept from it would send the second's edit to
// vt_initialspeedlimits. Here an apostrophe inside a -- comment must not be taken as the start of
// a string, and a single-quoted name must be read as a table.
TEST(StatementDescription, AnEditGoesToTheTableItsOwnStatementNames) {
    const struct {
        const char* how;
        const char* first;
        const char* second;
    } cases[] = {
        {"a comment holding an apostrophe",
         "select * -- the company's first limits\nfrom vt_initialspeedlimits where Description <> 'none'",
         "select * -- the company's own limits\nfrom vt_speedlimit where Description <> 'none'"},
        {"a single-quoted table name", "select * from 'vt_initialspeedlimits'", "select * from 'vt_speedlimit'"},
    };
    for (const auto& c : cases) {
        // Each case gets a new database, so the edit made by one case is not seen by the next.
        TDatabaseFile db("edit", KSpeedLimits);
        TADOConnection connection(db.ConnectionString());
        TADOQuery first;
        first.SetConnection(&connection);
        first.SetSQL(c.first);
        first.Open();
        EXPECT_EQ(first.GetUpdateTable(), "vt_initialspeedlimits") << c.how;
        first.Close();

        TADOQuery second;
        second.SetConnection(&connection);
        second.SetSQL(c.second);
        second.Open();
        EXPECT_EQ(second.GetUpdateTable(), "vt_speedlimit") << c.how;
        second.Edit();
        second.FieldByName("Description").SetAsString("edited");
        second.Post();
        second.Close();
        // Reads both tables through the connection itself, not through a dataset, so the check
        // does not depend on the datasets' own description.
        auto description = [&](const std::string& table) {
            return Text(connection.Query("select Description from " + table).Rows.at(0).at(0));
        };
        EXPECT_EQ(description("vt_speedlimit"), "edited") << c.how;
        EXPECT_EQ(description("vt_initialspeedlimits"), "initial") << c.how;
    }
}

// The same column is named with and without its schema. Before the change, the bit column holding
// 7 reads as a true boolean; after another process redeclares it integer, both statements must
// read integer 7.
TEST(StatementDescription, AColumnOfAnAttachedDatabaseRetypedByAnotherProcessReadsAsItIsNow) {
    TDatabaseFile main("main", "create table t (id integer primary key)");
    TDatabaseFile aux("aux", "create table flags (id integer primary key, f bit); insert into flags values (1, 7)");
    TADOConnection connection(main.ConnectionString());
    // The attach runs on the provider that the queries below use, so aux is visible to them.
    connection.GetProvider().Execute("attach database '" + aux.Path + "' as aux", {});
    for (const char* sql : {"select id, f from aux.flags", "select id, f from flags"}) {
        TADOQuery q;
        q.SetConnection(&connection);
        q.SetSQL(sql);
        q.Open();
        EXPECT_EQ(q.FieldByName("f").GetDataType(), data::ftBoolean) << sql;
        EXPECT_TRUE(q.FieldByName("f").GetAsBoolean()) << sql;
        q.Close();
    }
    // SQLite cannot change a column's declared type in place, so flags is rebuilt as n with f
    // declared integer, its rows copied over, and then renamed back to flags.
    ASSERT_EQ(InAnotherProcess(aux.Path,
                               "create table n (id integer primary key, f integer);"
                               "insert into n select id, f from flags; drop table flags;"
                               "alter table n rename to flags"),
              "");
    // Each statement runs twice after the change, so a description stored by the first run after
    // it is checked as well.
    for (int reopen = 0; reopen < 2; ++reopen) {
        for (const char* sql : {"select id, f from aux.flags", "select id, f from flags"}) {
            TADOQuery q;
            q.SetConnection(&connection);
            q.SetSQL(sql);
            q.Open();
            EXPECT_EQ(q.FieldByName("f").GetDataType(), data::ftInteger) << sql << ", reopened " << reopen;
            EXPECT_EQ(q.FieldByName("f").GetAsString(), "7") << sql << ", reopened " << reopen;
        }
    }
}

// With attached false, table a is in main and aux holds only other2; with true, a is in aux and
// main has only other. Unqualified "a" must find it either way, and file names whichever database
// holds it.
TEST(StatementDescription, KeyColumnsFollowAKeyChangedByAnotherProcess) {
    const std::string table = "create table a (id integer primary key, code text);";
    for (bool attached : {false, true}) {
        TDatabaseFile main("keys-main",
                           "create table other (x); insert into other values (1);" + (attached ? "" : table));
        TDatabaseFile aux("keys-aux", attached ? table : "create table other2 (x)");
        const std::string& file = attached ? aux.Path : main.Path;
        auto p = Connect(main);
        p->Execute("attach database '" + aux.Path + "' as aux", {});
        // This first read, made while a is as created, gives the provider an answer it could keep
        // before the other process changes the key.
        EXPECT_EQ(p->KeyColumns("a"), std::vector<std::string>{"id"}) << attached;

        // Nothing has run since.
        ASSERT_EQ(InAnotherProcess(file, "drop table a; create table a (id integer, code text primary key)"), "");
        // No statement has run on this connection since the change, so the new key must be found
        // without any prepare noticing the schema moved.
        EXPECT_EQ(p->KeyColumns("a"), std::vector<std::string>{"code"}) << attached;
        // The upper-case name gets the same key, so the table name is matched without regard to
        // case.
        EXPECT_EQ(p->KeyColumns("A"), std::vector<std::string>{"code"}) << attached;

        // A statement that read main only.
        ASSERT_EQ(
            InAnotherProcess(file, "drop table a; create table a (id integer, code text, primary key (code, id))"), "");
        // This statement reads only main; in the attached case the changed table is in aux, so it
        // shows whether noticing one database's change is taken for the other's.
        p->Execute("select x from other", {});
        EXPECT_EQ(p->KeyColumns("a"), (std::vector<std::string>{"code", "id"})) << attached;

        // A statement on the table itself.
        ASSERT_EQ(InAnotherProcess(file, "drop table a;" + table), "");
        // The table is back to id integer primary key, reported as key and identity, not nullable
        // (011).
        EXPECT_EQ(Picture(p->Execute("select id from a", {})), "id|a|id|1|INTEGER|0|011\n") << attached;
        EXPECT_EQ(p->KeyColumns("a"), std::vector<std::string>{"id"}) << attached;
    }
}

// A key read inside a transaction that is then taken back, and a later change that brings the schema's
// version back to the number seen inside it: the key is that of the table as it is now.
TEST(StatementDescription, KeyColumnsReadInATransactionTakenBackAreNotKept) {
    const struct {
        const char* how;
        std::function<void(TProvider&)> takeBack;
        bool byOther;  // the later change is another process's, else this connection's own
    } cases[] = {
        {"the provider's rollback", [](TProvider& p) { p.Rollback(); }, true},
        {"a rollback in a batch", [](TProvider& p) { p.ExecuteBatch("rollback"); }, true},
        {"a failed statement that rolls the transaction back",
         [](TProvider& p) { EXPECT_THROW(p.Execute("insert or rollback into u values (1)", {}), EADOError); }, false},
    };
    for (const auto& c : cases) {
        // The unique x already holding 1 is what makes the third case's insert fail.
        TDatabaseFile db("taken-back", "create table u (x unique); insert into u values (1)");
        auto p = Connect(db);
        p->BeginTransaction();
        // Table b exists only inside the open transaction, and its key, code, is read before the
        // transaction is taken back.
        p->Execute("create table b (id integer, code text primary key)", {});
        EXPECT_EQ(p->KeyColumns("b"), std::vector<std::string>{"code"}) << c.how;
        // In the third case the insert of 1 breaks the unique x, and "or rollback" takes the whole
        // transaction back, dropping b with it, while the provider throws.
        c.takeBack(*p);
        // Made again after the rollback, b has key k; a key remembered from inside the transaction
        // would still read code.
        const char* const again = "create table b (k integer primary key, code text)";
        if (c.byOther) {
            ASSERT_EQ(InAnotherProcess(db.Path, again), "") << c.how;
        } else {
            p->Execute(again, {});
        }
        EXPECT_EQ(p->KeyColumns("b"), std::vector<std::string>{"k"}) << c.how;
        // k is reported as key and identity, not nullable; code is a nullable TEXT column that is
        // not a key (100).
        EXPECT_EQ(Picture(p->Execute("select * from b", {})), "k|b|k|1|INTEGER|0|011\ncode|b|code|6|TEXT|0|100\n")
            << c.how;
    }
}

TEST(StatementDescription, KeyColumnsOfATableNamedWithItsSchemaAreThatTablesOwn) {
    TDatabaseFile main("named-main", "create table a (id integer primary key, code text)");
    TDatabaseFile aux("named-aux", "create table a (id integer, code text, n int, primary key (n, id))");
    auto p = Connect(main);
    p->Execute("attach database '" + aux.Path + "' as aux", {});
    // The temp table shares a's name with main's, so the unqualified name below resolves to it:
    // SQLite looks in temp before main and attached databases.
    p->ExecuteBatch("create temp table a (id integer, code text primary key)");
    const struct {
        const char* table;
        std::vector<std::string> keys;
    } cases[] = {
        {"a", {"code"}},    {"main.a", {"id"}},     {"temp.a", {"code"}}, {"aux.a", {"n", "id"}},
        {"MAIN.A", {"id"}}, {"Aux.a", {"n", "id"}}, {"a", {"code"}},
    };
    for (const auto& c : cases) EXPECT_EQ(p->KeyColumns(c.table), c.keys) << c.table;
}

TEST(StatementDescription, ATempTableOverATableOfMainIsDescribedAsItself) {
    const struct {
        const char* how;
        // Every case makes the same temp a, with code first and both columns in the key, and
        // differs only in how it is taken away again.
        const char* make;  // makes the temp table
        const char* undo;  // leaves main's table in sight again
    } cases[] = {
        {"made and dropped", "create temp table a (code varchar(8), id integer, primary key (id, code))",
         "drop table temp.a"},
        {"made in a transaction rolled back",
         "begin; create temp table a (code varchar(8), id integer, primary key (id, code))", "rollback"},
        {"made under a savepoint rolled back to",
         "savepoint s; create temp table a (code varchar(8), id integer, primary key (id, code))",
         "rollback to s; release s"},
    };
    // Main's a has id as key and identity and code as nullable text. Temp a lists code first, with
    // size 8 from varchar(8), and both columns report key but neither nullable nor identity (010).
    const std::string mainTable = "id|a|id|1|INTEGER|0|011\ncode|a|code|6|TEXT|0|100\n1;x;\n";
    const std::string tempTable = "code|a|code|3|varchar(8)|8|010\nid|a|id|1|INTEGER|0|010\ny;2;\n";
    for (const auto& c : cases) {
        TDatabaseFile db("shadow", "create table a (id integer primary key, code text); insert into a values (1, 'x')");
        auto p = Connect(db);
        auto expect = [&](const char* when, std::vector<std::string> keys, const std::string& picture) {
            EXPECT_EQ(Picture(p->Execute("select * from a", {})), picture) << c.how << ", " << when;
            // Key columns follow the primary key's order, so temp a gives id, code even though
            // code is its first column.
            EXPECT_EQ(p->KeyColumns("a"), keys) << c.how << ", " << when;
        };
        expect("before", {"id"}, mainTable);
        p->ExecuteBatch(c.make);
        // The values go in column order, so temp a gets code 'y' and id 2; main's a keeps only its
        // row 1, x.
        p->Execute("insert into a values ('y', 2)", {});
        expect("with the temp table", {"id", "code"}, tempTable);
        // Once the temp table is gone, "a" means main's table again, and both the result and the
        // key must say so.
        p->ExecuteBatch(c.undo);
        expect("without it again", {"id"}, mainTable);
    }
}

// A query kept by the connection and run again after its table changed: SQLite prepares it again inside
// the run, and the rows and description are those of the statement as prepared then.
TEST(StatementDescription, AKeptQueryRunAfterItsTableChangedAnswersAsANewConnection) {
    const struct {
        const char* how;
        const char* byOther;  // run by another process between the two runs
        // An empty text in any of these three skips that step.
        const char* before;   // run by this connection before the second run
        const char* after;    // and after it, before a third run
    } cases[] = {
        {"a column added by another process", "alter table d add column Added int default 5", "", ""},
        {"a column dropped by another process", "alter table d drop column Name", "", ""},
        {"a column added in a transaction of this connection and rolled back", "",
         "begin; alter table d add column Added int default 5", "rollback"},
    };
    const std::string sql = "select * from d where CompanyId = 1";
    for (const auto& c : cases) {
        TDatabaseFile db("kept",
                         "create table d (DriverId integer primary key, CompanyId int, Name varchar(20));"
                         "insert into d values (1, 1, 'Ann'), (2, 1, 'Bob'), (3, 2, 'Cy')");
        auto p = Connect(db);
        // Every row must have as many values as the description has columns; a description kept
        // from before a column was added or dropped would break this.
        auto run = [&](TProvider& provider) {
            const TResultSet r = provider.Execute(sql, {});
            for (const auto& row : r.Rows) EXPECT_EQ(row.size(), r.Columns.size()) << c.how;
            return Picture(r);
        };
        // Each call opens a new provider on the same file, so it answers from the schema as it is
        // then.
        auto fresh = [&] { return run(*Connect(db)); };
        EXPECT_EQ(run(*p), fresh()) << c.how << ", first run";
        if (*c.byOther) {
            ASSERT_EQ(InAnotherProcess(db.Path, c.byOther), "") << c.how;
        }
        if (*c.before) p->ExecuteBatch(c.before);
        const std::string second = run(*p);
        if (*c.byOther) {
            EXPECT_EQ(second, fresh()) << c.how << ", second run";
        } else {
            // The rollback case's column is not committed, so no other connection can see it; the
            // second run is only checked to show Added.
            EXPECT_NE(second.find("Added|d|Added|"), std::string::npos) << c.how << "\n" << second;
        }
        if (*c.after) p->ExecuteBatch(c.after);
        // After the rollback, the third run must again match a new connection, without the Added
        // column.
        EXPECT_EQ(run(*p), fresh()) << c.how << ", third run";
    }
}

// ---- generated statements: one long-lived connection answers as a new one ----

const char* const KMainTables =
    "create table t1 (id integer primary key, n int not null, r real, s varchar(20), b bit, d datetime, m text,"
    " bl blob);"
    "create index ix_t1 on t1 (n);"
    "create table t2 (id integer primary key autoincrement, n integer, r float, s nvarchar(10) not null,"
    " b boolean, d date, m ntext, bl image);"
    "create index ix_t2 on t2 (s);"
    "create table \"t 3\" (id int, n int, r double, s char(8), b bit, d datetime, m text, bl varbinary(16),"
    " primary key (n, id));"
    "create index \"ix t3\" on \"t 3\" (r);"
    "insert into t1 values (1, 2, 1.5, 'a''b', 1, '2021-03-04 05:06:07', 'it''s -- x', x'0a0b'),"
    " (2, 5, 2.25, '--', 0, '2019-01-01 00:00:00', '/* x */', null), (3, 7, null, 'b', null, null, null, x'00'),"
    " (4, 2, -1, '/* x */', 1, '2020-06-30 23:59:59', 'xx', null);"
    "insert into t2 values (1, 3, 0.5, 'b', 0, '2022-02-02', 'm''1', null), (3, 5, 9.75, 'a''b', 1, null,"
    " 'x', x'ff'), (5, null, 2, '--', 1, '2018-12-31', null, null);"
    "insert into \"t 3\" values (1, 1, 1.0, 'b', 1, '2020-01-01 00:00:00', 'x', null),"
    " (2, 1, 3.5, 'a''b', 0, null, '--', x'01'), (3, 5, null, '/* x */', null, '2024-05-05 10:00:00', null, null);";

// aux's t1 has main's name but other declared types and the key (id, n), so only the schema named
// decides which t1 is described. t4 exists only in aux, so unqualified t4 must be found there.
const char* const KAuxTables =
    "create table t1 (id integer, n int, r real, s varchar(5), b bit not null default 0, d time, m text(100),"
    " bl blob, primary key (id, n));"
    "create index ix_aux on t1 (s);"
    "create table t4 (id integer primary key, n int, r real, s varchar(40), b bit, d datetime, m text, bl blob);"
    "insert into t1 values (1, 2, 8.5, 'q', 1, '10:00:00', 'aux', null), (2, 3, null, 'a''b', 0, null, null, x'02');"
    "insert into t4 values (1, 9, 0.25, '--', 1, '2023-07-07 07:07:07', 'four', null), (2, 3, 4, 'b', 0, null, null,"
    " null);";

// The same on every connection: the attached database and a temp table over main's t2.
void Prepare(TADOConnection& connection, const std::string& auxPath) {
    // On every connection, both kept and new, temp t2 hides main's t2 from unqualified names, and
    // its key is s, unlike main's id.
    TProvider& p = connection.GetProvider();
    p.Execute("attach database '" + auxPath + "' as aux", {});
    p.ExecuteBatch(
        "create temp table t2 (id integer, n int, r real, s varchar(12) primary key, b bit, d datetime, m text,"
        " bl blob);"
        "insert into temp.t2 values (1, 4, 4.5, 'a''b', 1, null, 'temp', null), (2, 5, null, 'z', 0,"
        " '2017-01-01 01:01:01', null, null);");
}

// One table as a statement may name it, with an index of it as INDEXED BY may name it (empty: none).
struct TTableName {
    const char* Name;
    const char* Index;
};

// The same tables written bare, double-quoted, backticked, single-quoted, upper-cased and
// schema-qualified. An empty Index leaves out INDEXED BY for that form.
const TTableName KTables[] = {
    {"t1", "ix_t1"},      {"\"t1\"", "'ix_t1'"},  {"`t1`", ""},
    {"'t1'", "'ix_t1'"},  {"main.t1", "ix_t1"},   {"main.'t1'", "\"ix_t1\""},
    {"'main'.'t1'", ""},  {"T1", "IX_T1"},        {"t2", ""},
    {"'t2'", ""},         {"main.t2", "'ix_t2'"}, {"main.'t2'", "ix_t2"},
    {"temp.t2", ""},      {"'temp'.'t2'", ""},    {"\"t 3\"", "\"ix t3\""},
    {"'t 3'", "'ix t3'"}, {"aux.t1", "ix_aux"},   {"aux.'t1'", "'ix_aux'"},
    {"t4", ""},           {"'t4'", ""},           {"aux.t4", ""},
};

// Comments holding quotes, apostrophes, keywords and table names, each with whitespace on both
// sides so the tokens around them never run together; the first is a plain space.
const char* const KComments[] = {
    " ",      " -- it's\n",    " /* don't */ ",     " -- \"x\" 'y\n", " /* 'a' \"b\" */ ", " -- from t2 where 'x\n",
    " /**/ ", "\n-- ' t1 '\n", " /* 5 'it''s' */ ",
};

// Column lists for the one-table form, with literals, expressions, aliases spelled like real
// columns, and x.* beside a literal.
const char* const KSingleColumns[] = {
    "*",
    "id, n, s",
    "id, s, 'lit' as c, n",
    "s, 1, 'it''s', 2.5, x'0A', null, -3, 1e3, id",
    "n + 1, upper(s), id",
    "b, d, m, bl, id",
    "id as \"key\", r, 'it''s' as \"s\"",
    "x.*, 'x'",
};

const char* const KJoinColumns[] = {"*", "x.id, y.s, x.n", "y.*, x.s", "x.id, 'lit' as c, y.b", "y.d, x.*"};

const char* const KConditions[] = {
    "",
    " where x.n > 3",
    " where x.s = 'a''b'",
    " where x.s <> '--'",
    " where x.r >= 1.5",
    " where x.b = 1",
    " where x.d > '2020-01-01'",
    " where x.m like '%x%'",
    " where x.id in (1, 2, 3)",
    " where x.s = '/* x */'",
    " where x.n = 2",
    " where x.n = 5",
    " where x.s = 'b'",
    " where x.id > 1 and x.s <> 'it''s'",
};

const char* const KOrders[] = {"", " order by 1", " order by 1 desc", " order by x.id desc"};

const char* const KUsing[] = {"id", "'id'", "\"id\"", "[id]"};

// The choices of one generated statement; a pair changes one of them.
struct TStatementChoice {
    // Each member is an index into its matching array; Form picks one of four shapes, and any
    // value above 2 means the ON join. Comment holds four slots: after select, after the column
    // list, before the condition and, in the comma form only, after the comma.
    unsigned Form, Table, Other, Columns, JoinColumns, Condition, Order, Using, Indexed;
    unsigned Comment[4];

    // With Form 0, Table 4, Columns 1, Indexed 1, all Comment 0 and Condition and Order 0, this
    // builds "select id, n, s from main.t1 as x indexed by ix_t1 ", trailing space included.
    std::string Text() const {
        const TTableName& t = KTables[Table];
        const TTableName& u = KTables[Other];
        std::string sql = "select";
        sql += KComments[Comment[0]];
        switch (Form) {
        case 0:  // one table
            sql += KSingleColumns[Columns];
            sql += KComments[Comment[1]];
            sql += std::string("from ") + t.Name + " as x";
            // INDEXED BY is added only in the one-table form, and only for a table form that has
            // an index to name.
            if (Indexed && *t.Index) sql += std::string(" indexed by ") + t.Index;
            break;
        case 1:  // join with USING
            sql += KJoinColumns[JoinColumns];
            sql += KComments[Comment[1]];
            sql += std::string("from ") + t.Name + " as x join " + u.Name + " as y using (" + KUsing[Using] + ")";
            break;
        case 2:  // two tables by a comma
            sql += KJoinColumns[JoinColumns];
            sql += KComments[Comment[1]];
            sql += std::string("from ") + t.Name + " as x," + KComments[Comment[3]] + u.Name + " y";
            break;
        default:  // join with ON
            sql += KJoinColumns[JoinColumns];
            sql += KComments[Comment[1]];
            sql += std::string("from ") + t.Name + " x left join " + u.Name + " as y on x.id = y.id";
            break;
        }
        sql += KComments[Comment[2]];
        std::string condition = KConditions[Condition];
        // The comma form always gets x.id = y.id, added after any drawn condition with and, so it
        // never becomes a bare cross product.
        if (Form == 2) condition = condition.empty() ? " where x.id = y.id" : condition + " and x.id = y.id";
        sql += condition;
        sql += KOrders[Order];
        return sql;
    }
};

template <typename T, size_t N>
constexpr unsigned Count(const T (&)[N]) {
    // The array's length is given as unsigned so it can be passed straight to pick.
    return static_cast<unsigned>(N);
}

TStatementChoice Draw(std::mt19937& random) {
    // random() % n gives a value from 0 to n - 1.
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    // Every choice is drawn even when Form leaves it unused, so the variant in Vary can switch its
    // change onto a field the statement already has.
    TStatementChoice c{};
    c.Form = pick(4);
    c.Table = pick(Count(KTables));
    c.Other = pick(Count(KTables));
    c.Columns = pick(Count(KSingleColumns));
    c.JoinColumns = pick(Count(KJoinColumns));
    c.Condition = pick(Count(KConditions));
    c.Order = pick(Count(KOrders));
    c.Using = pick(Count(KUsing));
    c.Indexed = pick(2);
    for (auto& comment : c.Comment) comment = pick(Count(KComments));
    return c;
}

// The same statement with one choice drawn again: most often the table, which a shared description would
// carry over.
TStatementChoice Vary(TStatementChoice c, std::mt19937& random) {
    // Picks 0 and 1 both redraw Table, so the table changes in two draws out of six. A redraw can
    // land on the same value, so a pair may hold the same statement twice.
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    switch (pick(6)) {
    case 0:
    case 1: c.Table = pick(Count(KTables)); break;
    case 2: c.Other = pick(Count(KTables)); break;
    case 3: c.Comment[pick(4)] = pick(Count(KComments)); break;
    case 4: c.Condition = pick(Count(KConditions)); break;
    default: c.Columns = pick(Count(KSingleColumns)); break;
    }
    return c;
}

// What a connection answers for a statement: the result with its description, and the dataset's update
// table; or the error.
std::string Answer(TADOConnection& connection, const std::string& sql) {
    // The rows and description come from Query; the update table comes from a dataset opened on
    // the same text. Any std::exception becomes an "error: " answer, so a failure is compared like
    // a result.
    try {
        std::string answer = Picture(connection.Query(sql));
        TADOQuery q;
        q.SetConnection(&connection);
        q.SetSQL(sql);
        q.Open();
        return answer + "update table: " + q.GetUpdateTable() + "\n";
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

TEST(StatementDescription, GeneratedStatementPairsAnswerOnALongLivedConnectionAsOnANewOne) {
    TDatabaseFile main("pairs-main", KMainTables);
    TDatabaseFile aux("pairs-aux", KAuxTables);
    TADOConnection kept(main.ConnectionString());
    Prepare(kept, aux.Path);
    // The fixed seed draws the same statements on every run, and the loop stops after five
    // differences to keep the output short.
    std::mt19937 random(4242);
    int errors = 0, differences = 0;
    const int pairs = 300;
    for (int n = 0; n < pairs && differences < 5; ++n) {
        const TStatementChoice first = Draw(random);
        const TStatementChoice second = Vary(first, random);
        // Both statements run back to back on the kept connection, so whatever the first left
        // behind is still in place when the second runs.
        for (const auto& choice : {first, second}) {
            const std::string sql = choice.Text();
            const std::string longLived = Answer(kept, sql);
            // Each statement gets its own new connection, prepared like the kept one, as the
            // answer to compare with.
            TADOConnection fresh(main.ConnectionString());
            Prepare(fresh, aux.Path);
            const std::string asNew = Answer(fresh, sql);
            // rfind with position 0 only checks whether the answer starts with "error: ".
            if (asNew.rfind("error: ", 0) == 0) ++errors;
            if (longLived != asNew) ++differences;
            EXPECT_EQ(longLived, asNew) << "statement: " << sql << "\nafter: " << first.Text();
        }
    }
    // The statements are meant to run: an error is a mistake of the generator, and hides the comparison.
    EXPECT_EQ(errors, 0);
}

}  // namespace
