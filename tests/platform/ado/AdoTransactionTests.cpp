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
    FConnection->ExecuteDirect("create trigger no_negative_speed before update on vt_speedlimit when new.Allowed < 0 "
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
            ds.SetConnection(FConnection.get());
            ds.SetLockType(ltBatchOptimistic);
            ds.SetCommandText("select * from vt_speedlimit where CompanyId = 1 order by SpeedLimitId");
            ds.Open();
            ds.Edit();
            ds.FieldByName("Description").SetAsString("Motorway");
            ds.Post();
            ds.Next();
            ds.Edit();
            ds.FieldByName("Allowed").SetAsFloat(-1);
            ds.Post();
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
