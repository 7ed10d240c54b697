/*
 * Checks the company object. A new one holds fixed defaults and writes no log. Setting a company
 * code runs a deactivation pass and then an activation pass: the folder list is pointed at the
 * code, the id is looked up (a missing code gets a row created), the record is read through a join
 * with its speed limit row, and subscribers are told false and then true. DeleteCompany checks the
 * code before sending anything, removes the row and the company's folder, and leaves the folder
 * list on the open company even when the folder removal throws. Driver counts cover every
 * company's drivers, split at today's date.
 */
#include "domain/VtoCompany.h"

#include "foundation/DirectoryList.h"
#include "tests/domain/DomainFixture.h"

using namespace rtl;

namespace {

// The caller passes the code already quoted. Because of the join on DefaultSpeedLimitId, a company
// whose speed limit row is missing yields no record row.
const std::string RecordSql(const std::string& quotedCode) {
    return "select c.CompanyName, c.Address1, c.Address2, c.Address3, c.Phone, c.DefaultJurisdiction, s.Allowed, "
           "c.StartTime, c.Manager, c.EasternTimeZoneDelta from vt_company c, vt_speedlimit s where c.CompanyCode=" +
           quotedCode + " and s.SpeedLimitId=c.DefaultSpeedLimitId";
}

}  // namespace

class VtoCompanyTest : public DomainFixture {
protected:
    // Observe fills this with each statement sent on the connection it watches.
    std::vector<std::string> Sent;
};

TEST_F(VtoCompanyTest, ANewCompanyHoldsDefaultsAndTouchesNoDatabase) {
    // A code given at creation is not applied: both objects are inactive, with an empty code and
    // id 0.
    std::unique_ptr<TVtoCompany> companies[] = {CreateVtoCompany(), CreateVtoCompany("ACME")};
    for (const auto& company : companies) {
        EXPECT_FALSE(company->GetActive());
        EXPECT_EQ(company->GetCompanyCode(), "");
        EXPECT_EQ(company->GetId(), 0);
        EXPECT_EQ(company->GetJurisdiction(), "US 70:8");
        EXPECT_EQ(company->GetSpeedLimit(), 75);
        EXPECT_EQ(company->GetStartTime(), 0);
        EXPECT_EQ(company->GetManualDrivers(), "A");
        EXPECT_EQ(company->ClassName(), "TVtoAdoCompany");
    }
    // No log file exists yet, because nothing is logged before an activation.
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(VtoCompanyTest, ActivationPointsTheFoldersReadsTheRecordThenTellsSubscribers) {
    const int acmeId = AddCompany("ACME", "Acme Freight", 62.5);
    auto company = CreateVtoCompany();
    Observe(company->GetAdoConnection(), Sent);  // made on the data root's connection string
    TRecordingSubscriber subscriber(company.get());

    // Setting the code on its own activates the company; no separate activation call is made.
    company->SetCompanyCode("ACME");

    EXPECT_TRUE(company->GetActive());
    EXPECT_EQ(VtDirectories().GetCompanyCode(), "ACME");
    EXPECT_EQ(VtDirectories().GetCompanyDataPath(), DataRoot() + "ACME/");
    EXPECT_EQ(company->GetId(), acmeId);
    EXPECT_EQ(company->GetAdoId(), acmeId);
    EXPECT_EQ(company->GetName(), "Acme Freight");
    EXPECT_EQ(company->GetAddressLine1(), "1 Main St");
    EXPECT_EQ(company->GetAddressLine2(), "Suite 2");
    EXPECT_EQ(company->GetAddressLine3(), "Springfield");
    EXPECT_EQ(company->GetPhone(), "555-0100");
    EXPECT_EQ(company->GetJurisdiction(), "CA 80:8");
    EXPECT_EQ(company->GetSpeedLimit(), 62.5);
    EXPECT_DOUBLE_EQ(company->GetStartTime(), EncodeTime(7, 30, 0, 0));
    EXPECT_EQ(company->GetManager(), "Pat");
    EXPECT_EQ(company->GetEasternTimeZoneDelta(), -3);

    // Two statements are sent: the id lookup by code, then the record read.
    EXPECT_EQ(Sent, (std::vector<std::string>{"select CompanyId from vt_company where CompanyCode = 'ACME'",
                                              RecordSql("'ACME'")}));
    // The first note comes from the deactivation; the second carries the id and name already read.
    ASSERT_EQ(subscriber.Notes.size(), 2u);
    EXPECT_FALSE(subscriber.Notes[0].Active);
    EXPECT_TRUE(subscriber.Notes[1].Active);
    EXPECT_EQ(subscriber.Notes[1].CompanyId, acmeId);
    EXPECT_EQ(subscriber.Notes[1].CompanyName, "Acme Freight");
    EXPECT_TRUE(subscriber.GetActive());

    // Even the first activation begins with a full deactivation pass, whose log lines come first.
    const std::vector<std::string> deactivation = {
        "TVtoAdoCompany: SetActive Begin", "TVtoAdoCompany: SetActive Creating Ado Components",
        "TVtoAdoCompany: SetActive NotifySubscribersOfActiveChange", "TVtoAdoCompany: SetActive set Ado connected",
        "TVtoAdoCompany: SetActive End"};
    std::vector<std::string> expected = deactivation;
    // In the activation pass the record is read before subscribers are notified, which is why the
    // second note already holds the company's id and name.
    expected.insert(expected.end(),
                    {"TVtoAdoCompany: SetActive Begin", "TVtoAdoCompany: SetActive Creating Ado Components",
                     "TVtoAdoCompany: SetActive ReadCompanyRecord",
                     "ReadCompanyRecord: CompanyId: " + std::to_string(acmeId) + " DefaultJurisdiction: CA 80:8",
                     "TVtoAdoCompany: SetActive NotifySubscribersOfActiveChange", "TVtoAdoCompany: SetActive End"});
    EXPECT_EQ(LogLines(), expected);
}

TEST_F(VtoCompanyTest, SettingTheSameCodeAgainTellsSubscribersFalseThenTrue) {
    const int acmeId = AddCompany("ACME", "Acme Freight");
    auto company = CreateVtoCompany();
    company->SetCompanyCode("ACME");
    // Both subscribers join after the first activation, so they see only the false and true notes
    // of the second call.
    TRecordingSubscriber first(company.get()), second(company.get());

    // Setting the same code again is not skipped: both passes run once more.
    company->SetCompanyCode("ACME");

    for (const auto* subscriber : {&first, &second}) {
        ASSERT_EQ(subscriber->Notes.size(), 2u);
        EXPECT_FALSE(subscriber->Notes[0].Active);
        EXPECT_TRUE(subscriber->Notes[1].Active);
        EXPECT_EQ(subscriber->Notes[1].CompanyId, acmeId);
    }
    EXPECT_TRUE(company->GetActive());
}

TEST_F(VtoCompanyTest, SwitchingCompaniesKeepsTheFirstConnectionAndReadsTheOther) {
    AddCompany("ACME", "Acme Freight");
    const int betaId = AddCompany("BETA", "Beta Haulage", 70);
    auto company = CreateVtoCompany();
    company->SetCompanyCode("ACME");
    ado::TADOConnection* connection = company->GetAdoConnection();
    company->SetCompanyCode("BETA");
    // The connection object made on the first activation is reused for the second company.
    EXPECT_EQ(company->GetAdoConnection(), connection);
    EXPECT_EQ(company->GetId(), betaId);
    EXPECT_EQ(company->GetName(), "Beta Haulage");
    EXPECT_EQ(VtDirectories().GetCompanyCode(), "BETA");
}

TEST_F(VtoCompanyTest, ARecordWithoutItsSpeedLimitRowReadsAsEmpty) {
    const int acmeId = AddCompany("ACME", "Acme Freight");
    // No vt_speedlimit row has id 9999, so the joined record query returns nothing while the id
    // lookup still succeeds.
    Db->Execute("update vt_company set DefaultSpeedLimitId = 9999");
    auto company = CreateVtoCompany();
    company->SetCompanyCode("ACME");
    EXPECT_EQ(company->GetId(), acmeId);
    // With no record row, every field keeps its creation default: empty texts, delta 0, speed
    // limit 75, "US 70:8" and start time 0.
    EXPECT_EQ(company->GetName(), "");
    EXPECT_EQ(company->GetAddressLine1(), "");
    EXPECT_EQ(company->GetPhone(), "");
    EXPECT_EQ(company->GetManager(), "");
    EXPECT_EQ(company->GetEasternTimeZoneDelta(), 0);
    EXPECT_EQ(company->GetSpeedLimit(), 75);
    EXPECT_EQ(company->GetJurisdiction(), "US 70:8");
    EXPECT_EQ(company->GetStartTime(), 0);
}

TEST_F(VtoCompanyTest, TwelveThirtyNineAmStandsForNoStartTime) {
    // Each stored text is paired with the start time expected after reading it. Only 00:39:00 on
    // day zero reads as 0, while "1900-01-02 00:39:00" keeps its time and drops its date.
    struct {
        std::string stored;
        TDateTime startTime;
    } cases[] = {
        {"12:39 AM", 0},             // a time alone, as the product family writes it
        {"1899-12-30 00:39:00", 0},  // day zero
        {"12:40 AM", EncodeTime(0, 40, 0, 0)},
        {"1900-01-02 00:39:00", EncodeTime(0, 39, 0, 0)},  // a real date keeps its time
        {"1:05 PM", EncodeTime(13, 5, 0, 0)},
    };
    AddCompany("ACME", "Acme Freight");
    auto company = CreateVtoCompany();
    for (const auto& c : cases) {
        // The update changes every company row, and setting the code again rereads the record each
        // time.
        Db->Execute("update vt_company set StartTime = ?", {c.stored});
        company->SetCompanyCode("ACME");
        // The tolerance allows for rounding in the floating-point day fraction.
        EXPECT_NEAR(company->GetStartTime(), c.startTime, 1e-9) << c.stored;
    }
    // The mark is exactly 00:39:00 with no date part; one second later, or on any real date, it is
    // an ordinary time.
    EXPECT_TRUE(IsNoStartTimeMark(EncodeTime(0, 39, 0, 0)));
    EXPECT_FALSE(IsNoStartTimeMark(EncodeTime(0, 39, 1, 0)));
    EXPECT_FALSE(IsNoStartTimeMark(EncodeDate(1968, 11, 5) + EncodeTime(0, 39, 0, 0)));
}

TEST_F(VtoCompanyTest, CodesAreQuotedInEveryStatement) {
    const int quoteId = AddCompany("O'NEIL", "O'Neil Lines");
    AddCompany("ACME", "Acme Freight");
    auto company = CreateVtoCompany();
    Observe(company->GetAdoConnection(), Sent);
    company->SetCompanyCode("O'NEIL");
    EXPECT_EQ(company->GetId(), quoteId);
    EXPECT_EQ(company->GetName(), "O'Neil Lines");
    // Each quote in the code is doubled in both statements, so 'O''NEIL' matches the row whose
    // code is O'NEIL.
    EXPECT_EQ(Sent, (std::vector<std::string>{"select CompanyId from vt_company where CompanyCode = 'O''NEIL'",
                                              RecordSql("'O''NEIL'")}));

    // A code that would widen the condition matches no other company's row: it gets a row of its own.
    company->SetCompanyCode("X' or '1'='1");
    // The whole text is stored as the code of a new row, which the count below finds by comparing
    // it as a literal.
    EXPECT_NE(company->GetId(), quoteId);
    EXPECT_EQ(Scalar("select count(*) from vt_company where CompanyCode = 'X'' or ''1''=''1'"), 1);
}

TEST_F(VtoCompanyTest, ACodeWithoutARowFailsNamingIt) {
    // The database drops the row that the creation of a missing company inserts.
    Db->ExecuteDirect(
        "create trigger keep_out before insert on vt_company when new.CompanyCode = 'NOPE' "
        "begin select raise(ignore); end",
        {});
    auto company = CreateVtoCompany();
    TRecordingSubscriber subscriber(company.get());
    try {
        company->SetCompanyCode("NOPE");
        FAIL() << "activation succeeded";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unable to open/find/create company code \"NOPE\".");
    }
    // After the failure the object reports active, yet it holds an empty code and id 0.
    EXPECT_TRUE(company->GetActive());
    EXPECT_EQ(company->GetCompanyCode(), "");
    EXPECT_EQ(company->GetId(), 0);
    ASSERT_EQ(subscriber.Notes.size(), 1u);  // told of the deactivation only
    EXPECT_FALSE(subscriber.Notes[0].Active);
}

TEST_F(VtoCompanyTest, DeletingAnotherCompanyLeavesTheFoldersOnTheOpenCode) {
    AddCompany("ACME", "Acme Freight");
    const int betaId = AddCompany("BETA", "Beta Haulage");
    // A file inside the company folder shows that the whole tree is removed, not just an empty
    // folder.
    WriteFile(Root / "data" / "BETA" / "Logs" / "day.txt", "x");
    auto company = CreateVtoCompany();
    company->SetCompanyCode("ACME");
    // Watching begins after activation, so only statements sent by DeleteCompany are recorded.
    Observe(company->GetAdoConnection(), Sent);

    company->DeleteCompany("BETA");

    // A single command, named DeleteCompany, does the database side of the deletion.
    EXPECT_EQ(Sent, std::vector<std::string>{"DeleteCompany"});
    EXPECT_FALSE(std::filesystem::exists(Root / "data" / "BETA"));
    EXPECT_TRUE(std::filesystem::exists(Root / "data" / "ACME" / "Company.VT5"));
    EXPECT_EQ(Scalar("select count(*) from vt_company where CompanyCode = 'BETA'"), 0);
    // Beta's speed limit rows are removed along with its company row.
    EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where CompanyId = " + std::to_string(betaId)), 0);
    EXPECT_EQ(Scalar("select count(*) from vt_company where CompanyCode = 'ACME'"), 1);
    EXPECT_EQ(VtDirectories().GetCompanyCode(), "ACME");
}

TEST_F(VtoCompanyTest, AFailedFolderDeletionStillPutsTheFoldersBackOnTheOpenCode) {
    AddCompany("ACME", "Acme Freight");
    AddCompany("GAMMA", "Gamma Freight");  // a row without a company folder
    auto company = CreateVtoCompany();
    company->SetCompanyCode("ACME");

    // The folder removal throws EDirException, but by then the row has already been deleted.
    EXPECT_THROW(company->DeleteCompany("GAMMA"), EDirException);

    EXPECT_EQ(Scalar("select count(*) from vt_company where CompanyCode = 'GAMMA'"), 0);
    // Even after the throw, the folders point again at ACME, the open company.
    EXPECT_EQ(VtDirectories().GetCompanyCode(), "ACME");
    EXPECT_EQ(VtDirectories().GetCompanyDataPath(), DataRoot() + "ACME/");
}

TEST_F(VtoCompanyTest, DeletingRefusesCodesThatAreNoCompanyFolder) {
    AddCompany("ACME", "Acme Freight");
    auto company = CreateVtoCompany();
    company->SetCompanyCode("ACME");
    Observe(company->GetAdoConnection(), Sent);
    // Blank codes, dot names and codes containing a path separator are refused with the messages
    // below.
    struct {
        std::string code, message;
    } cases[] = {
        {"", "Cannot delete a company without a company code"},
        {"  ", "Cannot delete a company without a company code"},
        {".", "Cannot delete company \".\": not a company folder name"},
        {"..", "Cannot delete company \"..\": not a company folder name"},
        {"../data", "Cannot delete company \"../data\": not a company folder name"},
    };
    for (const auto& c : cases) {
        try {
            company->DeleteCompany(c.code);
            ADD_FAILURE() << "deleted [" << c.code << "]";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // The checks run before any statement is sent, and neither ACME's folder nor the data root's
    // Settings.ini is touched.
    EXPECT_TRUE(Sent.empty());
    EXPECT_TRUE(std::filesystem::exists(Root / "data" / "ACME" / "Company.VT5"));
    EXPECT_TRUE(std::filesystem::exists(Root / "data" / "Settings.ini"));
    EXPECT_EQ(VtDirectories().GetCompanyCode(), "ACME");
}

TEST_F(VtoCompanyTest, DriverCountsIncludeEveryCompanysDrivers) {
    const int acme = AddCompany("ACME", "Acme Freight");
    const int beta = AddCompany("BETA", "Beta Haulage");
    const TDateTime today = Date();
    // Formats a TDateTime as yyyy-mm-dd hh:nn:ss text; the quoted colons are literal separators.
    auto at = [](TDateTime value) { return FormatDateTime("yyyy-mm-dd hh\":\"nn\":\"ss", value); };
    struct {
        int company;
        std::optional<std::string> termDate;
    } drivers[] = {
        {acme, at(today)},                           // terminated today at midnight
        {acme, at(today + EncodeTime(8, 0, 0, 0))},  // later today: still active
        {acme, std::nullopt},                        // never terminated
        {beta, at(today - 30)},                      // terminated last month
        {beta, at(today + 1)},                       // leaves tomorrow
    };
    // A driver without a term date is inserted with a default-constructed ado::TValue in place of
    // a date.
    for (const auto& d : drivers)
        Db->Execute("insert into vt_driver (CompanyId, TermDate) values (?, ?)",
                    {static_cast<std::int64_t>(d.company), d.termDate ? ado::TValue(*d.termDate) : ado::TValue()});

    auto company = CreateVtoCompany();
    company->SetCompanyCode("ACME");
    // The split falls at midnight today. A term date at or before it counts as terminated: today
    // at midnight and last month, giving 2. A later or missing date counts as active: later today,
    // never and tomorrow, giving 3. Both companies are counted.
    EXPECT_EQ(company->GetTerminatedDriverCount(), 2);
    EXPECT_EQ(company->GetActiveDriverCount(), 3);
    EXPECT_EQ(company->GetTotalDriverCount(), 5);
}
