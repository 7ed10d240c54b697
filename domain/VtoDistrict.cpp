/*
 * Holds a company's districts: a TVtoObject over vt_District rows joined to vt_Region, so each
 * district carries its region's name. CreateFields makes the field objects, BindFields attaches
 * them to the dataset's columns and FreeFields drops them, with the ADO subclass adding CompanyId
 * through TVtoCompanyTableAdo. The ADO dataset starts with no rows, and FilterByCompany, run at
 * the end of InitObject, loads the company's districts through ApplySql. Locates, setters and the
 * deletion walk then work on that loaded set.
 */
#include "domain/VtoDistrict.h"

#include "domain/DaoSupport.h"
#include "domain/VtoCompany.h"

using namespace rtl;

// ---------------------------------------------------------------------------------------------
// TVtoDistrict

void TVtoDistrict::CreateFields() {
    // Only makes the field objects; BindFields attaches them to the dataset's columns, so it must
    // run after this.
    FFieldDistrictCode = std::make_unique<data::TStringField>();
    FFieldRegionId = std::make_unique<data::TIntegerField>();
    FFieldRegionName = std::make_unique<data::TStringField>();
    FFieldDistrictId = std::make_unique<data::TIntegerField>();
}

void TVtoDistrict::BindFields() {
    BindField(*FFieldDistrictId, GetDataSet(), "DistrictId");
    BindField(*FFieldDistrictCode, GetDataSet(), "DistrictCode");
    BindField(*FFieldRegionId, GetDataSet(), "RegionId");
    BindField(*FFieldRegionName, GetDataSet(), "RegionName");
    // The sizes are set after binding; the district code and the region's name hold up to 40
    // characters each.
    FFieldDistrictCode->SetSize(40);
    FFieldRegionName->SetSize(40);
}

// Passes straight to the base class's handling.
void TVtoDistrict::DoCalcFields(data::TDataSet& dataSet) { TVtoObject::DoCalcFields(dataSet); }

void TVtoDistrict::FreeFields() {
    FFieldDistrictId.reset();
    FFieldDistrictCode.reset();
    FFieldRegionId.reset();
    FFieldRegionName.reset();
}

// Raises on every call; a district's key is read through GetDistrictId.
int TVtoDistrict::GetId() { throw Exception("DriverId is not a feature of VtoDistrict"); }

bool TVtoDistrict::LocateByDistrictCode(const std::string& aDistrictCode) {
    try {
        // Any exception raised by Locate is swallowed and reads as "not found", the same as a
        // missing row.
        return GetDataSet()->Locate("DistrictCode", data::Variant(aDistrictCode), data::loCaseInsensitive);
    } catch (const std::exception&) {
        return false;
    }
}

bool TVtoDistrict::LocateByDistrictId(int aDistrictId) {
    try {
        return GetDataSet()->Locate("DistrictId", data::Variant(aDistrictId));
    } catch (const std::exception&) {
        return false;
    }
}

// FilterByCompany reloads first, so only the rows it returns are deleted. After each Delete the
// cursor goes back to the first row, so the loop ends only when no row is left. The deletions are
// written together by the single UpdateBatch at the end.
void TVtoDistrict::DeleteAllTheFrickinRecords() {
    FilterByCompany();
    First();
    while (!Eof()) {
        Delete();
        First();
    }
    UpdateBatch();
}

std::string TVtoDistrict::GetDistrictCode() const { return FFieldDistrictCode->GetAsString(); }

void TVtoDistrict::SetDistrictCode(const std::string& value) {
    EnsureEditing();
    FFieldDistrictCode->SetAsString(value);
}

int TVtoDistrict::GetRegionId() const { return FFieldRegionId->GetAsInteger(); }

void TVtoDistrict::SetRegionId(int value) {
    EnsureEditing();
    FFieldRegionId->SetAsInteger(value);
}

std::string TVtoDistrict::GetRegionName() const { return FFieldRegionName->GetAsString(); }

int TVtoDistrict::GetDistrictId() const { return FFieldDistrictId->GetAsInteger(); }

std::unique_ptr<TVtoDistrict> TVtoDistrict::CreateVtoDistrict(TVtoCompany* aCompany, ado::TADOLockType adoLockType) {
    return MakeVtoObject<TVtoDistrictAdo>(aCompany, adoLockType);
}

std::unique_ptr<TVtoDistrict> TVtoDistrict::CreateVtoDistrict(TVtoCompany* aCompany) {
    // The default lock type is batch-optimistic, so edits wait until UpdateBatch writes them.
    return CreateVtoDistrict(aCompany, ado::ltBatchOptimistic);
}

// ---------------------------------------------------------------------------------------------
// TVtoDistrictAdo

TVtoDistrictAdo::TVtoDistrictAdo(TVtoCompany* aCompany, ado::TADOLockType lockType)
    : TVtoCompanyTableAdo(aCompany, lockType) {}

void TVtoDistrictAdo::InitObject() {
    TVtoDistrict::InitObject();
    FilterByCompany();
}

// The condition 1 = 0 returns no rows: the dataset gets the columns of the join but stays empty
// until FilterByCompany loads rows.
std::unique_ptr<data::TDataSet> TVtoDistrictAdo::CreateDataSet() {
    return dao::CompanyTableDataSet(
        GetCompany(), FLockType,
        "select DistrictId, d.CompanyId, d.RegionId, DistrictCode, R.RegionName from vt_District as d, vt_Region as R "
        "where 1 = 0");
}

// The district's own fields go first, then CompanyId.
void TVtoDistrictAdo::FreeFields() {
    TVtoDistrict::FreeFields();
    FFieldCompanyId.reset();
}

void TVtoDistrictAdo::FilterByCompany() {
    // For AdoId 7 both conditions read "CompanyId = 7". A district whose RegionId matches no
    // region of company 7 is left out of the result.
    const std::string companyId = IntToStr(GetCompany()->GetAdoId());
    ApplySql(
        "SELECT d.DistrictId, d.CompanyId, d.RegionId, d.DistrictCode,  r.RegionName FROM vt_District as d, "
        "vt_Region as r  WHERE d.CompanyId = " +
        companyId + " AND r.CompanyId = " + companyId + " AND r.RegionId = d.RegionId");
}
