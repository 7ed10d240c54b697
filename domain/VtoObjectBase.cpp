/*
 * Supplies the base of the domain objects and a few free SQL and transaction helpers. Each object
 * belongs to a company and subscribes to it while alive. TVtoObject wraps one dataset created in
 * Init, then fields are bound and the OnNewRecord and OnCalcFields hooks attached before
 * activation. Navigation and editing pass straight to the dataset. Pending ADO batch changes are
 * written before a reopen, a deactivation or destruction, so switching rows does not drop edits.
 */
#include "domain/VtoObjectBase.h"

#include "domain/VtoCompany.h"
#include "foundation/Log4Zerin.h"
#include "platform/ado/ADODB.h"

using namespace rtl;

// ---------------------------------------------------------------------------------------------
// TVtoCustomObject

TVtoCustomObject::TVtoCustomObject(TVtoCompany* aCompany) : FCompany(aCompany) {
    // A null company throws before anything subscribes. The subscription is undone in the
    // destructor.
    if (!aCompany) throw Exception("A domain object needs a company");
    aCompany->Subscribe(this);
}

TVtoCustomObject::~TVtoCustomObject() {
    if (FCompany) FCompany->Unsubscribe(this);
}

void TVtoCustomObject::SetActive(bool Value) { FActive = Value; }

// ---------------------------------------------------------------------------------------------
// TVtoCustomObjectList

void TVtoCustomObjectList::CheckIndex(int index) const {
    // Valid indexes run from 0 to GetCount() - 1. Anything else throws with the index in the
    // message.
    if (index < 0 || index >= GetCount()) throw Exception("List index out of bounds (" + IntToStr(index) + ")");
}

TVtoCustomObject* TVtoCustomObjectList::GetItem(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)];
}

void TVtoCustomObjectList::SetItem(int index, TVtoCustomObject* value) {
    CheckIndex(index);
    FItems[static_cast<size_t>(index)] = value;
}

// Duplicates are allowed. The return value is the new item's index.
int TVtoCustomObjectList::Add(TVtoCustomObject* item) {
    FItems.push_back(item);
    return GetCount() - 1;
}

int TVtoCustomObjectList::IndexOf(TVtoCustomObject* item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == item) return static_cast<int>(i);
    return -1;
}

// Removes only the first occurrence and returns its former index, or -1 when the item is absent.
int TVtoCustomObjectList::Remove(TVtoCustomObject* item) {
    int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
}

void TVtoCustomObjectList::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

// ---------------------------------------------------------------------------------------------
// TVtoObject

TVtoObject::TVtoObject(TVtoCompany* aCompany) : TVtoCustomObject(aCompany) {}

// The order matters: OpenDataSet works on the dataset just created, and the data source needs it
// to exist.
void TVtoObject::Init() {
    FDataSet = CreateDataSet();
    OpenDataSet();
    FDataSource = std::make_unique<data::TDataSource>();
    FDataSource->SetDataSet(FDataSet.get());
    InitObject();
}

TVtoObject::~TVtoObject() {
    try {
        // A destructor must not throw, so a failed write of pending changes is only logged.
        UpdateBatch();
    } catch (const std::exception& e) {
        LogWithoutThrowing(&TLog4Zerin::Error, "TVtoObject", "Pending changes not written: ", e.what());
    } catch (...) {
        LogWithoutThrowing(&TLog4Zerin::Error, "TVtoObject", "Pending changes not written");
    }
    // The data source points at the dataset, so it goes first.
    FDataSource.reset();
    // The subclasses' field objects are gone by now; each one detached itself from the dataset.
    FDataSet.reset();
}

void TVtoObject::SetActive(bool Value) {
    // Pending changes are written before the dataset closes.
    if (!Value) UpdateBatch();
    FActive = Value;
    if (data::TDataSet* dataSet = GetDataSet()) dataSet->SetActive(Value);
}

bool TVtoObject::Bof() { return GetDataSet()->GetBof(); }
bool TVtoObject::Eof() { return GetDataSet()->GetEof(); }
void TVtoObject::First() { GetDataSet()->First(); }
void TVtoObject::Last() { GetDataSet()->Last(); }
void TVtoObject::Next() { GetDataSet()->Next(); }
void TVtoObject::Prior() { GetDataSet()->Prior(); }
void TVtoObject::Insert() { GetDataSet()->Insert(); }
void TVtoObject::Edit() { GetDataSet()->Edit(); }
void TVtoObject::Cancel() { GetDataSet()->Cancel(); }
void TVtoObject::Delete() { GetDataSet()->Delete(); }
int TVtoObject::RecordCount() { return GetDataSet()->GetRecordCount(); }

void TVtoObject::Post() {
    data::TDataSet* dataSet = GetDataSet();
    data::TDataSetState state = dataSet->GetState();
    // Outside edit or insert there is nothing to save. Only EAbort is swallowed, and any other
    // failure reaches the caller, as Lock expects.
    if (state != data::dsEdit && state != data::dsInsert) return;
    try {
        dataSet->Post();
    } catch (const EAbort&) {
    }
}

int TVtoObject::RecNo() {
    int recNo = GetDataSet()->GetRecNo();
    int count = RecordCount();
    // Caps the position at the count. Example: a record number of 5 with 3 records gives 3.
    return recNo > count ? count : recNo;
}

void TVtoObject::EnsureEditing() {
    data::TDataSetState state = GetDataSet()->GetState();
    if (state != data::dsEdit && state != data::dsInsert) Edit();
}

void TVtoObject::DoCalcFields(data::TDataSet&) {}

void TVtoObject::DoNewRecord(data::TDataSet&) {}

void TVtoObject::FreeDataSet() { FDataSet.reset(); }

void TVtoObject::OpenDataSet() {
    // Fields are created and bound before activation, so they attach to the dataset when it opens.
    CreateFields();
    BindFields();
    if (data::TDataSet* dataSet = GetDataSet()) {
        dataSet->SetOnNewRecord([this](data::TDataSet& d) { DoNewRecord(d); });
        dataSet->SetOnCalcFields([this](data::TDataSet& d) { DoCalcFields(d); });
        dataSet->SetActive(true);
    }
}

data::TDataSet* TVtoObject::GetDataSet() { return FDataSet.get(); }

void TVtoObject::SetDataSet(std::unique_ptr<data::TDataSet> value) { FDataSet = std::move(value); }

void TVtoObject::UpdateBatch() {
    auto* dataSet = dynamic_cast<ado::TADODataSet*>(GetDataSet());
    // Only an active TADODataSet has batch changes to write. Other datasets return at once.
    if (!dataSet || !dataSet->GetActive()) return;
    try {
        dataSet->UpdateBatch(ado::arAll);
    } catch (const EAbort&) {
    }
}

void TVtoObject::ReopenWithSql(const std::string& sql, data::TDataSet* dataSet) {
    auto* adoDataSet = dynamic_cast<ado::TCustomADODataSet*>(dataSet);
    if (!adoDataSet) throw Exception("ReopenWithSql needs an ADO dataset");
    // Clears any client-side filter so the new SQL alone decides the rows. The dataset is left on
    // its first row.
    adoDataSet->SetFiltered(false);
    adoDataSet->Close();
    adoDataSet->SetCommandText(sql);
    adoDataSet->Open();
    adoDataSet->First();
}

void TVtoObject::ReopenWithSqlAfterUpdate(const std::string& sql, data::TDataSet* dataSet) {
    auto* adoDataSet = dynamic_cast<ado::TCustomADODataSet*>(dataSet);
    // Writes the dataset's pending changes first, because the Close in ReopenWithSql would drop
    // them.
    if (adoDataSet && adoDataSet->GetActive()) adoDataSet->UpdateBatch(ado::arAll);
    ReopenWithSql(sql, dataSet);
}

void TVtoObject::ApplySql(const std::string& sql) {
    // Only a TADODataSet is reopened. For any other dataset the call does nothing.
    if (!dynamic_cast<ado::TADODataSet*>(FDataSet.get())) return;
    UpdateBatch();
    ReopenWithSql(sql, GetDataSet());
}

void TVtoObject::BindField(data::TField& field, data::TDataSet* dataSet, const std::string& fieldName) {
    field.SetFieldName(fieldName);
    field.SetDataSet(dataSet);
}

void TVtoObject::BindCalcField(data::TField& field, data::TDataSet* dataSet, const std::string& fieldName,
                               const std::string& displayLabel, bool calculated) {
    field.SetFieldName(fieldName);
    field.SetDisplayLabel(displayLabel);
    field.SetName("DataSet" + fieldName);
    field.SetCalculated(calculated);
    field.SetDataSet(dataSet);
}

// ---------------------------------------------------------------------------------------------
// SQL literals

std::string SqlQuoted(const std::string& text) {
    // Doubles every single quote and wraps the text in quotes: O'Brien becomes 'O''Brien'.
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    for (char c : text) {
        if (c == '\'') result += '\'';
        result += c;
    }
    result += '\'';
    return result;
}

std::string SqlDateTimeLiteral(TDateTime value) {
    // The separators are quoted so that the user's time separator never reaches the SQL text.
    return "'" + FormatDateTime("yyyy-mm-dd hh\":\"nn\":\"ss", value) + "'";
}

void LogWithoutThrowing(void (*log)(const std::string&, const std::string&), const char* caller, const char* text,
                        const char* detail) noexcept {
    // Any exception from the log call or from building the text is swallowed, which keeps the
    // noexcept promise.
    try {
        log(caller, std::string(text) + detail);
    } catch (...) {
        // Nothing is left to report it to.
    }
}

void RunInTransaction(ado::TADOConnection& connection, const std::function<bool()>& work) {
    // Commits when work returns true and rolls back when it returns false. On a throw it rolls
    // back if a transaction is still open, then rethrows the original exception.
    connection.BeginTrans();
    try {
        if (work())
            connection.CommitTrans();
        else
            connection.RollbackTrans();
    } catch (...) {
        try {
            if (connection.InTransaction()) connection.RollbackTrans();
        } catch (...) {
            // The failure that ended the work is the one to report.
        }
        throw;
    }
}
