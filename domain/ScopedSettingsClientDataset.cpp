/*
 * Builds the empty listing that has the properties-table columns. The settings code returns it for
 * scopes that have no table rows, so callers always get the same columns.
 */
#include "domain/ScopedSettingsClientDataset.h"

std::unique_ptr<data::TClientDataSet> TScopedSettingsClientDataset::CreateEmptyDataset() {
    auto dataSet = std::make_unique<data::TClientDataSet>();
    data::TFieldDefs& defs = dataSet->GetFieldDefs();
    defs.Add("ID", data::ftInteger);
    defs.Add("Scope", data::ftString, 15);
    defs.Add("Section", data::ftString, 100);
    defs.Add("Name", data::ftString, 100);
    defs.Add("Value", data::ftString, 1000);
    defs.Add("UserCode", data::ftString, 12);
    defs.Add("CompanyCode", data::ftString, 10);
    dataSet->CreateDataSet();
    // The index definition is added after CreateDataSet and is not made current, so it does not
    // reorder the rows.
    dataSet->GetIndexDefs().Add("", "ID", data::ixCaseInsensitive);
    return dataSet;
}
