/*
 * Tests TScopedSettings, which stores named values by section under five scopes: global, document
 * and user go to the vt_properties table, and machine and company go to INI files. The typed Load
 * and Save overloads keep every value as text, and Load returns the caller's default when the text
 * is missing or won't convert. The document scope is keyed by the company id found from the
 * session's company code. The fixture counts company activations in the log to show when that id
 * is looked up again. Each test starts with a fresh settings object, and the helpers check the
 * table directly instead of trusting Load alone.
 */
#include "domain/ScopedSettings.h"

#include <algorithm>

#include "platform/rtl/IniFiles.h"
#include "tests/domain/DomainFixture.h"

using namespace rtl;

class ScopedSettingsTest : public DomainFixture {
protected:
    // The where text is joined straight into the query, so callers pass only fixed SQL written in
    // the test.
    std::int64_t Rows(const std::string& where) { return Scalar("select count(*) from vt_properties where " + where); }

    // Writes a global row directly, without Save, so Load can be tried on texts Save would never
    // produce, such as " true".
    void StoreGlobal(const std::string& name, const std::string& value) {
        Db->Execute(
            "insert into vt_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode, "
            "CompanyId) values ('Global', 'T', ?, ?, '', 0)",
            {name, value});
    }

    std::string StoredGlobal(const std::string& name) {
        ado::TResultSet result = Db->Query(
            "select PropertyValue from vt_properties where PropertyScope = 'Global' and PropertyName = ?", {name});
        // Reads the first matching row; at(0) throws if no row matched.
        return std::get<std::string>(result.Rows.at(0).at(0));
    }

    // Company objects built so far: each code change of one runs two activation changes.
    long CompanyActivations() const {
        auto lines = LogLines();
        // Lines are matched whole, so a line that carries any extra text is not counted.
        return std::count(lines.begin(), lines.end(), "TVtoAdoCompany: SetActive Begin");
    }

    // A new object per test, so a user set with SetUser in one test never reaches another.
    std::unique_ptr<TScopedSettings> Settings = TScopedSettings::CreateScopedSettings();
};

TEST_F(ScopedSettingsTest, BooleanTextsReadAsTrueOnlyForTrueInAnyCaseOrOne) {
    const struct {
        const char* Text;
        bool Expected;
    } cases[] = {{"true", true}, {"TRUE", true},   {"True", true}, {"1", true}, {"yes", false},
                 {"-1", false},  {" true", false}, {"0", false},   {"", false}, {"False", false}};
    // Each case is stored under "b" followed by its text, giving distinct names such as "btrue"
    // and "bTRUE".
    for (const auto& c : cases) StoreGlobal(std::string("b") + c.Text, c.Text);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.Text + "'");
        // The default passed is the opposite of the expected result, so the check fails if Load
        // falls back to the default instead of reading the text.
        EXPECT_EQ(Settings->LoadBool(scGlobal, "T", std::string("b") + c.Text, !c.Expected), c.Expected);
    }
    EXPECT_TRUE(Settings->LoadBool(scGlobal, "T", "missing", true));
    // A bool default selects the boolean read, which returns false for a missing name.
    EXPECT_FALSE(Settings->Load(scGlobal, "T", "missing", false));
}

TEST_F(ScopedSettingsTest, NumbersThatDoNotConvertReadAsTheDefault) {
    const struct {
        const char* Text;
        int Expected;
    } integers[] = {{"42", 42},   {" 7", 7},   {"-3", -3}, {"$1F", 31}, {"0x10", 16},
                    {"12ab", -1}, {"abc", -1}, {"", -1},   {"2.5", -1}};
    // Expected results: "$1F" and "0x10" read as hex, 31 and 16, and a leading space is accepted;
    // trailing letters, a fraction or an empty text give the default -1.
    for (const auto& c : integers) StoreGlobal(std::string("i") + c.Text, c.Text);
    for (const auto& c : integers) {
        SCOPED_TRACE(std::string("'") + c.Text + "'");
        EXPECT_EQ(Settings->LoadInteger(scGlobal, "T", std::string("i") + c.Text, -1), c.Expected);
    }
    EXPECT_EQ(Settings->Load(scGlobal, "T", "missing", 5), 5);

    StoreGlobal("d", "2.5");
    StoreGlobal("dx", "1e999");
    // "2.5" converts with '.' as the separator in force.
    EXPECT_EQ(Settings->Load(scGlobal, "T", "d", 0.0), 2.5);
    // "1e999" is out of a double's range, so the default 0.5 comes back.
    EXPECT_EQ(Settings->Load(scGlobal, "T", "dx", 0.5), 0.5);
    EXPECT_EQ(Settings->Load(scGlobal, "T", "missing", 1.25), 1.25);
    EXPECT_EQ(Settings->Load(scGlobal, "T", "missing", 0.1 + 0.2), 0.1 + 0.2);  // more digits than its text
    ScopedFormatSettings restore;
    // The separator stays ',' until the end of the test, so the stored "2.5" no longer converts.
    FormatSettings.DecimalSeparator = ',';
    EXPECT_EQ(Settings->Load(scGlobal, "T", "d", 0.5), 0.5);  // written under another separator
}

TEST_F(ScopedSettingsTest, TypedValuesAreStoredAsText) {
    // Booleans are written as "True" and "False", whether saved through SaveBool or through the
    // Save overload.
    Settings->SaveBool(scGlobal, "T", "yes", true);
    Settings->Save(scGlobal, "T", "no", false);
    Settings->SaveInteger(scGlobal, "T", "n", 42);
    Settings->Save(scGlobal, "T", "neg", -42);
    // 0.1 is stored as the short text "0.1".
    Settings->Save(scGlobal, "T", "d", 0.1);
    Settings->SaveString(scGlobal, "T", "s", "O'Brien");
    Settings->Save(scGlobal, "T", "lit", "text");  // a literal stays text
    {
        ScopedFormatSettings restore;
        FormatSettings.DecimalSeparator = ',';
        // Saved while ',' is the separator, 2.5 is stored as "2,5", so stored texts follow the
        // separator in force at save time.
        Settings->Save(scGlobal, "T", "dc", 2.5);
    }
    const std::pair<const char*, const char*> stored[] = {{"yes", "True"}, {"no", "False"}, {"n", "42"},
                                                          {"neg", "-42"},  {"d", "0.1"},    {"s", "O'Brien"},
                                                          {"lit", "text"}, {"dc", "2,5"}};
    // Each stored text is read straight from the table, so the check covers what Save wrote and
    // not a Load round trip.
    for (const auto& [name, text] : stored) EXPECT_EQ(StoredGlobal(name), text) << name;
    EXPECT_EQ(Settings->LoadString(scGlobal, "T", "s", ""), "O'Brien");
}

TEST_F(ScopedSettingsTest, TableScopesWriteTheirScopeTextAndOwner) {
    const int acme = AddCompany("ACME", "Acme Freight");
    // The document scope writes under the id of the company named by this session code.
    VtDbSession().SetCompanyCode("ACME");
    Settings->SetUser("ann");
    Settings->Save(scGlobal, "S", "N", "g");
    Settings->Save(scDocument, "S", "N", "d");
    Settings->Save(scUser, "S", "N", "u");
    // The second save to the same user key replaces the first, which leaves three rows after four
    // saves.
    Settings->Save(scUser, "S", "N", "u2");

    EXPECT_EQ(Rows("PropertyScope = 'Global' and UserCode = '' and CompanyId = 0 and PropertyValue = 'g'"), 1);
    // The document scope is written with the scope text 'Company' and the company's id, and an
    // empty user code.
    EXPECT_EQ(Rows("PropertyScope = 'Company' and UserCode = '' and CompanyId = " + std::to_string(acme) +
                   " and PropertyValue = 'd'"),
              1);
    // User rows carry the user code and CompanyId 0, and the value 'u2' shows that the second save
    // overwrote the first.
    EXPECT_EQ(Rows("PropertyScope = 'User' and UserCode = 'ann' and CompanyId = 0 and PropertyValue = 'u2'"), 1);
    EXPECT_EQ(Rows("1 = 1"), 3);

    Settings->SetUser("bob");
    // Another user can't see the first user's row, but the global and document rows carry no user
    // code, so they are still found.
    EXPECT_EQ(Settings->Load(scUser, "S", "N", "none"), "none");
    EXPECT_EQ(Settings->Load(scGlobal, "S", "N", "none"), "g");
    EXPECT_EQ(Settings->Load(scDocument, "S", "N", "none"), "d");
}

TEST_F(ScopedSettingsTest, WithNoCompanyOpenTheDocumentScopeUsesIdZeroAndBuildsNoCompany) {
    Settings->Save(scDocument, "Settings", "DistanceUnit", "K");
    EXPECT_EQ(Settings->Load(scDocument, "Settings", "DistanceUnit", "M"), "K");
    // With no company code, the document row is stored under CompanyId 0.
    EXPECT_EQ(Rows("PropertyScope = 'Company' and CompanyId = 0"), 1);
    // No activation was logged, so an empty code builds no company object.
    EXPECT_EQ(CompanyActivations(), 0);
}

TEST_F(ScopedSettingsTest, TheCompanyIdIsFoundOncePerSessionCompanyCode) {
    const int acme = AddCompany("ACME", "Acme Freight");
    const int beta = AddCompany("BETA", "Beta Lines");
    VtDbSession().SetCompanyCode("ACME");
    Settings->Save(scDocument, "Settings", "DistanceUnit", "K");
    EXPECT_EQ(Settings->Load(scDocument, "Settings", "DistanceUnit", "M"), "K");
    EXPECT_EQ(CompanyActivations(), 2);  // one company object: deactivation and activation
    // Looking up the id leaves the session's code as it was set.
    EXPECT_EQ(VtDbSession().GetCompanyCode(), "ACME");

    VtDbSession().SetCompanyCode("acme");  // letter case alone counts as a change
    EXPECT_EQ(Settings->Load(scDocument, "Settings", "DistanceUnit", "M"), "K");
    // A code that differs only in case costs two more activations, though it still finds the same
    // stored value.
    EXPECT_EQ(CompanyActivations(), 4);

    VtDbSession().SetCompanyCode("BETA");
    // This company has no value yet, so Load gives the default.
    EXPECT_EQ(Settings->Load(scDocument, "Settings", "DistanceUnit", "M"), "M");
    Settings->Save(scDocument, "Settings", "DistanceUnit", "M");
    // The Load and the Save under the new code add two activations in total, so the id was looked
    // up once and reused by the Save.
    EXPECT_EQ(CompanyActivations(), 6);
    EXPECT_EQ(Rows("CompanyId = " + std::to_string(acme) + " and PropertyValue = 'K'"), 1);
    EXPECT_EQ(Rows("CompanyId = " + std::to_string(beta) + " and PropertyValue = 'M'"), 1);

    // Back to no company: id 0 again, without activating a company that has no code.
    VtDbSession().SetCompanyCode("");
    // With an empty code the id is 0 again, and no row is stored for 0 here, so Load returns the
    // default.
    EXPECT_EQ(Settings->Load(scDocument, "Settings", "DistanceUnit", "none"), "none");
    EXPECT_EQ(CompanyActivations(), 6);
}

TEST_F(ScopedSettingsTest, TheDocumentScopeOfACompanyWithoutARowCreatesAndSeedsTheRow) {
    // A seed value for the Company scope, which a newly created company row picks up.
    Db->Execute(
        "insert into vt_initial_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, "
        "UserCode) values ('Company', 'Settings', 'DistanceUnit', 'K', '')");
    // This code has no vt_company row, because no company was added in this test.
    VtDbSession().SetCompanyCode("ACME");
    // "K" is the seed value, so the company row was created and its properties seeded before the
    // read.
    EXPECT_EQ(Settings->Load(scDocument, "Settings", "DistanceUnit", "M"), "K");
    const std::int64_t acme = Scalar("select CompanyId from vt_company where CompanyCode = 'ACME'");
    EXPECT_GT(acme, 0);
    Settings->Save(scDocument, "Settings", "Other", "x");
    // Two rows for the new company: the seeded one and the one just saved.
    EXPECT_EQ(Rows("CompanyId = " + std::to_string(acme)), 2);
    // The second access used the company already created and didn't make another.
    EXPECT_EQ(Scalar("select count(*) from vt_company"), 1);
}

TEST_F(ScopedSettingsTest, AFailedCompanyActivationReachesTheCallerAndIsTriedAgain) {
    const int acme = AddCompany("ACME", "Acme Freight");
    VtDbSession().SetCompanyCode("ACME");
    // With the company table renamed, the document scope can't find or make the company id.
    Db->Execute("alter table vt_company rename to vt_company_away");
    EXPECT_THROW(Settings->Load(scDocument, "Settings", "DistanceUnit", "M"), Exception);
    EXPECT_THROW(Settings->Save(scDocument, "Settings", "DistanceUnit", "K"), Exception);
    // Neither failed call wrote a row.
    EXPECT_EQ(Rows("1 = 1"), 0);

    Db->Execute("alter table vt_company_away rename to vt_company");
    // Once the table is back, the next Save succeeds, so the failure was not kept and the
    // activation runs again.
    Settings->Save(scDocument, "Settings", "DistanceUnit", "K");
    EXPECT_EQ(Rows("CompanyId = " + std::to_string(acme)), 1);
}

TEST_F(ScopedSettingsTest, FileScopesUseVt5IniAndTheFirstOpenCompanysSettingsIni) {
    VtDbSession().SetCompanyCode("ACME");
    // Nothing is stored yet in either file, so both reads give the default.
    EXPECT_EQ(Settings->Load(scMachine, "Mine", "Key", "def"), "def");
    EXPECT_EQ(Settings->Load(scCompany, "Mine", "Key", "def"), "def");
    Settings->Save(scMachine, "Mine", "Key", "machine");
    // The integer is written to the company file as the text "3".
    Settings->Save(scCompany, "Mine", "Key", 3);

    VtDbSession().SetCompanyCode("BETA");
    Settings->Save(scCompany, "Mine", "Other", true);
    // After the code changes, the company scope still reads the first company's file.
    EXPECT_EQ(Settings->Load(scCompany, "Mine", "Key", 0), 3);
    EXPECT_EQ(Settings->Load(scMachine, "Mine", "Key", "def"), "machine");

    // The machine scope writes to VT5.ini under the windows folder of the test root.
    EXPECT_EQ(TIniFile((Root / "windows" / "VT5.ini").string()).ReadString("Mine", "Key", ""), "machine");
    TIniFile acme((Root / "data" / "ACME" / "Settings.ini").string());
    EXPECT_EQ(acme.ReadString("Mine", "Key", ""), "3");
    EXPECT_EQ(acme.ReadString("Mine", "Other", ""), "True");
    // The second company got no file of its own; its boolean went to the first company's file as
    // "True".
    EXPECT_FALSE(std::filesystem::exists(Root / "data" / "BETA" / "Settings.ini"));
    // File scopes write nothing to the properties table.
    EXPECT_EQ(Rows("1 = 1"), 0);
}

TEST_F(ScopedSettingsTest, DeletingACategoryReachesEveryOwnerOfATableScopeOnly) {
    AddCompany("ACME", "Acme Freight");
    AddCompany("BETA", "Beta Lines");
    // Both companies get a row in section C and a row in section Keep, which the delete must tell
    // apart.
    for (const char* code : {"ACME", "BETA"}) {
        VtDbSession().SetCompanyCode(code);
        Settings->Save(scDocument, "C", "N", "v");
        Settings->Save(scDocument, "Keep", "N", "v");
    }
    Settings->Save(scGlobal, "C", "N", "v");
    Settings->Save(scMachine, "C", "N", "v");
    Settings->Save(scCompany, "C", "N", "v");
    const std::string machineFile = ReadFile(Root / "windows" / "VT5.ini");
    // BETA was the session code when the company scope was first used in this test, so its file is
    // the one holding section C.
    const std::string companyFile = ReadFile(Root / "data" / "BETA" / "Settings.ini");

    Settings->DeleteCategory(scMachine, "C");
    Settings->DeleteCategory(scCompany, "C");
    // Deleting a category in a file scope leaves both files unchanged.
    EXPECT_EQ(ReadFile(Root / "windows" / "VT5.ini"), machineFile);
    EXPECT_EQ(ReadFile(Root / "data" / "BETA" / "Settings.ini"), companyFile);
    // The machine value is still readable after the delete.
    EXPECT_EQ(Settings->Load(scMachine, "C", "N", "gone"), "v");

    VtDbSession().SetCompanyCode("ACME");
    Settings->DeleteCategory(scDocument, "C");
    // Though only ACME is open, the document delete removes section C for both companies.
    EXPECT_EQ(Rows("PropertyScope = 'Company' and PropertySection = 'C'"), 0);
    // Both Keep rows survive, and the global row in section C is untouched.
    EXPECT_EQ(Rows("PropertyScope = 'Company' and PropertySection = 'Keep'"), 2);
    EXPECT_EQ(Rows("PropertyScope = 'Global'"), 1);
}

TEST_F(ScopedSettingsTest, ListingsCoverTheTableScopesOnly) {
    Settings->SetUser("ann");
    Settings->Save(scUser, "A", "N", "1");
    Settings->Save(scUser, "B", "N", "2");
    Settings->SetUser("bob");
    Settings->Save(scUser, "A", "N", "3");
    Settings->Save(scGlobal, "A", "N", "4");
    Settings->Save(scMachine, "A", "N", "5");

    // The listing holds all three user rows, the first user's and the second's, so it isn't
    // limited to the current user.
    EXPECT_EQ(Settings->GetAllSettingsForScope(scUser)->GetRecordCount(), 3);
    auto category = Settings->GetAllSettingsForCategory(scUser, "A");
    // Category A under the user scope has two rows, one for each user.
    EXPECT_EQ(category->GetRecordCount(), 2);
    for (category->First(); !category->GetEof(); category->Next())
        EXPECT_EQ(category->FieldByName("Scope").GetAsString(), "User");
    // File scopes give an open dataset with 7 fields and no records, so callers never get a null
    // listing.
    for (TScope scope : {scMachine, scCompany}) {
        auto listing = Settings->GetAllSettingsForScope(scope);
        ASSERT_TRUE(listing);
        EXPECT_TRUE(listing->GetActive());
        EXPECT_EQ(listing->GetRecordCount(), 0);
        EXPECT_EQ(listing->GetFieldCount(), 7);
    }
}
