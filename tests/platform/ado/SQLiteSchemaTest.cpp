// What the SQLite provider knows of a table (its key columns, the description of result columns) follows
// the schema: a change by this connection or by another one shows at the next statement.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ado/SQLiteProvider.h"

using namespace ado;

namespace {

// A database file with one table, open on two connections.
struct TTwoConnections {
    // Database file in the test temp folder, named with the process id so concurrent test
    // processes use different files.
    std::string Path;
    // Provider is the connection under test; Other is a second connection on the same file, used
    // to change the schema or to take a write lock from outside.
    std::unique_ptr<TProvider> Provider, Other;

    // Removes any leftover file, creates an empty one, opens both connections on it, then creates
    // t through Other, so Provider first meets t as a table another connection made.
    TTwoConnections() {
        Path =
            (std::filesystem::path(::testing::TempDir()) / ("qd-schema-" + std::to_string(getpid()) + ".db")).string();
        std::filesystem::remove(Path);
        std::ofstream(Path).flush();  // an empty file is an empty database
        for (auto* p : {&Provider, &Other}) {
            *p = CreateSQLiteProvider();
            (*p)->Open("Provider=SQLite;Data Source=" + Path);
        }
        // t starts with a as integer primary key (which Identity reports), b with a declared size
        // of 10 and not null, and c as text.
        Other->ExecuteBatch("create table t (a integer primary key, b varchar(10) not null, c text)");
    }
    // Both connections are closed before the file is removed.
    ~TTwoConnections() {
        Provider.reset();
        Other.reset();
        std::filesystem::remove(Path);
    }
};

// Finds a result column by exact name; an absent name throws, so the test fails instead of reading
// a bad reference.
const TColumnInfo& Column(const TResultSet& r, const std::string& name) {
    for (const auto& c : r.Columns)
        if (c.Name == name) return c;
    throw std::runtime_error("no column " + name);
}

// Runs twice on a fresh database each time: first Provider changes the schema itself, then Other
// does, and Provider must see the new table either way.
TEST(SQLiteSchema, KeysAndDescriptionsFollowAChangedTable) {
    // The new t widens b to 20, drops its not null, makes a a plain integer (no longer Identity),
    // adds d, and keys the table on c then a.
    const char* const change =
        "drop table t; create table t (a integer, b varchar(20), c text, d int, primary key (c, a))";
    for (bool byOther : {false, true}) {
        TTwoConnections db;
        auto& Provider = db.Provider;
        // Reads the schema as created, so the checks after the change show that Provider re-reads
        // it.
        auto before = Provider->Execute("select * from t where a > 1", {});
        EXPECT_EQ(Column(before, "b").Size, 10);
        EXPECT_FALSE(Column(before, "b").Nullable);
        EXPECT_TRUE(Column(before, "a").Identity);
        EXPECT_EQ(Provider->KeyColumns("t"), std::vector<std::string>{"a"});

        (byOther ? db.Other : Provider)->ExecuteBatch(change);

        auto after = Provider->Execute("select * from t where a > 2", {});
        ASSERT_EQ(after.Columns.size(), 4u) << byOther;
        EXPECT_EQ(Column(after, "b").Size, 20) << byOther;
        EXPECT_TRUE(Column(after, "b").Nullable) << byOther;
        EXPECT_FALSE(Column(after, "a").Identity) << byOther;
        EXPECT_TRUE(Column(after, "c").Key) << byOther;
        // "T" in capitals: the key lookup ignores the case of the table name and lists key columns
        // in the order of the primary key clause, c before a, not in table order.
        EXPECT_EQ(Provider->KeyColumns("T"), (std::vector<std::string>{"c", "a"})) << byOther;
    }
}

// An unnamed literal column is named by its own text and a quoted alias by the alias; the cases
// come in pairs that differ only in a literal, and each must get its own names.
TEST(SQLiteSchema, ColumnNamesFollowTheLiteralsOfTheStatement) {
    TTwoConnections db;
    auto& Provider = db.Provider;
    // One row, so only the first case returns rows; the others return none and must still describe
    // their columns.
    Provider->ExecuteBatch("insert into t (a, b) values (1, 'x')");
    const struct {
        const char* sql;
        std::vector<std::string> names;
    } cases[] = {
        {"select a, 1 from t where b = 'x'", {"a", "1"}},
        {"select a, 2 from t where b = 'y'", {"a", "2"}},
        {"select a as 'one', b from t where a = 5", {"one", "b"}},
        {"select a as 'two', b from t where a = 6", {"two", "b"}},
    };
    for (const auto& c : cases) {
        auto r = Provider->Execute(c.sql, {});
        std::vector<std::string> names;
        for (const auto& col : r.Columns) names.push_back(col.Name);
        EXPECT_EQ(names, c.names) << c.sql;
    }
}

TEST(SQLiteSchema, QueriesThatDifferInLiteralsAnswerEachForItselfAndLeaveTheDatabaseFree) {
    TTwoConnections db;
    auto& Provider = db.Provider;
    // Rows hold a quote doubled inside a string, the text '2', and a null c, which no comparison
    // on c matches.
    Provider->ExecuteBatch("insert into t (a, b, c) values (1, 'x', 'it''s'), (2, 'y', '2'), (3, 'x', null)");
    const struct {
        const char* sql;
        std::vector<std::int64_t> rows;
    } cases[] = {
        {"select a from t where b = 'x' and a > 1 order by a", {3}},
        {"select a from t where b = 'x' and a > 0 order by a", {1, 3}},
        {"select a from t where b = 'y' and a > 0 order by a", {2}},
        {"select a from t where c = 'it''s' order by 1", {1}},
        {"select a from t where c = 2 order by 1 desc", {2}},
        {"select a from t where c = '2' order by a desc limit 1", {2}},
        {"select a from t where a >= 1 order by 1 desc", {3, 2, 1}},
        {"select a from t where b = \"b\" and a <> 2 order by a", {1, 3}},
    };
    // c = 2 still finds row 2, because SQLite compares the number with text affinity against the
    // text column; in the last case "b" in double quotes names column b, so only a <> 2 filters.
    for (const auto& c : cases) {
        auto r = Provider->Execute(c.sql, {});
        std::vector<std::int64_t> rows;
        for (const auto& row : r.Rows) rows.push_back(std::get<std::int64_t>(row.at(0)));
        EXPECT_EQ(rows, c.rows) << c.sql;
        // No read is left open: another connection may write at once.
        EXPECT_NO_THROW(db.Other->ExecuteBatch("begin exclusive; commit")) << c.sql;
    }
    // A table gone since: the query fails as written, in the words of the database.
    db.Other->ExecuteBatch("drop table t");
    // t was dropped by Other, so Provider's statement fails; the message is SQLite's text, then "
    // in statement: " and the SQL as written.
    try {
        Provider->Execute("select a from t where b = 'z'", {});
        FAIL() << "no error";
    } catch (const EADOError& e) {
        EXPECT_STREQ(e.what(), "no such table: t in statement: select a from t where b = 'z'");
    }
}

}  // namespace
