/*
 * Keeps a company's speed limits in vt_speedlimit as typed properties of the current row.
 * TVtoSpeedLimit owns one field object per column, made by CreateFields and attached by name in
 * BindFields, and its setters put the row into edit state before writing. TVtoAdoSpeedLimit makes
 * the dataset on the company's connection and replaces its rows with per-company SQL through
 * ApplySql. Every post runs ValidateSpeedLimit first, so rows from Add or the setters are checked
 * and given a colour before they join the pending batch.
 */
#include "domain/VtoSpeedLimit.h"

#include "domain/DaoSupport.h"
#include "domain/VtoCompany.h"

using namespace rtl;

namespace {
// Add writes this colour, GetColor reports it for an empty value, and a post fills it in for an
// empty colour.
const char* const DefaultColor = "clBlack";
}

// ---------------------------------------------------------------------------------------------
// TVtoSpeedLimit

void TVtoSpeedLimit::CreateFields() {
    FFieldAllowed = std::make_unique<data::TFloatField>();
    FFieldPosted = std::make_unique<data::TFloatField>();
    FFieldDescription = std::make_unique<data::TStringField>();
    FFieldSpeedLimitId = std::make_unique<data::TIntegerField>();
    FFieldIsCustom = std::make_unique<data::TStringField>();
    FFieldColor = std::make_unique<data::TStringField>();
}

// CreateFields must have run first, since each pointer is dereferenced here; sizes and alignment
// are set on the fields once they are attached.
void TVtoSpeedLimit::BindFields() {
    data::TDataSet* dataSet = GetDataSet();
    BindField(*FFieldAllowed, dataSet, "Allowed");
    BindField(*FFieldPosted, dataSet, "Posted");
    BindField(*FFieldDescription, dataSet, "Description");
    BindField(*FFieldSpeedLimitId, dataSet, "SpeedLimitId");
    BindField(*FFieldIsCustom, dataSet, "IsCustom");
    BindField(*FFieldColor, dataSet, "Color");
    FFieldColor->SetSize(25);
    FFieldDescription->SetSize(255);
    FFieldAllowed->SetAlignment(data::taLeftJustify);
    FFieldPosted->SetAlignment(data::taLeftJustify);
}

void TVtoSpeedLimit::FreeFields() {
    FFieldAllowed.reset();
    FFieldPosted.reset();
    FFieldDescription.reset();
    FFieldSpeedLimitId.reset();
    FFieldIsCustom.reset();
    FFieldColor.reset();
}

int TVtoSpeedLimit::GetId() { throw Exception("DriverId is not a feature of VtoSpeedLimit"); }

// The setters find the row already inserting, so EnsureEditing leaves it alone. Post runs
// ValidateSpeedLimit, so an IsCustom other than "T" or "F" cancels the new row, and the exception
// reaches the caller.
void TVtoSpeedLimit::Add(const std::string& aDescription, double aAllowed, double aPosted,
                         const std::string& aIsCustom) {
    Insert();
    SetDescription(aDescription);
    SetAllowed(aAllowed);
    SetPosted(aPosted);
    SetIsCustom(aIsCustom);
    SetColor(DefaultColor);
    Post();
}

bool TVtoSpeedLimit::LocateById(int id) { return GetDataSet()->Locate("SpeedLimitId", data::Variant(id)); }

bool TVtoSpeedLimit::LocateByAllowed(double aAllowed) {
    return GetDataSet()->Locate("Allowed", data::Variant(aAllowed));
}

bool TVtoSpeedLimit::LocateByAllowedIsCustom(double aAllowed, const std::string& aIsCustom) {
    // The key list names two columns, and the values follow in the same order; both must match
    // exactly.
    return GetDataSet()->Locate("Allowed; IsCustom", {data::Variant(aAllowed), data::Variant(aIsCustom)});
}

std::string TVtoSpeedLimit::GetCompanyName() const { return GetCompany()->GetName(); }

double TVtoSpeedLimit::GetAllowed() const { return FFieldAllowed->GetAsFloat(); }

void TVtoSpeedLimit::SetAllowed(double value) {
    EnsureEditing();
    FFieldAllowed->SetAsFloat(value);
}

double TVtoSpeedLimit::GetPosted() const { return FFieldPosted->GetAsFloat(); }

void TVtoSpeedLimit::SetPosted(double value) {
    EnsureEditing();
    FFieldPosted->SetAsFloat(value);
}

std::string TVtoSpeedLimit::GetDescription() const { return FFieldDescription->GetAsString(); }

void TVtoSpeedLimit::SetDescription(const std::string& value) {
    EnsureEditing();
    FFieldDescription->SetAsString(value);
}

std::string TVtoSpeedLimit::GetIsCustom() const { return FFieldIsCustom->GetAsString(); }

void TVtoSpeedLimit::SetIsCustom(const std::string& value) {
    EnsureEditing();
    FFieldIsCustom->SetAsString(value);
}

std::string TVtoSpeedLimit::GetColor() const {
    std::string color = FFieldColor->GetAsString();
    return color.empty() ? DefaultColor : color;
}

void TVtoSpeedLimit::SetColor(const std::string& value) {
    EnsureEditing();
    FFieldColor->SetAsString(value);
}

int TVtoSpeedLimit::GetSpeedLimitId() const { return FFieldSpeedLimitId->GetAsInteger(); }

// ---------------------------------------------------------------------------------------------
// TVtoAdoSpeedLimit

TVtoAdoSpeedLimit::TVtoAdoSpeedLimit(TVtoCompany* aCompany, ado::TADOLockType lockType)
    : TVtoCompanyTableAdo(aCompany, lockType) {}

std::unique_ptr<data::TDataSet> TVtoAdoSpeedLimit::CreateDataSet() {
    // The where clause never holds, so the dataset opens with the table's columns and no rows.
    // BindFields can then attach by name, and the object stays empty until a filter is applied.
    auto dataSet = dao::CompanyTableDataSet(GetCompany(), FLockType, "select * from vt_speedlimit where 1 = 0");
    // The handler reaches this object's fields, so every post of the dataset passes through
    // ValidateSpeedLimit.
    dataSet->SetBeforePost([this](data::TDataSet&) { ValidateSpeedLimit(); });
    return dataSet;
}

void TVtoAdoSpeedLimit::FilterByCompany() {
    ApplySql("select * from vt_speedlimit where CompanyId=" + IntToStr(GetCompany()->GetAdoId()));
}

void TVtoAdoSpeedLimit::FilterByNotIsCustom() {
    ApplySql("select * from vt_speedlimit where CompanyId=" + IntToStr(GetCompany()->GetAdoId()) +
             " and IsCustom != 'T'");
}

void TVtoAdoSpeedLimit::ValidateSpeedLimit() {
    const std::string isCustom = FFieldIsCustom->GetAsString();
    if (isCustom != "T" && isCustom != "F") {
        // Cancel drops the pending edit or insert, so the row is not left half-changed when the
        // exception stops the post.
        Cancel();
        throw Exception("IsCustom must be either \"T\" or \"F\" was [" + isCustom + "]");
    }
    // During a post the dataset is already editing or inserting, so SetColor's EnsureEditing
    // changes no state.
    if (FFieldColor->GetAsString().empty()) SetColor(DefaultColor);
}

void TVtoAdoSpeedLimit::PopulateInitialSpeedLimits(TVtoCompany* company, bool isMilesPerHour) {
    const std::string units = isMilesPerHour ? "WHERE Units = 'MPH' " : "WHERE Units = 'KPH' ";
    // A database without the template table runs this with no insert. The company id goes into the
    // statement as a literal, and true for isMilesPerHour copies only the MPH rows.
    dao::ExecuteCommand(
        company,
        "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initialspeedlimits]') and "
        "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_speedlimit(CompanyId, Description, Posted, Allowed, "
        "IsCustom, Color) (SELECT " +
            IntToStr(company->GetAdoId()) + ", Description, Posted, Allowed, IsCustom, Color" +
            "  FROM vt_initialspeedlimits " + units + ")");
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TVtoSpeedLimit> CreateVtoSpeedLimit(TVtoCompany* aCompany) {
    // Batch optimistic locking keeps changes pending until UpdateBatch writes them.
    return MakeVtoObject<TVtoAdoSpeedLimit>(aCompany, ado::ltBatchOptimistic);
}
