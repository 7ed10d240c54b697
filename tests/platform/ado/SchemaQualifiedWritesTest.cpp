// A dataset over a table that shares its name with a table of another schema (a temp table over one of main,
// an attached database's table named as one of main) writes its edits, new rows and deletions to its own
// table, and leaves the other one as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ado/ADODB.h"
#include "tests/support/SqliteFiles.h"

using namespace ado;

namespace {

std::string MakeDatabase(const std::string& name, const std::string& sql) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) /
                              ("qd-qualified-" + std::to_string(::getpid()) + "-" + name + ".db"))
                                 .string();
    std::filesystem::remove(path);
    MakeSqliteDatabase(path, sql);
    return path;
}

const char* const KTable = "create table a (id integer primary key, v varchar(20));";

TEST(SchemaQualifiedWrites, AnEditGoesToTheDatasetsOwnTableAmongTablesOfOneName) {
    const struct {
        const char* how;
        const char* sql;    // the dataset's statement
        const char* own;    // the table it reads, as a write must reach it
        const char* other;  // the table of the same name in another schema
    } cases[] = {
        {"a table of main under a temp table of its name", "select * from main.a", "main.a", "temp.a"},
        {"a temp table over a table of main", "select * from a", "temp.a", "main.a"},
        {"a temp table named with its schema", "select id, v from temp.a where id > 0", "temp.a", "main.a"},
        {"an attached table named as one of main", "select * from aux.a", "aux.a", "main.a"},
        {"a table of main beside an attached one of its name", "select * from main.a order by id", "main.a", "aux.a"},
    };
    const struct {
        const char* what;
        const char* own;  // the dataset's own table afterwards
    } operations[] = {
        {"edit", "1=edited;2=y;"},
        {"insert", "1=x;2=y;3=new;"},
        {"delete", "2=y;"},
    };
    const std::string rows = "insert into a (id, v) values (1, 'x'), (2, 'y');";
    for (const auto& c : cases) {
        for (const auto& op : operations) {
            const std::string main = MakeDatabase("main", std::string(KTable) + rows);
            const std::string aux = MakeDatabase("aux", std::string(KTable) + rows);
            TADOConnection connection("Provider=SQLite;Data Source=" + main);
            const bool attached =
                std::string(c.own).rfind("aux.", 0) == 0 || std::string(c.other).rfind("aux.", 0) == 0;
            if (attached)
                connection.GetProvider().Execute("attach database '" + aux + "' as aux", {});
            else
                connection.GetProvider().ExecuteBatch(
                    std::string("create temp table a (id integer primary key, v varchar(20));") +
                    "insert into temp.a (id, v) values (1, 'x'), (2, 'y');");
            const std::string otherBefore = Rows(connection, c.other);

            TADOQuery q;
            q.SetConnection(&connection);
            q.SetSQL(c.sql);
            q.Open();
            EXPECT_EQ(q.GetUpdateTable(), "a") << c.how;
            const std::string what = op.what;
            try {
                if (what == "edit") {
                    q.Edit();
                    q.FieldByName("v").SetAsString("edited");
                    q.Post();
                } else if (what == "insert") {
                    q.Append();
                    q.FieldByName("v").SetAsString("new");
                    q.Post();
                    EXPECT_EQ(q.FieldByName("id").GetAsString(), "3") << c.how << ", " << what;
                } else {
                    q.Delete();
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << c.how << ", " << what << ": " << e.what();
            }
            q.Close();
            EXPECT_EQ(Rows(connection, c.own), op.own) << c.how << ", " << what;
            EXPECT_EQ(Rows(connection, c.other), otherBefore) << c.how << ", " << what;
            connection.Close();
            std::filesystem::remove(main);
            std::filesystem::remove(aux);
        }
    }
}

// A join of two tables of one name in different schemas, each with a key of its own: an edit goes to the
// table the dataset writes, found by that table's key, and the other table stays as it was.
TEST(SchemaQualifiedWrites, AnEditOverAJoinOfTablesOfOneNameGoesToItsOwnTableByItsKey) {
    const struct {
        const char* how;
        const char* sql;
        const char* own;  // the table the edit of "v" reaches
        const char* other;
        const char* after;   // the own table's rows afterwards
        const char* others;  // a column of the other table, changed in the same edit
    } cases[] = {
        {"the attached table before the temp one",
         "select y.k, y.v, x.id, x.v as xv from aux.a y join a x on y.id = x.id order by y.k", "aux.a", "temp.a",
         "1=q;2=edited;", "id"},
        {"main's table first",
         "select x.id, x.v, y.k, y.v as yv from main.a x join aux.a y on y.id = x.id order by y.k", "main.a", "aux.a",
         "1=x;2=edited;", "k"},
        {"the temp table first", "select x.id, x.v, y.k from temp.a x join aux.a y on y.id = x.id order by y.k",
         "temp.a", "aux.a", "1=x;2=edited;", "k"},
        {"the attached table before main's",
         "select y.k, y.v, x.id from aux.a y join main.a x on y.id = x.id order by y.k", "aux.a", "main.a",
         "1=q;2=edited;", "id"},
    };
    for (const auto& c : cases) {
        const std::string main =
            MakeDatabase("join-main", std::string(KTable) + "insert into a values (1, 'x'), (2, 'y');");
        const std::string aux = MakeDatabase(
            "join-aux",
            "create table a (k integer primary key, id int, v text); insert into a values (1, 2, 'p'), (2, 1, 'q');");
        TADOConnection connection("Provider=SQLite;Data Source=" + main);
        connection.GetProvider().Execute("attach database '" + aux + "' as aux", {});
        connection.GetProvider().ExecuteBatch(std::string(KTable).replace(0, 6, "create temp") +
                                              "insert into temp.a values (1, 'x'), (2, 'y');");
        const std::string otherBefore = Rows(connection, c.other);
        const std::string mainBefore = Rows(connection, "main.a");
        TADOQuery q;
        q.SetConnection(&connection);
        q.SetSQL(c.sql);
        q.Open();
        try {
            q.Edit();
            q.FieldByName("v").SetAsString("edited");
            q.FieldByName(c.others).SetAsInteger(7);
            q.Post();
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.how << ": " << e.what();
        }
        q.Close();
        EXPECT_EQ(Rows(connection, c.own), c.after) << c.how;
        EXPECT_EQ(Rows(connection, c.other), otherBefore) << c.how;
        connection.Close();
        std::filesystem::remove(main);
        std::filesystem::remove(aux);
    }
}

// The ordinary case keeps its statements as they always were: a table of main that nothing shadows is
// written by its plain name.
TEST(SchemaQualifiedWrites, ATableOfMainThatNothingShadowsIsWrittenByItsPlainName) {
    const std::string main = MakeDatabase("plain", std::string(KTable) + "insert into a (id, v) values (1, 'x');");
    const std::string aux = MakeDatabase("plain-aux", "create table b (id integer primary key)");
    TADOConnection connection("Provider=SQLite;Data Source=" + main);
    connection.GetProvider().Execute("attach database '" + aux + "' as aux", {});
    connection.GetProvider().ExecuteBatch("create temp table c (id integer primary key)");
    std::vector<std::string> sent;
    connection.SetStatementObserver([&](const TStatementEvent& e) {
        if (e.Kind == TStatementKind::Command) sent.push_back(e.SentText);
    });
    TADOQuery q;
    q.SetConnection(&connection);
    q.SetSQL("select * from a");
    q.Open();
    q.Edit();
    q.FieldByName("v").SetAsString("edited");
    q.Post();
    q.Append();
    q.FieldByName("v").SetAsString("new");
    q.Post();
    q.First();
    q.Delete();
    q.Close();
    EXPECT_EQ(sent, (std::vector<std::string>{"update a set v = ? where id = ? and v = ?",
                                              "insert into a (v) values (?)", "delete from a where id = ?"}));
    connection.Close();
    std::filesystem::remove(main);
    std::filesystem::remove(aux);
}

}  // namespace
