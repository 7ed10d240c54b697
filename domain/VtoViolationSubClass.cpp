/*
 * Keeps a company's rows of vt_violation_sub_class behind typed properties. The base class creates
 * the five field objects, binds them to the columns of the same names and frees them, and each
 * setter puts the dataset into edit state before it writes. The Ado class opens a query that
 * matches no rows, hooks an insert guard and a clamp before every post onto it, and then loads the
 * company's rows in InitObject. The filters swap the query's SQL. The template copy runs as one
 * server command outside the dataset.
 */
#include "domain/VtoViolationSubClass.h"

#include "domain/DaoSupport.h"
#include "domain/VtoCompany.h"

using namespace rtl;

// ---------------------------------------------------------------------------------------------
// TVtoViolationSubClass

void TVtoViolationSubClass::CreateFields() {
    // Inserts are allowed again whenever the fields are created, whatever SetAllowInsert set
    // before.
    FAllowInsert = true;
    FFieldViolationClassCode = std::make_unique<data::TStringField>();
    FFieldSubClassCode = std::make_unique<data::TStringField>();
    FFieldComment = std::make_unique<data::TStringField>();
    FFieldSeverityLevel = std::make_unique<data::TIntegerField>();
    FFieldPoints = std::make_unique<data::TIntegerField>();
}

void TVtoViolationSubClass::BindFields() {
    data::TDataSet* dataSet = GetDataSet();
    BindField(*FFieldViolationClassCode, dataSet, "ViolationClassCode");
    BindField(*FFieldSubClassCode, dataSet, "SubClassCode");
    BindField(*FFieldComment, dataSet, "Comment");
    BindField(*FFieldSeverityLevel, dataSet, "SeverityLevel");
    BindField(*FFieldPoints, dataSet, "Points");
    // The sizes are set on the bound fields: 20 characters for each code and 100 for the comment.
    FFieldViolationClassCode->SetSize(20);
    FFieldSubClassCode->SetSize(20);
    FFieldComment->SetSize(100);
}

void TVtoViolationSubClass::FreeFields() {
    FFieldViolationClassCode.reset();
    FFieldSubClassCode.reset();
    FFieldComment.reset();
    FFieldSeverityLevel.reset();
    FFieldPoints.reset();
}

int TVtoViolationSubClass::GetId() { throw Exception("DriverId is not a feature of VtoViolationSubClass"); }

bool TVtoViolationSubClass::LocateByClassSubClass(const std::string& aCode, const std::string& aSubClassCode) {
    // Both codes must match, in the order of the field list.
    return GetDataSet()->Locate("ViolationClassCode; SubClassCode",
                                {data::Variant(aCode), data::Variant(aSubClassCode)});
}

std::string TVtoViolationSubClass::GetCompanyName() const { return GetCompany()->GetName(); }

std::string TVtoViolationSubClass::GetViolationClassCode() const { return FFieldViolationClassCode->GetAsString(); }

// EnsureEditing comes first so the write lands in an edit or insert state.
void TVtoViolationSubClass::SetViolationClassCode(const std::string& value) {
    EnsureEditing();
    FFieldViolationClassCode->SetAsString(value);
}

std::string TVtoViolationSubClass::GetSubClassCode() const { return FFieldSubClassCode->GetAsString(); }

void TVtoViolationSubClass::SetSubClassCode(const std::string& value) {
    EnsureEditing();
    FFieldSubClassCode->SetAsString(value);
}

std::string TVtoViolationSubClass::GetComment() const { return FFieldComment->GetAsString(); }

void TVtoViolationSubClass::SetComment(const std::string& value) {
    EnsureEditing();
    FFieldComment->SetAsString(value);
}

int TVtoViolationSubClass::GetSeverityLevel() const { return FFieldSeverityLevel->GetAsInteger(); }

void TVtoViolationSubClass::SetSeverityLevel(int value) {
    EnsureEditing();
    FFieldSeverityLevel->SetAsInteger(value);
}

int TVtoViolationSubClass::GetPoints() const { return FFieldPoints->GetAsInteger(); }

void TVtoViolationSubClass::SetPoints(int value) {
    EnsureEditing();
    FFieldPoints->SetAsInteger(value);
}

// ---------------------------------------------------------------------------------------------
// TVtoAdoViolationSubClass

TVtoAdoViolationSubClass::TVtoAdoViolationSubClass(TVtoCompany* aCompany, ado::TADOLockType lockType)
    : TVtoCompanyTableAdo(aCompany, lockType) {}

void TVtoAdoViolationSubClass::InitObject() {
    // The company filter follows the base init; until it runs, the dataset holds only the empty
    // query's columns.
    TVtoViolationSubClass::InitObject();
    FilterByCompany();
}

std::unique_ptr<data::TDataSet> TVtoAdoViolationSubClass::CreateDataSet() {
    // "1 = 0" yields the table's columns with no rows, so the fields can bind before any filter
    // loads data.
    auto dataSet =
        dao::CompanyTableDataSet(GetCompany(), FLockType, "select * from vt_violation_sub_class where 1 = 0");
    // Throwing EAbort here cancels the insert before a new row is added.
    dataSet->SetBeforeInsert([this](data::TDataSet&) { AbortUnlessInsertAllowed(); });
    // Because the clamp runs at post time, SetPoints(150) stores 99 and SetSeverityLevel(0) stores
    // 1.
    dataSet->SetBeforePost([this](data::TDataSet&) { ClampSeverityAndPoints(); });
    return dataSet;
}

void TVtoAdoViolationSubClass::AbortUnlessInsertAllowed() {
    if (!FAllowInsert) throw EAbort();
}

void TVtoAdoViolationSubClass::ClampSeverityAndPoints() {
    // Each check reads the field again after any earlier write; these writes skip EnsureEditing
    // because a post only starts from edit or insert state.
    if (GetSeverityLevel() > 5) FFieldSeverityLevel->SetAsInteger(5);
    if (GetSeverityLevel() < 1) FFieldSeverityLevel->SetAsInteger(1);
    if (GetPoints() > 99) FFieldPoints->SetAsInteger(99);
    if (GetPoints() < 0) FFieldPoints->SetAsInteger(0);
}

// This replaces the company's full set with one class; FilterByCompany brings the full set back.
void TVtoAdoViolationSubClass::FilterByClass(const std::string& aViolationClass) {
    // The class code goes in as one string literal, whatever quotes it holds.
    ApplySql("SELECT * FROM vt_violation_sub_class WHERE CompanyId=" + IntToStr(GetCompany()->GetAdoId()) +
             " and ViolationClassCode=" + SqlQuoted(aViolationClass));
}

void TVtoAdoViolationSubClass::FilterByCompany() {
    // The company id goes in as an integer, so it needs no quoting.
    ApplySql("SELECT * FROM vt_violation_sub_class WHERE CompanyId=" + IntToStr(GetCompany()->GetAdoId()));
}

void TVtoAdoViolationSubClass::PopulateInitialViolationSubClasses(TVtoCompany* company) {
    // When the template table is missing, the command does nothing. Each call inserts the template
    // rows again, and nothing here checks for rows already copied.
    dao::ExecuteCommand(
        company,
        "if exists (select * from dbo.sysobjects where id = object_id(N'[vt_initial_violation_sub_class]') and "
        "OBJECTPROPERTY(id, N'IsUserTable') = 1) INSERT vt_violation_sub_class(CompanyId, ViolationClassCode, "
        "SubClassCode, Comment, SeverityLevel, Points) SELECT " +
            IntToStr(company->GetAdoId()) + ", ViolationClassCode, SubClassCode, Comment, SeverityLevel, Points" +
            "  FROM vt_initial_violation_sub_class");
}
