// Transactions on a real database: a nested part that fails leaves the outer transaction to its owner,
// and the embedded DeleteCompany leaves no row behind that refers to the company or to its drivers.
#include "tests/platform/ado/AdoTestFixture.h"

using namespace ado;

namespace {

void ExecuteText(TADOConnection& c, const std::string& sql) {
    TADOCommand cmd;
    cmd.SetConnection(&c);
    cmd.SetCommandText(sql);
    cmd.Execute();
}

}  // namespace

TEST_P(AdoDatabaseTest, AFailedInnerBatchLeavesTheOuterTransactionWholeForItsOwner) {
    FConnection->ExecuteDirect(
        "create trigger no_negative_speed before update on vt_speedlimit when new.Allowed < 0 "
        "begin select raise(abort, 'no negative speeds'); end",
        {});
    for (const bool ownerCommits : {false, true}) {
        SCOPED_TRACE(ownerCommits ? "the owner commits" : "the owner rolls back");
        FConnection->BeginTrans();
        ExecuteText(*FConnection, "insert into vt_region (CompanyId, RegionName) values (1, 'Outer before')");
        {
            // The batch writes its first row, then the trigger refuses the second: the batch's own
            // transaction, nested in the outer one, is rolled back.
            TADODataSet ds;
            PostTwoSpeedLimitEdits(ds, -1);
            EXPECT_THROW(ds.UpdateBatch(arAll), EADOError);
        }
        EXPECT_TRUE(FConnection->InTransaction());
        ExecuteText(*FConnection, "insert into vt_region (CompanyId, RegionName) values (1, 'Outer after')");
        if (ownerCommits)
            EXPECT_THROW(FConnection->CommitTrans(), EADOError);
        else
            FConnection->RollbackTrans();
        EXPECT_FALSE(FConnection->InTransaction());
        EXPECT_EQ(Scalar("select count(*) from vt_region where RegionName like 'Outer%'"), "0");
        EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where Description = 'Motorway'"), "0");
    }
    // The connection works on as before: a transaction of its own commits.
    FConnection->BeginTrans();
    ExecuteText(*FConnection, "insert into vt_region (CompanyId, RegionName) values (1, 'Later')");
    FConnection->CommitTrans();
    EXPECT_EQ(Scalar("select count(*) from vt_region where RegionName = 'Later'"), "1");
}

TEST_P(AdoDatabaseTest, DeleteCompanyLeavesNoRowThatRefersToTheCompanyOrToItsDrivers) {
    if (!GetParam().Procedures) GTEST_SKIP() << "this data source has no stored procedures";
    auto tablesWith = [this](const std::string& column) {
        std::vector<std::string> names;
        for (const auto& row : FConnection
                                   ->Query("select m.name from sqlite_master m where m.type = 'table' and "
                                           "exists (select 1 from pragma_table_info(m.name) c where "
                                           "lower(c.name) = '" +
                                           column + "')")
                                   .Rows)
            names.push_back(std::get<std::string>(row.at(0)));
        return names;
    };
    std::string acmeIds;
    for (const auto& row : FConnection->Query("select DriverId from vt_driver where CompanyId = 1").Rows)
        acmeIds += (acmeIds.empty() ? "" : ", ") + std::to_string(std::get<std::int64_t>(row.at(0)));
    // A row in every driver table for ACME's driver 1 and BETA's driver 7, and a mapping of driver 1 that
    // another company filed.
    const std::vector<std::string> driverTables = tablesWith("driverid");
    for (const std::string& table : driverTables)
        if (table != "vt_driver" && table != "vt_driver_xlate")
            ExecuteText(*FConnection, "insert into " + table + " (DriverId) values (1), (7)");
    ExecuteText(*FConnection, "insert into vt_driver_xlate (CompanyId, DriverId, PdoxDriverCode) values (2, 1, 901)");

    TADOStoredProc proc;
    proc.SetConnection(FConnection.get());
    proc.SetProcedureName("DeleteCompany");
    proc.GetParameters().CreateParameter("CompanyCode", data::ftString, pdInput, 0, data::Variant("ACME"));
    proc.ExecProc();

    ASSERT_GE(driverTables.size(), 10u);
    for (const std::string& table : driverTables) {
        EXPECT_EQ(Scalar("select count(*) from " + table + " where DriverId in (" + acmeIds + ")"), "0") << table;
        if (table != "vt_driver_xlate") {
            EXPECT_NE(Scalar("select count(*) from " + table + " where DriverId = 7"), "0") << table;
        }
    }
    for (const std::string& table : tablesWith("companyid")) {
        if (table.rfind("vt_initial", 0) != 0) {
            EXPECT_EQ(Scalar("select count(*) from " + table + " where CompanyId = 1"), "0") << table;
        }
    }
}
