// The driver object's navigation. No list of drivers is held: every move runs one query that returns at
// most one row (keyset paging in the order of SortBy with DriverId as the tie-break, restricted to the
// company and to the filter clause) and reopens the dataset on it. Subscribers and the two events are
// told before and after every change of the current driver.
#include "domain/VtoDriver.h"

#include "domain/VtoCompany.h"
#include "foundation/Log4Zerin.h"

using namespace rtl;

// ---------------------------------------------------------------------------------------------
// TVtoDriver

void TVtoDriver::NotifyBeforeDriverChange() {
    for (int i = 0; i < FSubscribers.GetCount(); ++i) FSubscribers.GetItem(i)->BeforeDriverChange();
    if (FOnBeforeDriverChange) FOnBeforeDriverChange(*this);
}

void TVtoDriver::NotifyAfterDriverChange() {
    FParadoxId = 0;
    for (int i = 0; i < FSubscribers.GetCount(); ++i) FSubscribers.GetItem(i)->AfterDriverChange();
    if (FOnAfterDriverChange) FOnAfterDriverChange(*this);
}

void TVtoDriver::Subscribe(TVtoCustomObject* aVtoCustomObject) { FSubscribers.Add(aVtoCustomObject); }

void TVtoDriver::Unsubscribe(TVtoCustomObject* aVtoCustomObject) { FSubscribers.Remove(aVtoCustomObject); }

void TVtoDriver::MoveFirst() { TVtoObject::First(); }
void TVtoDriver::MoveLast() { TVtoObject::Last(); }
void TVtoDriver::MoveNext() { TVtoObject::Next(); }
void TVtoDriver::MovePrior() { TVtoObject::Prior(); }

void TVtoDriver::First() {
    NotifyBeforeDriverChange();
    MoveFirst();
    NotifyAfterDriverChange();
}

void TVtoDriver::Last() {
    NotifyBeforeDriverChange();
    MoveLast();
    NotifyAfterDriverChange();
}

void TVtoDriver::Next() {
    NotifyBeforeDriverChange();
    MoveNext();
    NotifyAfterDriverChange();
}

void TVtoDriver::Prior() {
    NotifyBeforeDriverChange();
    MovePrior();
    NotifyAfterDriverChange();
}

bool TVtoDriver::MoveToRowDriver(data::TDataSet& dataSet) {
    return LocateDriverInView(dataSet.FieldByName("DriverId").GetAsInteger());
}

// ---------------------------------------------------------------------------------------------
// TVtoAdoDriver

std::string TVtoAdoDriver::OrderByClause(int direction) const {
    const std::string dir = direction > 0 ? " asc " : " desc ";
    std::string result = " order by ";
    if (FSortFieldName != "DriverId") result += FSortFieldName + dir + ", ";
    return result + " DriverId" + dir;
}

std::string TVtoAdoDriver::KeysetWhereClause(int direction, bool ties) {
    const std::string comparison = direction > 0 ? " > " : " < ";
    std::string result = " where  CompanyId = " + AdoIdText() + " ";
    // A driver without a sort value sorts before every value (the database puts NULL first), and
    // comparing with NULL finds nothing: such drivers are stepped by "is NULL" conditions instead, so
    // that a walk neither skips them nor stops at them.
    // On no row (after the end of a walk) there is no current value: a backward step finds nothing, as
    // a comparison with the empty text does, and reaches no driver without a value either.
    const bool onRow = GetDataSet()->GetRecordCount() > 0;
    const data::TField* sortField = FSortIsUnique ? nullptr : GetDataSet()->FindField(FSortFieldName);
    const bool currentIsNull = sortField && onRow && sortField->GetIsNull();
    if (ties && currentIsNull)
        result += " and " + FSortFieldName + " is NULL and DriverId " + comparison + IntToStr(GetId()) + " ";
    else if (ties)
        result += " and " + FSortFieldName + " = " + SortValueLiteral() + " and DriverId " + comparison +
                  IntToStr(GetId()) + " ";
    else if (currentIsNull)
        result += direction > 0 ? " and " + FSortFieldName + " is not NULL" : " and 1 = 0";
    else if (direction > 0 || FSortIsUnique || !onRow)
        result += " and " + FSortFieldName + comparison + SortValueLiteral();
    else
        result += " and (" + FSortFieldName + comparison + SortValueLiteral() + " or " + FSortFieldName + " is NULL)";
    return result + FilterSuffix();
}

int TVtoAdoDriver::QueryInteger(const std::string& sql, const std::string& column) {
    qry->Close();
    qry->SetCommandText(sql);
    qry->Open();
    const int value = qry->FieldByName(column).GetAsInteger();
    qry->Close();
    return value;
}

void TVtoAdoDriver::KeysetStep(int direction) {
    if (!FSortIsUnique) {
        // Drivers that share the current sort value come first, in DriverId order.
        const int sameCount = QueryInteger(
            "select count(driverId) as SameCount from vt_driver " + KeysetWhereClause(direction, true), "SameCount");
        if (sameCount > 0) {
            ApplySql("select top 1 * from vt_driver " + KeysetWhereClause(direction, true) + OrderByClause(direction));
            return;
        }
    }
    ApplySql("select top 1 * from vt_driver " + KeysetWhereClause(direction, false) + OrderByClause(direction));
}

void TVtoAdoDriver::MoveFirst() {
    ApplySql("select top 1 * from vt_driver where CompanyId = " + AdoIdText() + FilterSuffix() + OrderByClause(1));
}

void TVtoAdoDriver::MoveLast() {
    ApplySql("select top 1 * from vt_driver where CompanyId = " + AdoIdText() + FilterSuffix() + OrderByClause(-1));
}

void TVtoAdoDriver::MoveNext() { KeysetStep(1); }

void TVtoAdoDriver::MovePrior() { KeysetStep(-1); }

bool TVtoAdoDriver::Bof() { return GetDataSet()->GetRecordCount() == 0; }

int TVtoAdoDriver::RecordCount() {
    return QueryInteger(
        "select count(*) as RecordCount from vt_driver  where  CompanyId = " + AdoIdText() + FilterSuffix(),
        "RecordCount");
}

void TVtoAdoDriver::FilterByEntireCompany() { ApplySql("select * from vt_driver where companyId = " + AdoIdText()); }

void TVtoAdoDriver::FindById(int value) {
    if (value == GetId()) return;
    NotifyBeforeDriverChange();
    ApplySql("select top 1 * from vt_driver where DriverId = " + IntToStr(value));
    NotifyAfterDriverChange();
}

void TVtoAdoDriver::MoveToDriver(int driverId) { FindById(driverId); }

void TVtoAdoDriver::Refresh() {
    NotifyBeforeDriverChange();
    ApplySql("select top 1 * from vt_driver where DriverId = " + IntToStr(GetId()));
    NotifyAfterDriverChange();
}

void TVtoAdoDriver::FindByParadoxId(int value) {
    FParadoxId = value;
    qry->Close();
    qry->SetCommandText("select DriverId from vt_driver_xlate where CompanyId = " + AdoIdText() +
                        "  and PdoxDriverCode = " + IntToStr(value));
    qry->Open();
    const bool mapped = qry->GetRecordCount() == 1;
    const int mappedDriver = mapped ? qry->FieldByName("DriverId").GetAsInteger() : 0;
    qry->Close();
    if (mapped) {
        NotifyBeforeDriverChange();
        ApplySql("select top 1 * from vt_driver where DriverId = " + IntToStr(mappedDriver));
        NotifyAfterDriverChange();
    } else if (HasMappingRow(value)) {
        // A driver with a mapping row answers to its mapped code only: no driver has this Paradox id.
        NotifyBeforeDriverChange();
        ApplySql("select top 1 * from vt_driver where 1 = 0");
        NotifyAfterDriverChange();
    } else {
        // A driver without its one mapping row has its DriverId as Paradox id.
        FindById(value);
    }
}

bool TVtoAdoDriver::FindBySortField(const std::string& value) {
    const int previous = GetId();
    NotifyBeforeDriverChange();
    const std::string view = "select top 1 * from vt_driver  where  CompanyId = " + AdoIdText() + FilterSuffix();
    ApplySql(view + " and " + FSortFieldName + " = " + SqlQuoted(value) + OrderByClause(1));
    const bool found = GetDataSet()->GetRecordCount() > 0;
    if (!found) ApplySql(view + " and DriverId = " + IntToStr(previous) + OrderByClause(1));
    NotifyAfterDriverChange();
    return found;
}

bool TVtoAdoDriver::LocateDriverInView(int driverId) {
    const int previous = GetId();
    NotifyBeforeDriverChange();
    const std::string view = "select top 1 * from vt_driver  where  CompanyId = " + AdoIdText() + FilterSuffix();
    ApplySql(view + " and " + GetDriverIdFieldName() + " = " + IntToStr(driverId) + OrderByClause(1));
    const bool found = GetDataSet()->GetRecordCount() > 0;
    if (!found) ApplySql(view + " and DriverId = " + IntToStr(previous) + OrderByClause(1));
    NotifyAfterDriverChange();
    return found;
}

void TVtoAdoDriver::FindNearest(const std::string& value) {
    NotifyBeforeDriverChange();
    ApplySql("select top 1 * from vt_driver  where  CompanyId = " + AdoIdText() + FilterSuffix() + " and " +
             FSortFieldName + " >= " + SqlQuoted(value) + OrderByClause(1));
    const int count = GetDataSet()->GetRecordCount();
    TLog4Zerin::Debug("FindNearest", "DataSet.RecordCount: " + IntToStr(count));
    if (count == 0) Last();
    NotifyAfterDriverChange();
}

void TVtoAdoDriver::FindNearest(int value) { FindNearest(IntToStr(value)); }
