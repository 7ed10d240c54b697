#pragma once
// The properties table vt_properties: free-form text settings filed under a scope ("Global", "Company"
// or "User"), a section and a name. A "User" row is told apart by its user code, a "Company" row by its
// company id.
//
//     TPropertyDaoImpl properties;
//     properties.Save("Company", "Settings", "DistanceUnit", "K", "", company->GetAdoId());
//     properties.Load("Company", "Settings", "DistanceUnit", "M", "", company->GetAdoId());   // "K"
//
// The object works on a connection of its own for the company the database session has open, and
// replaces it when the session's company code changes (letter case counts).
#include <memory>
#include <string>

#include "platform/data/DBClient.h"

namespace ado {
class TADOConnection;
}
class TVtoCompany;

class TPropertyDao {
public:
    TPropertyDao();
    virtual ~TPropertyDao();
    TPropertyDao(const TPropertyDao&) = delete;
    TPropertyDao& operator=(const TPropertyDao&) = delete;

    // The connection for the session's open company: made on first need, remade after the session's
    // company code changed. Every operation starts here.
    ado::TADOConnection* GetConnection();
    // The object owns the given connection from now on (the company code it belongs to is kept).
    void SetConnection(std::unique_ptr<ado::TADOConnection> value);
    // Works on a connection the caller owns and keeps alive, whatever the session's company code: the
    // creation of a company reads its properties inside its own transaction.
    void UseConnection(ado::TADOConnection* connection) { FBorrowedConnection = connection; }

    // The value of the row of section "Database", name "Version" (any scope); raises when there is none.
    virtual std::string GetDatabaseVersion() = 0;
    // Updates every matching row, or inserts one (with the user code and company id whatever the scope).
    virtual void Save(const std::string& scope, const std::string& section, const std::string& name,
                      const std::string& value, const std::string& userCode, int companyId) = 0;
    // The value of the first matching row; NULL reads as ""; defaultValue when no row matches.
    virtual std::string Load(const std::string& scope, const std::string& section, const std::string& name,
                             const std::string& defaultValue, const std::string& userCode, int companyId) = 0;
    // Deletes a section of a scope (every section when empty) for every user and company.
    virtual void Clear(const std::string& scope, const std::string& section) = 0;
    // A new listing (TScopedSettingsClientDataset layout) of a section of a scope (every section when
    // empty), for every user and company. The caller owns it.
    virtual std::unique_ptr<data::TClientDataSet> GetAllForScope(const std::string& scope,
                                                                 const std::string& section) = 0;

private:
    std::string FLastCompanyCode;
    std::unique_ptr<ado::TADOConnection> FConnection;
    ado::TADOConnection* FBorrowedConnection = nullptr;
};

class TPropertyDaoImpl : public TPropertyDao {
public:
    std::string GetDatabaseVersion() override;
    void Save(const std::string& scope, const std::string& section, const std::string& name, const std::string& value,
              const std::string& userCode, int companyId) override;
    std::string Load(const std::string& scope, const std::string& section, const std::string& name,
                     const std::string& defaultValue, const std::string& userCode, int companyId) override;
    void Clear(const std::string& scope, const std::string& section) override;
    std::unique_ptr<data::TClientDataSet> GetAllForScope(const std::string& scope, const std::string& section) override;

    // Copies every row of the template table vt_initial_properties (when the table exists) into
    // vt_properties with the company's id, on the company's own connection. Call it once the company
    // row exists and the company holds its id.
    static void PopulateInitialProperties(TVtoCompany* company);

private:
    // Runs the select of Load; true with the first row's value when a row matches.
    bool FindValue(const std::string& scope, const std::string& section, const std::string& name,
                   const std::string& userCode, int companyId, std::string& value);
};
