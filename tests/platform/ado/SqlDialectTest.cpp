// The dialect adapter on its own: which texts it rewrites, how, and what it refuses.
#include <gtest/gtest.h>

#include "platform/ado/Provider.h"
#include "platform/ado/SqlDialect.h"

using namespace ado;

namespace {

// Name is also the test name; SqlServer is the input; SQLite lists the expected statements in
// order, each with its text and IfTableExists, the table a guarded seeding names, or "" for none.
struct TRewriteCase {
    const char* Name;
    const char* SqlServer;
    std::vector<TSQLiteStatement> SQLite;
};

// The outputs keep the input's spacing except where a token goes: "top 1 " leaves with one blank
// and its limit goes at the end of its own statement, inside a subquery's closing parenthesis; a
// lock hint leaves with the blank before it, and one glued between names leaves a single blank;
// the sysobjects guard leaves only the insert, with its table in IfTableExists and the select's
// parentheses dropped; an added FROM after a split "delete t" is in capitals.
const TRewriteCase RewriteCases[] = {
    {"plain statement stays as it is",
     "select * from vt_driver where 1 = 0",
     {{"select * from vt_driver where 1 = 0", ""}}},
    {"top 1 becomes limit 1",
     "select top 1 * from vt_driver  where  CompanyId = 5 and DriverId > 12 order by  DriverId asc ",
     {{"select * from vt_driver  where  CompanyId = 5 and DriverId > 12 order by  DriverId asc limit 1", ""}}},
    {"top without order",
     "select top 1 * from vt_driver where DriverId = 7",
     {{"select * from vt_driver where DriverId = 7 limit 1", ""}}},
    {"top in parentheses and inside a subquery",
     "select * from t where a in (select top (3) a from u order by a) and b = 1",
     {{"select * from t where a in (select a from u order by a limit 3) and b = 1", ""}}},
    {"top after distinct", "SELECT DISTINCT TOP 2 a FROM t", {{"SELECT DISTINCT a FROM t limit 2", ""}}},
    {"insert without into", "INSERT vt_x(a, b) VALUES (1, 2)", {{"INSERT INTO vt_x(a, b) VALUES (1, 2)", ""}}},
    {"delete without from", "DELETE vt_region WHERE RegionId=7", {{"DELETE FROM vt_region WHERE RegionId=7", ""}}},
    {"delete with from stays",
     "delete from vt_driver_xlate where CompanyId = 5 and DriverId = 3",
     {{"delete from vt_driver_xlate where CompanyId = 5 and DriverId = 3", ""}}},
    {"N strings lose their prefix, inner quotes stay doubled",
     "select * from t where a = N'O''Brien'",
     {{"select * from t where a = 'O''Brien'", ""}}},
    {"a word ending in n before a string is not a prefix",
     "select * from t where a in('x')",
     {{"select * from t where a in('x')", ""}}},
    {"guarded seeding with select in parentheses",
     "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initialspeedlimits]') and "
     "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_speedlimit(CompanyId, Description, Posted, Allowed, IsCustom, "
     "Color) (SELECT 5, Description, Posted, Allowed, IsCustom, Color  FROM vt_initialspeedlimits where Units = 'MPH')",
     {{"INSERT INTO vt_speedlimit(CompanyId, Description, Posted, Allowed, IsCustom, Color)  SELECT 5, Description, "
       "Posted, Allowed, IsCustom, Color  FROM vt_initialspeedlimits where Units = 'MPH'",
       "vt_initialspeedlimits"}}},
    {"guarded seeding, select right after the column list",
     "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initial_properties]') and "
     "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_properties(PropertyScope, PropertyValue)SELECT PropertyScope, "
     "PropertyValue FROM vt_initial_properties",
     {{"INSERT INTO vt_properties(PropertyScope, PropertyValue)SELECT PropertyScope, PropertyValue FROM "
       "vt_initial_properties",
       "vt_initial_properties"}}},
    {"declare batch keeps only the insert",
     " declare @companyId integer  insert into vt_company (CompanyCode, DefaultJurisdiction) values ('ACME', 'US "
     "70:8') "
     " set @companyId = (select CompanyId from vt_company  where CompanyCode = 'ACME') ",
     {{"insert into vt_company (CompanyCode, DefaultJurisdiction) values ('ACME', 'US 70:8')", ""}}},
    {"statements without separators are split",
     "update t set a = 1 where b = 2 delete t where c = 3 select 1",
     {{"update t set a = 1 where b = 2", ""}, {"delete FROM t where c = 3", ""}, {"select 1", ""}}},
    {"union stays one statement",
     "select a from t union select a from u",
     {{"select a from t union select a from u", ""}}},
    {"semicolons split", "delete from a; delete from b;", {{"delete from a", ""}, {"delete from b", ""}}},
    {"bracketed names and parameters pass",
     "insert into t ([Rule], b) values (?, ?)",
     {{"insert into t ([Rule], b) values (?, ?)", ""}}},
    {"top inside a string is left alone", "select 'select top 1' from t", {{"select 'select top 1' from t", ""}}},
    {"a verb glued to a bracketed name",
     "INSERT[vt_x](a) VALUES (1) DELETE[vt_x] WHERE a = 1",
     {{"INSERT INTO [vt_x](a) VALUES (1)", ""}, {"DELETE FROM [vt_x] WHERE a = 1", ""}}},
    {"every dbo prefix goes, also one right after another",
     "select dbo.t.a from dbo.dbo.t",
     {{"select t.a from t", ""}}},
    {"lock hints of a table go with the blank before them",
     "select CompanyId from vt_company with (updlock, holdlock) where CompanyCode = 'ACME'",
     {{"select CompanyId from vt_company where CompanyCode = 'ACME'", ""}}},
    {"lock hints after an alias, in capitals, at the end",
     "SELECT c.CompanyId FROM vt_company c WITH ( UPDLOCK ,ROWLOCK )",
     {{"SELECT c.CompanyId FROM vt_company c", ""}}},
    {"lock hints of every table of a join and of an update",
     "select a from t with (serializable) join [u]with(xlock)on t.id = u.id update v with (tablockx) set a = 1",
     {{"select a from t join [u] on t.id = u.id", ""}, {"update v set a = 1", ""}}},
    {"a hint inside a string is left alone",
     "select 'from t with (updlock)' from t",
     {{"select 'from t with (updlock)' from t", ""}}},
};

// Runs GivesTheSQLiteStatements once for each entry of RewriteCases.
class SqlDialectRewrite : public ::testing::TestWithParam<TRewriteCase> {};

TEST_P(SqlDialectRewrite, GivesTheSQLiteStatements) {
    const TRewriteCase& c = GetParam();
    // The count is checked first, and the whole translation is printed if it is wrong, so the loop
    // below never reads past either list.
    std::vector<TSQLiteStatement> got = TranslateToSQLite(c.SqlServer);
    ASSERT_EQ(got.size(), c.SQLite.size()) << TranslatedText(got);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Text, c.SQLite[i].Text) << "statement " << i;
        // An empty IfTableExists means the statement runs unconditionally; a table name means the
        // statement depends on that table existing.
        EXPECT_EQ(got[i].IfTableExists, c.SQLite[i].IfTableExists) << "statement " << i;
    }
}

// Each character of a case name that is not a letter or digit becomes an underscore, e.g. "top 1
// becomes limit 1" gives "top_1_becomes_limit_1"; googletest needs such names, and two cases that
// map to the same name would clash.
INSTANTIATE_TEST_SUITE_P(Forms, SqlDialectRewrite, ::testing::ValuesIn(RewriteCases), [](const auto& instance) {
    std::string n;
    // isalnum gets an unsigned char because a negative char value is undefined behaviour for it.
    for (const char* p = instance.param.Name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// Every text here must be refused with an EADOError whose message holds the whole input: SQL
// Server functions, procedure calls, variables, temp tables and joins in update or delete; hints
// that SQLite cannot honour, or are malformed, such as empty, with a trailing comma, or without a
// comma; if-guards other than the exact sysobjects form; unbalanced quotes or parentheses; a
// parenthesized seeding select that holds more than one statement; and texts that stop where a
// form needs more.
TEST(SqlDialectRefuse, SqlServerOnlyFormsNameTheStatement) {
    const char* refused[] = {
        "exec DeleteCompany 'ACME'",
        "select getdate()",
        "select isnull(a, 0) from t",
        "select * from vt_driver with (nolock)",
        // hints that read less than a plain read, skip rows or choose a plan change what SQLite would do
        "select * from vt_driver with (updlock, readpast)",
        "select * from vt_driver with (index(ix_driver))",
        "select * from vt_driver with (updlock holdlock)",
        "select * from vt_driver with ()",
        "select * from vt_driver with (updlock,)",
        "select top 10 percent * from t",
        "declare @id integer set @id = (select 1) delete from t where id = @id",
        "select @@identity",
        "update t set a = 1 from t join u on t.id = u.id",
        "delete t from t join u on t.id = u.id",
        "if exists (select * from t) delete from t",
        "if object_id('t') is not null drop table t",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[sales].[t]') and "
        "OBJECTPROPERTY(id, N'IsUserTable') = 1) delete from t",
        "select * from #temp",
        "select 'unterminated",
        "select (1",
        "insert t (a) (select 1; select 2)",
        "insert t (a) (select 1 select 2)",
        "insert t (a) (select b from u delete u)",
        "print 'hello'",
        // texts that end where a form expects more
        "set",
        "declare @a integer set @a",
        "if exists",
        "insert",
        "delete",
        "select top",
    };
    for (const char* sql : refused) {
        // A translation that returns, rather than throws, is recorded as a failure and the loop
        // goes on with the next text, so one run reports every accepted text.
        try {
            TranslateToSQLite(sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const EADOError& e) {
            // The message must quote the input itself, so a refusal seen at run time names the
            // statement that caused it.
            EXPECT_NE(std::string(e.what()).find(sql), std::string::npos) << e.what();
        }
    }
}

}  // namespace
