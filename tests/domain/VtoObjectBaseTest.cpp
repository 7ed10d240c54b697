/*
 * Tests the shared domain-object base through TLimits, a small subclass that binds four
 * vt_speedlimit columns onto a batch-optimistic ADO dataset. It also covers the SQL literal
 * helpers and the company's subscriber list, which holds objects without owning them. The fixture
 * builds a company and a TLimits through MakeVtoObject, which leaves the object subscribed with
 * its dataset open on an empty statement. Tests then filter with ApplySql, edit through setters
 * that call EnsureEditing, and Post into the batch. Changing the company code deactivates and
 * reactivates each subscriber, which writes pending rows and reopens the dataset on its last
 * statement.
 */
#include "domain/VtoObjectBase.h"

#include "tests/domain/DomainFixture.h"

using namespace rtl;

namespace {

// A small two-layer domain object over vt_speedlimit, written as the concrete classes are.
class TLimits : public TVtoObject {
public:
    explicit TLimits(TVtoCompany* company) : TVtoObject(company) {}

    // Creates the four field objects; BindFields dereferences them, so it relies on this having
    // run, and attaches each to the column of that name in GetDataSet().
    void CreateFields() override {
        FFieldSpeedLimitId = std::make_unique<data::TIntegerField>();
        FFieldCompanyId = std::make_unique<data::TIntegerField>();
        FFieldAllowed = std::make_unique<data::TFloatField>();
        // The before-post handler below accepts only "T" or "F" in this field.
        FFieldIsCustom = std::make_unique<data::TStringField>(20);
    }
    void BindFields() override {
        BindField(*FFieldSpeedLimitId, GetDataSet(), "SpeedLimitId");
        BindField(*FFieldCompanyId, GetDataSet(), "CompanyId");
        BindField(*FFieldAllowed, GetDataSet(), "Allowed");
        BindField(*FFieldIsCustom, GetDataSet(), "IsCustom");
    }
    void FreeFields() override {
        FFieldSpeedLimitId.reset();
        FFieldCompanyId.reset();
        FFieldAllowed.reset();
        FFieldIsCustom.reset();
    }
    // A static, batch-optimistic cursor keeps posted rows pending on the client until UpdateBatch,
    // a deactivation or destruction writes them. The tests rely on that delay. The "1 = 0"
    // statement opens the dataset with the table's columns but no rows.
    std::unique_ptr<data::TDataSet> CreateDataSet() override {
        auto dataSet = std::make_unique<ado::TADODataSet>();
        dataSet->SetCursorType(ado::ctStatic);
        dataSet->SetLockType(ado::ltBatchOptimistic);
        dataSet->SetCommandText("select * from vt_speedlimit where 1 = 0");
        dataSet->SetConnection(GetCompany()->GetAdoConnection());
        // The flag check runs first, so a bad flag raises Exception, which Post passes on, even
        // when AbortPosts is set. Only a valid row reaches the EAbort, which Post swallows.
        dataSet->SetBeforePost([this](data::TDataSet&) {
            if (GetIsCustom() != "T" && GetIsCustom() != "F") throw Exception("IsCustom must be T or F");
            if (AbortPosts) throw EAbort();
        });
        return dataSet;
    }
    // Each new row starts with the company's id, so StoredLimits counts it once it is written.
    void DoNewRecord(data::TDataSet&) override { FFieldCompanyId->SetAsInteger(GetCompany()->GetId()); }
    int GetId() override { return FFieldSpeedLimitId->GetAsInteger(); }

    // The statement set here is the one a reactivation reopens on.
    void FilterByCompany() {
        ApplySql("select * from vt_speedlimit where CompanyId=" + IntToStr(GetCompany()->GetId()));
    }
    double GetAllowed() { return FFieldAllowed->GetAsFloat(); }
    // EnsureEditing comes before the write, so calling a setter on a browsed row puts the dataset
    // into edit state first.
    void SetAllowed(double value) {
        EnsureEditing();
        FFieldAllowed->SetAsFloat(value);
    }
    std::string GetIsCustom() { return FFieldIsCustom->GetAsString(); }
    void SetIsCustom(const std::string& value) {
        EnsureEditing();
        FFieldIsCustom->SetAsString(value);
    }
    data::TDataSetState State() { return GetDataSet()->GetState(); }

    // Read by the before-post handler on each post; false lets valid rows through.
    bool AbortPosts = false;

private:
    std::unique_ptr<data::TIntegerField> FFieldSpeedLimitId;
    std::unique_ptr<data::TIntegerField> FFieldCompanyId;
    std::unique_ptr<data::TFloatField> FFieldAllowed;
    std::unique_ptr<data::TStringField> FFieldIsCustom;
};

}  // namespace

// SqlQuoted doubles each embedded quote and wraps the result: a lone quote becomes four
// characters, and an empty text becomes two quotes.
TEST(SqlLiterals, QuoteTextsAndWriteDateTimesWithColons) {
    struct {
        std::string text, quoted;
    } texts[] = {{"", "''"}, {"'", "''''"}, {"O'Brien", "'O''Brien'"}, {"ACME", "'ACME'"}, {"a''b", "'a''''b'"}};
    for (const auto& c : texts) EXPECT_EQ(SqlQuoted(c.text), c.quoted) << c.text;

    ScopedFormatSettings keep;
    const TDateTime midnight = EncodeDate(2016, 7, 20);
    const TDateTime afternoon = EncodeDateTime(2016, 1, 2, 13, 5, 9, 0);
    // The expected literals are the same for both separator settings, so SqlDateTimeLiteral writes
    // dashes and colons whatever the global FormatSettings say.
    for (char separator : {':', '.'}) {
        FormatSettings.TimeSeparator = separator;
        FormatSettings.DateSeparator = separator == '.' ? '.' : '/';
        EXPECT_EQ(SqlDateTimeLiteral(midnight), "'2016-07-20 00:00:00'") << separator;
        EXPECT_EQ(SqlDateTimeLiteral(afternoon), "'2016-01-02 13:05:09'") << separator;
    }
}

// Each TRecordingSubscriber subscribes once on construction, so a second Subscribe gives three
// entries in order a, b, a. Unsubscribe drops only the first a, so b moves to index 0 and index 2
// becomes out of range.
TEST(VtoCustomObjectList, HoldsWithoutOwningAndRemovesTheFirstEntry) {
    auto company = CreateVtoCompany();
    {
        TRecordingSubscriber a(company.get()), b(company.get());
        company->Subscribe(&a);  // subscribed twice: listed twice
        const TVtoCustomObjectList& list = company->GetSubscribers();
        ASSERT_EQ(list.GetCount(), 3);
        EXPECT_EQ(list.GetItem(0), &a);
        EXPECT_EQ(list.GetItem(1), &b);
        EXPECT_EQ(list.GetItem(2), &a);
        company->Unsubscribe(&a);
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list.GetItem(0), &b);
        EXPECT_EQ(list.GetItem(1), &a);
        EXPECT_THROW(list.GetItem(2), Exception);
    }
    // The objects' destruction left the list; the list never freed them.
    EXPECT_EQ(company->GetSubscribers().GetCount(), 0);

    // A company destroyed first lets go of the subscribers it still lists.
    TRecordingSubscriber late(company.get());
    company.reset();
    // The subscriber outlives the company and is expected to see a null company afterwards.
    EXPECT_EQ(late.GetCompany(), nullptr);
}

class VtoObjectTest : public DomainFixture {
protected:
    // The company is pointed at the newly added row by its code before Limits is built, so Limits
    // subscribes to a company that already has its id.
    void SetUp() override {
        DomainFixture::SetUp();
        AcmeId = AddCompany("ACME", "Acme Freight");
        Company = CreateVtoCompany();
        Company->SetCompanyCode("ACME");
        Limits = MakeVtoObject<TLimits>(Company.get());
    }
    // Limits goes first, because its destruction writes pending rows and unsubscribes, and both
    // steps use the company.
    void TearDown() override {
        Limits.reset();
        Company.reset();
        DomainFixture::TearDown();
    }

    // Counts only rows already in the table, whereas RecordCount also includes rows still pending
    // in the batch.
    std::int64_t StoredLimits() {
        return Scalar("select count(*) from vt_speedlimit where CompanyId = " + std::to_string(AcmeId));
    }

    int AcmeId = 0;
    std::unique_ptr<TVtoCompany> Company;
    std::unique_ptr<TLimits> Limits;
};

TEST_F(VtoObjectTest, ABuiltObjectIsSubscribedWithItsDatasetOpenAndInactive) {
    // The object's own active flag is separate from its dataset: the dataset is open, but the
    // object stays inactive until the company activates it.
    EXPECT_FALSE(Limits->GetActive());
    EXPECT_TRUE(Limits->GetDataSet()->GetActive());
    EXPECT_EQ(Limits->RecordCount(), 0);
    EXPECT_EQ(Limits->GetDataSource()->GetDataSet(), Limits->GetDataSet());
    ASSERT_EQ(Company->GetSubscribers().GetCount(), 1);
    EXPECT_EQ(Company->GetSubscribers().GetItem(0), Limits.get());
    Limits.reset();
    EXPECT_EQ(Company->GetSubscribers().GetCount(), 0);
}

TEST_F(VtoObjectTest, FollowsActivationAndWritesPendingBatchChangesBeforeClosing) {
    Limits->FilterByCompany();
    // The company already has one stored row when the test starts.
    ASSERT_EQ(Limits->RecordCount(), 1);
    Limits->Insert();
    Limits->SetAllowed(55);
    Limits->SetIsCustom("T");
    Limits->Post();
    EXPECT_EQ(Limits->RecordCount(), 2);
    EXPECT_EQ(StoredLimits(), 1);  // batch mode: still pending

    std::vector<bool> seen;
    // Records, at the moment the dataset closes, whether the pending row is already stored. A
    // single true means the write happened first and the dataset closed once.
    Limits->GetDataSet()->SetBeforeClose([&](data::TDataSet&) { seen.push_back(StoredLimits() == 2); });
    Company->SetCompanyCode("ACME");  // deactivates, then activates again
    // Cleared because the hook captures seen by reference, and later closes, such as teardown's,
    // would otherwise run it.
    Limits->GetDataSet()->SetBeforeClose(nullptr);
    ASSERT_EQ(seen, std::vector<bool>{true});  // written before the dataset closed
    EXPECT_TRUE(Limits->GetActive());
    EXPECT_TRUE(Limits->GetDataSet()->GetActive());
    EXPECT_EQ(Limits->RecordCount(), 2);  // reopened on its last statement
    Limits->Last();
    EXPECT_GT(Limits->GetId(), 0);  // the row got its identity
}

TEST_F(VtoObjectTest, DestructionWritesWhatIsPending) {
    Limits->FilterByCompany();
    Limits->Insert();
    Limits->SetAllowed(45);
    Limits->SetIsCustom("F");
    Limits->Post();
    // With no UpdateBatch call, destruction is what writes the posted row: one stored row plus
    // this one gives two.
    Limits.reset();
    EXPECT_EQ(StoredLimits(), 2);
}

TEST_F(VtoObjectTest, AFailedWriteOnDestructionWithALogThatCannotBeWrittenEndsNormally) {
    Limits->FilterByCompany();
    // Changing the stored row makes the pending write an update, which the trigger refuses.
    Limits->SetAllowed(1);
    Limits->Post();
    Db->ExecuteDirect(
        "create trigger no_update before update on vt_speedlimit begin select raise(abort, 'closed'); end", {});
    // A folder where the log file should be: the facade raises on every line it cannot write.
    std::filesystem::remove(LogFile());
    std::filesystem::create_directory(LogFile());
    // Confirms the precondition that logging itself now throws.
    EXPECT_THROW(TLog4Zerin::Error("test", "a line"), Exception);
    // Destruction runs in a child process, and the test requires exit code 0: neither the failed
    // write nor the failed log may escape a destructor.
    EXPECT_EXIT(
        {
            Limits.reset();
            Company.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Both changes are undone because, in this process, Limits still holds the pending update, and
    // TearDown writes it.
    std::filesystem::remove(LogFile());
    Db->ExecuteDirect("drop trigger no_update", {});
}

TEST_F(VtoObjectTest, PostActsOnlyWhenEditingAndSwallowsOnlyAnAbort) {
    Limits->FilterByCompany();
    EXPECT_EQ(Limits->State(), data::dsBrowse);
    // In browse state Post has nothing to do and changes nothing.
    EXPECT_NO_THROW(Limits->Post());
    EXPECT_EQ(Limits->State(), data::dsBrowse);

    Limits->AbortPosts = true;
    Limits->Insert();
    Limits->SetIsCustom("T");
    EXPECT_NO_THROW(Limits->Post());
    // The EAbort from the handler was swallowed, so the row is still being inserted.
    EXPECT_EQ(Limits->State(), data::dsInsert);

    Limits->SetIsCustom("x");
    EXPECT_THROW(Limits->Post(), Exception);
    EXPECT_EQ(Limits->State(), data::dsInsert);
    // Cancel drops the unposted row, leaving the one stored row.
    Limits->Cancel();
    EXPECT_EQ(Limits->RecordCount(), 1);
}

TEST_F(VtoObjectTest, SettersEnterEditStateAndRecNoStaysWithinTheCount) {
    Limits->FilterByCompany();
    Limits->SetAllowed(60);
    EXPECT_EQ(Limits->State(), data::dsEdit);
    Limits->Post();
    // UpdateBatch writes the posted edit at once, without a deactivation.
    Limits->UpdateBatch();
    EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where Allowed = 60"), 1);
    EXPECT_EQ(Limits->RecNo(), 1);

    // A subclass that counts fewer rows than the dataset holds bounds RecNo.
    class TCapped : public TLimits {
    public:
        using TLimits::TLimits;
        int RecordCount() override { return 0; }
    };
    auto capped = MakeVtoObject<TCapped>(Company.get());
    capped->FilterByCompany();
    // The dataset sits on row 1, but RecNo is capped at the override's count of zero.
    EXPECT_EQ(capped->GetDataSet()->GetRecNo(), 1);
    EXPECT_EQ(capped->RecNo(), 0);
}

TEST_F(VtoObjectTest, BatchWritesAndFiltersApplyOnlyToAnOpenTableDataset) {
    // The same object over a query: its pending rows are not the object's to write.
    class TQueryLimits : public TLimits {
    public:
        using TLimits::TLimits;
        // A query takes its statement through SetSQL. The assertions below show that UpdateBatch
        // and ApplySql leave such a dataset's rows and statement untouched.
        std::unique_ptr<data::TDataSet> CreateDataSet() override {
            auto query = std::make_unique<ado::TADOQuery>();
            query->SetLockType(ado::ltBatchOptimistic);
            query->SetSQL("select * from vt_speedlimit where 1 = 0");
            query->SetConnection(GetCompany()->GetAdoConnection());
            return query;
        }
        // ReopenWithSql is the path that does replace a query's statement.
        void Reopen(const std::string& sql) { ReopenWithSql(sql, GetDataSet()); }
        void Apply(const std::string& sql) { ApplySql(sql); }
    };
    auto query = MakeVtoObject<TQueryLimits>(Company.get());
    const std::string all = "select * from vt_speedlimit where CompanyId=" + std::to_string(AcmeId);
    query->Reopen(all);
    query->Insert();
    query->SetAllowed(50);
    query->SetIsCustom("T");
    query->Post();
    query->UpdateBatch();
    // UpdateBatch wrote nothing: only the row stored before the test remains.
    EXPECT_EQ(StoredLimits(), 1);
    query->Apply("select * from vt_speedlimit where 1 = 0");
    EXPECT_EQ(static_cast<ado::TADOQuery*>(query->GetDataSet())->GetSQL(), all);
    // The statement is unchanged, and the pending row is still counted next to the stored one.
    EXPECT_EQ(query->RecordCount(), 2);
    query->GetDataSet()->Close();  // its pending row goes with it

    Limits->GetDataSet()->Close();
    // On a closed dataset UpdateBatch does nothing rather than throw.
    EXPECT_NO_THROW(Limits->UpdateBatch());
}
