/*
 * Checks the district object, which lists the active company's districts joined to that company's
 * own regions. The factory sends a probe that returns no rows, then the company's select.
 * LocateByDistrictId and LocateByDistrictCode move the cursor the getters read from, and both
 * answer false on a closed dataset. With the default lock type a setter enters edit state itself
 * and changes reach the table only on Release, while ltOptimistic writes on Post.
 * DeleteAllTheFrickinRecords deletes only the loaded rows.
 */
#include "domain/VtoDistrict.h"

#include "tests/domain/DomainFixture.h"

using namespace rtl;

class VtoDistrictTest : public DomainFixture {
protected:
    // Each test starts with ACME and BETA rows and ACME active, so every district object built
    // from Company reads ACME's districts.
    void SetUp() override {
        DomainFixture::SetUp();
        AcmeId = AddCompany("ACME", "Acme Freight");
        BetaId = AddCompany("BETA", "Beta Lines");
        Company = CreateVtoCompany();
        Company->SetCompanyCode("ACME");
    }

    // The company is destroyed before the base teardown runs.
    void TearDown() override {
        Company.reset();
        DomainFixture::TearDown();
    }

    // Returns the new row's identity; std::get throws if the identity is not held as a 64-bit
    // integer.
    int Insert(const std::string& sql, const std::vector<ado::TValue>& values) {
        Db->Execute(sql, values);
        return static_cast<int>(std::get<std::int64_t>(Db->LastIdentity()));
    }
    int AddRegion(int companyId, const std::string& name) {
        return Insert("insert into vt_region (CompanyId, RegionName) values (?, ?)", {std::int64_t{companyId}, name});
    }
    int AddDistrict(int companyId, int regionId, const std::string& code) {
        return Insert("insert into vt_District (CompanyId, RegionId, DistrictCode) values (?, ?, ?)",
                      {std::int64_t{companyId}, std::int64_t{regionId}, code});
    }
    // Reads straight from the table, bypassing the object, to show when edits have really been
    // written; at(0) throws if the district row is gone.
    std::string CodeInDatabase(int districtId) {
        ado::TResultSet rows =
            Db->Query("select DistrictCode from vt_District where DistrictId = ?", {std::int64_t{districtId}});
        return std::get<std::string>(rows.Rows.at(0).at(0));
    }

    int AcmeId = 0;
    int BetaId = 0;
    std::unique_ptr<TVtoCompany> Company;
};

TEST_F(VtoDistrictTest, ACompanyWithoutDistrictsFindsNothing) {
    auto districts = TVtoDistrict::CreateVtoDistrict(Company.get());
    EXPECT_EQ(districts->RecordCount(), 0);
    EXPECT_FALSE(districts->LocateByDistrictId(1));
    EXPECT_FALSE(districts->LocateByDistrictCode("N1"));
    // With no row under the cursor, the getters answer an empty code and region 0.
    EXPECT_EQ(districts->GetDistrictCode(), "");
    EXPECT_EQ(districts->GetRegionId(), 0);
    try {
        districts->GetId();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "DriverId is not a feature of VtoDistrict");
    }
}

TEST_F(VtoDistrictTest, ListsTheCompanysDistrictsWithTheirRegionAndLocatesThem) {
    const int north = AddRegion(AcmeId, "North");
    const int beta = AddRegion(BetaId, "Beta Region");
    const int n1 = AddDistrict(AcmeId, north, "NORTH-1");
    const int n2 = AddDistrict(AcmeId, north, "North-2");
    AddDistrict(AcmeId, beta, "WRONG-REGION");  // region of another company
    // No region 9999 exists, so this district has no region to join to.
    AddDistrict(AcmeId, 9999, "NO-REGION");
    AddDistrict(BetaId, beta, "BETA-1");

    std::vector<std::string> sent;
    Observe(Company->GetAdoConnection(), sent);
    auto districts = TVtoDistrict::CreateVtoDistrict(Company.get());
    const std::string acme = IntToStr(AcmeId);
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "select DistrictId, d.CompanyId, d.RegionId, DistrictCode, R.RegionName from vt_District "
                        "as d, vt_Region as R where 1 = 0",
                        "SELECT d.DistrictId, d.CompanyId, d.RegionId, d.DistrictCode,  r.RegionName FROM "
                        "vt_District as d, vt_Region as r  WHERE d.CompanyId = " +
                            acme + " AND r.CompanyId = " + acme + " AND r.RegionId = d.RegionId"}));
    // Only NORTH-1 and North-2 remain. WRONG-REGION fails the r.CompanyId condition, NO-REGION
    // finds no region row, and BETA-1 belongs to another company.
    EXPECT_EQ(districts->RecordCount(), 2);

    // Code matching ignores case but needs the whole code.
    EXPECT_TRUE(districts->LocateByDistrictCode("north-1"));
    EXPECT_EQ(districts->GetDistrictId(), n1);
    EXPECT_EQ(districts->GetRegionId(), north);
    EXPECT_EQ(districts->GetRegionName(), "North");
    EXPECT_FALSE(districts->LocateByDistrictCode("north"));  // no partial match
    EXPECT_FALSE(districts->LocateByDistrictCode("WRONG-REGION"));

    EXPECT_TRUE(districts->LocateByDistrictId(n2));
    EXPECT_EQ(districts->GetDistrictCode(), "North-2");
    // An id that is not among the loaded rows is not found.
    EXPECT_FALSE(districts->LocateByDistrictId(n2 + 1000));

    // Built without the factory, the object holds the company's districts all the same.
    auto direct = MakeVtoObject<TVtoDistrictAdo>(Company.get(), ado::ltOptimistic);
    EXPECT_EQ(direct->RecordCount(), 2);
    EXPECT_TRUE(direct->LocateByDistrictId(n1));
}

TEST_F(VtoDistrictTest, ALocateOnAClosedDatasetAnswersFalse) {
    const int north = AddRegion(AcmeId, "North");
    const int n1 = AddDistrict(AcmeId, north, "N1");
    auto districts = TVtoDistrict::CreateVtoDistrict(Company.get());
    districts->SetActive(false);  // closes the dataset as a deactivation of the company does
    EXPECT_FALSE(districts->LocateByDistrictId(n1));
    EXPECT_FALSE(districts->LocateByDistrictCode("N1"));
}

TEST_F(VtoDistrictTest, EditsWaitForTheBatchUnlessTheLockTypeWritesAtOnce) {
    const int north = AddRegion(AcmeId, "North");
    const int south = AddRegion(AcmeId, "South");
    const int n1 = AddDistrict(AcmeId, north, "N1");

    auto districts = TVtoDistrict::CreateVtoDistrict(Company.get());
    ASSERT_TRUE(districts->LocateByDistrictId(n1));
    districts->SetDistrictCode("N1-renamed");
    // Unlike the rule object, this setter puts the dataset into edit state itself when a row is
    // located.
    EXPECT_EQ(districts->GetDataSet()->GetState(), data::dsEdit);
    districts->SetRegionId(south);
    districts->Post();
    // After Post the table still holds the old code, because the change waits in the batch.
    EXPECT_EQ(CodeInDatabase(n1), "N1");
    districts->Release();
    // Release writes the batch, including the region change.
    EXPECT_EQ(CodeInDatabase(n1), "N1-renamed");
    EXPECT_EQ(Scalar("select RegionId from vt_District where DistrictId = " + IntToStr(n1)), south);
    districts.reset();

    // With ltOptimistic, Post alone writes the change.
    auto immediate = TVtoDistrict::CreateVtoDistrict(Company.get(), ado::ltOptimistic);
    ASSERT_TRUE(immediate->LocateByDistrictId(n1));
    immediate->SetDistrictCode("N1-again");
    immediate->Post();
    EXPECT_EQ(CodeInDatabase(n1), "N1-again");
}

TEST_F(VtoDistrictTest, ANewDistrictBelongsToTheCompany) {
    const int north = AddRegion(AcmeId, "North");
    auto districts = TVtoDistrict::CreateVtoDistrict(Company.get());
    districts->Insert();
    districts->SetDistrictCode("NEW");
    districts->SetRegionId(north);
    districts->Post();
    districts->FilterByCompany();  // writes the batch, then reads again
    ASSERT_TRUE(districts->LocateByDistrictCode("new"));
    // Once reread, the district has an id greater than 0, and its CompanyId is ACME's although no
    // setter gave it.
    EXPECT_GT(districts->GetDistrictId(), 0);
    EXPECT_EQ(Scalar("select CompanyId from vt_District where DistrictCode = 'NEW'"), AcmeId);
}

TEST_F(VtoDistrictTest, DeleteAllRemovesOnlyTheListedDistricts) {
    const int north = AddRegion(AcmeId, "North");
    const int beta = AddRegion(BetaId, "Beta Region");
    for (const char* code : {"N1", "N2", "N3"}) AddDistrict(AcmeId, north, code);
    const int orphan = AddDistrict(AcmeId, beta, "WRONG-REGION");
    const int other = AddDistrict(BetaId, beta, "BETA-1");

    auto districts = TVtoDistrict::CreateVtoDistrict(Company.get());
    districts->DeleteAllTheFrickinRecords();
    // The listed rows are gone at once and stay gone after a reread. orphan and other were never
    // loaded, so both survive.
    EXPECT_EQ(districts->RecordCount(), 0);
    districts->FilterByCompany();
    EXPECT_EQ(districts->RecordCount(), 0);
    EXPECT_EQ(Scalar("select count(*) from vt_District where RegionId = " + IntToStr(north)), 0);
    EXPECT_EQ(Scalar("select count(*) from vt_District where DistrictId in (" + IntToStr(orphan) + ", " +
                     IntToStr(other) + ")"),
              2);
}
