// The driver object's upkeep: adding drivers (through the dataset, or by one insert after a check against
// a duplicate IdNumber), the mapping to the drivers' ids in the Paradox-based data (vt_driver_xlate), the
// in-use flag, deleting all of a company's drivers with their dependent rows, counts and text searches.
#include <memory>
#include <string>

#include "domain/DriverObject.h"
#include "domain/VtoCompany.h"
#include "domain/VtoDriver.h"
#include "foundation/Log4Zerin.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Classes.h"

using namespace rtl;

namespace {

// The tables whose rows hang on a driver, cleared before a company's drivers are deleted.
const char* const KDriverTables[] = {
    "vt_driver_xlate",       "vt_checkpt",        "vt_violation",   "vt_driverlog",          "vt_drivermonth",
    "vt_jurisdiction_event", "vt_location_event", "vt_truck_event", "vt_driver_expirations",
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TVtoDriver

void TVtoDriver::Add(const std::string& aFirstName, const std::string& aMiddleInitial, const std::string& aLastName,
                     const std::string& aIdNumber, const std::string& aSsn) {
    Insert();
    SetFirstName(aFirstName);
    SetMiddleInitial(aMiddleInitial);
    SetLastName(aLastName);
    SetIdNumber(aIdNumber);
    SetSsn(aSsn);
    Post();
}

void TVtoDriver::Add(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&, TDateTime, int) {}

void TVtoDriver::Add(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&, TDateTime, int, const std::string&) {}

// Refreshes first so the in-use flag it reads is the stored one. It returns false when there is no
// current driver or when the flag holds any user code, including this same userCode. It returns
// true only after the flag is set and Post has not thrown.
bool TVtoDriver::Lock(const std::string& userCode) {
    bool changed = false;
    try {
        data::TDataSet* dataSet = GetDataSet();
        dataSet->Refresh();
        if (dataSet->GetRecordCount() == 0 || !GetInUseByUser().empty()) return false;
        // Set before SetInUseByUser so that a throw from the setter or from Post still leads to
        // DiscardLockChange.
        changed = true;
        SetInUseByUser(userCode);
        Post();
        return true;
    } catch (...) {
        // Another user took the driver between the read and the save (or the save failed otherwise):
        // drop the flag this call set, so that the next move does not try to save it again.
        if (changed) DiscardLockChange();
        return false;
    }
}

// Swallows every exception and declares noexcept, so it can be called from Lock's catch handler
// without replacing the failure already handled there.
void TVtoDriver::DiscardLockChange() noexcept {
    try {
        data::TDataSet* dataSet = GetDataSet();
        const data::TDataSetState state = dataSet->GetState();
        // An edit left open by the failed Post is cancelled, so the next move does not carry the
        // flag along.
        if (state == data::dsEdit || state == data::dsInsert) dataSet->Cancel();
        auto* ado = dynamic_cast<ado::TCustomADODataSet*>(dataSet);
        if (ado && ado->HasPendingUpdates())
            dataSet->Refresh();  // reloading forgets the change that the batch could not write
    } catch (...) {
    }
}

// Clears the flag whatever user code it holds. With no current row after the refresh, nothing is
// written.
void TVtoDriver::Unlock() {
    data::TDataSet* dataSet = GetDataSet();
    dataSet->Refresh();
    if (dataSet->GetRecordCount() == 0) return;
    SetInUseByUser("");
    Post();
}

// Walks the rows loaded in the dataset through TVtoDriver's First and Next, so subscribers are
// notified at every step. Only rows whose flag is set are posted.
void TVtoDriver::UnlockAllDrivers() {
    First();
    while (!Eof()) {
        if (!GetInUseByUser().empty()) {
            SetInUseByUser("");
            Post();
        }
        Next();
    }
}

// After each Delete the loop goes back to First rather than Next, so it never depends on where the
// cursor lands after a deletion. It stops once First finds no row. TVtoAdoDriver clears its filter
// before calling this, so First there reaches every driver of the company.
void TVtoDriver::DeleteAll() {
    First();
    while (!Eof()) {
        Delete();
        First();
    }
}

// ---------------------------------------------------------------------------------------------
// TVtoAdoDriver: adding

void TVtoAdoDriver::Add(const std::string& aIdNumber, const std::string& aFirstName, const std::string& aMiddleInitial,
                        const std::string& aLastName, const std::string& aAlternateId,
                        const std::string& aEmploymentType, TDateTime aHireDate, int aTerminalId) {
    // Drivers added without a driving type get "OTR".
    Add(aIdNumber, aFirstName, aMiddleInitial, aLastName, aAlternateId, aEmploymentType, aHireDate, aTerminalId, "OTR");
}

void TVtoAdoDriver::Add(const std::string& aIdNumber, const std::string& aFirstName, const std::string& aMiddleInitial,
                        const std::string& aLastName, const std::string& aAlternateId,
                        const std::string& aEmploymentType, TDateTime aHireDate, int aTerminalId,
                        const std::string& aDrivingType) {
    // Looks for the IdNumber within this company only. ReopenWithSqlAfterUpdate writes qry's
    // pending batch changes before reusing it.
    ReopenWithSqlAfterUpdate("SELECT DriverId, IdNumber, FullName FROM vt_driver WHERE IdNumber = " +
                                 SqlQuoted(aIdNumber) + " AND CompanyId = " + AdoIdText(),
                             qry.get());
    if (qry->GetRecordCount() > 0) {
        // The message reads like "...already exists: FullName(IdNumber)", with no space before the
        // parenthesis.
        const std::string message = "Cannot add a new driver because a driver with that Id Number already exists: " +
                                    qry->FieldByName("FullName").GetAsString() + "(" +
                                    qry->FieldByName("IdNumber").GetAsString() + ")";
        // qry is closed before the throw, so it is not left open on the duplicate's row.
        qry->Close();
        throw Exception(message);
    }
    qry->Close();
    // The insert goes through cmd, so the object's dataset is not reopened and the current driver
    // stays the one before the call. FullName and SoundEx are derived here from the name parts.
    cmd->SetCommandText(
        "insert into vt_driver (CompanyId, TerminalParadoxId, LName, FName, Initial, FullName, SoundEx, IdNumber, "
        "AltIdNumber, HireDate, DriverType, DrivingType)  VALUES (" +
        AdoIdText() + ", " + IntToStr(aTerminalId) + ", " + SqlQuoted(aLastName) + ", " + SqlQuoted(aFirstName) + ", " +
        SqlQuoted(aMiddleInitial) + ", " + SqlQuoted(ComposeFullName(aFirstName, aMiddleInitial, aLastName)) + ", " +
        SqlQuoted(Soundex(aLastName)) + ", " + SqlQuoted(aIdNumber) + ", " + SqlQuoted(aAlternateId) + ", " +
        SqlDateTimeLiteral(aHireDate) + ", " + SqlQuoted(aEmploymentType) + ", " + SqlQuoted(aDrivingType) + ")");
    cmd->Execute();
}

// Three cases decide the current driver. Exactly one mapping row for the code gives its DriverId.
// Otherwise, an unmapped company driver whose DriverId equals the code is used. Otherwise a
// placeholder driver is inserted and mapped to the code.
void TVtoAdoDriver::AddViaParadoxId(int aParadoxId) {
    NotifyBeforeDriverChange();
    FParadoxId = aParadoxId;
    ReopenWithSqlAfterUpdate("select DriverId from vt_driver_xlate where CompanyId = " + AdoIdText() +
                                 "  and PdoxDriverCode = " + IntToStr(aParadoxId),
                             qry.get());
    int driverId = 0;
    // Two or more mapping rows for the code fall through to the other cases, just as none does.
    if (qry->GetRecordCount() == 1) {
        driverId = qry->FieldByName("DriverId").GetAsInteger();
    } else if (AnswersByDriverId(aParadoxId)) {
        // The company's unmapped driver with that DriverId is the driver of the code already.
        driverId = aParadoxId;
    } else {
        // The placeholder is named "new driver" and is saved first, so that its id can be written
        // into the mapping row.
        Insert();
        SetFirstName("new");
        SetLastName("driver");
        Post();
        driverId = GetId();
        cmd->SetCommandText("insert into vt_driver_xlate (CompanyId, DriverId, PdoxDriverCode)  values (" +
                            AdoIdText() + ", " + IntToStr(driverId) + ", " + IntToStr(aParadoxId) + ")");
        cmd->Execute();
    }
    qry->Close();
    // Reopens on the chosen driver and leaves it in edit state with CompanyId set. Nothing is
    // written until a later Post or batch update.
    ApplySql("select top 1 * from vt_driver where DriverId = " + IntToStr(driverId));
    Edit();
    FFieldCompanyId->SetAsInteger(GetCompany()->GetAdoId());
    // This also sets FParadoxId back to 0, so the next GetParadoxId reads the mapping again.
    NotifyAfterDriverChange();
}

// ---------------------------------------------------------------------------------------------
// TVtoAdoDriver: Paradox ids

int TVtoAdoDriver::GetParadoxId() {
    // FParadoxId caches the answer, and 0 means not cached. NotifyAfterDriverChange resets it on
    // every change of driver.
    if (FParadoxId != 0) return FParadoxId;
    const int id = GetId();
    ReopenWithSqlAfterUpdate("select PdoxDriverCode from vt_driver_xlate where CompanyId = " + AdoIdText() +
                                 "  and DriverId = " + IntToStr(id),
                             qry.get());
    // Example: driver 57 with mapping code 900 gives 900. Without exactly one mapping row it gives
    // 57.
    FParadoxId = qry->GetRecordCount() == 1 ? qry->FieldByName("PdoxDriverCode").GetAsInteger() : id;
    qry->Close();
    return FParadoxId;
}

// Same lookup for any driver, through its own query on the company connection. It neither reads
// nor fills the cache.
int TVtoAdoDriver::GetParadoxIdOf(int driverId) {
    ado::TADOQuery query;
    query.SetConnection(GetCompany()->GetAdoConnection());
    query.SetSQL("select PdoxDriverCode from vt_driver_xlate where CompanyId = " + AdoIdText() +
                 "  and DriverId = " + IntToStr(driverId));
    query.Open();
    return query.GetRecordCount() == 1 ? query.FieldByName("PdoxDriverCode").GetAsInteger() : driverId;
}

void TVtoAdoDriver::SetParadoxId(int Value) {
    const int id = GetId();
    // A mapping for no driver, or a Paradox id that two drivers share, would make the lookups ambiguous.
    if (id == 0) throw Exception("Cannot set the Paradox id: there is no current driver");
    const std::string where = "where CompanyId = " + AdoIdText() + "  and ";
    qry->Close();
    // A mapping row with this code for the current driver itself is allowed. A row for any other
    // driver throws.
    qry->SetCommandText("select DriverId from vt_driver_xlate " + where + "PdoxDriverCode = " + IntToStr(Value));
    qry->Open();
    for (qry->First(); !qry->GetEof(); qry->Next()) {
        if (qry->FieldByName("DriverId").GetAsInteger() != id) {
            qry->Close();
            throw Exception(Format("Paradox id %d already belongs to another driver", Value));
        }
    }
    qry->Close();
    // Also refused when an unmapped driver already answers by this DriverId. Example: setting 42
    // while unmapped driver 42 exists throws, unless the current driver is 42.
    if (Value != id && AnswersByDriverId(Value))
        throw Exception(Format("Paradox id %d already belongs to another driver", Value));
    qry->SetCommandText("select DriverId from vt_driver_xlate " + where + "DriverId = " + IntToStr(id));
    qry->Open();
    // The driver's existing mapping row is updated, or a new one is inserted.
    if (qry->GetRecordCount() == 1)
        cmd->SetCommandText("update vt_driver_xlate set PdoxDriverCode = " + IntToStr(Value) +
                            " where CompanyId = " + AdoIdText() + " and DriverId = " + IntToStr(id));
    else
        cmd->SetCommandText("insert into vt_driver_xlate (CompanyId, DriverId, PdoxDriverCode)  values (" +
                            AdoIdText() + ", " + IntToStr(id) + ", " + IntToStr(Value) + ")");
    cmd->Execute();
    qry->Close();
    FParadoxId = Value;
}

// Counts this company's mapping rows for driverId. FindByParadoxId uses it to tell a driver that
// answers only to its mapped code.
bool TVtoAdoDriver::HasMappingRow(int driverId) {
    return QueryInteger("select count(*) as Hits from vt_driver_xlate where CompanyId = " + AdoIdText() +
                            " and DriverId = " + IntToStr(driverId),
                        "Hits") > 0;
}

// True when this company has that DriverId and it has no mapping row, so its Paradox id is its
// DriverId.
bool TVtoAdoDriver::AnswersByDriverId(int driverId) {
    return QueryInteger(
               "select count(*) as Hits from vt_driver where CompanyId = " + AdoIdText() +
                   " and DriverId = " + IntToStr(driverId) +
                   " and DriverId not in (select DriverId from vt_driver_xlate where CompanyId = " + AdoIdText() + ")",
               "Hits") > 0;
}

// ---------------------------------------------------------------------------------------------
// TVtoAdoDriver: company-wide updates, deletion, counts, searches

bool TVtoAdoDriver::IdNumberExists(const std::string& value) {
    // Exact match on IdNumber within this company, through its own query. The current driver does
    // not move.
    ado::TADOQuery query;
    query.SetConnection(GetCompany()->GetAdoConnection());
    query.SetSQL("SELECT DriverId FROM vt_driver where CompanyId = " + AdoIdText() +
                 "  and ( IdNumber=" + SqlQuoted(value) + ")");
    query.Open();
    return query.GetRecordCount() > 0;
}

void TVtoAdoDriver::UnlockAllDrivers() {
    // A single update clears the flag for every driver of the company, including those outside the
    // filter. UpdateBatch and First then reload the view.
    cmd->SetCommandText("update vt_driver set InUse = " + SqlQuoted("") + " where CompanyId = " + AdoIdText());
    cmd->Execute();
    UpdateBatch();
    First();
}

void TVtoAdoDriver::DeleteAll() {
    // One transaction: a failure at any table or driver must not leave drivers without their dependent
    // rows or mappings (an unmapped driver's Paradox id silently becomes its DriverId).
    // The dependent rows of every driver of the company go; so the loop covers them all, not only the
    // drivers that pass the filter. The clause is back afterwards.
    const std::string clause = FCombinedFilterClause;
    try {
        // The lambda always returns true, so RunInTransaction commits unless something throws. On
        // a throw it rolls back and rethrows.
        RunInTransaction(*GetCompany()->GetAdoConnection(), [this] {
            // The dependent rows go before the drivers themselves.
            for (const char* table : KDriverTables) {
                cmd->SetCommandText(
                    std::string("delete from ") + table +
                    " where DriverId in (select DriverId from vt_driver where CompanyId = " + AdoIdText() + ")");
                cmd->Execute();
            }
            // With no filter clause, the inherited loop's First reaches every driver of the
            // company.
            FCombinedFilterClause.clear();
            TVtoDriver::DeleteAll();
            return true;
        });
    } catch (...) {
        // The clause is restored before rethrowing. The transaction has already been rolled back
        // by then.
        FCombinedFilterClause = clause;
        throw;
    }
    FCombinedFilterClause = clause;
}

// Runs the count on a local query and returns the column of its single row. The dataset and qry
// are left as they were.
int TVtoAdoDriver::CountDrivers(const std::string& sql, const std::string& column) {
    ado::TADOQuery query;
    query.SetConnection(GetCompany()->GetAdoConnection());
    ReopenWithSqlAfterUpdate(sql, &query);
    return query.FieldByName(column).GetAsInteger();
}

int TVtoAdoDriver::GetTerminatedDriverCount() {
    // Terminated means TermDate on or before today. The active count takes TermDate after today or
    // NULL, so the two counts together make up the total. None of the three counts has a CompanyId
    // condition.
    return CountDrivers("SELECT COUNT(*) AS TerminatedDriverCount FROM vt_driver WHERE (TermDate <= " +
                            SqlDateTimeLiteral(Date()) + ")",
                        "TerminatedDriverCount");
}

int TVtoAdoDriver::GetTotalDriverCount() {
    return CountDrivers("SELECT COUNT(*) AS TotalDriverCount FROM vt_driver", "TotalDriverCount");
}

int TVtoAdoDriver::GetActiveDriverCount() {
    return CountDrivers("SELECT COUNT(*) AS ActiveDriverCount FROM vt_driver WHERE (TermDate > " +
                            SqlDateTimeLiteral(Date()) + " OR TermDate is NULL)",
                        "ActiveDriverCount");
}

void TVtoAdoDriver::GlobalChangeLastExpireDate(TDateTime value) {
    // Only drivers with no TermDate and no Exp8 yet are changed, so dates already set are kept.
    cmd->SetCommandText("update vt_driver set Exp8 = " + SqlDateTimeLiteral(value) +
                        " where CompanyId = " + AdoIdText() + " and TermDate is NULL and Exp8 is NULL");
    cmd->Execute();
    UpdateBatch();
    First();
}

std::unique_ptr<TStringList> TVtoAdoDriver::FindMatches(const std::string& searchText) {
    auto list = std::make_unique<TStringList>();
    // Prefix search: "Sm" becomes "Sm%". Any wildcard characters in the search text reach LIKE
    // unchanged.
    const std::string pattern = searchText + "%";
    // The columns are searched in this order, so a driver found by IdNumber keeps that FoundBy
    // when LName matches too.
    for (const char* column : {"IdNumber", "LName", "FName"}) DoFindMatches(pattern, column, *list);
    return list;
}

void TVtoAdoDriver::DoFindMatches(const std::string& pattern, const std::string& column, TStringList& list) {
    ado::TADOQuery query;
    query.SetConnection(GetCompany()->GetAdoConnection());
    query.SetSQL("SELECT DriverId, IdNumber, FullName, LName, FName FROM vt_driver where CompanyId = " + AdoIdText() +
                 "  and ( " + column + " LIKE " + SqlQuoted(pattern) + ")");
    query.Open();
    TLog4Zerin::Debug("DoFindMatches", "Count: " + IntToStr(query.GetRecordCount()));
    for (query.First(); !query.GetEof(); query.Next()) {
        auto hit = std::make_unique<TDriverObject>();
        hit->SetDriverId(query.FieldByName("DriverId").GetAsInteger());
        hit->SetFullname(query.FieldByName("FullName").GetAsString());
        hit->SetLastName(query.FieldByName("LName").GetAsString());
        hit->SetFirstName(query.FieldByName("FName").GetAsString());
        hit->SetIdNumber(query.FieldByName("IdNumber").GetAsString());
        hit->SetFoundBy(column);
        // The list text has the form "IdNumber (FullName)". A text already in the list is not
        // added again, and its unused object is freed when hit goes out of scope.
        std::string text = hit->GetIdNumber() + " (" + hit->GetFullname() + ")";
        if (list.IndexOf(text) < 0) list.AddOwnedObject(std::move(text), std::move(hit));
    }
}
