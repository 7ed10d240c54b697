#pragma once
// The base of the domain objects: an object belongs to one company, follows its activation and offers
// row navigation and editing over the dataset it wraps.
//
// A concrete class comes in two layers: a base class (TVtoObject descendant) that owns one field object
// per column and offers typed properties, and an Ado class that builds the dataset on the company's
// connection and issues the SQL. Construction has two steps, because the dataset and the fields are made
// by virtual operations: construct the Ado class, then call Init() (the factories do both):
//
//     auto limits = MakeVtoObject<TVtoAdoSpeedLimit>(company);   // subscribed, dataset open, Active false
//     limits->FilterByCompany();
//     ...
//     limits->Release();   // writes what is still pending; errors reach the caller
//     limits.reset();      // must happen before the company is destroyed
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/DB.h"
#include "platform/rtl/SysUtils.h"

class TVtoCompany;
namespace ado {
class TADOConnection;
}

// The root of the domain objects: the company link and the abstract navigation and editing.
class TVtoCustomObject {
public:
    // Stores the company and subscribes to it; the company must outlive the object.
    explicit TVtoCustomObject(TVtoCompany* aCompany);
    // Leaves the company's subscriber list.
    virtual ~TVtoCustomObject();
    TVtoCustomObject(const TVtoCustomObject&) = delete;
    TVtoCustomObject& operator=(const TVtoCustomObject&) = delete;

    bool GetActive() const { return FActive; }
    // The company calls it on every activation change.
    virtual void SetActive(bool Value);
    TVtoCompany* GetCompany() const { return FCompany; }

    // Hooks that the driver object calls on its own subscribers around a change of its current driver.
    virtual void AfterDriverChange() {}
    virtual void BeforeDriverChange() {}
    virtual void BeforeViolationDelete() {}

    virtual bool Bof() = 0;
    virtual void Cancel() = 0;
    virtual void Delete() = 0;
    virtual void Edit() = 0;
    virtual bool Eof() = 0;
    virtual void First() = 0;
    virtual void Insert() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    virtual void Post() = 0;
    virtual void Prior() = 0;
    virtual int RecordCount() = 0;

protected:
    bool FActive = false;
    TVtoCompany* FCompany;

private:
    friend class TVtoCompany;  // a company destroyed first clears the link
};

// A list of domain objects that does not own them: removing an entry or destroying the list frees nothing.
class TVtoCustomObjectList {
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    // Index checks raise "List index out of bounds (%d)".
    TVtoCustomObject* GetItem(int index) const;
    void SetItem(int index, TVtoCustomObject* value);
    int Add(TVtoCustomObject* item);
    // Removes the first entry of the object; returns its former index, -1 when absent.
    int Remove(TVtoCustomObject* item);
    int IndexOf(TVtoCustomObject* item) const;
    void Delete(int index);
    void Clear() { FItems.clear(); }

private:
    void CheckIndex(int index) const;
    std::vector<TVtoCustomObject*> FItems;
};

// A domain object over a dataset it owns, with the data source for data links.
class TVtoObject : public TVtoCustomObject {
public:
    // First construction step: stores the company and subscribes. Init() makes and opens the dataset.
    explicit TVtoObject(TVtoCompany* aCompany);
    // Writes pending changes (a failure is logged, not raised: call Release() to see it), then frees the
    // data source, the fields and the dataset, and unsubscribes.
    ~TVtoObject() override;

    // Second construction step: CreateDataSet, OpenDataSet (fields, events, open), the data source,
    // then the subclass's own part (InitObject). A failure while opening the dataset passes to the caller.
    void Init();
    // Writes the pending batch changes before the object goes; EAbort is swallowed, other errors pass.
    void Release() { UpdateBatch(); }

    // false: pending changes are written first; then the dataset opens or closes with the value.
    void SetActive(bool Value) override;

    bool Bof() override;
    void Cancel() override;
    void Delete() override;
    void Edit() override;
    bool Eof() override;
    void First() override;
    void Insert() override;
    void Last() override;
    void Next() override;
    // Posts only in edit or insert state; an EAbort from a before-post handler is swallowed.
    void Post() override;
    void Prior() override;
    int RecordCount() override;
    // The dataset's row number, never more than RecordCount().
    int RecNo();

    data::TDataSource* GetDataSource() const { return FDataSource.get(); }
    void SetDataSource(std::unique_ptr<data::TDataSource> value) { FDataSource = std::move(value); }

    virtual void BindFields() = 0;
    // Puts the dataset into edit state unless it is editing or inserting already.
    virtual void EnsureEditing();
    virtual void DoCalcFields(data::TDataSet& dataSet);
    virtual std::unique_ptr<data::TDataSet> CreateDataSet() = 0;
    virtual void CreateFields() = 0;
    virtual void FreeDataSet();
    virtual void FreeFields() = 0;
    // Fields, then the new-record and calculated-fields events, then opens the dataset.
    virtual void OpenDataSet();
    virtual void DoNewRecord(data::TDataSet& dataSet);
    virtual data::TDataSet* GetDataSet();
    virtual int GetId() = 0;
    // Replaces (and frees) the dataset; nothing else changes.
    virtual void SetDataSet(std::unique_ptr<data::TDataSet> value);
    // Writes all pending batch changes of an open ADO table dataset (not of a query or any other
    // dataset); EAbort is swallowed, other errors pass.
    virtual void UpdateBatch();

protected:
    // A subclass's part of the second construction step, run by Init() once the dataset is open and
    // the data source made. An override runs its base's first.
    virtual void InitObject() {}

    // Filter off, close, new statement, open, first row. The dataset is an ADO dataset or query.
    static void ReopenWithSql(const std::string& sql, data::TDataSet* dataSet);
    // Writes the pending changes of an open dataset (nothing swallowed), then ReopenWithSql.
    static void ReopenWithSqlAfterUpdate(const std::string& sql, data::TDataSet* dataSet);
    // For an ADO table dataset: UpdateBatch(), then ReopenWithSql on it; other datasets are left alone.
    void ApplySql(const std::string& sql);
    // Names the field and attaches it to the dataset as a persistent field.
    static void BindField(data::TField& field, data::TDataSet* dataSet, const std::string& fieldName);
    static void BindCalcField(data::TField& field, data::TDataSet* dataSet, const std::string& fieldName,
                              const std::string& displayLabel, bool calculated);

    std::unique_ptr<data::TDataSet> FDataSet;
    std::unique_ptr<data::TDataSource> FDataSource;
};

// Builds a domain object in its two steps; the caller owns it.
template <typename T, typename... Args>
std::unique_ptr<T> MakeVtoObject(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    object->Init();
    return object;
}

// Logs a line from a place that must not throw (a destructor): `log` is one of the TLog4Zerin levels, the
// line is text followed by detail. When the log itself fails (a log file that cannot be written raises),
// the line is dropped.
void LogWithoutThrowing(void (*log)(const std::string&, const std::string&), const char* caller, const char* text,
                        const char* detail = "") noexcept;

// Runs `work` as one transaction of the connection: commits when it returns true, rolls back when it
// returns false, rolls back and rethrows when it raises.
void RunInTransaction(ado::TADOConnection& connection, const std::function<bool()>& work);

// 'text' with every single quote doubled.
std::string SqlQuoted(const std::string& text);
// 'yyyy-mm-dd hh:nn:ss', always with colons in the time whatever the time separator of the settings.
std::string SqlDateTimeLiteral(rtl::TDateTime value);
