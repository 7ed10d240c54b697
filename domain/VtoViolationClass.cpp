/*
 * Keeps a company's violation classes in vt_violation_class as typed properties of the current
 * row. TVtoViolationClass owns the four column fields and finds rows by code, padding a single
 * digit to two characters. TVtoAdoViolationClass builds the dataset empty on the company's
 * connection and loads rows with per-company SQL through ApplySql, which writes pending batch
 * changes before it reopens.
 */
#include "domain/VtoViolationClass.h"

#include "domain/DaoSupport.h"
#include "domain/VtoCompany.h"

using namespace rtl;

// ---------------------------------------------------------------------------------------------
// TVtoViolationClass

void TVtoViolationClass::CreateFields() {
    FFieldCode = std::make_unique<data::TStringField>();
    FFieldDescription = std::make_unique<data::TStringField>();
    FFieldAuditRule = std::make_unique<data::TStringField>();
    FFieldViolationType = std::make_unique<data::TStringField>();
}

// CreateFields must have run first; sizes are set on the fields once they are attached.
void TVtoViolationClass::BindFields() {
    data::TDataSet* dataSet = GetDataSet();
    BindField(*FFieldCode, dataSet, "Code");
    BindField(*FFieldDescription, dataSet, "Description");
    BindField(*FFieldAuditRule, dataSet, "AuditRule");
    BindField(*FFieldViolationType, dataSet, "ViolationType");
    FFieldCode->SetSize(20);
    FFieldDescription->SetSize(100);
    FFieldAuditRule->SetSize(20);
    FFieldViolationType->SetSize(20);
}

void TVtoViolationClass::FreeFields() {
    FFieldCode.reset();
    FFieldDescription.reset();
    FFieldAuditRule.reset();
    FFieldViolationType.reset();
}

int TVtoViolationClass::GetId() { throw Exception("DriverId is not a feature of VtoViolationClass"); }

bool TVtoViolationClass::LocateByCode(const std::string& aCode) {
    std::string code = aCode;
    // Only a lone digit is padded: "7" becomes "07", while "A" or "12" pass unchanged.
    if (code.size() == 1 && code[0] >= '0' && code[0] <= '9') code = "0" + code;
    // Returning before Locate keeps the current row where it was.
    if (code.size() > 2) return false;
    return GetDataSet()->Locate("Code", data::Variant(code));
}

bool TVtoViolationClass::LocateByCode(int aCode) {
    std::string code = IntToStr(aCode);
    // Negative numbers get no padding (-3 looks for "-3"). Unlike the string overload, no length
    // check follows: 123 looks for "123".
    if (aCode >= 0 && aCode <= 9) code = "0" + code;
    return GetDataSet()->Locate("Code", data::Variant(code));
}

std::string TVtoViolationClass::GetCompanyName() const { return GetCompany()->GetName(); }

std::string TVtoViolationClass::GetCode() const { return FFieldCode->GetAsString(); }

void TVtoViolationClass::SetCode(const std::string& value) {
    EnsureEditing();
    FFieldCode->SetAsString(value);
}

std::string TVtoViolationClass::GetDescription() const { return FFieldDescription->GetAsString(); }

void TVtoViolationClass::SetDescription(const std::string& value) {
    EnsureEditing();
    FFieldDescription->SetAsString(value);
}

std::string TVtoViolationClass::GetAuditRule() const { return FFieldAuditRule->GetAsString(); }

void TVtoViolationClass::SetAuditRule(const std::string& value) {
    EnsureEditing();
    FFieldAuditRule->SetAsString(value);
}

std::string TVtoViolationClass::GetViolationType() const { return FFieldViolationType->GetAsString(); }

void TVtoViolationClass::SetViolationType(const std::string& value) {
    EnsureEditing();
    FFieldViolationType->SetAsString(value);
}

// ---------------------------------------------------------------------------------------------
// TVtoAdoViolationClass

TVtoAdoViolationClass::TVtoAdoViolationClass(TVtoCompany* aCompany, ado::TADOLockType lockType)
    : TVtoCompanyTableAdo(aCompany, lockType) {}

std::unique_ptr<data::TDataSet> TVtoAdoViolationClass::CreateDataSet() {
    // The where clause never holds, so the dataset opens with the table's columns and no rows.
    return dao::CompanyTableDataSet(GetCompany(), FLockType, "select * from vt_violation_class where 1 = 0");
}

void TVtoAdoViolationClass::FilterByType(const std::string& aViolationType) {
    // The type goes in as one string literal, whatever quotes it holds.
    ApplySql("SELECT * FROM vt_violation_class WHERE CompanyId=" + IntToStr(GetCompany()->GetAdoId()) +
             " and ViolationType=" + SqlQuoted(aViolationType));
}

void TVtoAdoViolationClass::FilterByCompany() {
    ApplySql("SELECT * FROM vt_violation_class WHERE CompanyId=" + IntToStr(GetCompany()->GetAdoId()));
}

void TVtoAdoViolationClass::PopulateInitialViolationClasses(TVtoCompany* company) {
    // Unlike the speed limits, every template row is copied, with no choice of unit. A database
    // without the template table inserts nothing, and the company id goes in as a literal.
    dao::ExecuteCommand(
        company,
        "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initial_violation_class]') and "
        "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_violation_class(CompanyId, Code, Description, "
        "ViolationType, AuditRule) SELECT " +
            IntToStr(company->GetAdoId()) + ", Code, Description, ViolationType, AuditRule" +
            "  FROM vt_initial_violation_class");
}
