// The ODBC provider for real: unixODBC with the SQLite ODBC driver, against the embedded provider on
// the same database file.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/ado/ADODB.h"
#include "platform/ado/OdbcProvider.h"
#include "platform/ado/SQLiteProvider.h"
#include "tests/platform/odbc/OdbcTestSupport.h"

using namespace ado;
using odbc_test::EmbeddedString;
using odbc_test::SQLiteOdbcString;

namespace {

// The variant's alternative is shown with the value, so comparing two providers catches a type
// change as well as a value change: 2 read as an integer gives "int 2", read as a double "float
// 2.000000". Anything not null, int64 or double is taken as a string.
std::string Show(const TValue& v) {
    if (IsNull(v)) return "NULL";
    if (auto i = std::get_if<std::int64_t>(&v)) return "int " + std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) return "float " + std::to_string(*d);
    return "text '" + std::get<std::string>(v) + "'";
}

// Every field of the column description goes into one line, with Type shown as its integer value,
// so any field that differs between providers shows up in the comparison.
std::string Show(const TColumnInfo& c) {
    return c.Name + " table=" + c.Table + " base=" + c.BaseColumn + " type=" + std::to_string(int(c.Type)) +
           " declared=" + c.DeclaredType + " size=" + std::to_string(c.Size) +
           " nullable=" + std::to_string(c.Nullable) + " key=" + std::to_string(c.Key) +
           " identity=" + std::to_string(c.Identity);
}

// Columns come first, then one line per row with cells joined by " | ", then the affected count.
// EXPECT_EQ on two of these vectors then points at the column or row that differs.
std::vector<std::string> Show(const TResultSet& r) {
    std::vector<std::string> out;
    for (const auto& c : r.Columns) out.push_back("column " + Show(c));
    for (const auto& row : r.Rows) {
        std::string line = "row";
        for (const auto& v : row) line += " | " + Show(v);
        out.push_back(line);
    }
    out.push_back("rows affected " + std::to_string(r.RowsAffected));
    return out;
}

// Semicolons inside a literal and inside a trigger body do not end a statement.
const char* const Schema = R"sql(
create table vt_unit (UnitId integer primary key autoincrement, Code varchar(10) collate nocase not null,
  Name text, Started datetime, Rate numeric(10,2), Active bit);
create table vt_pair (A int, B varchar(3), C int, primary key (B, A));
create trigger vt_unit_started after insert on vt_unit when new.Started is null
begin
  update vt_unit set Started = '1968-11-05 00:00:00' where UnitId = new.UnitId;
end;
insert into vt_unit (Code, Name, Started, Rate, Active) values ('A;1', 'semi;colon '' quoted', '2024-01-02 03:04:05', 2, 1);
insert into vt_unit (Code, Name, Rate, Active) values ('B', NULL, 2.5, 0);
insert into vt_pair values (1, 'x', 10), (2, 'x', 20), (1, 'a', 30);
)sql";

// Each test gets a new database file in its own scratch folder, built by running Schema through
// the ODBC provider, which stays registered for the length of the test.
class OdbcOnSQLite : public testing::Test {
protected:
    // The provider is registered before the Driver= string is set, so that the connection can
    // resolve that string to the ODBC provider. ExecuteBatch runs all of Schema, trigger body
    // included, as separate statements.
    void SetUp() override {
        RegisterOdbcProvider();
        FFile = FFolder.File("vantrell.db");
        FOdbc.SetConnectionString(SQLiteOdbcString(FFile));
        FOdbc.GetProvider().ExecuteBatch(Schema);
    }

    // The connection is closed before the provider it uses is unregistered.
    void TearDown() override {
        FOdbc.Close();
        UnregisterProvider("ODBC");
    }

    // FFolder is declared before FOdbc, so it is built first and destroyed last: the connection
    // goes while its file still exists.
    odbc_test::TScratchFolder FFolder;
    std::string FFile;
    TADOConnection FOdbc;
};

// The cast checks which provider a Driver= string reaches. DbmsName is the name the driver
// reports, and the connection's dialect follows from it.
TEST_F(OdbcOnSQLite, ReportsTheDatabaseItTalksTo) {
    auto* provider = dynamic_cast<TOdbcProvider*>(&FOdbc.GetProvider());
    ASSERT_NE(provider, nullptr) << "a Driver= string must reach the ODBC provider";
    EXPECT_EQ(provider->DbmsName(), "SQLite");
    EXPECT_EQ(FOdbc.GetDialect(), TDialect::SQLite);
}

// A statement with its positional parameters, bound in order to its '?' markers.
struct TQueryCase {
    const char* Sql;
    std::vector<TValue> Params;
};

// Reads through ODBC give exactly what the embedded provider gives: columns, types, sizes, keys,
// identities and values.
TEST_F(OdbcOnSQLite, ReadsWhatTheEmbeddedProviderReads) {
    // The cases cover the whole table, a text parameter under a nocase collation ('a;1' finds
    // 'A;1'), float and integer parameters, aggregates and literals with no base table, a date
    // compared as text, a null parameter, a two-column key, an empty result that still describes
    // its columns, and an update that gives only a count.
    const TQueryCase cases[] = {
        {"select * from vt_unit order by UnitId", {}},
        {"select UnitId, Code, Name from vt_unit where Code = ?", {TValue{std::string("a;1")}}},
        {"select Code from vt_unit where Rate = ? or UnitId = ?", {TValue{2.5}, TValue{std::int64_t{1}}}},
        {"select count(*) as N, max(Rate) as MaxRate, 'lit' as L, 1.5 * 2 as Product from vt_unit", {}},
        {"select Started from vt_unit where Started > ? order by Started", {TValue{std::string("2000-01-01")}}},
        {"select ? is null as Missing", {TValue{}}},
        {"select * from vt_pair order by B, A", {}},
        {"select * from vt_unit where 1 = 0", {}},
        {"update vt_pair set C = C where B = 'x'", {}},
    };
    // The embedded provider opens the same file and runs each statement first as the reference.
    // The update sets C = C, so running it on both connections changes no data seen by the later
    // cases.
    TADOConnection embedded(EmbeddedString(FFile));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        const TResultSet expected = embedded.ExecuteDirect(c.Sql, c.Params);
        const TResultSet actual = FOdbc.ExecuteDirect(c.Sql, c.Params);
        EXPECT_EQ(Show(actual), Show(expected));
    }
}

// The batch must not split at the ';' inside 'x;y', and only the last statement's rows come back.
// The second row of Schema was inserted without Started, so the trigger set it.
TEST_F(OdbcOnSQLite, BatchRunsEveryStatementAndReturnsTheLastRows) {
    EXPECT_EQ(FOdbc.GetProvider().KeyColumns("vt_unit"), std::vector<std::string>{"UnitId"});
    // The trigger ran for the second row only.
    TResultSet r = FOdbc.GetProvider().ExecuteBatch(
        "update vt_unit set Name = 'x;y' where UnitId = 1; select Started from vt_unit order by UnitId;"
        " select Name from vt_unit where UnitId = 1");
    ASSERT_EQ(r.Columns.size(), 1u);
    EXPECT_EQ(r.Columns[0].Name, "Name");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(Show(r.Rows[0][0]), "text 'x;y'");
    r = FOdbc.Query("select Started from vt_unit order by UnitId");
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(Show(r.Rows[1][0]), "text '1968-11-05 00:00:00'");

    // With no select in the batch there are no columns, and RowsAffected counts both deletes: two
    // rows with B = 'x' plus the one with C = 30 gives 3.
    r = FOdbc.GetProvider().ExecuteBatch("delete from vt_pair where B = 'x'; delete from vt_pair where C = 30");
    EXPECT_TRUE(r.Columns.empty());
    EXPECT_EQ(r.RowsAffected, 3);
}

// SQL Server forms (top 1, the dbo. prefix, an N'...' literal, DELETE without FROM) are rewritten
// before they reach the SQLite driver. The delete reports the two 'x' rows.
TEST_F(OdbcOnSQLite, SqlServerTextGoesThroughTheDialectAdapter) {
    TResultSet r =
        FOdbc.Query("select top 1 Code from dbo.vt_unit where Name = N'semi;colon '' quoted' order by UnitId");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(Show(r.Rows[0][0]), "text 'A;1'");
    EXPECT_EQ(FOdbc.Execute("DELETE vt_pair WHERE B = 'x'"), 2);
}

// The identity is per connection, so a second connection on the file starts with none. Schema
// inserted two rows, so the new row gets UnitId 3.
TEST_F(OdbcOnSQLite, IdentityOfTheLastInsert) {
    TADOConnection fresh(SQLiteOdbcString(FFile));
    EXPECT_TRUE(IsNull(fresh.LastIdentity())) << "nothing inserted on this connection yet";
    fresh.Execute("insert into vt_unit (Code) values (?)", {TValue{std::string("C")}});
    EXPECT_EQ(Show(fresh.LastIdentity()), "int 3");
    fresh.Execute("update vt_unit set Name = 'n' where UnitId = 1");
    EXPECT_EQ(Show(fresh.LastIdentity()), "int 3") << "an update leaves the identity alone";
}

// Keys come in the order of the primary key clause (B, A), not the order of the table's columns.
// The dbo. prefix and brackets are removed from the name, and an unknown table gives an empty list
// rather than an error.
TEST_F(OdbcOnSQLite, KeyColumnsInKeyOrder) {
    TProvider& p = FOdbc.GetProvider();
    EXPECT_EQ(p.KeyColumns("vt_pair"), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(p.KeyColumns("dbo.[vt_unit]"), std::vector<std::string>{"UnitId"});
    EXPECT_TRUE(p.KeyColumns("vt_nowhere").empty());
}

// The rolled-back row must be absent, and the committed row must be visible through a separate
// embedded connection to the file.
TEST_F(OdbcOnSQLite, TransactionsCommitAndRollBack) {
    FOdbc.BeginTrans();
    FOdbc.Execute("insert into vt_pair values (9, 'z', 0)");
    FOdbc.RollbackTrans();
    EXPECT_TRUE(FOdbc.Query("select * from vt_pair where A = 9").Rows.empty());

    FOdbc.BeginTrans();
    FOdbc.Execute("insert into vt_pair values (9, 'z', 0)");
    FOdbc.CommitTrans();
    TADOConnection other(EmbeddedString(FFile));
    EXPECT_EQ(other.Query("select * from vt_pair where A = 9").Rows.size(), 1u);
    // Back in autocommit: a write is seen at once by another connection.
    FOdbc.Execute("insert into vt_pair values (10, 'z', 0)");
    EXPECT_EQ(other.Query("select * from vt_pair where A = 10").Rows.size(), 1u);
}

// Each message must hold both the driver's text and the statement. The third case binds no value
// for its one marker, and the message gives both counts.
TEST_F(OdbcOnSQLite, ErrorsCarryTheDriversText) {
    const struct {
        const char* Sql;
        std::vector<TValue> Params;
        const char* Fragment;
    } cases[] = {
        {"select Code from vt_nowhere", {}, "no such table: vt_nowhere"},
        {"insert into vt_unit (Code) values (NULL)", {}, "NOT NULL constraint failed"},
        {"select * from vt_unit where UnitId = ?", {}, "takes 1 parameter(s), 0 given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        try {
            FOdbc.ExecuteDirect(c.Sql, c.Params);
            ADD_FAILURE() << "no error";
        } catch (const EADOError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Fragment), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Sql), std::string::npos) << e.what();
        }
    }
    // The connection stays usable.
    EXPECT_EQ(FOdbc.Query("select count(*) as N from vt_unit").Rows.size(), 1u);
}

// ExecuteProc on this connection must throw EADOError, and the message must say the database has
// no stored procedures.
TEST_F(OdbcOnSQLite, ProceduresAreRefusedWithTheReason) {
    std::vector<TProcParameter> params{
        {"CompanyCode", TDataType::String, TParameterDirection::Input, 0, std::string("X")}};
    try {
        FOdbc.ExecuteProc("DeleteCompany", params);
        FAIL() << "no error";
    } catch (const EADOError& e) {
        EXPECT_NE(std::string(e.what()).find("has no stored procedures"), std::string::npos) << e.what();
    }
}

// The reading path of SQL Server (types from the driver, date-times as timestamp structures), run on
// the SQLite driver.
TEST_F(OdbcOnSQLite, GenericReadingUsesTheDriversTypes) {
    FOdbc.Execute("create table vt_times (At datetime, Day date, Clock time)");
    FOdbc.Execute("insert into vt_times values ('2024-01-02 03:04:05.250', '2024-02-29', '13:45:10')");
    FOdbc.Execute("insert into vt_times values (NULL, NULL, NULL)");
    // A provider of its own, with generic reading set before Open, reads the rows written through
    // FOdbc to the same file.
    TOdbcProvider provider;
    provider.SetGenericReading(true);
    provider.Open(SQLiteOdbcString(FFile));

    TResultSet r =
        provider.Execute("select UnitId, Code, Name, Started, Rate, Active from vt_unit order by UnitId", {});
    // varchar(10) must read as String of size 10, text as Memo, datetime as DateTime, numeric as
    // Float and bit as Boolean; every other column has Size 0.
    const struct {
        TDataType Type;
        int Size;
    } columns[] = {{TDataType::Integer, 0},  {TDataType::String, 10}, {TDataType::Memo, 0},
                   {TDataType::DateTime, 0}, {TDataType::Float, 0},   {TDataType::Boolean, 0}};
    ASSERT_EQ(r.Columns.size(), std::size(columns));
    for (size_t i = 0; i < std::size(columns); ++i) {
        SCOPED_TRACE(r.Columns[i].Name);
        EXPECT_EQ(r.Columns[i].Type, columns[i].Type);
        EXPECT_EQ(r.Columns[i].Size, columns[i].Size);
    }
    ASSERT_EQ(r.Rows.size(), 2u);
    // The values keep their stored form: Started as text, Rate 2 as float 2.000000, and Active as
    // int 1.
    std::vector<std::string> first;
    for (const auto& v : r.Rows[0]) first.push_back(Show(v));
    EXPECT_EQ(first, (std::vector<std::string>{"int 1", "text 'A;1'", "text 'semi;colon ' quoted'",
                                               "text '2024-01-02 03:04:05'", "float 2.000000", "int 1"}));

    // Descending order puts the row of NULLs last. The date gains midnight, the time takes the
    // date 1899-12-30, and the .250 fraction of At is kept.
    r = provider.Execute("select At, Day, Clock from vt_times order by At desc", {});
    ASSERT_EQ(r.Rows.size(), 2u);
    std::vector<std::string> times;
    for (const auto& row : r.Rows)
        for (const auto& v : row) times.push_back(Show(v));
    EXPECT_EQ(times, (std::vector<std::string>{"text '2024-01-02 03:04:05.250'", "text '2024-02-29 00:00:00'",
                                               "text '1899-12-30 13:45:10'", "NULL", "NULL", "NULL"}));
}

// The driver manager's trace of one statement run by the probe program. Tracing is set when the
// driver manager starts in a process, so the statement runs in a process of its own.
std::string TracedStatement(const odbc_test::TScratchFolder& folder, const std::string& connectionString, int seconds,
                            const std::string& sql) {
    // The drivers are copied from the odbcinst.ini of the current ODBCSYSINI folder (or /etc), so
    // the probe finds the same drivers. An [ODBC] section that turns tracing on into trace.log is
    // written ahead of them in a new odbcinst.ini in the scratch folder.
    const char* systemFolder = std::getenv("ODBCSYSINI");
    std::stringstream drivers;
    drivers << std::ifstream(std::string(systemFolder ? systemFolder : "/etc") + "/odbcinst.ini").rdbuf();
    const std::string trace = folder.File("trace.log");
    std::ofstream(folder.File("odbcinst.ini")) << "[ODBC]\nTrace=Yes\nTraceFile=" << trace << "\n\n" << drivers.str();

    // The probe's environment points ODBCSYSINI at the scratch folder and passes every other
    // variable of this process unchanged. The old ODBCSYSINI entry is left out, so only one
    // remains.
    std::vector<std::string> env{"ODBCSYSINI=" + folder.File("")};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ODBCSYSINI=", 0) != 0) env.emplace_back(*e);
    // envp points into the strings held by env, so env must outlive the spawn, and the list ends
    // with nullptr as posix_spawn requires.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Copies are made because argv needs writable char pointers. The probe takes the connection
    // string, the time limit in seconds and the SQL, in that order.
    std::string program = QD_ODBC_STATEMENT_PROBE, limit = std::to_string(seconds), text = sql, cs = connectionString;
    char* argv[] = {program.data(), cs.data(), limit.data(), text.data(), nullptr};
    pid_t pid = 0;
    // If the probe cannot start, the test fails here and an empty trace is returned, so the
    // caller's search fails as well.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return {};
    }
    int status = 0;
    // The wait lets the probe finish writing the trace before the file is read.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the probe failed";
    std::stringstream traced;
    traced << std::ifstream(trace).rdbuf();
    return traced.str();
}

// The limit of 7 seconds must show in the trace as SQL_ATTR_QUERY_TIMEOUT with value 0x7; the \b
// keeps a value such as 0x70 from matching. No DATEFORMAT may be sent to SQLite.
TEST(OdbcTrace, EveryStatementCarriesItsTimeLimitAndSQLiteGetsNoDateFormat) {
    odbc_test::TScratchFolder folder;
    const std::string trace = TracedStatement(folder, SQLiteOdbcString(folder.File("probe.db")), 7, "select 1 as One");
    ASSERT_NE(trace.find("select 1 as One"), std::string::npos) << "no trace of the statement:\n" << trace;
    EXPECT_TRUE(std::regex_search(trace, std::regex(R"(Attribute = SQL_ATTR_QUERY_TIMEOUT\s+Value = 0x7\b)"))) << trace;
    EXPECT_EQ(trace.find("DATEFORMAT"), std::string::npos) << trace;
}

// No SQL Server is at hand in tests: the choice is tested on the names drivers report.
TEST(OdbcSqlServer, OnlySqlServerIsToldToReadDatesAsYearMonthDay) {
    const struct {
        const char* DbmsName;
        bool SqlServer;
    } cases[] = {{"Microsoft SQL Server", true}, {"SQL Server", true}, {"SQLite", false},
                 {"PostgreSQL", false},          {"MySQL", false},     {"", false}};
    // Both names that SQL Server reports count as SQL Server, and every other name does, the empty
    // one included, does not.
    for (const auto& c : cases) EXPECT_EQ(IsSqlServerDbms(c.DbmsName), c.SqlServer) << c.DbmsName;
}

// A connection that fails reports the driver's (or the driver manager's) message, and never the
// password.
TEST(OdbcConnect, RefusedConnectionsReportTheDriverWithoutThePassword) {
    // The driver variable is cleared so that the OLE DB case translates for FreeTDS, and it is
    // restored at the end if it was set.
    RegisterOdbcProvider();
    const char* old = std::getenv("QUARROW_SQLSERVER_ODBC_DRIVER");
    const std::string saved = old ? old : "";
    unsetenv("QUARROW_SQLSERVER_ODBC_DRIVER");
    odbc_test::TScratchFolder folder;
    const std::string secret = "Tr0ub4dor&3";
    // Each fragment comes from a different point of failure: FreeTDS refused by the server
    // address, the driver manager unable to load a driver, and the SQLite driver unable to open a
    // file in a folder that does not exist.
    const struct {
        std::string ConnectionString;
        const char* DriverText;
    } cases[] = {
        // Nothing listens on port 1 of the loopback: FreeTDS is refused at once.
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,1;Initial Catalog=Vantrell;User ID=sa;Password=" + secret,
         "[FreeTDS]"},
        {"DRIVER=NoSuchOdbcDriver;Database=x;PWD=" + secret, "Can't open lib 'NoSuchOdbcDriver'"},
        {"DRIVER=SQLite3;Database=" + folder.File("missing/folder/x.db") + ";PWD=" + secret, "[SQLite]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ConnectionString);
        TADOConnection connection(c.ConnectionString);
        try {
            connection.Open();
            ADD_FAILURE() << "connected";
        } catch (const EADOError& e) {
            // The message must show the connection string with PWD=*** and nowhere the secret. For
            // the OLE DB case this means the translated ODBC string is the one masked.
            const std::string message = e.what();
            EXPECT_NE(message.find(c.DriverText), std::string::npos) << message;
            EXPECT_NE(message.find("PWD=***"), std::string::npos) << message;
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
        }
        // A failed Open leaves the connection closed.
        EXPECT_FALSE(connection.GetConnected());
    }
    if (old) setenv("QUARROW_SQLSERVER_ODBC_DRIVER", saved.c_str(), 1);
    UnregisterProvider("ODBC");
}

}  // namespace
