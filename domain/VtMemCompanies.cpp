/*
 * Builds an in-memory table with one row for each terminal of the company. Each row joins the
 * terminal's own fields with its region's and company's fields and with the terminal's effective
 * defaults. PopulateTable fills the table and also caches the company-level values. FindByName
 * locates a row by terminal name and copies it into the current fields through ReadCurrent. If no
 * row matches, NotFound restores the cached company values, so PopulateTable must run before
 * FindByName for that fallback to hold real values. ClearCurrent resets the current fields from
 * the open company or from fixed values.
 */
#include "domain/VtMemCompanies.h"

#include "domain/Region.h"
#include "domain/Terminal.h"
#include "domain/VtoCompany.h"
#include "domain/VtoDistrict.h"
#include "foundation/uVtDbSession.h"

using namespace rtl;

TVtMemCompany::TVtMemCompany(TVtoCompany* aCompany, TRegionDao* aRegionDao)
    : FCompany(aCompany), FRegionDao(aRegionDao) {
    // Both pointers are set in the initializer list, so they are already stored when Init runs.
    Init();
}

void TVtMemCompany::DefineFields(data::TSQLMemTable& table) {
    data::TFieldDefs& defs = table.GetFieldDefs();
    // These column names must match the ones PopulateTable writes and ReadCurrent reads, so a
    // rename has to change all three places.
    defs.Add("TerminalCode", data::ftInteger, 0, false);
    defs.Add("TerminalName", data::ftString, 40, false);
    defs.Add("TerminalAddress1", data::ftString, 40, false);
    defs.Add("TerminalAddress2", data::ftString, 40, false);
    defs.Add("TerminalAddress3", data::ftString, 40, false);
    defs.Add("TerminalPhone", data::ftString, 40, false);
    defs.Add("RegionCode", data::ftInteger, 0, false);
    defs.Add("RegionName", data::ftString, 40, false);
    defs.Add("RegionAddress1", data::ftString, 40, false);
    defs.Add("RegionAddress2", data::ftString, 40, false);
    defs.Add("RegionAddress3", data::ftString, 40, false);
    defs.Add("RegionPhone", data::ftString, 40, false);
    defs.Add("CompanyCode", data::ftInteger, 0, false);
    defs.Add("CompanyName", data::ftString, 40, false);
    defs.Add("CompanyAddress1", data::ftString, 40, false);
    defs.Add("CompanyAddress2", data::ftString, 40, false);
    defs.Add("CompanyAddress3", data::ftString, 40, false);
    defs.Add("CompanyPhone", data::ftString, 40, false);
    defs.Add("TimezoneId", data::ftInteger, 0, false);
    // This is a time column; PopulateTable stores only the fraction of the day from the start
    // time.
    defs.Add("LogStartTime", data::ftTime, 0, false);
    defs.Add("DefaultJurisdiction", data::ftString, 30, false);
    defs.Add("DefaultSpeedLimit", data::ftFloat, 0, false);
    defs.Add("DriverManager", data::ftString, 4, false);
    // This holds the district code text and is left empty when the terminal has no district or the
    // code cannot be found.
    defs.Add("TerminalDistrictCode", data::ftString, 40, false);
}

// The table's index is on TerminalCode, which is the terminal's id.
void TVtMemCompany::GetIndexFields(std::string& fields) { fields = "TerminalCode"; }

// Only the region and terminal fields are reset here; the company fields and the defaults keep
// their values.
void TVtMemCompany::ClearRegionAndTerminal() {
    FRegionCode = 0;
    FRegionName.clear();
    FRegionAddress1.clear();
    FRegionAddress2.clear();
    FRegionAddress3.clear();
    FRegionPhone.clear();
    FTerminalId = 0;
    FTerminalName.clear();
    FTerminalAddress1.clear();
    FTerminalAddress2.clear();
    FTerminalAddress3.clear();
    FTerminalPhone.clear();
    FTerminalDistrictCode.clear();
}

void TVtMemCompany::ClearCurrent() {
    // An open company in the session decides the source: with one, the company fields come from
    // FCompany; without one, the fields are cleared and given fixed values.
    if (!VtDbSession().GetCompanyCode().empty()) {
        FCompanyName = FCompany->GetName();
        FCompanyAddress1 = FCompany->GetAddressLine1();
        FCompanyAddress2 = FCompany->GetAddressLine2();
        FCompanyAddress3 = FCompany->GetAddressLine3();
        FCompanyPhone = FCompany->GetPhone();
        FDefaultJurisdiction = FCompany->GetJurisdiction();
        FDefaultSpeedLimit = FCompany->GetSpeedLimit();
        FTimezoneId = FCompany->GetEasternTimeZoneDelta();
        FLogStartTime = FCompany->GetStartTime();
        FDriverManager = FCompany->GetManager();
    } else {
        FCompanyCode = 0;
        FCompanyName.clear();
        FCompanyAddress1.clear();
        FCompanyAddress2.clear();
        FCompanyAddress3.clear();
        FCompanyPhone.clear();
        FDefaultJurisdiction = "US 70:8";
        FDefaultSpeedLimit = 75;
        FTimezoneId = 1;
        FLogStartTime = 0;
        FDriverManager.clear();
    }
    // Both branches end with the region and terminal fields cleared, so no terminal from an
    // earlier lookup stays current.
    ClearRegionAndTerminal();
}

void TVtMemCompany::PopulateTable() {
    // Without districts the rows simply carry no district code.
    std::unique_ptr<TVtoDistrict> districts;
    // If creating the district object throws a std::exception, districts stays null and the rows
    // are built without district codes; exceptions of other types still propagate.
    try {
        districts = TVtoDistrict::CreateVtoDistrict(FCompany);
    } catch (const std::exception&) {
        districts.reset();
    }

    // These company-level values are cached for NotFound and are taken before any row is built.
    FActualCompanyCode = FCompany->GetId();
    FActualCompanyName = FCompany->GetName();
    FCompanyJurisdiction = FCompany->GetJurisdiction();
    FCompanySpeedLimit = FCompany->GetSpeedLimit();
    FCompanyTimezoneId = FCompany->GetEasternTimeZoneDelta();
    FCompanyLogStartTime = FCompany->GetStartTime();
    FCompanyDriverManager = FCompany->GetManager();
    FCompanyAddress1 = FCompany->GetAddressLine1();
    FCompanyAddress2 = FCompany->GetAddressLine2();
    FCompanyAddress3 = FCompany->GetAddressLine3();
    FCompanyPhone = FCompany->GetPhone();

    TRegionList regions;
    FCompany->GetRegions(regions);
    TTerminalList terminals;
    for (const std::shared_ptr<TRegion>& region : regions) {
        region->GetTerminals(terminals);
        for (const std::shared_ptr<TTerminal>& terminal : terminals) {
            // Each row is opened with Insert, filled through the lambda and finished with Post.
            memTable->Insert();
            // Each getter result is turned into a data::Variant when it is passed, and then
            // written to the row being inserted.
            auto set = [this](const char* column, const data::Variant& value) {
                memTable->FieldByName(column).SetValue(value);
            };
            set("TerminalCode", terminal->GetId());
            set("TerminalName", terminal->GetName());
            set("TerminalAddress1", terminal->GetAddressLine1());
            set("TerminalAddress2", terminal->GetAddressLine2());
            set("TerminalAddress3", terminal->GetAddressLine3());
            set("TerminalPhone", terminal->GetPhone());
            set("RegionCode", region->GetId());
            set("RegionName", region->GetName());
            set("RegionAddress1", region->GetAddressLine1());
            set("RegionAddress2", region->GetAddressLine2());
            set("RegionAddress3", region->GetAddressLine3());
            set("RegionPhone", region->GetPhone());
            set("CompanyCode", FCompany->GetId());
            set("CompanyName", FCompany->GetName());
            set("CompanyAddress1", FCompany->GetAddressLine1());
            set("CompanyAddress2", FCompany->GetAddressLine2());
            set("CompanyAddress3", FCompany->GetAddressLine3());
            set("CompanyPhone", FCompany->GetPhone());
            set("TimezoneId", terminal->GetDefaultEasternTimeZoneDelta());
            set("LogStartTime", Frac(terminal->GetDefaultStartTime()));
            set("DefaultJurisdiction", terminal->GetDefaultJurisdiction());
            set("DefaultSpeedLimit", terminal->GetDefaultSpeedLimit());
            set("DriverManager", terminal->GetDefaultManager());
            // Example: a terminal with district 0 fails HasDistrict and keeps the empty code
            // without any lookup.
            std::string districtCode;
            // A code is written only when districts were loaded, the terminal holds a nonzero
            // district and LocateByDistrictId finds it; the locate moves the district object so
            // that GetDistrictCode reads the matching row.
            if (districts && terminal->HasDistrict() && districts->LocateByDistrictId(terminal->GetDefaultDistrict()))
                districtCode = districts->GetDistrictCode();
            set("TerminalDistrictCode", districtCode);
            memTable->Post();
        }
    }
}

void TVtMemCompany::ReadCurrent() {
    // This reads the row that Locate moved the table's cursor to.
    const data::TSQLMemTable& t = *memTable;
    FCompanyCode = t.FieldByName("CompanyCode").GetAsInteger();
    FCompanyName = t.FieldByName("CompanyName").GetAsString();
    FCompanyAddress1 = t.FieldByName("CompanyAddress1").GetAsString();
    FCompanyAddress2 = t.FieldByName("CompanyAddress2").GetAsString();
    FCompanyAddress3 = t.FieldByName("CompanyAddress3").GetAsString();
    FCompanyPhone = t.FieldByName("CompanyPhone").GetAsString();
    FDefaultJurisdiction = t.FieldByName("DefaultJurisdiction").GetAsString();
    FDefaultSpeedLimit = t.FieldByName("DefaultSpeedLimit").GetAsFloat();
    FTimezoneId = t.FieldByName("TimezoneId").GetAsInteger();
    FLogStartTime = t.FieldByName("LogStartTime").GetAsDateTime();
    FRegionCode = t.FieldByName("RegionCode").GetAsInteger();
    FRegionName = t.FieldByName("RegionName").GetAsString();
    FRegionAddress1 = t.FieldByName("RegionAddress1").GetAsString();
    FRegionAddress2 = t.FieldByName("RegionAddress2").GetAsString();
    FRegionAddress3 = t.FieldByName("RegionAddress3").GetAsString();
    FRegionPhone = t.FieldByName("RegionPhone").GetAsString();
    FTerminalId = t.FieldByName("TerminalCode").GetAsInteger();
    FTerminalName = t.FieldByName("TerminalName").GetAsString();
    FTerminalAddress1 = t.FieldByName("TerminalAddress1").GetAsString();
    FTerminalAddress2 = t.FieldByName("TerminalAddress2").GetAsString();
    FTerminalAddress3 = t.FieldByName("TerminalAddress3").GetAsString();
    FTerminalPhone = t.FieldByName("TerminalPhone").GetAsString();
    FDriverManager = t.FieldByName("DriverManager").GetAsString();
    FTerminalDistrictCode = t.FieldByName("TerminalDistrictCode").GetAsString();
}

void TVtMemCompany::NotFound() {
    // The code, name and default fields are restored from the values PopulateTable cached, and the
    // region and terminal fields are then cleared.
    FCompanyCode = FActualCompanyCode;
    FCompanyName = FActualCompanyName;
    FDefaultJurisdiction = FCompanyJurisdiction;
    FDefaultSpeedLimit = FCompanySpeedLimit;
    FTimezoneId = FCompanyTimezoneId;
    FLogStartTime = FCompanyLogStartTime;
    FDriverManager = FCompanyDriverManager;
    ClearRegionAndTerminal();
}

bool TVtMemCompany::FindByName(const std::string& name) {
    // The match is on the whole name, ignoring letter case; on success the cursor stays on the
    // first matching row in the table's order.
    const bool found = memTable->Locate("TerminalName", data::Variant(name), data::loCaseInsensitive);
    if (found)
        ReadCurrent();
    else
        NotFound();
    return found;
}
