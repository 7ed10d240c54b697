/*
 * Stores free-form text settings in the vt_properties table by building one SQL text per call and
 * running it on a fresh dataset or command. Every member operation gets its connection from
 * GetConnection, which prefers a borrowed connection and otherwise keeps an owned one, rebuilt
 * when the session's company code changes. Save first probes with FindValue, then inserts or
 * updates, and the owner condition narrows user and company scopes. GetAllForScope copies the
 * matching rows into a client-dataset listing and, for the company scope, looks up company codes
 * in vt_company. PopulateInitialProperties is static and works on the company's own connection
 * instead.
 */
#include "domain/PropertyDao.h"

#include <map>

#include "domain/ScopedSettingsClientDataset.h"
#include "domain/VtoCompany.h"
#include "domain/VtoObjectBase.h"
#include "foundation/uVtDbSession.h"
#include "platform/ado/ADODB.h"
#include "platform/ado/OdbcConnectionString.h"

using namespace rtl;

namespace {

// The database compares scopes without regard to case, so "company" rows are the "Company" rows: the
// user and company conditions must apply to them too, or a read or an update would reach every user's
// or every company's row.
bool IsUserScope(const std::string& scope) { return SameText(scope, "User"); }
bool IsCompanyScope(const std::string& scope) { return SameText(scope, "Company"); }

// Returns a suffix to append after an existing WHERE clause, or an empty string for any other
// scope such as "Global". For example, scope "user" with user code "ab" gives " AND UserCode="
// followed by the quoted "ab". Only one of the two tests can match a given scope.
std::string OwnerCondition(const std::string& scope, const std::string& userCode, int companyId) {
    std::string sql;
    if (IsUserScope(scope)) sql += " AND UserCode=" + SqlQuoted(userCode);
    if (IsCompanyScope(scope)) sql += " AND CompanyId=" + IntToStr(companyId);
    return sql;
}

// CompanyId -> CompanyCode of every company row.
std::map<int, std::string> CompanyCodes(ado::TADOConnection* connection) {
    std::map<int, std::string> codes;
    ado::TADODataSet companies;
    companies.SetConnection(connection);
    companies.SetCommandText("SELECT CompanyId, CompanyCode FROM vt_company");
    companies.Open();
    for (companies.First(); !companies.GetEof(); companies.Next())
        codes[companies.FieldByName("CompanyId").GetAsInteger()] = companies.FieldByName("CompanyCode").GetAsString();
    return codes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TPropertyDao

TPropertyDao::TPropertyDao() = default;
TPropertyDao::~TPropertyDao() = default;

ado::TADOConnection* TPropertyDao::GetConnection() {
    // A borrowed connection skips the company-code check entirely and leaves the owned connection
    // as it is. UseConnection(nullptr) switches back to the owned connection.
    if (FBorrowedConnection) return FBorrowedConnection;
    const std::string sessionCode = VtDbSession().GetCompanyCode();
    // The comparison is exact std::string equality, so "ABC" after "abc" drops the old connection
    // before the new one is made.
    if (FConnection && sessionCode != FLastCompanyCode) FConnection.reset();
    if (!FConnection) {
        FConnection = VtDbSession().CreateAdoConnection();
        // The code is recorded only when a connection is created, so the check above compares
        // against the company the current connection was made for.
        FLastCompanyCode = sessionCode;
    }
    return FConnection.get();
}

// FLastCompanyCode is left as it was. The next GetConnection therefore keeps this connection only
// while the session code equals that earlier code, which is empty if GetConnection was never
// called before.
void TPropertyDao::SetConnection(std::unique_ptr<ado::TADOConnection> value) { FConnection = std::move(value); }

// ---------------------------------------------------------------------------------------------
// TPropertyDaoImpl

bool TPropertyDaoImpl::FindValue(const std::string& scope, const std::string& section, const std::string& name,
                                 const std::string& userCode, int companyId, std::string& value) {
    ado::TADODataSet dataSet;
    dataSet.SetConnection(GetConnection());
    dataSet.SetCommandText("SELECT PropertyValue FROM vt_properties WHERE  PropertyScope=" + SqlQuoted(scope) +
                           " AND PropertySection=" + SqlQuoted(section) + " AND PropertyName=" + SqlQuoted(name) +
                           OwnerCondition(scope, userCode, companyId));
    dataSet.Open();
    // The statement has no ORDER BY. When several rows match, for example "Global" rows carrying
    // different user codes, which value comes first is up to the database.
    if (dataSet.IsEmpty()) return false;
    dataSet.First();
    value = dataSet.FieldByName("PropertyValue").GetAsString();
    return true;
}

std::string TPropertyDaoImpl::Load(const std::string& scope, const std::string& section, const std::string& name,
                                   const std::string& defaultValue, const std::string& userCode, int companyId) {
    std::string value;
    // A stored empty value is returned as "" and does not fall back to defaultValue. Only a
    // missing row yields the default.
    return FindValue(scope, section, name, userCode, companyId, value) ? value : defaultValue;
}

void TPropertyDaoImpl::Save(const std::string& scope, const std::string& section, const std::string& name,
                            const std::string& value, const std::string& userCode, int companyId) {
    ado::TADOCommand command;
    command.SetConnection(GetConnection());
    // The probe asks whether a row exists rather than comparing with a marker value, so a stored value
    // that happens to equal the marker is updated instead of shadowed by a second row.
    std::string stored;
    // The probe's value is discarded; only the existence of a row decides the branch. The insert
    // writes the user code and company id as given, while the update narrows through
    // OwnerCondition. For a "Global" scope, the update therefore reaches every row with that
    // section and name.
    if (!FindValue(scope, section, name, userCode, companyId, stored)) {
        command.SetCommandText(
            "INSERT INTO vt_properties (PropertyScope, PropertySection, PropertyName, PropertyValue, UserCode, "
            "CompanyId)  Values (" +
            SqlQuoted(scope) + ", " + SqlQuoted(section) + ", " + SqlQuoted(name) + ", " + SqlQuoted(value) + ", " +
            SqlQuoted(userCode) + ", " + IntToStr(companyId) + ")");
    } else {
        command.SetCommandText("UPDATE vt_properties SET PropertyValue=" + SqlQuoted(value) + " WHERE" +
                               " PropertyScope=" + SqlQuoted(scope) + " AND PropertySection=" + SqlQuoted(section) +
                               " AND PropertyName=" + SqlQuoted(name) + OwnerCondition(scope, userCode, companyId));
    }
    command.Execute();
}

void TPropertyDaoImpl::Clear(const std::string& scope, const std::string& section) {
    ado::TADOCommand command;
    command.SetConnection(GetConnection());
    std::string sql = "DELETE FROM vt_properties WHERE PropertyScope=" + SqlQuoted(scope);
    if (!section.empty()) sql += " AND PropertySection=" + SqlQuoted(section);
    command.SetCommandText(sql);
    // The affected-row count is not read, so deleting nothing raises no error.
    command.Execute();
}

std::unique_ptr<data::TClientDataSet> TPropertyDaoImpl::GetAllForScope(const std::string& scope,
                                                                       const std::string& section) {
    // The listing is created before the query runs, so a scope with no rows still returns an empty
    // listing with the full layout.
    auto listing = TScopedSettingsClientDataset::CreateEmptyDataset();
    ado::TADODataSet dataSet;
    dataSet.SetConnection(GetConnection());
    std::string sql = "SELECT * FROM vt_properties WHERE PropertyScope = " + SqlQuoted(scope);
    if (!section.empty()) sql += " AND PropertySection = " + SqlQuoted(section);
    dataSet.SetCommandText(sql);
    dataSet.Open();
    // A company listing holds the rows of every company: each row carries the code of its own company.
    const bool companyScope = IsCompanyScope(scope);
    std::map<int, std::string> codes;
    // The company codes are read in one query per call, and only when rows exist, on the same
    // connection as the listing query.
    if (companyScope && !dataSet.IsEmpty()) codes = CompanyCodes(dataSet.GetConnection());
    // Each pair maps a vt_properties column to its listing field. CompanyId is not copied and is
    // replaced by the company code below.
    static const char* const Columns[][2] = {{"PropertyId", "ID"},           {"PropertyScope", "Scope"},
                                             {"PropertySection", "Section"}, {"PropertyName", "Name"},
                                             {"PropertyValue", "Value"},     {"UserCode", "UserCode"}};
    for (dataSet.First(); !dataSet.GetEof(); dataSet.Next()) {
        listing->Append();
        for (const auto& column : Columns)
            listing->FieldByName(column[1]).SetValue(dataSet.FieldByName(column[0]).GetValue());
        if (companyScope) {
            const data::Variant& companyId = dataSet.FieldByName("CompanyId").GetValue();
            // A null CompanyId, or an id with no vt_company row such as 7 when no company 7
            // exists, leaves that row's CompanyCode as Append left it.
            auto code = companyId.IsNull() ? codes.end() : codes.find(static_cast<int>(companyId.ToInteger()));
            if (code != codes.end()) listing->FieldByName("CompanyCode").SetAsString(code->second);
        }
        // Post commits each appended row before the cursor moves to the next source row.
        listing->Post();
    }
    return listing;
}

std::string TPropertyDaoImpl::GetDatabaseVersion() {
    ado::TADODataSet dataSet;
    dataSet.SetConnection(GetConnection());
    dataSet.SetCommandText(
        "SELECT PropertyValue FROM vt_properties WHERE PropertySection = 'Database' AND PropertyName = 'Version'");
    dataSet.Open();
    if (dataSet.IsEmpty())
        // The connection string names the database; its password stays out of the message.
        throw Exception("Database Version not found in vt_properties. Connection String [" +
                        ado::MaskPasswords(dataSet.GetConnection()->GetConnectionString()) + "]");
    dataSet.First();
    return dataSet.FieldByName("PropertyValue").GetAsString();
}

void TPropertyDaoImpl::PopulateInitialProperties(TVtoCompany* company) {
    ado::TADOCommand command;
    // The method is static and has no GetConnection, so it runs on whatever connection the company
    // supplies.
    command.SetConnection(company->GetAdoConnection());
    // The existence test runs on the server, so a database without vt_initial_properties makes
    // this command do nothing and raise nothing. Every copied row gets the company's id as an
    // integer literal in place of any template company, and UserCode is copied unchanged.
    command.SetCommandText(
        "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initial_properties]') and "
        "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_properties(PropertyScope, PropertySection, PropertyName, "
        "PropertyValue, UserCode, CompanyId)SELECT PropertyScope, PropertySection, PropertyName, PropertyValue, "
        "UserCode, " +
        IntToStr(company->GetAdoId()) + " FROM vt_initial_properties");
    command.Execute();
}
