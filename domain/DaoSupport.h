#pragma once
// Statements on a company's connection, shared by the region and terminal data-access objects and the
// reference tables.
#include <memory>
#include <string>

#include "domain/VtoCompany.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DB.h"

namespace dao {

// The rows of a query, open.
inline std::unique_ptr<ado::TADODataSet> OpenRows(TVtoCompany* company, const std::string& sql) {
    auto dataSet = std::make_unique<ado::TADODataSet>();
    dataSet->SetConnection(company->GetAdoConnection());
    dataSet->SetCommandText(sql);
    dataSet->Open();
    return dataSet;
}

inline void ExecuteCommand(TVtoCompany* company, const std::string& sql) {
    ado::TADOCommand command;
    command.SetConnection(company->GetAdoConnection());
    command.SetCommandText(sql);
    command.Execute();
}

// An empty static dataset of a company table: sql names the columns and selects no row.
inline std::unique_ptr<ado::TADODataSet> CompanyTableDataSet(TVtoCompany* company, ado::TADOLockType lockType,
                                                             const std::string& sql) {
    auto dataSet = std::make_unique<ado::TADODataSet>();
    dataSet->SetCursorType(ado::ctStatic);
    dataSet->SetLockType(lockType);
    dataSet->SetCommandText(sql);
    dataSet->SetConnection(company->GetAdoConnection());
    return dataSet;
}

// A column of the current row as text.
inline std::string Text(const data::TDataSet& row, const char* column) { return row.FieldByName(column).GetAsString(); }

}  // namespace dao
