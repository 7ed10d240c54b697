// The data-access layer on a real database: the SQL Server forms through the dialect adapter,
// dataset writes (batch and immediate), optimistic conflicts, joins, procedures, the observer.
#include <unistd.h>
#include <atomic>
#include <functional>

#include "platform/rtl/SysUtils.h"
#include "schema/VantrellSchema.h"
#include "tests/platform/ado/AdoTestFixture.h"

using namespace ado;

void AdoDatabaseTest::SetUp() {
    // The counter and the process id give each test its own folder, e.g. qd_ado_4321_0 and then
    // qd_ado_4321_1, so tests never share a database file.
    static std::atomic<int> counter{0};
    FFolder = std::filesystem::temp_directory_path() /
              ("qd_ado_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // A folder left behind by an earlier run with the same name is cleared before the schema is
    // built.
    std::filesystem::remove_all(FFolder);
    std::filesystem::create_directories(FFolder);
    FPath = (FFolder / "vantrell.db").string();
    CreateVantrellDatabase(FPath, true);
    // The connection string comes from the test parameter, so each TEST_P runs once per provider
    // setup against a fresh file at FPath.
    FConnection = std::make_unique<TADOConnection>(GetParam().ConnectionString(FPath));
    FConnection->SetLoginPrompt(false);
    // Every statement the fixture connection issues is appended to FStatements. The lambda
    // captures this, which is why TearDown destroys the connection first.
    FConnection->SetStatementObserver([this](const TStatementEvent& e) { FStatements.push_back(e); });
}

void AdoDatabaseTest::TearDown() {
    // Releasing the connection first closes the database file before its folder is removed.
    FConnection.reset();
    std::error_code ec;
    // The error_code overload keeps TearDown from throwing when the folder cannot be removed.
    std::filesystem::remove_all(FFolder, ec);
}

std::string AdoDatabaseTest::Scalar(const std::string& sql) {
    // A separate connection reads only what has reached the database, so pending batch changes do
    // not show. Its statements also stay out of FStatements.
    TADOConnection reader(GetParam().ConnectionString(FPath));
    TResultSet r = reader.Query(sql);
    // No row and NULL both come back as "", so a result of "" cannot tell the two apart.
    if (r.Rows.empty() || IsNull(r.Rows[0][0])) return "";
    const TValue& v = r.Rows[0][0];
    if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    // Doubles go through FloatToStr, so a stored 70.0 compares as "70".
    if (auto d = std::get_if<double>(&v)) return rtl::FloatToStr(*d);
    // Any other variant must hold a string, or std::get throws.
    return std::get<std::string>(v);
}

// Returns the events seen since the last call and leaves the list empty, so each call covers one
// step of a test.
std::vector<TStatementEvent> AdoDatabaseTest::TakeStatements() { return std::exchange(FStatements, {}); }

namespace {

// Returns what Execute gives, which these tests use as the count of rows changed.
std::int64_t ExecuteText(TADOConnection& c, const std::string& sql) {
    TADOCommand cmd;
    cmd.SetConnection(&c);
    cmd.SetCommandText(sql);
    return cmd.Execute();
}

// A SQL Server guard: the insert runs only if sysobjects shows the template table as a user table.
// It copies the template's MPH rows to CompanyId 9.
const char* const SeedSpeedLimits =
    "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initialspeedlimits]') and "
    "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_speedlimit(CompanyId, Description, Posted, Allowed, IsCustom, "
    "Color) (SELECT 9, Description, Posted, Allowed, IsCustom, Color  FROM vt_initialspeedlimits WHERE Units = 'MPH' )";

}  // namespace

// ---- connections ----

TEST_P(AdoDatabaseTest, ConnectsOnDemandAndCloses) {
    // Scalar uses its own connection, so FConnection stays closed until the query's Open connects
    // it on demand.
    EXPECT_FALSE(FConnection->GetConnected());
    EXPECT_EQ(Scalar("select CompanyName from vt_company where CompanyCode = 'acme'"), "Acme Freight Lines");
    TADOQuery q;
    q.SetConnection(FConnection.get());
    q.SetSQL("select count(*) as TotalDriverCount from vt_driver");
    q.Open();
    EXPECT_TRUE(FConnection->GetConnected());
    EXPECT_EQ(q.FieldByName("TotalDriverCount").GetAsInteger(), 8);
    q.Close();
    // Closing the connection by hand must leave it reported as disconnected.
    FConnection->SetConnected(false);
    EXPECT_FALSE(FConnection->GetConnected());
}

// ---- SQL Server forms through the adapter ----

TEST_P(AdoDatabaseTest, SeedingCopiesTheTemplateRowsWhenTheTemplateTableExists) {
    // The first run copies the three MPH template rows.
    ExecuteText(*FConnection, SeedSpeedLimits);
    EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where CompanyId = 9"), "3");
    ExecuteText(*FConnection, "drop table vt_initialspeedlimits");
    // With the template table dropped, the guard fails and the insert is skipped rather than
    // raising, so the count stays at 3.
    ExecuteText(*FConnection, SeedSpeedLimits);  // no template: nothing happens, no error
    EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where CompanyId = 9"), "3");
}

TEST_P(AdoDatabaseTest, SeedingGuardFindsTheTemplateTableHoweverItIsNamed) {
    // Bracketed, schema-qualified, upper-case and plain spellings must all resolve to the same
    // table through object_id.
    const char* names[] = {"[VT_InitialSpeedLimits]", "[dbo].[vt_initialspeedlimits]", "dbo.[VT_INITIALSPEEDLIMITS]",
                           "vt_initialspeedlimits"};
    int company = 20;
    for (const char* name : names) {
        // Each spelling writes under its own CompanyId (21, 22, 23, 24), so each count of 3 checks
        // only that pass.
        const std::string id = std::to_string(++company);
        ExecuteText(*FConnection, std::string("if exists (select * from dbo.sysobjects where id = object_id(N'") +
                                      name +
                                      "') and OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_speedlimit(CompanyId, "
                                      "Description) (SELECT " +
                                      id +
                                      ", Description FROM vt_initialspeedlimits WHERE "
                                      "Units = 'MPH')");
        EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where CompanyId = " + id), "3") << name;
    }
}

TEST_P(AdoDatabaseTest, TopOnePagingWalksTheDriversInOrder) {
    TADODataSet ds;
    ds.SetConnection(FConnection.get());
    std::vector<int> ids;
    int last = 0;
    // Keyset paging: each pass asks for the first driver with an id above the last one seen and
    // stops when the result is empty. Only drivers 1, 2, 4 and 6 of company 1 have no TermDate.
    for (;;) {
        // The first pass closes a dataset that was never opened, which must not fail.
        ds.Close();
        ds.SetCommandText("select top 1 * from vt_driver  where  CompanyId = 1 and  DriverId > " +
                          std::to_string(last) + " and ( TermDate is NULL ) order by  DriverId asc ");
        ds.Open();
        if (ds.GetEof()) break;
        EXPECT_EQ(ds.GetRecordCount(), 1);
        last = ds.FieldByName("DriverId").GetAsInteger();
        ids.push_back(last);
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 6}));
}

TEST_P(AdoDatabaseTest, DeclareBatchCreatesTheCompany) {
    // The declare, insert and set are sent as one text. Only the effect of the insert is checked.
    ExecuteText(*FConnection,
                " declare @companyId integer  insert into vt_company (CompanyCode, DefaultJurisdiction) values "
                "('NEWCO', 'US 70:8') "
                " set @companyId = (select CompanyId from vt_company  where CompanyCode = 'NEWCO') ");
    EXPECT_EQ(Scalar("select DefaultJurisdiction from vt_company where CompanyCode = 'NEWCO'"), "US 70:8");
}

TEST_P(AdoDatabaseTest, InsertWithoutIntoAndDeleteWithoutFrom) {
    // The SQL Server short forms INSERT without INTO and DELETE without FROM must both be
    // accepted.
    ExecuteText(*FConnection, "INSERT vt_District(CompanyId, RegionId, DistrictCode) VALUES (1, 2, N'S-WEST')");
    EXPECT_EQ(Scalar("select count(*) from vt_District where DistrictCode = 's-west'"), "1");  // text ignores case
    // The delete must report exactly one row changed.
    EXPECT_EQ(ExecuteText(*FConnection, "DELETE vt_region WHERE RegionId=2"), 1);
    EXPECT_EQ(Scalar("select count(*) from vt_region where RegionId = 2"), "0");
}

TEST_P(AdoDatabaseTest, UnknownSqlServerFormIsRefusedWithItsText) {
    try {
        // getdate() has no translation, so the adapter must refuse it with an error that quotes
        // the statement as written.
        ExecuteText(*FConnection, "select getdate() as Today");
        ADD_FAILURE() << "ran";
    } catch (const EADOError& e) {
        EXPECT_NE(std::string(e.what()).find("select getdate() as Today"), std::string::npos) << e.what();
    }
}

TEST_P(AdoDatabaseTest, StartTimeWrittenAsATimeOfDayReadsBackAsThatTime) {
    // 12:39 AM is 00:39. A time written without a date reads back on 1 Jan 1900, so the value is
    // EncodeDate(1900,1,1) plus 39 minutes.
    ExecuteText(*FConnection, "update vt_company set StartTime='12:39:00 AM', Manager='JS' where companycode='ACME'");
    TADODataSet ds;
    ds.SetConnection(FConnection.get());
    ds.SetCommandText("select StartTime from vt_company where CompanyCode = 'ACME'");
    ds.Open();
    EXPECT_DOUBLE_EQ(ds.FieldByName("StartTime").GetAsDateTime(),
                     rtl::EncodeDate(1900, 1, 1) + rtl::EncodeTime(0, 39, 0, 0));
}

// ---- counts and parameters ----

TEST_P(AdoDatabaseTest, AStatementThatChangesNoRowsCountsNoneAfterAnInsert) {
    // A two-row insert counts 2.
    EXPECT_EQ(
        ExecuteText(*FConnection, "insert into vt_region (CompanyId, RegionName) values (1, 'East'), (1, 'West')"), 2);
    // A table creation and an update that matches no row must each count 0, not the 2 from the
    // insert before them.
    EXPECT_EQ(ExecuteText(*FConnection, "create table vt_scratch (a integer)"), 0);
    EXPECT_EQ(ExecuteText(*FConnection, "update vt_region set RegionName = 'x' where RegionId = -1"), 0);
}

TEST_P(AdoDatabaseTest, AStatementGivenFewerValuesThanMarksIsRefused) {
    TADOCommand cmd;
    cmd.SetConnection(FConnection.get());
    // The text has two parameter marks but only one parameter is supplied, so Execute must fail
    // rather than run. The check afterwards shows that no row got 'ZZ'.
    cmd.SetCommandText("update vt_driver set InUse = ? where DriverId = ?");
    cmd.GetParameters().CreateParameter("InUse", data::ftString, pdInput, 10, data::Variant("ZZ"));
    EXPECT_THROW(cmd.Execute(), EADOError);
    EXPECT_EQ(Scalar("select count(*) from vt_driver where InUse = 'ZZ'"), "0");
}

// ---- time limits ----

TEST_P(AdoDatabaseTest, AStatementPastItsTimeLimitIsStoppedWithAnErrorThatSaysSo) {
    // Configurations whose parameter has TimeLimits unset skip this test.
    if (!GetParam().TimeLimits) GTEST_SKIP() << "this driver ignores the statement time limit";
    // Runs for several seconds without a limit.
    const std::string numbers = "with recursive n(x) as (select 1 union all select x + 1 from n where x < 40000000) ";
    const std::string count = numbers + "select count(*) as N from n";
    // The row is inserted only at the last of 40 million values, so a stopped run leaves no 'late'
    // row.
    const std::string write = numbers +
                              "insert into vt_region (CompanyId, RegionName) select 1, 'late' from n "
                              "where x = 40000000";
    // The same one-second limit is tried on a query's own timeout, a command's own timeout, and
    // the connection's timeout used by Query.
    const struct {
        const char* Through;
        std::function<void()> Run;
    } cases[] = {
        {"dataset",
         [&] {
             TADOQuery q;
             q.SetConnection(FConnection.get());
             q.SetCommandTimeout(1);
             q.SetSQL(count);
             q.Open();
         }},
        {"command",
         [&] {
             TADOCommand cmd;
             cmd.SetConnection(FConnection.get());
             cmd.SetCommandTimeout(1);
             cmd.SetCommandText(write);
             cmd.Execute();
         }},
        {"connection",
         [&] {
             // This connection-wide limit of 1 stays in force, which is why the write inside the
             // transactions below also times out.
             FConnection->SetCommandTimeout(1);
             FConnection->Query(count);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Through);
        try {
            c.Run();
            ADD_FAILURE() << "the statement ran to its end";
        } catch (const EADOError& e) {
            // Both the timeout text and the limit value must appear in the message.
            EXPECT_NE(std::string(e.what()).find("Query timeout expired"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("limit of 1 second(s)"), std::string::npos) << e.what();
        }
    }
    // A write stopped inside a transaction takes the transaction with it; what the owner writes after it
    // stays in a transaction too: its rollback undoes all of it, and its commit raises and keeps nothing.
    FConnection->BeginTrans();
    // The 'early' row goes in before the write that is stopped, so the later count checks that it
    // was lost along with the transaction.
    FConnection->Execute("insert into vt_region (CompanyId, RegionName) values (1, 'early')");
    EXPECT_THROW(FConnection->Execute(write), EADOError);
    FConnection->Execute("insert into vt_region (CompanyId, RegionName) values (1, 'after')");
    // The transaction has already gone with the stopped write, yet rolling back must not raise and
    // must also discard 'after'.
    EXPECT_NO_THROW(FConnection->RollbackTrans());
    FConnection->BeginTrans();
    EXPECT_THROW(FConnection->Execute(write), EADOError);
    FConnection->Execute("insert into vt_region (CompanyId, RegionName) values (1, 'after')");
    // Here the stopped write has taken the transaction too, so the commit fails and the 'after'
    // row is not kept.
    EXPECT_THROW(FConnection->CommitTrans(), EADOError);
    // Nothing of the stopped writes stays, and the connection goes on working.
    EXPECT_EQ(std::get<std::int64_t>(FConnection
                                         ->Query("select count(*) from vt_region where RegionName in "
                                                 "('late', 'early', 'after')")
                                         .Rows.at(0)
                                         .at(0)),
              0);
    // After the failed commit no transaction is left open, and the query above it shows the
    // connection still works.
    EXPECT_FALSE(FConnection->InTransaction());
}

// ---- dataset writes ----

TEST_P(AdoDatabaseTest, BatchWritesWaitForUpdateBatchAndGetTheirIdentity) {
    TADODataSet ds;
    ds.SetConnection(FConnection.get());
    // With batch optimistic locking, Post only records the change; nothing is sent until
    // UpdateBatch.
    ds.SetLockType(ltBatchOptimistic);
    ds.SetCommandText("select * from vt_speedlimit where CompanyId=1");
    ds.Open();
    ASSERT_EQ(ds.GetRecordCount(), 3);
    // Highway is SpeedLimitId 2 with Allowed 70, as the checks below show.
    ASSERT_TRUE(ds.Locate("Description", data::Variant("Highway")));
    ds.Edit();
    ds.FieldByName("Allowed").SetAsFloat(72);
    ds.Post();
    ASSERT_TRUE(ds.Locate("Description", data::Variant("Yard")));
    // Yard is SpeedLimitId 3.
    ds.Delete();
    EXPECT_EQ(ds.GetRecordCount(), 2) << "a deleted row leaves the view at once";
    ds.Append();
    ds.FieldByName("CompanyId").SetAsInteger(1);
    ds.FieldByName("Description").SetAsString("Ramp");
    ds.FieldByName("Allowed").SetAsFloat(25);
    ds.Post();
    // Before UpdateBatch the database is untouched: the old 70 and all three rows remain.
    EXPECT_EQ(Scalar("select Allowed from vt_speedlimit where SpeedLimitId = 2"), "70") << "nothing written yet";
    EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where CompanyId = 1"), "3");
    // Clears the statements from Open so that only the batch's statements are compared.
    TakeStatements();

    ds.UpdateBatch(arAll);
    EXPECT_EQ(Scalar("select Allowed from vt_speedlimit where SpeedLimitId = 2"), "72");
    EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where SpeedLimitId = 3"), "0");
    const std::string newId = Scalar("select SpeedLimitId from vt_speedlimit where Description = 'Ramp'");
    // After the batch, the appended row holds the identity the database gave it.
    EXPECT_EQ(ds.FieldByName("SpeedLimitId").GetAsString(), newId);
    EXPECT_FALSE(ds.HasPendingUpdates());

    std::vector<std::string> texts;
    for (const auto& e : TakeStatements()) texts.push_back(e.Text);
    // Statements go out as delete, update, insert, not in the order the edits were made. The
    // update's where clause repeats the old Allowed value as the optimistic check, and the insert
    // lists only the fields that were set.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "delete from vt_speedlimit where SpeedLimitId = ?",
                         "update vt_speedlimit set Allowed = ? where SpeedLimitId = ? and Allowed = ?",
                         "insert into vt_speedlimit (CompanyId, Description, Allowed) values (?, ?, ?)",
                     }));
    // With nothing pending, a second UpdateBatch must send no statement.
    ds.UpdateBatch(arAll);  // nothing pending: nothing sent
    EXPECT_TRUE(TakeStatements().empty());
}

TEST_P(AdoDatabaseTest, AFailedBatchWritesNothingAndKeepsItsChanges) {
    TADODataSet ds;
    PostTwoSpeedLimitEdits(ds, 1);
    // Row 2 is changed behind the dataset, so the batch's old-value check matches no row and
    // UpdateBatch raises.
    ExecuteText(*FConnection, "update vt_speedlimit set Allowed = 69 where SpeedLimitId = 2");  // someone else
    EXPECT_THROW(ds.UpdateBatch(arAll), EADOError);
    // Row 1 keeps its old Description, so no part of the failed batch was written.
    EXPECT_EQ(Scalar("select Description from vt_speedlimit where SpeedLimitId = 1"), "Interstate");
    // The batch's changes stay pending and can be sent again.
    EXPECT_TRUE(ds.HasPendingUpdates());
}

TEST_P(AdoDatabaseTest, ImmediateWritesSendOnlyTheChangedFields) {
    TADODataSet ds;
    ds.SetConnection(FConnection.get());
    // With optimistic locking, each Post writes at once.
    ds.SetLockType(ltOptimistic);
    ds.SetCursorType(ctStatic);
    ds.SetCommandText("select top 1 * from vt_driver where DriverId = 2");
    ds.Open();
    TakeStatements();
    ds.Edit();
    ds.FieldByName("InUse").SetAsString("JS");
    ds.FieldByName("TermDate").SetAsDateTime(rtl::EncodeDate(2024, 2, 29));
    ds.Post();
    // The date is stored with a zero time part, so it reads back as text ending in 00:00:00.
    EXPECT_EQ(Scalar("select InUse || '/' || TermDate from vt_driver where DriverId = 2"), "JS/2024-02-29 00:00:00");
    auto sent = TakeStatements();
    ASSERT_EQ(sent.size(), 1u);
    // Only the two fields that were set are written. The where clause checks their old values,
    // using "is null" because "= ?" never matches NULL.
    EXPECT_EQ(sent[0].Text,
              "update vt_driver set InUse = ?, TermDate = ? where DriverId = ? and InUse is null and TermDate is null");
    EXPECT_FALSE(ds.HasPendingUpdates());

    // A second change of the same row compares with what the first one wrote.
    ds.Edit();
    // The second Post must now compare InUse with 'JS', the value the first Post wrote.
    ds.FieldByName("InUse").SetAsString("");
    ds.Post();
    EXPECT_EQ(Scalar("select InUse from vt_driver where DriverId = 2"), "");

    ds.Append();
    ds.FieldByName("CompanyId").SetAsInteger(1);
    ds.FieldByName("LName").SetAsString("New");
    ds.Post();
    const int id = ds.FieldByName("DriverId").GetAsInteger();
    // After Post, the appended row holds its new database id, which is above the eight seeded
    // drivers.
    EXPECT_GT(id, 8);
    EXPECT_EQ(Scalar("select LName from vt_driver where DriverId = " + std::to_string(id)), "New");
    // On an optimistic dataset, Delete removes the row at once.
    ds.Delete();
    EXPECT_EQ(Scalar("select count(*) from vt_driver where DriverId = " + std::to_string(id)), "0");
}

TEST_P(AdoDatabaseTest, TwoObjectsLockingTheSameDriverDoNotBothSucceed) {
    auto open = [&](TADODataSet& ds) {
        ds.SetConnection(FConnection.get());
        ds.SetLockType(ltOptimistic);
        ds.SetCommandText("select top 1 * from vt_driver where DriverId = 1");
        ds.Open();
    };
    TADODataSet first, second;
    open(first);
    open(second);
    // Both datasets hold the same old InUse value before either one edits.
    first.Refresh();
    second.Refresh();
    first.Edit();
    first.FieldByName("InUse").SetAsString("ANN");
    first.Post();
    second.Edit();
    second.FieldByName("InUse").SetAsString("BOB");
    // The second Post compares with the value it read, which the first Post changed, so it matches
    // no row and raises.
    EXPECT_THROW(second.Post(), EADOError);
    // The dataset stays in edit state so the caller can decide what to do; Cancel then discards
    // the edit.
    EXPECT_EQ(second.GetState(), data::dsEdit) << "the refused row stays in edit state";
    second.Cancel();
    EXPECT_EQ(Scalar("select InUse from vt_driver where DriverId = 1"), "ANN");
    // after a refresh the second object sees the lock
    second.Refresh();
    EXPECT_EQ(second.FieldByName("InUse").GetAsString(), "ANN");
}

TEST_P(AdoDatabaseTest, ABatchOverAJoinWritesOnlyItsUpdateTable) {
    TADODataSet ds;
    ds.SetConnection(FConnection.get());
    ds.SetLockType(ltBatchOptimistic);
    ds.SetCommandText(
        "SELECT d.DistrictId, d.CompanyId, d.RegionId, d.DistrictCode,  r.RegionName FROM vt_District as d, vt_Region "
        "as r "
        " WHERE d.CompanyId = 1 AND r.CompanyId = 1 AND r.RegionId = d.RegionId");
    ds.Open();
    ASSERT_EQ(ds.GetRecordCount(), 1);
    // The update table is vt_District, so only its columns are written.
    EXPECT_EQ(ds.GetUpdateTable(), "vt_District");
    ds.Edit();
    ds.FieldByName("DistrictCode").SetAsString("N-WEST");
    // RegionName belongs to the joined table, so this change is dropped and region 1 keeps
    // "North".
    ds.FieldByName("RegionName").SetAsString("Changed");
    ds.Post();
    ds.UpdateBatch(arAll);
    EXPECT_EQ(Scalar("select DistrictCode from vt_District where DistrictId = 1"), "N-WEST");
    EXPECT_EQ(Scalar("select RegionName from vt_region where RegionId = 1"), "North");
}

TEST_P(AdoDatabaseTest, AJoinNamesARepeatedColumnWithASuffixAndWritesTheFirst) {
    TADODataSet ds;
    ds.SetConnection(FConnection.get());
    ds.SetLockType(ltOptimistic);
    ds.SetCommandText(
        "select * from vt_driver  join vt_terminal on terminalparadoxid = vt_terminal.terminalid  where DriverId = 1");
    ds.Open();
    ASSERT_EQ(ds.GetRecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("Manager").GetAsString(), "JS");
    // A column name repeated by the second table gets the suffix _1; Manager is from vt_driver and
    // Manager_1 is from vt_terminal.
    EXPECT_EQ(ds.FieldByName("Manager_1").GetAsString(), "CM");
    EXPECT_EQ(ds.FieldByName("Phone_1").GetAsString(), "555-0111");
    EXPECT_EQ(ds.GetUpdateTable(), "vt_driver");
    ds.Edit();
    ds.FieldByName("Manager").SetAsString("NEW");
    // Manager_1 comes from the joined table, so writing it leaves vt_terminal unchanged.
    ds.FieldByName("Manager_1").SetAsString("XX");
    ds.Post();
    EXPECT_EQ(Scalar("select Manager from vt_driver where DriverId = 1"), "NEW");
    EXPECT_EQ(Scalar("select Manager from vt_terminal where TerminalId = 1"), "CM");
}

TEST_P(AdoDatabaseTest, ReadOnlyAndKeylessResultsRefuseWrites) {
    TADOQuery q;
    q.SetConnection(FConnection.get());
    q.SetSQL("SELECT COUNT(*) AS TotalDriverCount FROM vt_driver");
    q.Open();
    // Edit and setting a field are allowed; the refusal comes at Post.
    q.Edit();
    q.FieldByName("TotalDriverCount").SetAsInteger(1);
    // The count result has no key column to find its row by, so Post raises.
    EXPECT_THROW(q.Post(), EADOError);
    q.Cancel();
    TADODataSet ro;
    ro.SetConnection(FConnection.get());
    ro.SetLockType(ltReadOnly);
    ro.SetCommandText("select * from vt_region");
    ro.Open();
    ro.Edit();
    ro.FieldByName("RegionName").SetAsString("x");
    // ltReadOnly refuses the Post even for a plain table result.
    EXPECT_THROW(ro.Post(), EADOError);
}

// ---- procedures ----

TEST_P(AdoDatabaseTest, InsertProceduresReturnTheNewIds) {
    // Configurations whose parameter has Procedures unset skip this test.
    if (!GetParam().Procedures) GTEST_SKIP() << "this data source has no stored procedures";
    TADOCommand cmd;
    cmd.SetConnection(FConnection.get());
    cmd.SetCommandType(cmdStoredProc);
    cmd.SetCommandText("vt_insert_region");
    cmd.GetParameters().CreateParameter("CompanyId", data::ftInteger, pdInput, 0, data::Variant(0));
    // The output parameter Identity carries the new id back after Execute.
    cmd.GetParameters().CreateParameter("Identity", data::ftInteger, pdOutput, 0, data::Variant(0));
    // A value set after CreateParameter replaces the initial Variant(0).
    cmd.GetParameters().ParamByName("CompanyId").SetValue(data::Variant(2));
    cmd.Execute();
    const int region = static_cast<int>(cmd.GetParameters().ParamByName("Identity").GetValue().ToInteger());
    EXPECT_EQ(Scalar("select CompanyId from vt_region where RegionId = " + std::to_string(region)), "2");

    TADOCommand term;
    term.SetConnection(FConnection.get());
    term.SetCommandType(cmdStoredProc);
    term.SetCommandText("vt_insert_terminal");
    // The new region's id is passed on, so the new terminal must point to that region.
    term.GetParameters().CreateParameter("RegionId", data::ftInteger, pdInput, 0, data::Variant(region));
    term.GetParameters().CreateParameter("Identity", data::ftInteger, pdOutput, 0, data::Variant(0));
    term.Execute();
    const auto terminal = term.GetParameters().ParamByName("Identity").GetValue().ToInteger();
    EXPECT_EQ(Scalar("select RegionId from vt_terminal where TerminalId = " + std::to_string(terminal)),
              std::to_string(region));

    TADOCommand missing;
    missing.SetConnection(FConnection.get());
    missing.SetCommandType(cmdStoredProc);
    missing.SetCommandText("vt_insert_region");
    // With no parameters created, the procedure call must fail.
    EXPECT_THROW(missing.Execute(), EADOError) << "CompanyId not supplied";
}

TEST_P(AdoDatabaseTest, DeleteCompanyRemovesTheCompanyAndAllItOwns) {
    if (!GetParam().Procedures) GTEST_SKIP() << "this data source has no stored procedures";
    TADOStoredProc proc;
    proc.SetConnection(FConnection.get());
    // 86400 seconds is one day.
    proc.SetCommandTimeout(86400);
    proc.SetProcedureName("DeleteCompany");
    proc.GetParameters().CreateParameter("CompanyCode", data::ftString, pdInput, 0, data::Variant("acme"));
    proc.ExecProc();
    // Every listed table must have no row left for CompanyId 1, the company coded ACME.
    for (const char* table :
         {"vt_driver", "vt_region", "vt_speedlimit", "vt_District", "vt_driver_xlate", "vt_properties"})
        EXPECT_EQ(Scalar(std::string("select count(*) from ") + table + " where CompanyId = 1"), "0") << table;
    // vt_terminal is checked through RegionId, here regions 1 and 2.
    EXPECT_EQ(Scalar("select count(*) from vt_terminal where RegionId in (1, 2)"), "0");
    EXPECT_EQ(Scalar("select count(*) from vt_company where CompanyCode = 'ACME'"), "0");
    // The two drivers of company 2 must remain.
    EXPECT_EQ(Scalar("select count(*) from vt_driver where CompanyId = 2"), "2") << "other companies stay";
    // All five rows of the template table must also remain.
    EXPECT_EQ(Scalar("select count(*) from vt_initialspeedlimits"), "5") << "templates stay";
}

// ---- observer ----

TEST_P(AdoDatabaseTest, ObserverSeesTheTextAsBuiltAndAsSent) {
    TADODataSet ds;
    ds.SetConnection(FConnection.get());
    ds.SetCommandText("select top 1 * from vt_driver where DriverId = 7");
    ds.Open();
    auto events = TakeStatements();
    // Opening the dataset issues exactly one query statement.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Kind, TStatementKind::Query);
    // Text is the command as written, with TOP and the SQL Server spacing.
    EXPECT_EQ(events[0].Text, "select top 1 * from vt_driver where DriverId = 7");
    if (FConnection->GetDialect() == TDialect::SQLite) {
        // SentText is the adapter's output: on SQLite, top 1 becomes a trailing limit 1 and the
        // doubled spaces collapse.
        EXPECT_EQ(events[0].SentText, "select * from vt_driver where DriverId = 7 limit 1");
    }
}
