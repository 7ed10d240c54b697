// What the ODBC provider keeps of an SQLite database's catalogue (a table's columns, declared types and key)
// is what a fresh look would answer: after another process changed a key or retyped a column, of main or of
// an attached database, and after this connection made a temp table over a table of main and took it back.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ado/ADODB.h"
#include "platform/ado/OdbcProvider.h"
#include "tests/platform/odbc/OdbcTestSupport.h"
#include "tests/support/SqliteFiles.h"

using namespace ado;
using odbc_test::SQLiteOdbcString;

namespace {

using TKeys = std::vector<std::string>;

TEST(OdbcCatalogFreshness, KeyColumnsFollowAKeyChangedByAnotherProcess) {
    const std::string table = "create table a (id integer primary key, code text);";
    for (bool attached : {false, true}) {
        odbc_test::TScratchFolder folder;
        const std::string main = folder.File("main.db"), aux = folder.File("aux.db");
        MakeSqliteDatabase(main, "create table other (x); insert into other values (1);" + (attached ? "" : table));
        MakeSqliteDatabase(aux, attached ? table : "create table other2 (x)");
        const std::string& file = attached ? aux : main;
        auto p = CreateOdbcProvider();
        p->Open(SQLiteOdbcString(main));
        p->Execute("attach database '" + aux + "' as aux", {});
        EXPECT_EQ(p->KeyColumns("a"), TKeys{"id"}) << attached;

        // Nothing has run since.
        ASSERT_EQ(InAnotherProcess(file, "drop table a; create table a (id integer, code text primary key)"), "");
        EXPECT_EQ(p->KeyColumns("a"), TKeys{"code"}) << attached;

        // A statement that read another table.
        ASSERT_EQ(
            InAnotherProcess(file, "drop table a; create table a (id integer, code text, primary key (code, id))"), "");
        p->Execute("select x from other", {});
        EXPECT_EQ(p->KeyColumns("a"), (TKeys{"code", "id"})) << attached;

        // A statement on the table itself: its description and the key agree with the table as it is now.
        ASSERT_EQ(InAnotherProcess(file, "drop table a;" + table), "");
        const TResultSet r = p->Execute("select id, code from a", {});
        ASSERT_EQ(r.Columns.size(), 2u);
        EXPECT_TRUE(r.Columns[0].Key && r.Columns[0].Identity) << attached;
        EXPECT_FALSE(r.Columns[1].Key) << attached;
        EXPECT_EQ(p->KeyColumns("a"), TKeys{"id"}) << attached;
    }
}

// A long-lived connection reads a flag column that another process retyped from bit to integer as the
// number it now holds, not as True.
TEST(OdbcCatalogFreshness, AColumnRetypedByAnotherProcessReadsAsItIsNow) {
    RegisterOdbcProvider();
    for (bool attached : {false, true}) {
        odbc_test::TScratchFolder folder;
        const std::string main = folder.File("main.db"), aux = folder.File("aux.db");
        const std::string flags = "create table flags (id integer primary key, f bit); insert into flags values (1, 7)";
        MakeSqliteDatabase(main, attached ? "create table t (id integer primary key)" : flags);
        MakeSqliteDatabase(aux, attached ? flags : "create table t2 (id integer primary key)");
        TADOConnection connection(SQLiteOdbcString(main));
        connection.GetProvider().Execute("attach database '" + aux + "' as aux", {});
        const std::vector<std::string> statements = {
            "select id, f from flags", attached ? "select id, f from aux.flags" : "select id, f from main.flags"};
        for (const auto& sql : statements) {
            TADOQuery q;
            q.SetConnection(&connection);
            q.SetSQL(sql);
            q.Open();
            EXPECT_EQ(q.FieldByName("f").GetDataType(), data::ftBoolean) << sql;
            EXPECT_TRUE(q.FieldByName("f").GetAsBoolean()) << sql;
        }
        ASSERT_EQ(InAnotherProcess(attached ? aux : main,
                                   "create table n (id integer primary key, f integer);"
                                   "insert into n select id, f from flags; drop table flags;"
                                   "alter table n rename to flags"),
                  "");
        for (int reopen = 0; reopen < 2; ++reopen) {
            for (const auto& sql : statements) {
                TADOQuery q;
                q.SetConnection(&connection);
                q.SetSQL(sql);
                q.Open();
                EXPECT_EQ(q.FieldByName("f").GetDataType(), data::ftInteger) << sql << ", reopened " << reopen;
                EXPECT_EQ(q.FieldByName("f").GetAsString(), "7") << sql << ", reopened " << reopen;
            }
        }
        connection.Close();
    }
    UnregisterProvider("ODBC");
}

// This connection's own temp table over a table of main, and one taken back by a rollback: a temp schema
// brought back to a version seen before holds other tables than it held then.
TEST(OdbcCatalogFreshness, ATempTableOverATableOfMainIsAnsweredAsItself) {
    const struct {
        const char* how;
        const char* make;    // makes the temp table
        const char* undo;    // leaves main's table in sight again
        const char* remake;  // makes another temp table at once, before anything looks
    } cases[] = {
        {"made and dropped", "create temp table a (code varchar(8), id integer, primary key (id, code))",
         "drop table temp.a", ""},
        {"made in a transaction rolled back",
         "begin; create temp table a (code varchar(8), id integer, primary key (id, code))", "rollback", ""},
        {"made under a savepoint rolled back to",
         "savepoint s; create temp table a (code varchar(8), id integer, primary key (id, code))",
         "rollback to s; release s", ""},
        {"rolled back and made again another way",
         "begin; create temp table a (code varchar(8), id integer, primary key (id, code))", "rollback",
         "create temp table a (code varchar(8) primary key, id integer)"},
    };
    for (const auto& c : cases) {
        odbc_test::TScratchFolder folder;
        const std::string main = folder.File("main.db");
        MakeSqliteDatabase(main, "create table a (id integer primary key, code text); insert into a values (1, 'x')");
        auto p = CreateOdbcProvider();
        p->Open(SQLiteOdbcString(main));
        EXPECT_EQ(p->KeyColumns("a"), TKeys{"id"}) << c.how << ", before";
        p->ExecuteBatch(c.make);
        EXPECT_EQ(p->KeyColumns("a"), (TKeys{"id", "code"})) << c.how << ", with the temp table";
        const TResultSet r = p->Execute("select code, id from a", {});
        ASSERT_EQ(r.Columns.size(), 2u);
        EXPECT_EQ(r.Columns[0].DeclaredType, "varchar(8)") << c.how;
        EXPECT_TRUE(r.Columns[0].Key) << c.how;
        p->ExecuteBatch(c.undo);
        if (*c.remake) {
            p->ExecuteBatch(c.remake);
            EXPECT_EQ(p->KeyColumns("a"), TKeys{"code"}) << c.how << ", made again";
            continue;
        }
        EXPECT_EQ(p->KeyColumns("a"), TKeys{"id"}) << c.how << ", without it again";
        const TResultSet again = p->Execute("select code, id from a", {});
        ASSERT_EQ(again.Columns.size(), 2u);
        EXPECT_EQ(again.Columns[0].DeclaredType, "TEXT") << c.how;
        EXPECT_FALSE(again.Columns[0].Key) << c.how;
    }
}

TEST(OdbcCatalogFreshness, KeyColumnsOfATableNamedWithItsSchemaAreThatTablesOwn) {
    odbc_test::TScratchFolder folder;
    const std::string main = folder.File("main.db"), aux = folder.File("aux.db");
    MakeSqliteDatabase(main, "create table a (id integer primary key, code text)");
    MakeSqliteDatabase(aux, "create table a (id integer, code text, n int, primary key (n, id))");
    auto p = CreateOdbcProvider();
    p->Open(SQLiteOdbcString(main));
    p->Execute("attach database '" + aux + "' as aux", {});
    p->ExecuteBatch("create temp table a (id integer, code text primary key)");
    const struct {
        const char* table;
        TKeys keys;
    } cases[] = {
        {"a", {"code"}},    {"main.a", {"id"}},     {"temp.a", {"code"}}, {"aux.a", {"n", "id"}},
        {"MAIN.A", {"id"}}, {"Aux.a", {"n", "id"}}, {"a", {"code"}},
    };
    for (const auto& c : cases) EXPECT_EQ(p->KeyColumns(c.table), c.keys) << c.table;
}

// A key read inside a transaction that is then taken back, and a later change that brings the schema's
// version back to the number seen inside it: the key is that of the table as it is now.
TEST(OdbcCatalogFreshness, KeyColumnsReadInATransactionTakenBackAreNotKept) {
    const struct {
        const char* how;
        bool failedStatement;  // else the provider's rollback; the later change is then another process's
    } cases[] = {
        {"the provider's rollback", false},
        {"a failed statement that rolls the transaction back", true},
    };
    for (const auto& c : cases) {
        odbc_test::TScratchFolder folder;
        const std::string main = folder.File("main.db");
        MakeSqliteDatabase(main, "create table u (x unique); insert into u values (1)");
        auto p = CreateOdbcProvider();
        p->Open(SQLiteOdbcString(main));
        p->BeginTransaction();
        p->Execute("create table b (id integer, code text primary key)", {});
        EXPECT_EQ(p->KeyColumns("b"), TKeys{"code"}) << c.how;
        const char* const again = "create table b (k integer primary key, code text)";
        if (c.failedStatement) {
            EXPECT_THROW(p->Execute("insert or rollback into u values (1)", {}), EADOError) << c.how;
            p->Execute(again, {});
        } else {
            p->Rollback();
            ASSERT_EQ(InAnotherProcess(main, again), "") << c.how;
        }
        EXPECT_EQ(p->KeyColumns("b"), TKeys{"k"}) << c.how;
    }
}

// Through ODBC as through the embedded provider: a dataset over a table that shares its name with one of
// another schema writes to its own table.
TEST(OdbcCatalogFreshness, AnEditGoesToTheDatasetsOwnTableAmongTablesOfOneName) {
    const struct {
        const char* how;
        const char* sql;
        const char* own;
        const char* other;
    } cases[] = {
        {"a table of main under a temp table of its name", "select * from main.a", "main.a", "temp.a"},
        {"a temp table over a table of main", "select * from a", "temp.a", "main.a"},
        {"an attached table named as one of main", "select * from aux.a", "aux.a", "main.a"},
    };
    RegisterOdbcProvider();
    const std::string table =
        "table a (id integer primary key, v varchar(20));"
        "insert into a values (1, 'x'), (2, 'y');";
    for (const auto& c : cases) {
        odbc_test::TScratchFolder folder;
        const std::string main = folder.File("main.db"), aux = folder.File("aux.db");
        MakeSqliteDatabase(main, "create " + table);
        MakeSqliteDatabase(aux, "create " + table);
        TADOConnection connection(SQLiteOdbcString(main));
        if (std::string(c.own) == "aux.a")
            connection.GetProvider().Execute("attach database '" + aux + "' as aux", {});
        else
            connection.GetProvider().ExecuteBatch("create temp " + table);
        const std::string before = Rows(connection, c.other);
        TADOQuery q;
        q.SetConnection(&connection);
        q.SetSQL(c.sql);
        q.Open();
        q.Edit();
        q.FieldByName("v").SetAsString("edited");
        q.Post();
        q.Close();
        EXPECT_EQ(Rows(connection, c.own), "1=edited;2=y;") << c.how;
        EXPECT_EQ(Rows(connection, c.other), before) << c.how;
        connection.Close();
    }
    UnregisterProvider("ODBC");
}

}  // namespace
