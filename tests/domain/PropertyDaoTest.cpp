/*
 * Exercises the property data-access object against the domain fixture's sandbox database: it
 * saves, loads, clears and lists rows of vt_properties keyed by scope, section and name, plus a
 * user code or a company id. Tests either compare the exact statement texts that Observe collects
 * from a connection into Sent, or check the stored rows afterwards through Rows and Load. AddRow
 * writes rows through the fixture's own connection. This lets a test set up duplicates, NULL
 * values or unknown company ids that Save would not produce. Later tests change the session's
 * company code to show that the object's connection follows it, and check that template properties
 * are copied for a new company.
 */
#include "domain/PropertyDao.h"

#include <map>

#include "domain/ScopedSettingsClientDataset.h"
#include "tests/domain/DomainFixture.h"

using namespace rtl;

// Adds the object under test to the domain fixture, with helpers that read or write vt_properties
// without going through that object.
class PropertyDaoTest : public DomainFixture {
protected:
    // The caller writes the SQL condition text itself, so quotes inside it must already be
    // doubled, as in 'Set''tings'.
    std::int64_t Rows(const std::string& where) { return Scalar("select count(*) from vt_properties where " + where); }

    // Uses bound parameters, so texts need no quoting, and a null Variant stores a real SQL NULL
    // in that column.
    void AddRow(const std::string& scope, const std::string& section, const std::string& name, data::Variant value,
                data::Variant userCode, data::Variant companyId) {
        // A null Variant becomes monostate (NULL), a string becomes its text, and anything else
        // becomes its integer value, so company ids such as 999 go in as numbers.
        auto param = [](const data::Variant& v) -> ado::TValue {
            if (v.IsNull()) return std::monostate();
            if (v.IsString()) return std::string(v.StringRef());
            return v.ToInteger();
        };
        Db->Execute(
            "insert into vt_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode, "
            "CompanyId) values (?, ?, ?, ?, ?, ?)",
            {scope, section, name, param(value), param(userCode), param(companyId)});
    }

    // The object under test; gtest builds a new fixture for each test, so no state carries over
    // between tests.
    TPropertyDaoImpl Dao;
    // Statement texts in the order the observed connection sent them.
    std::vector<std::string> Sent;
};

// Pins the exact SQL of each public method: texts go in single quotes with inner quotes doubled,
// and ids are plain decimals, negative ones included.
TEST_F(PropertyDaoTest, StatementsCarryQuotedTextsAndDecimalIds) {
    // Attached before the first call, so Sent also holds the probe SELECT that Save sends before
    // it chooses between INSERT and UPDATE.
    Observe(Dao.GetConnection(), Sent);

    // No row matches the probe, so this save inserts; the next one finds the row and updates,
    // giving probe, INSERT, probe, UPDATE in Sent.
    Dao.Save("Company", "Set'tings", "Unit", "O'Brien", "", -7);  // insert
    Dao.Save("Company", "Set'tings", "Unit", "K", "", -7);        // update
    // No such row exists, so the default comes back; the probe of a User-scope read filters on
    // UserCode and leaves out the company id 3.
    EXPECT_EQ(Dao.Load("User", "S", "N", "def", "ann", 3), "def");
    Dao.Clear("Global", "S");
    // An empty section drops the PropertySection condition, so the whole scope is deleted; the
    // listing on the next lines follows the same rule.
    Dao.Clear("Global", "");
    Dao.GetAllForScope("User", "S");
    Dao.GetAllForScope("User", "");
    // The sandbox has no Database/Version row, so the query is sent and then the call throws.
    EXPECT_THROW(Dao.GetDatabaseVersion(), Exception);

    // Sent twice, with a double space after WHERE, because the comparison is exact to the
    // character.
    const std::string companyProbe =
        "SELECT PropertyValue FROM vt_properties WHERE  PropertyScope='Company' AND "
        "PropertySection='Set''tings' AND PropertyName='Unit' AND CompanyId=-7";
    EXPECT_EQ(Sent, (std::vector<std::string>{
                        companyProbe,
                        "INSERT INTO vt_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, "
                        "UserCode, CompanyId)  Values ('Company', 'Set''tings', 'Unit', 'O''Brien', '', -7)",
                        companyProbe,
                        "UPDATE vt_properties SET PropertyValue='K' WHERE PropertyScope='Company' AND "
                        "PropertySection='Set''tings' AND PropertyName='Unit' AND CompanyId=-7",
                        "SELECT PropertyValue FROM vt_properties WHERE  PropertyScope='User' AND PropertySection='S' "
                        "AND PropertyName='N' AND UserCode='ann'",
                        "DELETE FROM vt_properties WHERE PropertyScope='Global' AND PropertySection='S'",
                        "DELETE FROM vt_properties WHERE PropertyScope='Global'",
                        "SELECT * FROM vt_properties WHERE PropertyScope = 'User' AND PropertySection = 'S'",
                        "SELECT * FROM vt_properties WHERE PropertyScope = 'User'",
                        "SELECT PropertyValue FROM vt_properties WHERE PropertySection = 'Database' AND "
                        "PropertyName = 'Version'"}));
    // The single inserted row took the update, and the section is stored with one quote, as the
    // doubled quote in the condition shows.
    EXPECT_EQ(Rows("PropertyValue = 'K' and CompanyId = -7 and PropertySection = 'Set''tings'"), 1);
}

TEST_F(PropertyDaoTest, EachOwnerKeepsItsOwnValue) {
    // Global rows match on scope, section and name only; user rows also on the user code; company rows
    // also on the company id. Saving twice per owner updates its one row.
    struct TOwner {
        const char* Scope;
        const char* UserCode;
        int CompanyId;
    };
    // Five owners that share one scope, section and name: one global owner, two users and two
    // companies.
    const TOwner owners[] = {
        {"Global", "", 0}, {"User", "ann", 0}, {"User", "bob", 0}, {"Company", "", 1}, {"Company", "", 2}};
    // The first round inserts one row per owner and the second must find and update that same row,
    // so company 2's value goes from Company2#0 to Company2#1.
    for (int round = 0; round < 2; ++round)
        for (const TOwner& o : owners)
            Dao.Save(o.Scope, "Sec", "Name",
                     std::string(o.Scope) + o.UserCode + IntToStr(o.CompanyId) + "#" + IntToStr(round), o.UserCode,
                     o.CompanyId);

    // Five rows show that no owner's save matched another owner's row.
    EXPECT_EQ(Rows("1 = 1"), 5);
    for (const TOwner& o : owners) {
        SCOPED_TRACE(std::string(o.Scope) + o.UserCode + IntToStr(o.CompanyId));
        EXPECT_EQ(Dao.Load(o.Scope, "Sec", "Name", "none", o.UserCode, o.CompanyId),
                  std::string(o.Scope) + o.UserCode + IntToStr(o.CompanyId) + "#1");
        // Another name under the same owner has no row, so the default comes back.
        EXPECT_EQ(Dao.Load(o.Scope, "Sec", "Other", "none", o.UserCode, o.CompanyId), "none");
    }
    // A user code or company id that was never saved gets the default, even though rows with the
    // same scope, section and name exist.
    EXPECT_EQ(Dao.Load("User", "Sec", "Name", "none", "cy", 0), "none");
    EXPECT_EQ(Dao.Load("Company", "Sec", "Name", "none", "", 3), "none");
    // A global read ignores the user code and company id it is given.
    EXPECT_EQ(Dao.Load("Global", "Sec", "Name", "none", "ann", 9), "Global0#1");
    // The insert writes both owner columns whatever the scope.
    EXPECT_EQ(Rows("PropertyScope = 'User' and UserCode = 'ann' and CompanyId = 0"), 1);
}

// Covers keys that have more than one row and values that are NULL, neither of which Save creates.
TEST_F(PropertyDaoTest, ReadsTakeTheFirstRowAndUpdatesReachEveryMatchingRow) {
    // Two rows with the same key can only come from AddRow; Save would update instead.
    AddRow("Global", "S", "N", "first", "", 0);
    AddRow("Global", "S", "N", "second", "", 0);
    AddRow("Global", "S", "Empty", nullptr, "", 0);
    // Returns the value of the row inserted first.
    EXPECT_EQ(Dao.Load("Global", "S", "N", "none", "", 0), "first");
    EXPECT_EQ(Dao.Load("Global", "S", "Empty", "none", "", 0), "");  // a NULL value is a stored empty text

    // The UPDATE matches on the key alone, so both duplicate rows take the new value.
    Dao.Save("Global", "S", "N", "both", "", 0);
    EXPECT_EQ(Rows("PropertyValue = 'both'"), 2);
    // The NULL-valued row still counts as existing for the probe, so it is updated and no second
    // row is added.
    Dao.Save("Global", "S", "Empty", "set", "", 0);
    EXPECT_EQ(Rows("PropertyName = 'Empty'"), 1);
}

// The first save stores the probe marker text itself; the second save must still treat that row as
// existing, leaving exactly one row with the new value.
TEST_F(PropertyDaoTest, AStoredValueEqualToTheProbeMarkerIsUpdatedNotShadowed) {
    Dao.Save("Global", "S", "N", "*NOTTHERE*", "", 0);
    Dao.Save("Global", "S", "N", "real", "", 0);
    EXPECT_EQ(Rows("PropertyName = 'N'"), 1);
    EXPECT_EQ(Dao.Load("Global", "S", "N", "none", "", 0), "real");
}

// Scopes that differ from the stored ones only in letter case must still get the user or company
// condition.
TEST_F(PropertyDaoTest, ScopesInOtherLetterCasesKeepTheirOwnerConditions) {
    // The database compares the scope without case: a "company" save must not overwrite other companies.
    Dao.Save("Company", "S", "N", "one", "", 1);
    Dao.Save("Company", "S", "N", "two", "", 2);
    // The lower-case scope must still add CompanyId=1; without it this update would also overwrite
    // company 2's 'two'.
    Dao.Save("company", "S", "N", "ONE", "", 1);
    // An upper-case user scope must still match on the user code.
    Dao.Save("USER", "S", "N", "ann's", "ann", 0);
    Dao.Save("User", "S", "N", "bob's", "bob", 0);

    EXPECT_EQ(Dao.Load("Company", "S", "N", "none", "", 2), "two");
    EXPECT_EQ(Dao.Load("COMPANY", "S", "N", "none", "", 1), "ONE");
    EXPECT_EQ(Dao.Load("user", "S", "N", "none", "bob", 0), "bob's");
    EXPECT_EQ(Dao.Load("User", "S", "N", "none", "ann", 0), "ann's");
    // Four rows, because the lower-case company save updated company 1's row instead of inserting
    // a new one.
    EXPECT_EQ(Rows("1 = 1"), 4);
}

TEST_F(PropertyDaoTest, ClearDeletesASectionOrTheWholeScopeForEveryOwner) {
    // Four company rows, one for each of two companies and two sections, plus one user row and one
    // global row in section A.
    for (int company : {1, 2})
        for (const char* section : {"A", "B"}) Dao.Save("Company", section, "N", "v", "", company);
    Dao.Save("User", "A", "N", "v", "ann", 0);
    Dao.Save("Global", "A", "N", "v", "", 0);

    // Clear takes no owner, so section A goes for both companies.
    Dao.Clear("Company", "A");
    EXPECT_EQ(Rows("PropertyScope = 'Company' and PropertySection = 'A'"), 0);
    EXPECT_EQ(Rows("PropertyScope = 'Company' and PropertySection = 'B'"), 2);
    // An empty section deletes every remaining row of the scope.
    Dao.Clear("Company", "");
    EXPECT_EQ(Rows("PropertyScope = 'Company'"), 0);
    EXPECT_EQ(Rows("1 = 1"), 2);  // other scopes stay
}

// An empty result still yields an open listing with fields and an index that the object defines
// itself: the field names differ from the table's columns, and CompanyCode is not a column of
// vt_properties.
TEST_F(PropertyDaoTest, AnEmptyListingIsActiveWithTheSevenFieldsInAddedOrder) {
    struct TField {
        const char* Name;
        data::TFieldType Type;
        int Size;
    };
    // Expected name, type and size in field order; ID is an integer with size 0 and the rest are
    // strings.
    const TField fields[] = {{"ID", data::ftInteger, 0},         {"Scope", data::ftString, 15},
                             {"Section", data::ftString, 100},   {"Name", data::ftString, 100},
                             {"Value", data::ftString, 1000},    {"UserCode", data::ftString, 12},
                             {"CompanyCode", data::ftString, 10}};
    // The sandbox holds no Company-scope rows, so the listing has no records.
    auto listing = Dao.GetAllForScope("Company", "");
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->GetActive());
    EXPECT_EQ(listing->GetRecordCount(), 0);
    ASSERT_EQ(listing->GetFieldCount(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(fields[i].Name);
        EXPECT_EQ(listing->GetField(i).GetFieldName(), fields[i].Name);
        EXPECT_EQ(listing->GetField(i).GetDataType(), fields[i].Type);
        EXPECT_EQ(listing->GetField(i).GetSize(), fields[i].Size);
        EXPECT_FALSE(listing->GetField(i).GetRequired());
    }
    // Exactly one unnamed, case-insensitive index on ID, and the listing does not select it by
    // name.
    ASSERT_EQ(listing->GetIndexDefs().GetCount(), 1);
    EXPECT_EQ(listing->GetIndexDefs().GetItem(0).GetName(), "");
    EXPECT_EQ(listing->GetIndexDefs().GetItem(0).GetFields(), "ID");
    EXPECT_EQ(listing->GetIndexDefs().GetItem(0).GetOptions(), data::ixCaseInsensitive);
    EXPECT_EQ(listing->GetIndexName(), "");
}

// Each listed row must carry the code of its own company, not the session's company code set here.
TEST_F(PropertyDaoTest, ListingsCopyTheRowsAndNameEachRowsOwnCompany) {
    const int acme = AddCompany("ACME", "Acme Freight");
    const int beta = AddCompany("BETA", "Beta Lines");
    VtDbSession().SetCompanyCode("ACME");
    struct TRow {
        const char* Name;
        data::Variant Value, UserCode, CompanyId, CompanyCode;
    };
    const TRow rows[] = {
        {"Unit", "M", "", acme, "ACME"}, {"Unit", nullptr, nullptr, beta, "BETA"}, {"Orphan", "y", "", 999, nullptr}};
    // Maps each identity to its expected row, because the listing is compared against the
    // database's own order and not the insert order.
    std::map<std::int64_t, const TRow*> byId;
    for (const TRow& row : rows) {
        AddRow("Company", "Settings", row.Name, row.Value, row.UserCode, row.CompanyId);
        // Read straight after each insert, before any other statement runs on that connection.
        byId[std::get<std::int64_t>(Db->LastIdentity())] = &row;
    }
    // Decoys: another section of the same scope, and another scope with the same section.
    AddRow("Company", "Other", "Unit", "x", "", acme);
    AddRow("User", "Settings", "Unit", "K", "ann", 0);

    auto listing = Dao.GetAllForScope("Company", "Settings");
    ASSERT_EQ(listing->GetRecordCount(), 3);
    // The listing keeps the order in which the query returned the rows.
    ado::TResultSet query = Db->Query(
        "SELECT * FROM vt_properties WHERE PropertyScope = 'Company' AND "
        "PropertySection = 'Settings'");
    // Walks the listing and the direct query in step, one row at a time.
    listing->First();
    for (const auto& queried : query.Rows) {
        const std::int64_t id = std::get<std::int64_t>(queried.at(0));
        const TRow& row = *byId.at(id);
        SCOPED_TRACE(id);
        EXPECT_EQ(listing->FieldByName("ID").GetAsInteger(), id);
        EXPECT_EQ(listing->FieldByName("Scope").GetAsString(), "Company");
        EXPECT_EQ(listing->FieldByName("Section").GetAsString(), "Settings");
        EXPECT_EQ(listing->FieldByName("Name").GetAsString(), row.Name);
        // Compared as Variants, so a NULL must stay NULL and must not turn into empty text.
        EXPECT_EQ(listing->FieldByName("Value").GetValue(), row.Value);
        EXPECT_EQ(listing->FieldByName("UserCode").GetValue(), row.UserCode);
        EXPECT_EQ(listing->FieldByName("CompanyCode").GetValue(), row.CompanyCode);
        listing->Next();
    }

    // The user row's company id 0 matches no company, so its CompanyCode is NULL.
    auto users = Dao.GetAllForScope("User", "");
    ASSERT_EQ(users->GetRecordCount(), 1);
    EXPECT_EQ(users->FieldByName("UserCode").GetAsString(), "ann");
    EXPECT_TRUE(users->FieldByName("CompanyCode").GetIsNull());
}

// The version query filters on section and name only, so a Global row serves.
TEST_F(PropertyDaoTest, DatabaseVersionIsTheVersionRowOfAnyScope) {
    AddRow("Global", "Database", "Version", "5.0", "", 0);
    EXPECT_EQ(Dao.GetDatabaseVersion(), "5.0");
}

// The error message quotes the connection string with the password value replaced by asterisks.
TEST_F(PropertyDaoTest, AMissingVersionRowNamesTheConnectionWithoutItsPassword) {
    const std::string cs = VantrellConnectionString(DatabaseFile);
    // Points the object at the same sandbox file with a password entry added; that file has no
    // version row.
    Dao.SetConnection(std::make_unique<ado::TADOConnection>(cs + ";Password=s3cret"));
    try {
        Dao.GetDatabaseVersion();
        // Reached only if no exception was thrown.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Database Version not found in vt_properties. Connection String [" + cs + ";Password=***]");
    }
}

TEST_F(PropertyDaoTest, TheConnectionFollowsTheSessionsCompanyCode) {
    // ACME has a database of its own; BETA uses the data root's.
    const std::string acmeFile = (Root / "acme.db").string();
    CreateVantrellDatabase(acmeFile, false);
    WriteFile(Root / "data" / "ACME" / "Settings.ini",
              "[Sql]\nConnection=" + VantrellConnectionString(acmeFile) + "\n");

    // Written to the root database before the company code changes.
    Dao.Save("Global", "S", "N", "root", "", 0);
    std::vector<std::string> rootSent;
    // Nothing may go through this connection once the company code is set.
    Observe(Dao.GetConnection(), rootSent);

    VtDbSession().SetCompanyCode("ACME");
    // The company's own database has no row yet, so the default shows that a new connection was
    // opened.
    EXPECT_EQ(Dao.Load("Global", "S", "N", "none", "", 0), "none");
    Dao.Save("Global", "S", "N", "acme", "", 0);
    EXPECT_TRUE(rootSent.empty());

    // A change in letter case alone also makes a new connection.
    std::vector<std::string> acmeSent;
    // Watches the connection opened for the upper-case code.
    Observe(Dao.GetConnection(), acmeSent);
    VtDbSession().SetCompanyCode("acme");
    EXPECT_EQ(Dao.Load("Global", "S", "N", "none", "", 0), "acme");
    // The lower-case code reads the same database, which already holds 'acme', yet nothing went
    // through the earlier connection.
    EXPECT_TRUE(acmeSent.empty());

    VtDbSession().SetCompanyCode("BETA");
    // Back on the root database, the row saved first is visible again.
    EXPECT_EQ(Dao.Load("Global", "S", "N", "none", "", 0), "root");
}

TEST_F(PropertyDaoTest, InitialPropertiesAreCopiedForTheNewCompanyOnItsConnection) {
    const int acme = AddCompany("ACME", "Acme Freight");
    // One template row for each of two scopes.
    Db->Execute(
        "insert into vt_initial_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, "
        "UserCode) values ('Company', 'Settings', 'DistanceUnit', 'M', ''), ('User', 'View', 'Grid', 'On', "
        "'ann')");
    // Sent here observes the company object's connection, not the property object's.
    auto company = CreateVtoCompany();
    company->SetCompanyCode("ACME");
    Observe(company->GetAdoConnection(), Sent);

    TPropertyDaoImpl::PopulateInitialProperties(company.get());

    // One statement, guarded by a test that the table exists, copies every template row with the
    // new company's id as CompanyId, whatever the scope.
    EXPECT_EQ(Sent, (std::vector<std::string>{
                        "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initial_properties]') and "
                        "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_properties(PropertyScope, PropertySection, "
                        "PropertyName, PropertyValue, UserCode, CompanyId)SELECT PropertyScope, PropertySection, "
                        "PropertyName, PropertyValue, UserCode, " +
                        std::to_string(acme) + " FROM vt_initial_properties"}));
    EXPECT_EQ(Dao.Load("Company", "Settings", "DistanceUnit", "none", "", acme), "M");
    // The user row also got the company id, but user reads ignore it.
    EXPECT_EQ(Dao.Load("User", "View", "Grid", "none", "ann", 0), "On");
    EXPECT_EQ(Rows("CompanyId = " + std::to_string(acme)), 2);

    // Without the template table the statement does nothing.
    Db->Execute("drop table vt_initial_properties");
    // The second run raises nothing and adds no rows.
    TPropertyDaoImpl::PopulateInitialProperties(company.get());
    EXPECT_EQ(Rows("1 = 1"), 2);
}
