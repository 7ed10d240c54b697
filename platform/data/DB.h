#pragma once
// Dataset layer: field objects, field and index definitions, the dataset with its in-memory
// record set and cursor, data sources and data links.
//
// Usage (an in-memory table, see DBClient.h for TClientDataSet):
//
//     data::TClientDataSet table;
//     table.GetFieldDefs().Add("DriverId", data::ftString, 11);
//     table.GetFieldDefs().Add("EventTimestamp", data::ftString, 40);
//     table.CreateDataSet();                                   // creates the storage and opens it
//     table.AddIndex("byDriverDate", "DriverId; EventTimestamp", data::ixCaseInsensitive);
//     table.SetIndexName("byDriverDate");                      // the current order from now on
//     table.Append();
//     table.FieldByName("driverid").SetAsString("D1");         // names compare without case
//     table.Post();
//     for (table.First(); !table.GetEof(); table.Next())
//         use(table.FieldByName("DriverId").GetAsString());
//
// Persistent field objects (the domain objects' way): create a TStringField and friends, name them
// with SetFieldName, attach them with SetDataSet(&dataset) before the dataset opens; the caller
// keeps ownership, and a field destroyed first detaches itself. Without persistent fields the
// dataset makes one field per field definition when it opens and owns those.
//
// Writing a subclass (the ADO datasets do): see the "Hooks for subclasses" section of TDataSet.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/data/Variant.h"
#include "platform/rtl/SysUtils.h"

namespace data {

class TDataSet;
class TDataSource;
class TDataLink;

class EDatabaseError : public rtl::Exception {
public:
    using Exception::Exception;
};

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftDate,
    ftTime,
    ftDateTime,
    ftAutoInc,
    ftMemo,
    ftWideString,
    ftLargeint,
    ftWideMemo
};
enum TFieldKind { fkData, fkCalculated };
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields, dsFilter };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

// Option sets are bit masks: ixPrimary | ixUnique.
enum TIndexOption : unsigned { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };
using TIndexOptions = unsigned;
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

enum TDataEvent { deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deUpdateState, deLayoutChange };

// Splits "A;B" or "A; B" into trimmed names; empty names are dropped.
std::vector<std::string> SplitFieldNames(std::string_view names);
// The first `chars` UTF-8 characters of `text` (never cuts inside a character).
std::string CutToChars(const std::string& text, int chars);

// ---------------------------------------------------------------------------------------------
// Field objects

class TField {
public:
    explicit TField(TFieldType dataType, int size = 0);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;
    virtual ~TField();  // detaches from its dataset

    TFieldType GetDataType() const { return FDataType; }
    const std::string& GetFieldName() const { return FFieldName; }
    void SetFieldName(std::string name);
    const std::string& GetDisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(std::string label) { FDisplayLabel = std::move(label); }
    const std::string& GetName() const { return FName; }  // component name
    void SetName(std::string name) { FName = std::move(name); }
    TFieldKind GetFieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind kind);
    bool GetCalculated() const { return FFieldKind == fkCalculated; }
    void SetCalculated(bool value) { SetFieldKind(value ? fkCalculated : fkData); }
    int GetSize() const { return FSize; }
    virtual void SetSize(int size);
    bool GetRequired() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment value) { FAlignment = value; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    int GetDisplayWidth() const { return FDisplayWidth; }
    void SetDisplayWidth(int value) { FDisplayWidth = value; }

    TDataSet* GetDataSet() const { return FDataSet; }
    // Attaches the field to a closed dataset as a persistent field (nullptr detaches).
    void SetDataSet(TDataSet* dataSet);
    // Index of the field's value in TRecordBuffer::Values while the dataset is open; for a data
    // field it is the index of its field definition. -1 when unbound.
    int GetSlot() const { return FSlot; }

    // The value of the dataset's current row (or of the row being edited or calculated).
    const Variant& GetValue() const;
    void SetValue(const Variant& value);
    void SetValue(Variant&& value);  // a value that needs no change is moved in, not copied
    bool GetIsNull() const { return GetValue().IsNull(); }
    void Clear() { SetValue(Variant()); }

    // NULL reads as "", 0, 0.0 or false.
    virtual std::string GetAsString() const;
    void SetAsString(const std::string& value) { SetValue(Variant(value)); }
    virtual int GetAsInteger() const;
    void SetAsInteger(int value) { SetValue(Variant(value)); }
    int64_t GetAsLargeInt() const { return GetValue().ToInteger(); }
    void SetAsLargeInt(int64_t value) { SetValue(Variant(static_cast<long long>(value))); }
    virtual double GetAsFloat() const;
    void SetAsFloat(double value) { SetValue(Variant(value)); }
    virtual bool GetAsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(Variant(value)); }
    rtl::TDateTime GetAsDateTime() const { return GetAsFloat(); }
    void SetAsDateTime(rtl::TDateTime value) { SetValue(Variant(value)); }

    // Turns a value into the form this field stores (text cut to width, numbers parsed, ...).
    // Empty text stores NULL in non-text fields.
    virtual Variant Coerce(const Variant& value) const;
    // Coerce of a value the caller gives up.
    virtual Variant CoerceMoved(Variant&& value) const { return Coerce(value); }

private:
    friend class TDataSet;
    TFieldType FDataType;
    int FSize;
    std::string FFieldName;
    std::string FDisplayLabel;
    std::string FName;
    TFieldKind FFieldKind = fkData;
    bool FRequired = false;
    bool FVisible = true;
    TAlignment FAlignment = taLeftJustify;
    int FDisplayWidth = 0;
    TDataSet* FDataSet = nullptr;
    int FSlot = -1;
};

// Text of at most Size characters (default 20); longer values are cut when written.
class TStringField : public TField {
public:
    explicit TStringField(int size = 20) : TField(ftString, size) {}
    Variant Coerce(const Variant& value) const override;
    Variant CoerceMoved(Variant&& value) const override;
};

class TIntegerField : public TField {
public:
    TIntegerField() : TField(ftInteger) { SetAlignment(taRightJustify); }
    std::string GetAsString() const override;
    Variant Coerce(const Variant& value) const override;
};

class TFloatField : public TField {
public:
    TFloatField() : TField(ftFloat) { SetAlignment(taRightJustify); }
    std::string GetAsString() const override;
    Variant Coerce(const Variant& value) const override;
};

class TBooleanField : public TField {
public:
    TBooleanField() : TField(ftBoolean) {}
    std::string GetAsString() const override;
    Variant Coerce(const Variant& value) const override;
};

// Date and time; text is read and written with the process's format settings.
class TDateTimeField : public TField {
public:
    TDateTimeField() : TField(ftDateTime) {}
    std::string GetAsString() const override;
    Variant Coerce(const Variant& value) const override;

protected:
    explicit TDateTimeField(TFieldType type) : TField(type) {}
};

// Whole days only: a time of day written into it is dropped.
class TDateField : public TDateTimeField {
public:
    TDateField() : TDateTimeField(ftDate) {}
    std::string GetAsString() const override;
    Variant Coerce(const Variant& value) const override;
};

// A time of day only: the date part is dropped.
class TTimeField : public TDateTimeField {
public:
    TTimeField() : TDateTimeField(ftTime) {}
    std::string GetAsString() const override;
    Variant Coerce(const Variant& value) const override;
};

// Text without a width limit.
class TMemoField : public TField {
public:
    TMemoField() : TField(ftMemo) {}
    Variant Coerce(const Variant& value) const override;
};

// A field object of the class that suits the type (TStringField for ftString, ...).
std::unique_ptr<TField> CreateFieldOfType(TFieldType type, int size);

// ---------------------------------------------------------------------------------------------
// Field and index definitions

class TFieldDef {
public:
    TFieldDef(std::string name, TFieldType dataType, int size, bool required)
        : FName(std::move(name)), FDataType(dataType), FSize(size), FRequired(required) {}
    const std::string& GetName() const { return FName; }
    TFieldType GetDataType() const { return FDataType; }
    int GetSize() const { return FSize; }
    bool GetRequired() const { return FRequired; }

private:
    std::string FName;
    TFieldType FDataType;
    int FSize;
    bool FRequired;
};

class TFieldDefs {
public:
    void Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false);
    void Clear() {
        FItems.clear();
        FByName.clear();
    }
    int GetCount() const { return static_cast<int>(FItems.size()); }
    const TFieldDef& GetItem(int index) const { return FItems.at(static_cast<size_t>(index)); }
    int IndexOf(std::string_view name) const;  // without case; -1 when missing

private:
    std::vector<TFieldDef> FItems;
    std::unordered_map<std::string, int> FByName;  // upper-case name -> index: results of many columns
};

class TIndexDef {
public:
    TIndexDef(std::string name, std::string fields, TIndexOptions options)
        : FName(std::move(name)), FFields(std::move(fields)), FOptions(options) {}
    const std::string& GetName() const { return FName; }
    const std::string& GetFields() const { return FFields; }  // "A;B"
    TIndexOptions GetOptions() const { return FOptions; }

private:
    std::string FName;
    std::string FFields;
    TIndexOptions FOptions;
};

class TIndexDefs {
public:
    explicit TIndexDefs(TDataSet* owner) : FOwner(owner) {}
    void Add(const std::string& name, const std::string& fields, TIndexOptions options = 0);
    void Clear();
    int GetCount() const { return static_cast<int>(FItems.size()); }
    const TIndexDef& GetItem(int index) const { return FItems.at(static_cast<size_t>(index)); }
    int IndexOf(std::string_view name) const;  // without case; -1 when missing

private:
    TDataSet* FOwner;
    std::vector<TIndexDef> FItems;
};

// ---------------------------------------------------------------------------------------------
// One row of a dataset.

// One flag a column, held in place for the first 64 columns so that a new row needs no block for them.
class TColumnFlags {
public:
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    void resize(size_t n) {
        if (n < FSize)
            for (size_t i = n; i < std::min<size_t>(FSize, InPlace); ++i) FBits &= ~(uint64_t(1) << i);
        FMore.resize(n > InPlace ? n - InPlace : 0);
        FSize = n;
    }
    void clear() { resize(0); }
    bool operator[](size_t i) const { return i < InPlace ? ((FBits >> i) & 1) != 0 : FMore[i - InPlace]; }
    void Set(size_t i) {
        if (i < InPlace)
            FBits |= uint64_t(1) << i;
        else
            FMore[i - InPlace] = true;
    }

private:
    static constexpr size_t InPlace = 64;
    uint64_t FBits = 0;
    size_t FSize = 0;
    std::vector<bool> FMore;
};

class TRecordBuffer {
public:
    // One value per slot: the columns (field definitions, in order), then the calculated fields.
    std::vector<Variant> Values;
    // The column values as loaded or last applied, kept from the first change of a loaded row on;
    // empty for an unchanged row and for a new row.
    std::vector<Variant> OldValues;
    // Per column: written since the row was loaded or last applied. Empty means none.
    TColumnFlags Changed;
    TUpdateStatus Status = usUnmodified;

    bool IsChanged(int slot) const {
        return slot >= 0 && static_cast<size_t>(slot) < Changed.size() && Changed[static_cast<size_t>(slot)];
    }
    // The value the storage holds for a column (the old value once the row was changed).
    const Variant& OriginalValue(int slot) const {
        return OldValues.empty() ? Values.at(static_cast<size_t>(slot)) : OldValues.at(static_cast<size_t>(slot));
    }
    // The row now matches its storage: unmodified, no old values, no changed columns.
    void MarkApplied() {
        Status = usUnmodified;
        OldValues.clear();
        Changed.clear();
    }
};

// ---------------------------------------------------------------------------------------------

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

#define QD_DATA_EVENT(Type, Name)                                  \
public:                                                            \
    const Type& Get##Name() const { return F##Name; }              \
    void Set##Name(Type handler) { F##Name = std::move(handler); } \
                                                                   \
private:                                                           \
    Type F##Name;

class TDataSet {
public:
    TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;
    virtual ~TDataSet();  // closes without events; persistent fields and data sources are detached

    // --- opening and state
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool GetActive() const { return FActive; }
    void SetActive(bool value);
    TDataSetState GetState() const { return FState; }
    const std::string& GetName() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }

    // --- structure
    TFieldDefs& GetFieldDefs() { return FFieldDefs; }
    TIndexDefs& GetIndexDefs() { return FIndexDefs; }
    int GetFieldCount() const { return static_cast<int>(FFields.size()); }
    TField& GetField(int index) const { return *FFields.at(static_cast<size_t>(index)); }
    TField* FindField(std::string_view name) const;    // without case; nullptr when missing
    TField& FieldByName(std::string_view name) const;  // raises "Field 'X' not found"

    // --- navigation
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool GetBof() const { return FBof; }
    bool GetEof() const { return FEof; }
    bool IsEmpty() const;
    int GetRecordCount() const;  // rows in view (0 while closed)
    int GetRecNo() const;        // 1-based; 0 when there is no row
    void SetRecNo(int value);    // values beyond the rows go to the first or last row
    bool Locate(std::string_view keyFields, const Variant& keyValue, TLocateOptions options = 0);
    bool Locate(std::string_view keyFields, const std::vector<Variant>& keyValues, TLocateOptions options = 0);

    // --- editing
    void Append();
    void Insert();
    void Edit();  // on an empty dataset: Insert
    void Post();
    void Cancel();
    void Delete();           // the row leaves the view at once
    void CheckBrowseMode();  // posts a modified edit, cancels an unmodified one
    bool GetModified() const { return FModified; }
    // The current row's pending-change status (usUnmodified without a row).
    TUpdateStatus GetUpdateStatus() const {
        const TRecordBuffer* record = ActiveBuffer();
        return record ? record->Status : usUnmodified;
    }
    void Refresh();

    // --- order: the index definitions, the current index ("" is the natural order)
    const std::string& GetIndexName() const { return FIndexName; }
    void SetIndexName(const std::string& name);
    // Exact match of the leading fields of the current index; moves there when found.
    bool FindKey(const std::vector<Variant>& keyValues);

    // --- filter
    bool GetFiltered() const { return FFiltered; }
    void SetFiltered(bool value);

    // --- controls
    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    QD_DATA_EVENT(TDataSetNotifyEvent, BeforeOpen)
    QD_DATA_EVENT(TDataSetNotifyEvent, AfterOpen)
    QD_DATA_EVENT(TDataSetNotifyEvent, BeforeClose)
    QD_DATA_EVENT(TDataSetNotifyEvent, AfterClose)
    QD_DATA_EVENT(TDataSetNotifyEvent, BeforeInsert)
    QD_DATA_EVENT(TDataSetNotifyEvent, AfterInsert)
    QD_DATA_EVENT(TDataSetNotifyEvent, BeforeEdit)
    QD_DATA_EVENT(TDataSetNotifyEvent, AfterEdit)
    QD_DATA_EVENT(TDataSetNotifyEvent, BeforePost)
    QD_DATA_EVENT(TDataSetNotifyEvent, AfterPost)
    QD_DATA_EVENT(TDataSetNotifyEvent, BeforeCancel)
    QD_DATA_EVENT(TDataSetNotifyEvent, AfterCancel)
    QD_DATA_EVENT(TDataSetNotifyEvent, BeforeDelete)
    QD_DATA_EVENT(TDataSetNotifyEvent, AfterDelete)
    QD_DATA_EVENT(TDataSetNotifyEvent, BeforeScroll)
    QD_DATA_EVENT(TDataSetNotifyEvent, AfterScroll)
    QD_DATA_EVENT(TDataSetNotifyEvent, OnNewRecord)
    QD_DATA_EVENT(TDataSetNotifyEvent, OnCalcFields)
    QD_DATA_EVENT(TFilterRecordEvent, OnFilterRecord)

protected:
    // =========================================================================================
    // Hooks for subclasses
    //
    // The base class keeps every row in memory (TRecordBuffer) with a cursor, the states, the
    // events, calculated fields, order, filter and data links. A subclass supplies the rows and
    // stores the changes:
    //
    // InternalOpen(): called by Open. Describe the columns in GetFieldDefs() (clear it first when
    //   the columns may differ from the last open) and load the rows with ClearRecords() and
    //   AddLoadedRecord(values), one value per field definition in order. After it returns the
    //   base binds the field objects by name without regard to case (a persistent data field
    //   without a column raises "Field 'X' not found"), makes the missing fields when there are
    //   no persistent ones, and goes to the first row. The default keeps the rows it has.
    // InternalClose(): called by Close after the rows are released from the cursor; the rows
    //   stay unless the subclass clears them (ClearRecords()).
    // InternalPost(record, inserting): called by Post after BeforePost and before the row is
    //   committed; `record` is the edited row: Values (new), OldValues (as loaded; empty for a
    //   new row), Changed (columns written), Status (usInserted or usModified). Write it at once
    //   and call record.MarkApplied(), or leave it pending for a later batch. A value put into
    //   record.Values here (an identity) is what the row keeps. Raising leaves the dataset in
    //   edit or insert state with the row unchanged.
    // InternalDelete(record): called by Delete after BeforeDelete. Return false when the row is
    //   gone for good (written at once, or nothing to write); return true to keep it as a
    //   pending deletion (Status becomes usDeleted, it is listed by GetDeletedRecords()). A new
    //   row that was never written is dropped either way. Raising keeps the row.
    // InternalRefresh(): called by Refresh in browse state: reload the rows (as InternalOpen).
    //   The cursor then stays on the same row number (or the last row).
    //
    // Batch writing (UpdateBatch of a subclass): walk GetRecords() for rows whose Status is not
    // usUnmodified and GetDeletedRecords(); after writing a row call RecordApplied(record), after
    // writing a deletion ForgetDeletedRecord(record). SetRecordValue writes a value (an identity)
    // into a stored row and tells the data links when it is the current row.
    // =========================================================================================
    virtual void InternalOpen() {}
    virtual void InternalClose() {}
    virtual void InternalPost(TRecordBuffer& record, bool inserting) {
        (void)record;
        (void)inserting;
    }
    virtual bool InternalDelete(TRecordBuffer& record) {
        (void)record;
        return false;
    }
    virtual void InternalRefresh() {}

    void ClearRecords();
    void AddLoadedRecord(std::vector<Variant> values);
    // A row added to an open dataset in browse state as loaded data (see TClientDataSet::AddRecord).
    void AddRecordInBrowse(std::vector<Variant> values);
    const std::vector<std::unique_ptr<TRecordBuffer>>& GetRecords() const { return FRecords; }
    const std::vector<std::unique_ptr<TRecordBuffer>>& GetDeletedRecords() const { return FDeleted; }
    void RecordApplied(TRecordBuffer& record);
    void ForgetDeletedRecord(TRecordBuffer& record);
    void SetRecordValue(TRecordBuffer& record, int slot, const Variant& value);
    // The row under the cursor (nullptr when none); the edit copy while editing.
    TRecordBuffer* GetActiveRecord() const { return ActiveBuffer(); }

    void CheckActive() const;
    void CheckInactive() const;
    void DataEvent(TDataEvent event, TField* field = nullptr);

private:
    friend class TField;
    friend class TDataSource;
    friend class TIndexDefs;

    struct TKeyPart {
        int Slot;
        bool CaseInsensitive;
    };

    // fields
    void AttachField(TField* field);
    void DetachField(TField* field);
    void BindFields();
    const Variant& GetFieldValue(const TField& field) const;
    void SetFieldValue(TField& field, Variant value);
    TRecordBuffer* ActiveBuffer() const;

    // order and view
    void ResolveIndex();
    int CompareKeys(const TRecordBuffer& a, const TRecordBuffer& b) const;
    bool Less(const TRecordBuffer* a, const TRecordBuffer* b) const;
    bool Accepts(TRecordBuffer& record);
    void RebuildView();
    void EnsureOrdered() const;
    bool SortViewByKeyBytes() const;
    bool SameKey(const std::vector<TKeyPart>& key, bool descending) const;
    void PlaceInView(TRecordBuffer* record, bool atCursor);
    void RemoveFromView(TRecordBuffer* record);
    void CheckUniqueKeys(const TRecordBuffer& record, const TRecordBuffer* self) const;

    // cursor
    void SetCursor(int pos);
    void PrefetchAhead(int step) const;
    void AfterMove();
    void CalculateFields(TRecordBuffer* record);
    void StartInsert(bool append);
    void PadRecord(TRecordBuffer& record) const;
    void Fire(const TDataSetNotifyEvent& handler);
    void SetState(TDataSetState state);
    void DiscardEdit();
    std::vector<TKeyPart> KeyOf(const std::string& fields, TIndexOptions options) const;

    std::string FName;
    bool FActive = false;
    TDataSetState FState = dsInactive;
    TFieldDefs FFieldDefs;
    TIndexDefs FIndexDefs;

    std::vector<TField*> FFields;      // in order; persistent or owned
    std::vector<TField*> FPersistent;  // attached by their owners
    std::vector<std::unique_ptr<TField>> FOwnedFields;
    std::vector<TField*> FSlotFields;  // slot -> field (nullptr when none)
    int FColumnCount = 0;              // field definitions bound at open
    int FSlotCount = 0;

    std::vector<std::unique_ptr<TRecordBuffer>> FRecords;  // natural order
    std::vector<std::unique_ptr<TRecordBuffer>> FDeleted;  // pending deletions
    // The rows shown, in the current order and passing the filter. With an index, rows posted
    // since the last ordering sit unsorted at the end until the next positioned operation.
    mutable std::vector<TRecordBuffer*> FView;
    mutable size_t FSortedCount = 0;
    // Once ordered, the view is what a rebuild would make of the rows (same rows, ties in natural
    // order); false after changes that a rebuild would order differently.
    bool FViewRebuilt = false;
    mutable int FPos = -1;
    TRecordBuffer* FCur = nullptr;
    bool FBof = true;
    bool FEof = true;

    std::unique_ptr<TRecordBuffer> FEdit;
    TRecordBuffer* FEditOrigin = nullptr;
    TRecordBuffer* FInsertBefore = nullptr;
    bool FAppending = false;
    bool FModified = false;
    TRecordBuffer* FCalcBuffer = nullptr;  // the row being calculated or filtered
    TDataSetState FSavedState = dsInactive;

    std::string FIndexName;
    std::vector<TKeyPart> FKey;
    bool FDescending = false;
    bool FFiltered = false;
    int FDisableCount = 0;
    std::vector<TDataSource*> FDataSources;
};

#undef QD_DATA_EVENT

// ---------------------------------------------------------------------------------------------
// Data sources and links

class TDataSource {
public:
    TDataSource() = default;
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;
    ~TDataSource();

    TDataSet* GetDataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    TDataSetState GetState() const { return FDataSet ? FDataSet->GetState() : dsInactive; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);

    const std::function<void(TField*)>& GetOnDataChange() const { return FOnDataChange; }
    void SetOnDataChange(std::function<void(TField*)> handler) { FOnDataChange = std::move(handler); }

private:
    friend class TDataSet;
    friend class TDataLink;
    void NotifyLinks(TDataEvent event, TField* field);
    void ActiveChanged();

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    std::vector<TDataLink*> FLinks;
    std::function<void(TField*)> FOnDataChange;
};

// Base of the objects that follow a data source.
class TDataLink {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    TDataSource* GetDataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* GetDataSet() const { return FDataSource ? FDataSource->GetDataSet() : nullptr; }
    bool GetActive() const;

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled() { DataSetChanged(); }
    virtual void EditingChanged() {}

private:
    void DataEvent(TDataEvent event, TField* field);
    void UpdateState();
    TDataSource* FDataSource = nullptr;
    bool FLinkActive = false;
};

// Follows one field: OnDataChange runs when that field changes and whenever the whole row does
// (a move, entering edit state, a new row, a post or cancel, the dataset opening).
class TFieldDataLink : public TDataLink {
public:
    const std::string& GetFieldName() const { return FFieldName; }
    void SetFieldName(std::string name);
    TField* GetField() const;  // nullptr while the dataset is closed or has no such field
    const std::function<void()>& GetOnDataChange() const { return FOnDataChange; }
    void SetOnDataChange(std::function<void()> handler) { FOnDataChange = std::move(handler); }

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* field) override;

private:
    std::string FFieldName;
    std::function<void()> FOnDataChange;
};

// ---------------------------------------------------------------------------------------------
// Reading a value: inline, since a walk over a table reads every field of every row.

const Variant& NullValue();  // the NULL that a field without a value reads as

inline TRecordBuffer* TDataSet::ActiveBuffer() const {
    if (FCalcBuffer) return FCalcBuffer;
    if (FState == dsEdit || FState == dsInsert) return FEdit.get();
    return FCur;
}

inline const Variant& TDataSet::GetFieldValue(const TField& field) const {
    if (!FActive || field.FSlot < 0) return NullValue();
    const TRecordBuffer* record = ActiveBuffer();
    if (!record || static_cast<size_t>(field.FSlot) >= record->Values.size()) return NullValue();
    return record->Values[static_cast<size_t>(field.FSlot)];
}

inline const Variant& TField::GetValue() const { return FDataSet ? FDataSet->GetFieldValue(*this) : NullValue(); }

}  // namespace data
