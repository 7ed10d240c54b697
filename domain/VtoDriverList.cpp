// The driver object's drivers all at once, as an in-memory list for a list view: one row per driver of
// the company that passes the current filter, in a summary layout (names, identifiers, dates) or a
// detailed one (with the Paradox id, terminal, region, manager, district and contact columns).
#include <memory>
#include <string>

#include "domain/VtMemCompanies.h"
#include "domain/VtoCompany.h"
#include "domain/VtoDistrict.h"
#include "domain/VtoDriver.h"
#include "foundation/Log4Zerin.h"
#include "platform/data/DBClient.h"

using namespace rtl;

namespace {

// Describes one list column; Width is the string length and is 0 for the integer and date types.
struct TListField {
    const char* Name;
    data::TFieldType Type;
    int Width;
};

// Columns shared by both layouts; the detailed layout adds KDetailFields after them.
const TListField KSummaryFields[] = {
    {"DriverId", data::ftInteger, 0},  {"ParadoxId", data::ftInteger, 0},   {"FullName", data::ftString, 35},
    {"SoundEx", data::ftString, 4},    {"LastName", data::ftString, 12},    {"FirstName", data::ftString, 15},
    {"IdNumber", data::ftString, 11},  {"AltIdNumber", data::ftString, 11}, {"Ssn", data::ftString, 11},
    {"HireDate", data::ftDateTime, 0}, {"TermDate", data::ftDateTime, 0},
};

const TListField KDetailFields[] = {
    {"DriverType", data::ftString, 1},  {"DrivingType", data::ftString, 1},  {"TerminalName", data::ftString, 40},
    {"RegionName", data::ftString, 40}, {"TerminalId", data::ftInteger, 0},  {"RegionId", data::ftInteger, 0},
    {"GroupCode", data::ftString, 10},  {"ManagerCode", data::ftString, 40}, {"PostalCode", data::ftString, 10},
    {"Address", data::ftString, 40},    {"Email", data::ftString, 128},      {"District", data::ftString, 40},
};

// Copies a column of the driver query into a field of the list, NULL staying NULL.
void CopyValue(data::TDataSet& list, const std::string& listField, const data::TDataSet& source,
               const std::string& column) {
    list.FieldByName(listField).SetValue(source.FieldByName(column).GetValue());
}

}  // namespace

// Returns an empty, open list that the caller owns; with details set, the detail columns follow
// the summary ones.
std::unique_ptr<data::TClientDataSet> TVtoDriver::CreateDriverListDataset(bool details) {
    auto list = std::make_unique<data::TClientDataSet>();
    list->Close();
    list->SetMasterSource(nullptr);
    list->GetFieldDefs().Clear();
    for (const TListField& f : KSummaryFields) list->GetFieldDefs().Add(f.Name, f.Type, f.Width, false);
    if (details)
        for (const TListField& f : KDetailFields) list->GetFieldDefs().Add(f.Name, f.Type, f.Width, false);
    data::TIndexDefs& indexes = list->GetIndexDefs();
    indexes.Clear();
    indexes.Add("PrimaryKey", "DriverId", data::ixPrimary);
    // Every secondary index ends with DriverId, so drivers who share a name or number still come
    // in one fixed order; the index names follow the sort names of SetSortBy.
    indexes.Add("Name", "FullName;DriverId", 0);
    indexes.Add("Id", "IdNumber;DriverId", 0);
    indexes.Add("AltId", "AltIdNumber;DriverId", 0);
    indexes.Add("Ssn", "Ssn;DriverId", 0);
    indexes.Add("SoundEx", "SoundEx;DriverId", 0);
    list->CreateDataSet();
    return list;
}

// Runs one query for the company's drivers under the current filter and copies each row into
// memTbl, which it empties first. memTbl needs the columns of the matching layout from
// CreateDriverListDataset. Afterwards the summary list tracks the driver object on scroll and the
// detailed one does not.
void TVtoAdoDriver::PopulateDriverListDataSet(data::TClientDataSet& memTbl, bool details) {
    const bool districtsEnabled = GetDistrictsEnabled();
    std::unique_ptr<TVtoDistrict> districts;
    std::string sql;
    const std::string filter = FilterSuffix();
    if (districtsEnabled) {
        districts = TVtoDistrict::CreateVtoDistrict(GetCompany());
        // The drivers with their terminal's district only. Both tables have Phone and Manager: the join
        // names the terminal's second ones Phone_1 and Manager_1, but a manager condition of the filter
        // would be ambiguous there. With one, the join goes into a derived table in which every name is
        // the driver's.
        const bool managerFilter =
            FCombinedFilterClause.find(" " + GetManagerCodeFieldName() + " = ") != std::string::npos;
        // Only a manager condition needs the derived table; other filter columns keep the plain
        // join.
        if (managerFilter)
            sql =
                "select * from (select vt_driver.*, vt_terminal.DistrictId from vt_driver  join vt_terminal on "
                "terminalparadoxid = vt_terminal.terminalid) as d  where companyId = " +
                AdoIdText() + filter;
        else
            sql =
                "select * from vt_driver  join vt_terminal on terminalparadoxid = vt_terminal.terminalid  where "
                "companyId = " +
                AdoIdText() + filter;
    } else {
        sql = "select * from vt_driver  where companyId = " + AdoIdText() + filter;
    }
    ReopenWithSqlAfterUpdate(sql, qry.get());

    // The scroll handler is removed and controls are disabled while rows go in, so each Insert and
    // Post neither moves the driver object nor redraws the view.
    memTbl.SetAfterScroll(nullptr);
    memTbl.DisableControls();
    try {
        memTbl.EmptyDataSet();
        TVtMemCompany& table = *FVtMemCompany;
        for (qry->First(); !qry->GetEof(); qry->Next()) {
            memTbl.Insert();
            CopyValue(memTbl, "DriverId", *qry, GetDriverIdFieldName());
            CopyValue(memTbl, "FullName", *qry, GetFullNameFieldName());
            CopyValue(memTbl, "LastName", *qry, GetLastNameFieldName());
            CopyValue(memTbl, "FirstName", *qry, GetFirstNameFieldName());
            CopyValue(memTbl, "IdNumber", *qry, GetIdNumberFieldName());
            CopyValue(memTbl, "AltIdNumber", *qry, GetAltIdNumberFieldName());
            CopyValue(memTbl, "Ssn", *qry, GetSsnFieldName());
            CopyValue(memTbl, "HireDate", *qry, GetHireDateFieldName());
            CopyValue(memTbl, "TermDate", *qry, GetTerminationDateFieldName());
            // Detail columns are written only under details, since the summary layout has no such
            // fields.
            if (details) {
                memTbl.FieldByName("ParadoxId")
                    .SetAsInteger(GetParadoxIdOf(qry->FieldByName(GetDriverIdFieldName()).GetAsInteger()));
                CopyValue(memTbl, "DriverType", *qry, GetEmploymentTypeFieldName());
                CopyValue(memTbl, "DrivingType", *qry, GetDrivingTypeFieldName());
                CopyValue(memTbl, "GroupCode", *qry, GetGroupCodeFieldName());
                CopyValue(memTbl, "PostalCode", *qry, GetPostalCodeFieldName());
                CopyValue(memTbl, "Address", *qry, GetAddressFieldName());
                CopyValue(memTbl, "Email", *qry, GetEmailFieldName());
                CopyValue(memTbl, "TerminalId", *qry, GetTerminalIdFieldName());

                // Positions the company table on the row's terminal; region, terminal name and the
                // fallback manager below are read from that position.
                table.Find({data::Variant(qry->FieldByName(GetTerminalIdFieldName()).GetAsInteger())});
                memTbl.FieldByName("RegionId").SetAsInteger(table.GetRegionCode());
                memTbl.FieldByName("RegionName").SetAsString(table.GetRegionName());
                memTbl.FieldByName("TerminalName").SetAsString(table.GetTerminalName());

                data::TField& manager = memTbl.FieldByName("ManagerCode");
                CopyValue(memTbl, "ManagerCode", *qry, GetManagerCodeFieldName());
                // The manager falls back in order: the driver's own code, then the terminal's
                // driver manager, then the company's manager; the first non-empty one wins.
                if (manager.GetAsString().empty()) manager.SetAsString(table.GetDriverManager());
                if (manager.GetAsString().empty()) manager.SetAsString(GetCompany()->GetManager());

                data::TField& district = memTbl.FieldByName("District");
                // districts exists only when districts are enabled, and the short-circuit keeps it
                // from being used otherwise; DistrictId comes from the terminal join.
                if (districtsEnabled && districts->LocateByDistrictId(qry->FieldByName("DistrictId").GetAsInteger())) {
                    district.SetAsString(districts->GetDistrictCode());
                    TLog4Zerin::Debug("Populate", Format("District: %s / Driver: %s", district.GetAsString(),
                                                         memTbl.FieldByName("FullName").GetAsString()));
                } else {
                    // A driver whose district is not found, or any driver when districts are off,
                    // gets an empty district.
                    district.SetAsString("");
                }
            }
            memTbl.Post();
        }
        qry->Close();
    } catch (...) {
        // The rows posted so far stay; the unfinished row is dropped and the list works again.
        if (memTbl.GetState() == data::dsInsert || memTbl.GetState() == data::dsEdit) memTbl.Cancel();
        memTbl.EnableControls();
        throw;
    }
    // Only the summary list follows the cursor: scrolling moves the driver object to the row's
    // driver, and the call below aligns it once with the current row.
    if (!details) memTbl.SetAfterScroll([this](data::TDataSet& list) { MoveToRowDriver(list); });
    memTbl.EnableControls();
    if (!details) MoveToRowDriver(memTbl);
}
