/*
 * Keeps a company's checkpoint rules in a dataset over vt_checkpoint_rule and reads and writes the
 * current row through field objects. CreateFields must run before BindFields, which attaches each
 * field to its column and sets string sizes. FreeFields drops them again, and no accessor may run
 * until CreateFields runs once more. The ADO subclass opens an empty result to get the columns,
 * and the factory then loads the company's rows with FilterByCompany.
 */
#include "domain/VtoCheckpointRule.h"

#include "domain/DaoSupport.h"
#include "domain/VtoCompany.h"

using namespace rtl;

// ---------------------------------------------------------------------------------------------
// TVtoCheckpointRule

std::unique_ptr<TVtoCheckpointRule> TVtoCheckpointRule::CreateVtoCheckpointRule(TVtoCompany* aCompany,
                                                                                ado::TADOLockType adoLockType) {
    // The object first holds the empty result of CreateDataSet, opened with this lock type.
    // FilterByCompany replaces that result with this company's rows before the caller gets the
    // object.
    auto rules = MakeVtoObject<TVtoCheckpointRuleAdo>(aCompany, adoLockType);
    rules->FilterByCompany();
    return rules;
}

std::unique_ptr<TVtoCheckpointRule> TVtoCheckpointRule::CreateVtoCheckpointRule(TVtoCompany* aCompany) {
    return CreateVtoCheckpointRule(aCompany, ado::ltBatchOptimistic);
}

// Only makes unbound field objects and the rule list. BindFields and GetRuleList dereference them,
// so this call comes first.
void TVtoCheckpointRule::CreateFields() {
    FFieldCpType = std::make_unique<data::TStringField>();
    FFieldEnabled = std::make_unique<data::TIntegerField>();
    FFieldDescription = std::make_unique<data::TStringField>();
    FFieldViolationSubClass = std::make_unique<data::TStringField>();
    FFieldTimeRequired = std::make_unique<data::TIntegerField>();
    FFieldMustBeContinuous = std::make_unique<data::TBooleanField>();
    FFieldAllowedStatuses = std::make_unique<data::TStringField>();
    FFieldWindowPrior = std::make_unique<data::TIntegerField>();
    FFieldWindowAfter = std::make_unique<data::TIntegerField>();
    FFieldAutoFalsify = std::make_unique<data::TIntegerField>();
    FFieldTimezoneId = std::make_unique<data::TIntegerField>();
    FRuleList = std::make_unique<TStringList>();
}

// Binds by column name on whatever dataset GetDataSet returns, so that dataset must exist and
// carry these columns. The sizes set afterwards are the declared text lengths: for example, one
// character for the sub-class, which fits the "1" that DoNewRecord writes.
void TVtoCheckpointRule::BindFields() {
    data::TDataSet* dataSet = GetDataSet();
    BindField(*FFieldCpType, dataSet, "CpType");
    BindField(*FFieldEnabled, dataSet, "Enabled");
    BindField(*FFieldDescription, dataSet, "Description");
    BindField(*FFieldViolationSubClass, dataSet, "ViolSubClass");
    BindField(*FFieldTimeRequired, dataSet, "TimeRequired");
    BindField(*FFieldMustBeContinuous, dataSet, "MustBeContinuous");
    BindField(*FFieldAllowedStatuses, dataSet, "AllowedStatuses");
    BindField(*FFieldWindowPrior, dataSet, "WindowPrior");
    BindField(*FFieldWindowAfter, dataSet, "WindowAfter");
    BindField(*FFieldAutoFalsify, dataSet, "AutoFalsify");
    // The field named for a timezone id holds the Eastern time-zone delta column, and
    // GetEasternTimeZoneDelta and SetEasternTimeZoneDelta go through it.
    BindField(*FFieldTimezoneId, dataSet, "EasternTimezoneDelta");
    FFieldCpType->SetSize(20);
    FFieldDescription->SetSize(100);
    FFieldViolationSubClass->SetSize(1);
    FFieldAllowedStatuses->SetSize(4);
}

// Destroys the rule list too, so any GetRuleList reference a caller kept is no longer valid
// afterwards.
void TVtoCheckpointRule::FreeFields() {
    FFieldCpType.reset();
    FFieldEnabled.reset();
    FFieldDescription.reset();
    FFieldViolationSubClass.reset();
    FFieldTimeRequired.reset();
    FFieldMustBeContinuous.reset();
    FFieldAllowedStatuses.reset();
    FFieldWindowPrior.reset();
    FFieldWindowAfter.reset();
    FFieldAutoFalsify.reset();
    FFieldTimezoneId.reset();
    FRuleList.reset();
}

// The base handling runs first, then these defaults. Enabled and AutoFalsify are written as the
// integers 1 and 0 that their getters compare with.
void TVtoCheckpointRule::DoNewRecord(data::TDataSet& dataSet) {
    TVtoObject::DoNewRecord(dataSet);
    FFieldEnabled->SetAsInteger(1);
    FFieldTimezoneId->SetAsInteger(0);
    FFieldAutoFalsify->SetAsInteger(0);
    FFieldViolationSubClass->SetAsString("1");
}

int TVtoCheckpointRule::GetId() { throw Exception("DriverId is not a feature of VtoCheckpointRule"); }

// Walks the whole current result with First and Next, so the row the caller stood on is lost. For
// rows FUEL then REST, the list is FUEL, REST and Eof is true; an empty result gives an empty
// list. Each call refills the same list, so a reference from an earlier call changes too.
TStringList& TVtoCheckpointRule::GetRuleList() {
    FRuleList->Clear();
    First();
    while (!Eof()) {
        FRuleList->Add(GetCpType());
        Next();
    }
    return *FRuleList;
}

// Searches only the rows the dataset holds, so after FilterByCompany only this company's rows.
// When a row matches, it becomes current and the getters read it.
bool TVtoCheckpointRule::LocateByType(const std::string& aType) {
    return GetDataSet()->Locate("CpType", data::Variant(aType));
}

std::string TVtoCheckpointRule::GetCpType() const { return FFieldCpType->GetAsString(); }
void TVtoCheckpointRule::SetCpType(const std::string& value) { FFieldCpType->SetAsString(value); }
bool TVtoCheckpointRule::GetEnabled() const { return FFieldEnabled->GetAsInteger() == 1; }
void TVtoCheckpointRule::SetEnabled(bool value) { FFieldEnabled->SetAsInteger(value ? 1 : 0); }
std::string TVtoCheckpointRule::GetDescription() const { return FFieldDescription->GetAsString(); }
void TVtoCheckpointRule::SetDescription(const std::string& value) { FFieldDescription->SetAsString(value); }
std::string TVtoCheckpointRule::GetViolationSubClass() const { return FFieldViolationSubClass->GetAsString(); }
void TVtoCheckpointRule::SetViolationSubClass(const std::string& value) { FFieldViolationSubClass->SetAsString(value); }
int TVtoCheckpointRule::GetTimeRequired() const { return FFieldTimeRequired->GetAsInteger(); }
void TVtoCheckpointRule::SetTimeRequired(int value) { FFieldTimeRequired->SetAsInteger(value); }
// A boolean column, unlike Enabled and AutoFalsify, which are integers compared with 1.
bool TVtoCheckpointRule::GetMustBeContinuous() const { return FFieldMustBeContinuous->GetAsBoolean(); }
void TVtoCheckpointRule::SetMustBeContinuous(bool value) { FFieldMustBeContinuous->SetAsBoolean(value); }
std::string TVtoCheckpointRule::GetAllowedStatuses() const { return FFieldAllowedStatuses->GetAsString(); }
void TVtoCheckpointRule::SetAllowedStatuses(const std::string& value) { FFieldAllowedStatuses->SetAsString(value); }
int TVtoCheckpointRule::GetWindowPrior() const { return FFieldWindowPrior->GetAsInteger(); }
void TVtoCheckpointRule::SetWindowPrior(int value) { FFieldWindowPrior->SetAsInteger(value); }
int TVtoCheckpointRule::GetWindowAfter() const { return FFieldWindowAfter->GetAsInteger(); }
void TVtoCheckpointRule::SetWindowAfter(int value) { FFieldWindowAfter->SetAsInteger(value); }
bool TVtoCheckpointRule::GetAutoFalsify() const { return FFieldAutoFalsify->GetAsInteger() == 1; }
void TVtoCheckpointRule::SetAutoFalsify(bool value) { FFieldAutoFalsify->SetAsInteger(value ? 1 : 0); }
int TVtoCheckpointRule::GetEasternTimeZoneDelta() const { return FFieldTimezoneId->GetAsInteger(); }
void TVtoCheckpointRule::SetEasternTimeZoneDelta(int value) { FFieldTimezoneId->SetAsInteger(value); }

// ---------------------------------------------------------------------------------------------
// TVtoCheckpointRuleAdo

TVtoCheckpointRuleAdo::TVtoCheckpointRuleAdo(TVtoCompany* aCompany, ado::TADOLockType lockType)
    : TVtoCompanyTableAdo(aCompany, lockType) {}

// The condition 1 = 0 returns no rows but does return the table's columns, so the fields can bind
// and new records can be inserted before any rows are loaded.
std::unique_ptr<data::TDataSet> TVtoCheckpointRuleAdo::CreateDataSet() {
    return dao::CompanyTableDataSet(GetCompany(), FLockType, "select * from vt_checkpoint_rule where 1 = 0");
}

// A new rule takes the company's id (GetId), where the other tables take its ADO id.
void TVtoCheckpointRuleAdo::DoNewRecord(data::TDataSet& dataSet) {
    TVtoCheckpointRule::DoNewRecord(dataSet);
    FFieldCompanyId->SetAsInteger(GetCompany()->GetId());
}

void TVtoCheckpointRuleAdo::FilterByCompany() {
    // The id is written as a plain integer, so no quoting is involved: for example, ADO id 42
    // gives WHERE CompanyId=42.
    ApplySql("SELECT * FROM vt_checkpoint_rule WHERE CompanyId=" + IntToStr(GetCompany()->GetAdoId()));
}

void TVtoCheckpointRuleAdo::PopulateInitialCheckpointRules(TVtoCompany* company) {
    // The sysobjects check makes the call do nothing, without an error, where the template table
    // is missing. Each template row is inserted with the company's ADO id as its CompanyId.
    // Nothing checks for rules the company already has, so a second call copies every template row
    // again.
    dao::ExecuteCommand(
        company,
        "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initial_checkpoint_rule]') and "
        "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_checkpoint_rule(CompanyId, CpType, Enabled, "
        "Description, ViolSubClass, TimeRequired, MustBeContinuous, AllowedStatuses, WindowPrior, WindowAfter,"
        "                           AutoFalsify, EasternTimeZoneDelta)SELECT " +
            IntToStr(company->GetAdoId()) +
            ", CpType, Enabled, Description, ViolSubClass, TimeRequired, MustBeContinuous, AllowedStatuses, "
            "WindowPrior, WindowAfter, " +
            "                          AutoFalsify, EasternTimeZoneDelta FROM vt_initial_checkpoint_rule");
}
