/*
 * Tests how activating a company code through SetCompanyCode finds or creates its vt_company row,
 * copies the template tables into the new company, updates its defaults and reads the record back,
 * and how failures, blank or duplicated codes and simultaneous activations are handled. Most tests
 * record the SQL sent over the company's connection into Sent and compare exact statement texts.
 * The simultaneous cases fork child processes that each activate the code: a go pipe releases
 * them, a looked pipe reports each first lookup, and each child's own report pipe carries its
 * insert count and result back. Meanwhile the parent keeps a transaction open on a separate
 * connection. The fixture's database handle is closed before any fork.
 */
#include "domain/VtoCompany.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>

#include "domain/ScopedSettings.h"
#include "schema/VantrellSchema.h"
#include "tests/domain/DomainFixture.h"

using namespace rtl;

namespace {

// Each table a new company is seeded into, with its template table.
struct TSeededTable {
    const char* Table;
    const char* Template;
};
// Loops below walk this list to count, clear or break each seeded table; SeededRows keys its map
// by the first column.
const TSeededTable SeededTables[] = {
    {"vt_speedlimit", "vt_initialspeedlimits"},
    {"vt_violation_class", "vt_initial_violation_class"},
    {"vt_violation_sub_class", "vt_initial_violation_sub_class"},
    {"vt_checkpoint_rule", "vt_initial_checkpoint_rule"},
    {"vt_properties", "vt_initial_properties"},
    {"vt_violation_severity", "vt_initial_violation_severity"},
};

// The exact text of the first look at a code, compared with the recorded statements.
std::string Lookup(const std::string& code) {
    return "select CompanyId from vt_company where CompanyCode = '" + code + "'";
}

// A company object whose lookup dataset writes one byte on a pipe each time a look at the code has read its
// rows (the dataset's own after-open event): a run blocked on the write lock has then passed its first look.
// It counts the inserts of a company row its connection sends, rolled back or not.
class TLookReportingCompany : public TVtoAdoCompany {
public:
    explicit TLookReportingCompany(int looked) {
        // The trailing space keeps statements on other tables whose names begin with vt_company
        // out of the count.
        GetAdoConnection()->SetStatementObserver([this](const ado::TStatementEvent& e) {
            if (e.Text.find("insert into vt_company ") != std::string::npos) ++Inserts;
        });
        FAdoDataSet->SetAfterOpen([looked](data::TDataSet&) {
            const char mark = 'L';
            // A failed write ends the child with status 3, set apart from the 0, 1 and 2 that
            // StartActivation uses.
            if (write(looked, &mark, 1) != 1) _exit(3);
        });
    }
    int Inserts = 0;
};

// An activation in a process of its own. It starts on a byte read from `go` and reports "ok <id>" or the
// message it raised, and how many inserts of a company row it sent; its exit status is 0 when the
// activation succeeded.
struct TChildRun {
    pid_t Pid = -1;
    int Report = -1;
    // Result and Inserts hold the child's report once FinishActivation has read it; Inserts stays
    // -1 when the report has no newline, as with no go, and Status stays -1 unless the child
    // exited normally.
    std::string Result;
    int Inserts = -1;
    int Status = -1;
};

TChildRun StartActivation(const std::string& code, int go, int looked) {
    int report[2];
    // A failed pipe returns a run with Pid -1 and no report descriptor.
    if (pipe(report) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        std::string result = "no go";
        int status = 1;
        char start = 0;
        // Blocks until the parent writes a start byte; end of file or an error leaves the result
        // no go with status 1.
        if (read(go, &start, 1) == 1) {
            TLookReportingCompany company(looked);
            try {
                company.SetCompanyCode(code);
                result = "ok " + std::to_string(company.GetId());
                status = 0;
            } catch (const std::exception& e) {
                result = e.what();
            }
            // The report's first line is the insert count, split off again by FinishActivation.
            result = std::to_string(company.Inserts) + "\n" + result;
        }
        if (write(report[1], result.data(), result.size()) < 0) status = 2;
        // _exit leaves without running destructors or atexit handlers copied from the test
        // process, and status becomes the child's exit code.
        _exit(status);
    }
    // The parent keeps only the read end, so its read sees end of file once the child exits.
    close(report[1]);
    TChildRun run;
    run.Pid = pid;
    run.Report = report[0];
    return run;
}

void FinishActivation(TChildRun& run) {
    char buf[512];
    ssize_t n;
    // Reads until end of file, retrying a read interrupted by a signal.
    while ((n = read(run.Report, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) run.Result.append(buf, static_cast<size_t>(n));
    close(run.Report);
    // Splits off the first line: a report of 1, a newline and ok 3 gives Inserts 1 and Result ok
    // 3.
    if (const size_t line = run.Result.find('\n'); line != std::string::npos) {
        run.Inserts = std::stoi(run.Result.substr(0, line));
        run.Result.erase(0, line + 1);
    }
    int status = 0;
    // Status is set only for a normal exit; a child killed by a signal leaves it at -1.
    if (waitpid(run.Pid, &status, 0) == run.Pid && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
}

// Reads `count` bytes from the pipe, giving up after a minute; false when they did not come.
bool AwaitBytes(int fd, int count) {
    for (int got = 0; got < count;) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 60000 ms before each read; a timeout, a poll error or end of file returns
        // false.
        if (poll(&p, 1, 60000) <= 0) return false;
        char buf[8];
        // Never asks for more bytes than remain to be counted, and at most eight at a time.
        const ssize_t n = read(fd, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(count - got)));
        if (n <= 0) return false;
        got += static_cast<int>(n);
    }
    return true;
}

}  // namespace

class CompanyCreationTest : public DomainFixture {
protected:
    // Template rows: two limits per unit (the second of each is the one a new company defaults to), the
    // distance unit, and one or two rows for each audit table.
    void AddTemplates(const std::string& distanceUnit) {
        // Allowed speeds are 70 and 75 in miles and 90 and 100 in kilometres; the tests expect 75
        // or 100 as the default and use 90 to tell the units apart.
        Db->Execute(
            "insert into vt_initialspeedlimits (Description, Posted, Allowed, IsCustom, Color, Units) values "
            "('Highway', 65, 70, 'F', 'clBlack', 'MPH'), ('Interstate', 70, 75, 'F', 'clBlack', 'MPH'), "
            "('Route', 90, 90, 'F', 'clBlack', 'KPH'), ('Autoroute', 110, 100, 'F', 'clBlack', 'KPH')");
        // The distance unit is bound as a parameter into the first of the two property rows.
        Db->Execute(
            "insert into vt_initial_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, "
            "UserCode) values ('Company', 'Settings', 'DistanceUnit', ?, ''), "
            "('Company', 'District', 'Enabled', 'False', '')",
            {distanceUnit});
        Db->Execute(
            "insert into vt_initial_violation_class (Code, Description, ViolationType, AuditRule) values "
            "('11', 'Driving over 11 hours', 'HOS', 'US 70:8')");
        Db->Execute(
            "insert into vt_initial_violation_sub_class (ViolationClassCode, SubClassCode, Comment, "
            "SeverityLevel, Points) values ('11', '1', 'Up to one hour over', 2, 5), "
            "('11', '2', 'More than one hour over', 4, 10)");
        Db->Execute(
            "insert into vt_initial_checkpoint_rule (CpType, Enabled, Description, ViolSubClass, TimeRequired, "
            "MustBeContinuous, AllowedStatuses, WindowPrior, WindowAfter, AutoFalsify, EasternTimeZoneDelta) "
            "values ('FUEL', 1, 'Fuel purchase', '1', 15, 0, 'ON', 60, 60, 0, 0)");
        Db->Execute(
            "insert into vt_initial_violation_severity (ViolationClass, Sequence, [Rule], HoursOverLimit, "
            "HoursInViolation, MapToSubClass) values ('11', 1, '11 hour', '0.25', '0.25', '1')");
    }

    std::int64_t Rows(const std::string& table, int companyId) {
        return Scalar("select count(*) from " + table + " where CompanyId = " + std::to_string(companyId));
    }

    std::map<std::string, std::int64_t> SeededRows(int companyId) {
        std::map<std::string, std::int64_t> rows;
        // Keyed by table name, so a failed comparison with TemplateRows names the table that
        // differs.
        for (const TSeededTable& t : SeededTables) rows[t.Table] = Rows(t.Table, companyId);
        return rows;
    }

    // The rows a company gets from AddTemplates (two speed limits of either unit).
    static std::map<std::string, std::int64_t> TemplateRows() {
        // vt_speedlimit is 2 and not 4 because only the limits of the installation's unit are
        // copied.
        return {{"vt_speedlimit", 2},      {"vt_violation_class", 1}, {"vt_violation_sub_class", 2},
                {"vt_checkpoint_rule", 1}, {"vt_properties", 2},      {"vt_violation_severity", 1}};
    }

    int CompanyIdOf(const std::string& code) {
        return static_cast<int>(Scalar("select CompanyId from vt_company where CompanyCode = '" + code + "'"));
    }

    int LimitId(int companyId, double allowed) {
        // std::to_string of a double gives six decimals, so 75 becomes 75.000000, which still
        // matches Allowed numerically.
        return static_cast<int>(Scalar("select SpeedLimitId from vt_speedlimit where CompanyId = " +
                                       std::to_string(companyId) + " and Allowed = " + std::to_string(allowed)));
    }

    static long Count(const std::vector<std::string>& lines, const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    }

    // Activates the code in `runs` processes at once while a third connection holds the write lock until
    // every run has passed its first look at the code; `meanwhile` then runs inside that lock.
    std::vector<TChildRun> ActivateAtOnce(const std::string& code, int runs,
                                          const std::function<void(ado::TADOConnection&)>& meanwhile) {
        Db->Close();  // an SQLite handle must not cross a fork
        int go[2], looked[2];
        if (pipe(go) != 0 || pipe(looked) != 0) {
            ADD_FAILURE() << "pipe failed";
            return {};
        }
        std::vector<TChildRun> started;
        // Every child inherits the read end of go and the write end of looked.
        for (int i = 0; i < runs; ++i) started.push_back(StartActivation(code, go[0], looked[1]));
        // Once the parent's copies are closed, a wait on looked sees end of file when every child
        // has exited instead of hanging, and a child waiting on go sees end of file when go[1]
        // closes.
        close(go[0]);
        close(looked[1]);
        {
            ado::TADOConnection holder(VantrellConnectionString(DatabaseFile));
            // This transaction is open before any child starts and stays open until every child
            // has made its first look and meanwhile has run; meanwhile's statements are committed
            // with it.
            holder.BeginTrans();
            // One g per run: each child takes exactly one byte, so two runs write gg.
            const std::string starts(static_cast<size_t>(runs), 'g');
            EXPECT_EQ(write(go[1], starts.data(), starts.size()), runs);
            EXPECT_TRUE(AwaitBytes(looked[0], runs)) << "not every run passed its first look";
            meanwhile(holder);
            holder.CommitTrans();
        }
        // Collected only after the commit, since each read waits until its child exits.
        for (TChildRun& run : started) FinishActivation(run);
        close(go[1]);
        close(looked[0]);
        return started;
    }

    // Statement texts recorded from a company's connection by Observe; tests clear it before
    // watching a new activation.
    std::vector<std::string> Sent;
};

TEST_F(CompanyCreationTest, AMissingCompanyIsInsertedSeededUpdatedAndReadBack) {
    AddTemplates("M");
    auto company = CreateVtoCompany();
    TRecordingSubscriber subscriber(company.get());
    Observe(company->GetAdoConnection(), Sent);
    company->SetCompanyCode("NEWCO");

    const int id = CompanyIdOf("NEWCO");
    EXPECT_EQ(company->GetId(), id);
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 1);
    EXPECT_EQ(SeededRows(id), TemplateRows());
    EXPECT_EQ(Scalar("select count(*) from vt_speedlimit where Allowed >= 90"), 0);  // miles only

    ASSERT_GE(Sent.size(), 6u);
    EXPECT_EQ(Sent[0], Lookup("NEWCO"));
    // The second look, inside the creation's transaction, holds what it read until the end.
    EXPECT_EQ(Sent[1], "select CompanyId from vt_company with (updlock, holdlock) where CompanyCode = 'NEWCO'");
    // The insert and the reading of its new id go in one batch.
    EXPECT_EQ(Sent[2],
              " declare @companyId integer  insert into vt_company (CompanyCode, DefaultJurisdiction) "
              "values ('NEWCO', 'US 70:8')  set @companyId = (select CompanyId from vt_company  where "
              "CompanyCode = 'NEWCO') ");
    // The plain lookup runs again after the insert.
    EXPECT_EQ(Sent[3], Lookup("NEWCO"));
    // The default speed limit is the copied 75 row, the second miles template.
    const std::string update =
        "update vt_company set CompanyName='', Address1='', Address2='', Address3='', Phone='', "
        "DefaultJurisdiction='US 70:8', DefaultSpeedLimitId=" +
        std::to_string(LimitId(id, 75)) +
        ", StartTime='12:00:00 AM', Manager='', EasternTimeZoneDelta=0 where companycode='NEWCO'";
    auto updateAt = std::find(Sent.begin(), Sent.end(), update);
    ASSERT_NE(updateAt, Sent.end());
    EXPECT_EQ(updateAt + 2, Sent.end());  // only the record read follows
    auto seedAt = std::find_if(Sent.begin(), Sent.end(), [](const std::string& s) {
        return s.find("FROM vt_initialspeedlimits") != std::string::npos;
    });
    // The speed limits are copied before the update that points at one of them.
    EXPECT_LT(seedAt, updateAt);

    // The record read sees the new row through its default speed limit.
    EXPECT_EQ(company->GetSpeedLimit(), 75);
    EXPECT_EQ(company->GetJurisdiction(), "US 70:8");
    EXPECT_EQ(company->GetEasternTimeZoneDelta(), 0);
    // Two notes: the first from the deactivation, the second active with the new id.
    ASSERT_EQ(subscriber.Notes.size(), 2u);
    EXPECT_TRUE(subscriber.Notes[1].Active);
    EXPECT_EQ(subscriber.Notes[1].CompanyId, id);

    auto lines = LogLines();
    auto post = std::find(lines.begin(), lines.end(), "TVtoAdoCompany: SetActive POST");
    ASSERT_NE(post, lines.end());
    EXPECT_NE(std::find(post, lines.end(), "TVtoAdoCompany: SetActive ReadCompanyRecord"), lines.end());

    // A second activation finds the row and creates nothing.
    Sent.clear();
    company->SetCompanyCode("NEWCO");
    EXPECT_EQ(company->GetId(), id);
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 1);
    EXPECT_EQ(SeededRows(id), TemplateRows());
    EXPECT_EQ(std::count_if(Sent.begin(), Sent.end(), [](const std::string& s) { return s.find("insert") != s.npos; }),
              0);
    EXPECT_EQ(Count(LogLines(), "TVtoAdoCompany: SetActive POST"), 1);
}

TEST_F(CompanyCreationTest, ACompanyCreatedAfterAnotherStartsFromEmptyValuesNotTheOthers) {
    AddTemplates("M");
    AddCompany("ACME", "Acme Freight");
    auto company = CreateVtoCompany();
    company->SetCompanyCode("ACME");
    ASSERT_EQ(company->GetName(), "Acme Freight");

    // Switching from ACME to a new code carries none of ACME's fields into the new row: it is
    // written with empty strings and the default jurisdiction.
    company->SetCompanyCode("NEWCO");
    const std::string newco = " where CompanyCode = 'NEWCO'";
    EXPECT_EQ(Scalar("select count(*) from vt_company where CompanyName = 'Acme Freight'"), 1);
    EXPECT_EQ(Scalar("select count(*) from vt_company" + newco +
                     " and CompanyName = '' and Address1 = '' and "
                     "Phone = '' and Manager = '' and DefaultJurisdiction = 'US 70:8' and EasternTimeZoneDelta = 0"),
              1);
    EXPECT_EQ(company->GetName(), "");
}

TEST_F(CompanyCreationTest, AKilometreInstallationSeedsKilometreLimitsAndDefaultsToOneHundred) {
    AddTemplates("K");
    auto company = CreateVtoCompany();
    company->SetCompanyCode("NEWCO");
    const int id = company->GetId();
    ASSERT_NE(id, 0);
    EXPECT_FALSE(company->GetIsMilesPerHour());
    EXPECT_EQ(SeededRows(id), TemplateRows());
    // No miles limit, one allowed below 90, was copied.
    EXPECT_EQ(
        Scalar("select count(*) from vt_speedlimit where CompanyId = " + std::to_string(id) + " and Allowed < 90"), 0);
    EXPECT_EQ(Scalar("select DefaultSpeedLimitId from vt_company where CompanyId = " + std::to_string(id)),
              LimitId(id, 100));
    EXPECT_EQ(company->GetSpeedLimit(), 100);
}

TEST_F(CompanyCreationTest, EachMissingTemplateTableLeavesOnlyItsOwnTableEmpty) {
    AddTemplates("M");
    int n = 0;
    for (const TSeededTable& missing : SeededTables) {
        SCOPED_TRACE(missing.Template);
        const std::string code = "NEW" + std::to_string(++n);
        // Each template in turn is hidden as template_away and restored straight after the
        // activation, under codes NEW1 to NEW6.
        Db->Execute(std::string("alter table ") + missing.Template + " rename to template_away");
        auto company = CreateVtoCompany();
        company->SetCompanyCode(code);
        Db->Execute(std::string("alter table template_away rename to ") + missing.Template);

        const int id = CompanyIdOf(code);
        EXPECT_EQ(company->GetId(), id);
        auto expected = TemplateRows();
        expected[missing.Table] = 0;
        EXPECT_EQ(SeededRows(id), expected);
    }
}

TEST_F(CompanyCreationTest, WithoutAnyTemplateTheCompanyStillGetsItsRow) {
    for (const TSeededTable& t : SeededTables) Db->Execute(std::string("drop table ") + t.Template);
    auto company = CreateVtoCompany();
    company->SetCompanyCode("NEWCO");
    EXPECT_EQ(company->GetId(), CompanyIdOf("NEWCO"));
    // The comparison evaluates to 1 only when both columns hold their defaults.
    EXPECT_EQ(Scalar("select DefaultJurisdiction = 'US 70:8' and DefaultSpeedLimitId = 0 from vt_company"), 1);
    EXPECT_EQ(company->GetSpeedLimit(), 75);  // no speed limit row: an empty record
}

TEST_F(CompanyCreationTest, AFailureHalfWayRollsTheCreationBackAndTheNextActivationStartsAgain) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Break, Mend;
        bool Wrapped;  // the speed-limit message replaces the database's
    };
    // Each case breaks one step with a one-column template table or a trigger that aborts; Mend
    // undoes exactly that.
    const TCase cases[] = {
        {"speed limits",
         {"alter table vt_initialspeedlimits rename to template_away",
          "create table vt_initialspeedlimits (Units varchar(3))"},
         {"drop table vt_initialspeedlimits", "alter table template_away rename to vt_initialspeedlimits"},
         true},
        {"violation classes",
         {"alter table vt_initial_violation_class rename to template_away",
          "create table vt_initial_violation_class (Code varchar(10))"},
         {"drop table vt_initial_violation_class", "alter table template_away rename to vt_initial_violation_class"},
         false},
        {"the last seed",
         {"create trigger no_severity before insert on vt_violation_severity "
          "begin select raise(abort, 'severities are closed'); end"},
         {"drop trigger no_severity"},
         false},
        {"the update",
         {"create trigger no_update before update on vt_company begin select raise(abort, 'no updates'); end"},
         {"drop trigger no_update"},
         false},
    };
    AddTemplates("M");
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string code = "BAD" + std::to_string(++n);
        for (const std::string& sql : c.Break) Db->ExecuteDirect(sql, {});
        auto company = CreateVtoCompany();
        TRecordingSubscriber subscriber(company.get());
        std::string message;
        try {
            company->SetCompanyCode(code);
            ADD_FAILURE() << "activation succeeded";
        } catch (const Exception& e) {
            message = e.what();
        }
        // find gives 0 when the message starts with the speed-limit wording and npos when that
        // wording is absent.
        EXPECT_EQ(message.find("Could not populate from initial speed limits [Company: " + code + "("),
                  c.Wrapped ? 0 : std::string::npos)
            << message;
        // After the failure the company stays active with the code set but id 0.
        EXPECT_TRUE(company->GetActive());
        EXPECT_EQ(company->GetCompanyCode(), code);
        EXPECT_EQ(company->GetId(), 0);
        EXPECT_EQ(subscriber.Notes.size(), 1u);  // the deactivation only
        // Nothing of the creation is left: no row, no seeded rows.
        EXPECT_EQ(Scalar("select count(*) from vt_company"), 0);
        for (const TSeededTable& t : SeededTables)
            EXPECT_EQ(Scalar(std::string("select count(*) from ") + t.Table), 0) << t.Table;

        for (const std::string& sql : c.Mend) Db->ExecuteDirect(sql, {});
        // With the break mended, the same code activates and is fully created and seeded.
        company->SetCompanyCode(code);
        const int id = CompanyIdOf(code);
        EXPECT_EQ(company->GetId(), id);
        EXPECT_EQ(SeededRows(id), TemplateRows());
        EXPECT_EQ(Scalar("select DefaultSpeedLimitId from vt_company where CompanyId = " + std::to_string(id)),
                  LimitId(id, 75));
        // The company is released before the tables are emptied, so the next case starts with no
        // rows.
        company.reset();
        Db->Execute("delete from vt_company");
        for (const TSeededTable& t : SeededTables) Db->Execute(std::string("delete from ") + t.Table);
    }
}

TEST_F(CompanyCreationTest, ARowTheDatabaseDoesNotKeepFailsNamingTheCodeAndSeedsNothing) {
    AddTemplates("M");
    // raise(ignore) drops the insert without an error, so the row never exists.
    Db->ExecuteDirect("create trigger keep_out before insert on vt_company begin select raise(ignore); end", {});
    auto company = CreateVtoCompany();
    TRecordingSubscriber subscriber(company.get());
    Observe(company->GetAdoConnection(), Sent);
    try {
        company->SetCompanyCode("GHOST");
        FAIL() << "activation succeeded";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unable to open/find/create company code \"GHOST\".");
    }
    EXPECT_EQ(company->GetCompanyCode(), "");
    EXPECT_TRUE(company->GetActive());
    EXPECT_EQ(subscriber.Notes.size(), 1u);
    // Id 0 is where seeding would land without a row; every table has none there.
    EXPECT_EQ(SeededRows(0), (std::map<std::string, std::int64_t>{{"vt_speedlimit", 0},
                                                                  {"vt_violation_class", 0},
                                                                  {"vt_violation_sub_class", 0},
                                                                  {"vt_checkpoint_rule", 0},
                                                                  {"vt_properties", 0},
                                                                  {"vt_violation_severity", 0}}));
    // Lookup, the second look, insert, lookup: no seeding and no update under id 0.
    EXPECT_EQ(Sent.size(), 4u);
}

TEST_F(CompanyCreationTest, NoRowIsAddedForABlankCodeOrBesideSeveralRowsOfTheCode) {
    Db->Execute("drop index ix_company_code");
    Db->Execute("insert into vt_company (CompanyCode) values ('DUP'), ('DUP')");
    // DUP has two rows once the unique index is gone; the other codes are empty and two spaces.
    for (const std::string code : {"DUP", "", "  "}) {
        SCOPED_TRACE("[" + code + "]");
        auto company = CreateVtoCompany();
        Sent.clear();
        Observe(company->GetAdoConnection(), Sent);
        try {
            company->SetCompanyCode(code);
            ADD_FAILURE() << "activation succeeded";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to open/find/create company code \"" + code + "\".");
        }
        EXPECT_EQ(company->GetCompanyCode(), "");
        // The lookup alone: not even an insert that the rollback undoes, which on a server still fires
        // triggers and uses up an identity value.
        EXPECT_EQ(Sent, std::vector<std::string>{Lookup(code)});
    }
    // The two DUP rows remain and nothing was added.
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 2);
}

TEST_F(CompanyCreationTest, ReadingADocumentSettingCreatesTheOpenCompany) {
    AddTemplates("M");
    // Only the session's code is set here; the company row does not exist until the settings are
    // read.
    VtDbSession().SetCompanyCode("NEWCO");
    auto settings = TScopedSettings::CreateScopedSettings();
    EXPECT_EQ(settings->Load(scDocument, "Settings", "DistanceUnit", "none"), "M");  // the seeded value

    // The settings create the company through a company object of their own.
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 1);
    const int id = CompanyIdOf("NEWCO");
    EXPECT_EQ(SeededRows(id), TemplateRows());
    EXPECT_EQ(Count(LogLines(), "TVtoAdoCompany: SetActive POST"), 1);

    // The saved value lands in the copied property row of the same company, and no second company
    // appears.
    settings->Save(scDocument, "Settings", "DistanceUnit", "K");
    EXPECT_EQ(
        Scalar("select count(*) from vt_properties where PropertyValue = 'K' and CompanyId = " + std::to_string(id)),
        1);
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 1);
}

TEST_F(CompanyCreationTest, TwoFirstActivationsAtOnceMakeOneCompanySeededOnce) {
    AddTemplates("M");
    // Two children, with nothing done inside the held transaction.
    std::vector<TChildRun> runs = ActivateAtOnce("NEWCO", 2, [](ado::TADOConnection&) {});

    ASSERT_EQ(Scalar("select count(*) from vt_company"), 1);
    const int id = CompanyIdOf("NEWCO");
    for (const TChildRun& run : runs) {
        EXPECT_EQ(run.Status, 0) << run.Result;
        EXPECT_EQ(run.Result, "ok " + std::to_string(id));
    }
    EXPECT_EQ(SeededRows(id), TemplateRows());
    // Each table's total equals one company's share, so no second seeding ran under any id.
    for (const TSeededTable& t : SeededTables)
        EXPECT_EQ(Scalar(std::string("select count(*) from ") + t.Table), TemplateRows()[t.Table]) << t.Table;
    EXPECT_EQ(Count(LogLines(), "TVtoAdoCompany: SetActive POST"), 1);
}

TEST_F(CompanyCreationTest, TheCreationLooksAgainOnceItHoldsTheWriteLock) {
    // What another run leaves in the table between the first look and the creation's own.
    struct TCase {
        const char* Name;
        int RowsMeanwhile;
        bool Succeeds;
        std::int64_t RowsAfter;
        long Posts;   // creations that ran to their update
        int Inserts;  // inserts of a company row the run sent
    };
    const TCase cases[] = {
        {"nothing: the run creates the company", 0, true, 1, 1, 1},
        {"one row: the run takes it and creates nothing", 1, true, 1, 0, 0},
        {"two rows: the run inserts nothing and fails naming the code", 2, false, 2, 0, 0},
    };
    AddTemplates("M");
    // Without the unique index, the two-row case can put duplicate codes into the table.
    Db->Execute("drop index ix_company_code");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const long postsBefore = Count(LogLines(), "TVtoAdoCompany: SetActive POST");
        // Rows inserted here commit with the holder's transaction, after the run's first look has
        // been reported.
        std::vector<TChildRun> runs = ActivateAtOnce("NEWCO", 1, [&c](ado::TADOConnection& other) {
            for (int i = 0; i < c.RowsMeanwhile; ++i)
                other.Execute("insert into vt_company (CompanyCode, DefaultJurisdiction) values ('NEWCO', 'US 70:8')");
        });
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(Scalar("select count(*) from vt_company where CompanyCode = 'NEWCO'"), c.RowsAfter);
        EXPECT_EQ(runs[0].Inserts, c.Inserts);
        if (c.Succeeds) {
            EXPECT_EQ(runs[0].Status, 0) << runs[0].Result;
            EXPECT_EQ(runs[0].Result, "ok " + std::to_string(CompanyIdOf("NEWCO")));
        } else {
            EXPECT_EQ(runs[0].Status, 1);
            EXPECT_EQ(runs[0].Result, "Unable to open/find/create company code \"NEWCO\".");
        }
        // Speed limits are copied only by a run that created the company.
        EXPECT_EQ(Scalar("select count(*) from vt_speedlimit"), c.Posts ? TemplateRows()["vt_speedlimit"] : 0);
        EXPECT_EQ(Count(LogLines(), "TVtoAdoCompany: SetActive POST") - postsBefore, c.Posts);
        // Cleared so each case starts with an empty company table and empty seeded tables.
        Db->Execute("delete from vt_company");
        for (const TSeededTable& t : SeededTables) Db->Execute(std::string("delete from ") + t.Table);
    }
}
