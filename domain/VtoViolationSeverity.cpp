/*
 * Keeps a company's violation severities in vt_violation_severity: for each violation class,
 * numbered steps with a rule, two hour values and a subclass to map to. TVtoViolationSeverity owns
 * the seven column fields, finds a step by class and sequence, and can delete all of the company's
 * rows. TVtoViolationSeverityAdo makes the dataset on the company's connection and loads rows
 * ordered by class, then by sequence descending. The factory also applies the company filter, so
 * unlike the speed-limit factory its object starts with rows.
 */
#include "domain/VtoViolationSeverity.h"

#include "domain/DaoSupport.h"
#include "domain/VtoCompany.h"

using namespace rtl;

// ---------------------------------------------------------------------------------------------
// TVtoViolationSeverity

std::unique_ptr<TVtoViolationSeverity> TVtoViolationSeverity::CreateVtoViolationSeverity(
    TVtoCompany* aCompany, ado::TADOLockType adoLockType) {
    // MakeVtoObject runs both construction steps; the filter then replaces the empty starting rows
    // with the company's rows.
    auto severities = MakeVtoObject<TVtoViolationSeverityAdo>(aCompany, adoLockType);
    severities->FilterByCompany();
    return severities;
}

std::unique_ptr<TVtoViolationSeverity> TVtoViolationSeverity::CreateVtoViolationSeverity(TVtoCompany* aCompany) {
    // Batch optimistic locking keeps edits pending until UpdateBatch writes them.
    return CreateVtoViolationSeverity(aCompany, ado::ltBatchOptimistic);
}

void TVtoViolationSeverity::CreateFields() {
    FFieldViolationSeverityId = std::make_unique<data::TIntegerField>();
    FFieldViolationClass = std::make_unique<data::TStringField>();
    FFieldSequence = std::make_unique<data::TIntegerField>();
    FFieldRule = std::make_unique<data::TStringField>();
    FFieldHoursOverLimit = std::make_unique<data::TStringField>();
    FFieldHoursInViolation = std::make_unique<data::TStringField>();
    FFieldMapToSubClass = std::make_unique<data::TStringField>();
}

// CreateFields must have run first. ViolationClass and MapToSubClass get size 2, and Rule and the
// two hour columns get size 15.
void TVtoViolationSeverity::BindFields() {
    data::TDataSet* dataSet = GetDataSet();
    BindField(*FFieldViolationSeverityId, dataSet, "ViolationSeverityId");
    BindField(*FFieldViolationClass, dataSet, "ViolationClass");
    BindField(*FFieldSequence, dataSet, "Sequence");
    BindField(*FFieldRule, dataSet, "Rule");
    BindField(*FFieldHoursOverLimit, dataSet, "HoursOverLimit");
    BindField(*FFieldHoursInViolation, dataSet, "HoursInViolation");
    BindField(*FFieldMapToSubClass, dataSet, "MapToSubClass");
    FFieldViolationClass->SetSize(2);
    FFieldRule->SetSize(15);
    FFieldHoursOverLimit->SetSize(15);
    FFieldHoursInViolation->SetSize(15);
    FFieldMapToSubClass->SetSize(2);
}

void TVtoViolationSeverity::FreeFields() {
    FFieldMapToSubClass.reset();
    FFieldHoursInViolation.reset();
    FFieldHoursOverLimit.reset();
    FFieldRule.reset();
    FFieldSequence.reset();
    FFieldViolationClass.reset();
    FFieldViolationSeverityId.reset();
}

int TVtoViolationSeverity::GetId() { throw Exception("Should never be used."); }

bool TVtoViolationSeverity::FindByClassAndSequence(const std::string& aClass, int aSequence) {
    // Both values must match, and a string value is compared ignoring case, so "ab" finds a class
    // stored as "AB".
    return GetDataSet()->Locate("ViolationClass; Sequence", {data::Variant(aClass), data::Variant(aSequence)},
                                data::loCaseInsensitive);
}

void TVtoViolationSeverity::DeleteAllTheFrickinRecords() {
    // Reloads the company's rows, writing pending batch changes first, so the loop works over
    // them.
    FilterByCompany();
    First();
    while (!Eof()) {
        // Delete moves the cursor, so returning to First each time removes rows from the top until
        // the dataset is empty and Eof holds.
        Delete();
        First();
    }
    // Under batch locking the deletions stay pending until this call. An EAbort while writing is
    // swallowed; other errors pass to the caller.
    UpdateBatch();
}

int TVtoViolationSeverity::GetViolationSeverityId() const { return FFieldViolationSeverityId->GetAsInteger(); }

std::string TVtoViolationSeverity::GetViolationClass() const { return FFieldViolationClass->GetAsString(); }

void TVtoViolationSeverity::SetViolationClass(const std::string& value) {
    EnsureEditing();
    FFieldViolationClass->SetAsString(value);
}

int TVtoViolationSeverity::GetSequence() const { return FFieldSequence->GetAsInteger(); }

void TVtoViolationSeverity::SetSequence(int value) {
    EnsureEditing();
    FFieldSequence->SetAsInteger(value);
}

std::string TVtoViolationSeverity::GetRule() const { return FFieldRule->GetAsString(); }

void TVtoViolationSeverity::SetRule(const std::string& value) {
    EnsureEditing();
    FFieldRule->SetAsString(value);
}

std::string TVtoViolationSeverity::GetHoursOverLimit() const { return FFieldHoursOverLimit->GetAsString(); }

void TVtoViolationSeverity::SetHoursOverLimit(const std::string& value) {
    EnsureEditing();
    FFieldHoursOverLimit->SetAsString(value);
}

std::string TVtoViolationSeverity::GetHoursInViolation() const { return FFieldHoursInViolation->GetAsString(); }

void TVtoViolationSeverity::SetHoursInViolation(const std::string& value) {
    EnsureEditing();
    FFieldHoursInViolation->SetAsString(value);
}

std::string TVtoViolationSeverity::GetMapToSubClass() const { return FFieldMapToSubClass->GetAsString(); }

void TVtoViolationSeverity::SetMapToSubClass(const std::string& value) {
    EnsureEditing();
    FFieldMapToSubClass->SetAsString(value);
}

// ---------------------------------------------------------------------------------------------
// TVtoViolationSeverityAdo

TVtoViolationSeverityAdo::TVtoViolationSeverityAdo(TVtoCompany* aCompany, ado::TADOLockType lockType)
    : TVtoCompanyTableAdo(aCompany, lockType) {}

std::unique_ptr<data::TDataSet> TVtoViolationSeverityAdo::CreateDataSet() {
    return dao::CompanyTableDataSet(GetCompany(), FLockType, "select * from vt_violation_severity where 1 = 0");
}

void TVtoViolationSeverityAdo::FilterByCompany() {
    // Within a class the highest sequence comes first: sequences 1, 2, 3 are read as 3, 2, 1.
    ApplySql("SELECT * FROM vt_violation_severity WHERE CompanyId = " + IntToStr(GetCompany()->GetAdoId()) +
             " Order By ViolationClass, Sequence DESC");
}

void TVtoViolationSeverityAdo::FilterByViolationClass(const std::string& vClass) {
    // The class goes in as one quoted literal, whatever quotes it holds.
    ApplySql("SELECT * FROM vt_violation_severity WHERE CompanyId = " + IntToStr(GetCompany()->GetAdoId()) +
             " AND ViolationClass=" + SqlQuoted(vClass) + " Order By ViolationClass, Sequence DESC");
}

void TVtoViolationSeverityAdo::PopulateInitialViolationSeverity(TVtoCompany* company) {
    // Rule is bracketed because RULE is a reserved word in SQL Server. A database without the
    // template table inserts nothing, and the company id goes in as a literal.
    dao::ExecuteCommand(
        company,
        "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initial_violation_severity]') and "
        "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_violation_severity(CompanyId, ViolationClass, "
        "Sequence, [Rule], HoursOverLimit, HoursInViolation, MapToSubClass)  SELECT " +
            IntToStr(company->GetAdoId()) +
            ", ViolationClass, Sequence, [Rule], HoursOverLimit, HoursInViolation, MapToSubClass FROM "
            "vt_initial_violation_severity");
}
