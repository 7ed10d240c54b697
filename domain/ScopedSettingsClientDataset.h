#pragma once
// The in-memory listing of properties-table rows that the properties object hands out.
#include <memory>

#include "platform/data/DBClient.h"

class TScopedSettingsClientDataset {
public:
    // A new, active, empty dataset with the fields ID (integer), Scope (15), Section (100), Name (100),
    // Value (1000), UserCode (12) and CompanyCode (10), none required, and an unnamed case-insensitive
    // index definition on ID that is not made current: rows stay in the order they are added.
    // The caller owns it.
    static std::unique_ptr<data::TClientDataSet> CreateEmptyDataset();
};
