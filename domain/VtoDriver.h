#pragma once
// The driver object: a company's drivers (vt_driver), one row at a time, as typed properties over the
// field objects of a dataset, with calculated columns from the company's terminals, the derived name
// columns, filters and sort orders, and keyset navigation that runs one query per move and tells its
// subscribers around every change of the current driver.
//
//     auto drivers = CreateVtoDriver(company);        // dataset open on no row
//     drivers->SetFilterEmployed("A");                // drivers without a termination date
//     drivers->ActivateFilters();                     // stands on the first of them
//     for (drivers->First(); !drivers->Eof(); drivers->Next())
//         use(drivers->GetFullName(), drivers->GetIdNumber());
//     drivers->Release();                             // writes what is pending; then free it before the company
#include <functional>
#include <memory>
#include <string>

#include "domain/VtoObjectBase.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DB.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class TNameAddress;
class TQmStaticMemory;
class TRegionDao;
class TVtMemCompany;
class TVtoCompany;
class TVtoDriver;

// Called with the driver object before or after its current driver changes.
using TDriverChangeEvent = std::function<void(TVtoDriver& sender)>;

class TVtoDriver : public TVtoObject {
public:
    // Reads the company's regions and terminals into the in-memory company table. Build the object
    // through CreateVtoDriver, which also runs Init.
    explicit TVtoDriver(TVtoCompany* aCompany);
    ~TVtoDriver() override;

    // --- row operations (each tells the subscribers before and after)
    void Insert() override;
    void Delete() override;
    // Posts the row (both names empty: cancelled with "Required field(s) not set in Driver record
    // (FirstName, LastName)"), then writes the pending changes.
    void Post() override;
    // Failures read "Driver cannot save because: " followed by the reason.
    void UpdateBatch() override;
    int GetId() override;

    // --- navigation: the current driver is the dataset's one row, or none
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    // Every driver of the company at once, unsorted and unfiltered; no notification.
    virtual void FilterByEntireCompany() = 0;
    // The driver with that DriverId, whatever its company and the filter; nothing happens when it is
    // current already.
    virtual void FindById(int value) = 0;
    virtual void FindByParadoxId(int value) = 0;
    // The first driver of the view whose sort column equals the value; when none, back on the driver
    // that was current (if it is still in the view). Returns whether it was found.
    virtual bool FindBySortField(const std::string& value) = 0;
    // The first driver of the view whose sort column is at least the value, else the last one.
    virtual void FindNearest(const std::string& value) = 0;
    virtual void FindNearest(int value) = 0;
    // Re-reads the current driver's row.
    virtual void Refresh() = 0;
    // Objects told (BeforeDriverChange, AfterDriverChange) around every change; not owned.
    void Subscribe(TVtoCustomObject* aVtoCustomObject);
    void Unsubscribe(TVtoCustomObject* aVtoCustomObject);
    const TDriverChangeEvent& GetOnBeforeDriverChange() const { return FOnBeforeDriverChange; }
    void SetOnBeforeDriverChange(TDriverChangeEvent value) { FOnBeforeDriverChange = std::move(value); }
    const TDriverChangeEvent& GetOnAfterDriverChange() const { return FOnAfterDriverChange; }
    void SetOnAfterDriverChange(TDriverChangeEvent value) { FOnAfterDriverChange = std::move(value); }

    // --- filters; a change takes effect at the next ActivateFilters
    virtual void ActivateFilters();
    // Drops the clause; the filter properties keep their values.
    virtual void DeactivateFilters();
    void ClearDrivingTypeFilter() { FFilterDrivingType = "[All]"; }
    void ClearEmploymentTypeFilter() { FFilterEmploymentType = "[All]"; }
    void ClearEmployedFilter() { FFilterEmployed = "[All]"; }
    void ClearGroupCodeFilter() { FFilterGroupCode = "[All]"; }
    void ClearKeyFieldFilter() { FFilterKeyField = "[All]"; }
    void ClearManagerFilter() { FFilterManager = "[All]"; }
    void ClearTerminalIdFilter() { FFilterTerminalId = -1; }
    const std::string& GetFilterGroupCode() const { return FFilterGroupCode; }
    void SetFilterGroupCode(const std::string& value) { FFilterGroupCode = value; }
    // -1: no terminal filter.
    int GetFilterTerminalId() const { return FFilterTerminalId; }
    void SetFilterTerminalId(int value) { FFilterTerminalId = value; }
    const std::string& GetFilterManager() const { return FFilterManager; }
    void SetFilterManager(const std::string& value) { FFilterManager = value; }
    // Letters F, P, I.
    const std::string& GetFilterEmploymentType() const { return FFilterEmploymentType; }
    void SetFilterEmploymentType(const std::string& value) { FFilterEmploymentType = value; }
    // Letters T (terminated) and A (active).
    const std::string& GetFilterEmployed() const { return FFilterEmployed; }
    void SetFilterEmployed(const std::string& value) { FFilterEmployed = value; }
    // Letters L, K, R.
    const std::string& GetFilterDrivingType() const { return FFilterDrivingType; }
    void SetFilterDrivingType(const std::string& value) { FFilterDrivingType = value; }
    // Leading text of the sort column.
    const std::string& GetFilterKeyField() const { return FFilterKeyField; }
    void SetFilterKeyField(const std::string& value) { FFilterKeyField = value; }
    bool GetFilterOnlyDriversNeedAudit() const { return FFilterOnlyDriversNeedAudit; }
    void SetFilterOnlyDriversNeedAudit(bool value) { FFilterOnlyDriversNeedAudit = value; }
    bool GetFilterRecentAndActiveDrivers() const { return FFilterRecentAndActiveDrivers; }
    void SetFilterRecentAndActiveDrivers(bool value) { FFilterRecentAndActiveDrivers = value; }
    // A named filter set in the area `user` of a store; nothing happens without a store.
    void LoadFilters(const std::string& user, const std::string& filterName, TQmStaticMemory* sm);
    void SaveFilters(const std::string& user, const std::string& filterName, TQmStaticMemory* sm);

    // --- sort order: "Id", "Name", "Ssn", "AltId", "Soundex", or "None" (by DriverId) for any other text
    const std::string& GetSortBy() const { return FSortBy; }
    virtual void SetSortBy(const std::string& Value);
    // The current driver's sort value as text.
    std::string GetSortFieldValue();
    // The sort value with the name or the IdNumber beside it, for display.
    std::string GetBeautifiedSortByValue();

    // --- the address the driver reports to: the company's, the region's or the terminal's
    void GetWorkAddress(TNameAddress& nameAddress);
    void ClearExpireDate8();
    void ClearTerminationDate();

    // --- upkeep (VtoDriverMaintenance.cpp)
    // Through the dataset: Insert, the five values, Post; no check against a duplicate IdNumber.
    void Add(const std::string& aFirstName, const std::string& aMiddleInitial, const std::string& aLastName,
             const std::string& aIdNumber, const std::string& aSsn);
    // One insert of a driver with driving type "OTR" (or the one given), refused with "Cannot add a new
    // driver because a driver with that Id Number already exists: " when the company has that IdNumber.
    // Neither moves the object. They do nothing here; the Ado class implements them.
    virtual void Add(const std::string& aIdNumber, const std::string& aFirstName, const std::string& aMiddleInitial,
                     const std::string& aLastName, const std::string& aAlternateId, const std::string& aEmploymentType,
                     rtl::TDateTime aHireDate, int aTerminalId);
    virtual void Add(const std::string& aIdNumber, const std::string& aFirstName, const std::string& aMiddleInitial,
                     const std::string& aLastName, const std::string& aAlternateId, const std::string& aEmploymentType,
                     rtl::TDateTime aHireDate, int aTerminalId, const std::string& aDrivingType);
    // The current driver's id in the Paradox-based data: its mapping row's code, else its DriverId.
    virtual int GetParadoxId() = 0;
    // Changes the current driver's mapping row or adds one; refused for no driver and for a code that
    // another driver of the company has.
    virtual void SetParadoxId(int Value) = 0;
    virtual bool IdNumberExists(const std::string& value) = 0;
    // Flags the current driver, read fresh from the database, as in use by userCode. False when there is
    // no driver, when anyone holds it already, or when the save fails (someone took it meanwhile).
    virtual bool Lock(const std::string& userCode);
    // Clears the current driver's flag.
    virtual void Unlock();
    virtual void UnlockAllDrivers();
    // Deletes the drivers one by one.
    virtual void DeleteAll();
    virtual int GetTotalDriverCount() { return 0; }
    virtual int GetTerminatedDriverCount() { return 0; }
    virtual int GetActiveDriverCount() { return 0; }
    // Sets ExpireDate8 of every active driver of the company that has none, then stands on the first.
    virtual void GlobalChangeLastExpireDate(rtl::TDateTime value) = 0;
    // The company's drivers whose IdNumber, last or first name starts with the text, each once, as
    // "IdNumber (FullName)" with a TDriverObject that the list owns; the caller owns the list.
    virtual std::unique_ptr<rtl::TStringList> FindMatches(const std::string& searchText) = 0;

    // --- the drivers at once, for a list view (VtoDriverList.cpp)
    // An open, empty list in the summary layout (11 fields) or the detailed one (23); the caller owns it.
    std::unique_ptr<data::TClientDataSet> CreateDriverListDataset(bool details);
    // Replaces the rows of a list made by CreateDriverListDataset(details) with the company's drivers
    // under the current filter. A summary list then steers the object: scrolling it moves to the row's
    // driver, so clear its AfterScroll event (or free it) before the object goes.
    virtual void PopulateDriverListDataSet(data::TClientDataSet& memTbl, bool details) = 0;

    // --- properties of the current row; NULL reads as "", 0 or false; setters put the dataset into
    // edit state first (on an empty dataset that starts a new row)
    std::string GetAddress() const { return FFieldAddress->GetAsString(); }
    void SetAddress(const std::string& value) { SetText(*FFieldAddress, value); }
    std::string GetAltFuelCard() const { return FFieldAltFuelCard->GetAsString(); }
    void SetAltFuelCard(const std::string& value) { SetText(*FFieldAltFuelCard, value); }
    std::string GetAltIdNumber() const { return FFieldAltIdNumber->GetAsString(); }
    void SetAltIdNumber(const std::string& value) { SetText(*FFieldAltIdNumber, value); }
    std::string GetAltPhone() const { return FFieldAltPhone->GetAsString(); }
    void SetAltPhone(const std::string& value) { SetText(*FFieldAltPhone, value); }
    rtl::TDateTime GetBirthDate() const { return FFieldBirthDate->GetAsDateTime(); }
    void SetBirthDate(rtl::TDateTime value) { SetDate(*FFieldBirthDate, value); }
    std::string GetCity() const { return FFieldCity->GetAsString(); }
    void SetCity(const std::string& value) { SetText(*FFieldCity, value); }
    int GetCompanyId() const { return FFieldCompanyId->GetAsInteger(); }
    // The company object's name (not the calculated column).
    std::string GetCompanyName() const;
    virtual std::string GetDefaultJurisdiction() const { return FFieldDefaultJurisdiction->GetAsString(); }
    virtual double GetDefaultSpeedLimit() const { return FFieldDefaultSpeedLimit->GetAsFloat(); }
    std::string GetDriverPassword() const { return FFieldDriverPassword->GetAsString(); }
    void SetDriverPassword(const std::string& value) { SetText(*FFieldDriverPassword, value); }
    std::string GetEmploymentType() const { return FFieldEmploymentType->GetAsString(); }
    void SetEmploymentType(const std::string& value) { SetText(*FFieldEmploymentType, value); }
    virtual std::string GetDrivingType() const = 0;
    virtual void SetDrivingType(const std::string& value) = 0;
    // The Eastern time-zone delta that applies to the driver.
    virtual int GetTimezoneId() const { return FFieldTimezoneId->GetAsInteger(); }
    virtual std::string GetEmail() const { return FFieldEmail->GetAsString(); }
    virtual void SetEmail(const std::string& value) { SetText(*FFieldEmail, value); }
    std::string GetEmergencyContact() const { return FFieldEmergencyContact->GetAsString(); }
    void SetEmergencyContact(const std::string& value) { SetText(*FFieldEmergencyContact, value); }
    std::string GetEmergencyPhone() const { return FFieldEmergencyPhone->GetAsString(); }
    void SetEmergencyPhone(const std::string& value) { SetText(*FFieldEmergencyPhone, value); }
    // ExpireDate1 to ExpireDate20 (columns Exp1 to Exp20).
    rtl::TDateTime GetExpireDate(int number) const { return ExpireField(number).GetAsDateTime(); }
    void SetExpireDate(int number, rtl::TDateTime value) { SetDate(ExpireField(number), value); }
    std::string GetExpireDateFieldName(int number) const { return ExpireField(number).GetFieldName(); }
    std::string GetFirstName() const { return FFieldFirstName->GetAsString(); }
    void SetFirstName(const std::string& value) { SetText(*FFieldFirstName, value); }
    std::string GetFuelCard() const { return FFieldFuelCard->GetAsString(); }
    void SetFuelCard(const std::string& value) { SetText(*FFieldFuelCard, value); }
    std::string GetFullName() const { return FFieldFullName->GetAsString(); }
    std::string GetGroupCode() const { return FFieldGroupCode->GetAsString(); }
    void SetGroupCode(const std::string& value) { SetText(*FFieldGroupCode, value); }
    virtual rtl::TDateTime GetHireDate() const { return FFieldHireDate->GetAsDateTime(); }
    void SetHireDate(rtl::TDateTime value) { SetDate(*FFieldHireDate, value); }
    std::string GetIdNumber() const { return FFieldIdNumber->GetAsString(); }
    void SetIdNumber(const std::string& value) { SetText(*FFieldIdNumber, value); }
    std::string GetInUseByUser() const { return FFieldInUseByUser->GetAsString(); }
    void SetInUseByUser(const std::string& value) { SetText(*FFieldInUseByUser, value); }
    std::string GetLastName() const { return FFieldLastName->GetAsString(); }
    void SetLastName(const std::string& value) { SetText(*FFieldLastName, value); }
    std::string GetLicenseStateNumber() const { return FFieldLicenseStateNumber->GetAsString(); }
    void SetLicenseStateNumber(const std::string& value) { SetText(*FFieldLicenseStateNumber, value); }
    std::string GetLicenseState() const { return FFieldLicenseState->GetAsString(); }
    void SetLicenseState(const std::string& value) { SetText(*FFieldLicenseState, value); }
    std::string GetLicenseNumber() const { return FFieldLicenseNumber->GetAsString(); }
    void SetLicenseNumber(const std::string& value) { SetText(*FFieldLicenseNumber, value); }
    rtl::TDateTime GetLicenseExpireDate() const { return FFieldLicenseExpireDate->GetAsDateTime(); }
    void SetLicenseExpireDate(rtl::TDateTime value) { SetDate(*FFieldLicenseExpireDate, value); }
    std::string GetLicenseNotes() const { return FFieldLicenseNotes->GetAsString(); }
    void SetLicenseNotes(const std::string& value) { SetText(*FFieldLicenseNotes, value); }
    // The time of day of the driver's log start.
    virtual rtl::TDateTime GetLogStartTime() const;
    std::string GetManagerCode() const { return FFieldManagerCode->GetAsString(); }
    void SetManagerCode(const std::string& value) { SetText(*FFieldManagerCode, value); }
    std::string GetMiddleInitial() const { return FFieldMiddleInitial->GetAsString(); }
    void SetMiddleInitial(const std::string& value) { SetText(*FFieldMiddleInitial, value); }
    virtual bool GetNeedsAudit() const = 0;
    virtual void SetNeedsAudit(bool value) = 0;
    // vt_driver has no deletion flag: Deleted reads False, a write is ignored, and its column name is empty.
    virtual bool GetDeleted() const = 0;
    virtual void SetDeleted(bool value) = 0;
    std::string GetNotes() const { return FFieldNotes->GetAsString(); }
    void SetNotes(const std::string& value) { SetText(*FFieldNotes, value); }
    std::string GetPhone() const { return FFieldPhone->GetAsString(); }
    void SetPhone(const std::string& value) { SetText(*FFieldPhone, value); }
    std::string GetPostalCode() const { return FFieldPostalCode->GetAsString(); }
    void SetPostalCode(const std::string& value) { SetText(*FFieldPostalCode, value); }
    // "C": the company's address, "R": the region's, anything else: the terminal's.
    std::string GetRespondsTo() const { return FFieldRespondsTo->GetAsString(); }
    void SetRespondsTo(const std::string& value) { SetText(*FFieldRespondsTo, value); }
    int GetRegionId() const { return FFieldRegionId->GetAsInteger(); }
    std::string GetRegionName() const { return FFieldRegionName->GetAsString(); }
    std::string GetReservedType() const { return FFieldReservedType->GetAsString(); }
    void SetReservedType(const std::string& value) { SetText(*FFieldReservedType, value); }
    std::string GetSoundex() const { return FFieldSoundex->GetAsString(); }
    std::string GetSsn() const { return FFieldSsn->GetAsString(); }
    void SetSsn(const std::string& value) { SetText(*FFieldSsn, value); }
    std::string GetState() const { return FFieldState->GetAsString(); }
    void SetState(const std::string& value) { SetText(*FFieldState, value); }
    // The TerminalParadoxId column.
    int GetTerminalId() const { return FFieldTerminalId->GetAsInteger(); }
    void SetTerminalId(int value);
    std::string GetTerminalName() const { return FFieldTerminalName->GetAsString(); }
    rtl::TDateTime GetTerminationDate() const { return FFieldTerminationDate->GetAsDateTime(); }
    void SetTerminationDate(rtl::TDateTime value) { SetDate(*FFieldTerminationDate, value); }
    bool GetTruckEdited() const { return FFieldTruckEdited->GetAsBoolean(); }
    void SetTruckEdited(bool value);
    bool GetExcludeFromGpsAudit() const { return FFieldExcludeFromGpsAudit->GetAsBoolean(); }
    virtual void SetExcludeFromGpsAudit(bool value) { (void)value; }

    // --- column names
    std::string GetAddressFieldName() const { return FFieldAddress->GetFieldName(); }
    std::string GetAltFuelCardFieldName() const { return FFieldAltFuelCard->GetFieldName(); }
    std::string GetAltIdNumberFieldName() const { return FFieldAltIdNumber->GetFieldName(); }
    std::string GetAltPhoneFieldName() const { return FFieldAltPhone->GetFieldName(); }
    std::string GetBirthDateFieldName() const { return FFieldBirthDate->GetFieldName(); }
    std::string GetCityFieldName() const { return FFieldCity->GetFieldName(); }
    std::string GetCompanyIdFieldName() const { return FFieldCompanyId->GetFieldName(); }
    std::string GetDriverIdFieldName() const { return FFieldDriverId->GetFieldName(); }
    std::string GetDriverPasswordFieldName() const { return FFieldDriverPassword->GetFieldName(); }
    std::string GetEmploymentTypeFieldName() const { return FFieldEmploymentType->GetFieldName(); }
    std::string GetDrivingTypeFieldName() const { return "DrivingType"; }
    std::string GetEmailFieldName() const { return FFieldEmail->GetFieldName(); }
    std::string GetEmergencyContactFieldName() const { return FFieldEmergencyContact->GetFieldName(); }
    std::string GetEmergencyPhoneFieldName() const { return FFieldEmergencyPhone->GetFieldName(); }
    std::string GetFirstNameFieldName() const { return FFieldFirstName->GetFieldName(); }
    std::string GetFullNameFieldName() const { return FFieldFullName->GetFieldName(); }
    std::string GetFuelCardFieldName() const { return FFieldFuelCard->GetFieldName(); }
    std::string GetGroupCodeFieldName() const { return FFieldGroupCode->GetFieldName(); }
    std::string GetHireDateFieldName() const { return FFieldHireDate->GetFieldName(); }
    std::string GetInUseByUserFieldName() const { return FFieldInUseByUser->GetFieldName(); }
    std::string GetIdNumberFieldName() const { return FFieldIdNumber->GetFieldName(); }
    std::string GetLastNameFieldName() const { return FFieldLastName->GetFieldName(); }
    std::string GetLicenseStateNumberFieldName() const { return FFieldLicenseStateNumber->GetFieldName(); }
    std::string GetLicenseExpireDateFieldName() const { return FFieldLicenseExpireDate->GetFieldName(); }
    std::string GetLicenseNotesFieldName() const { return FFieldLicenseNotes->GetFieldName(); }
    std::string GetManagerCodeFieldName() const { return FFieldManagerCode->GetFieldName(); }
    std::string GetMiddleInitialFieldName() const { return FFieldMiddleInitial->GetFieldName(); }
    virtual std::string GetNeedsAuditFieldName() const = 0;
    virtual std::string GetDeletedFieldName() const = 0;
    std::string GetNotesFieldName() const { return FFieldNotes->GetFieldName(); }
    std::string GetPhoneFieldName() const { return FFieldPhone->GetFieldName(); }
    std::string GetPostalCodeFieldName() const { return FFieldPostalCode->GetFieldName(); }
    std::string GetReservedTypeFieldName() const { return FFieldReservedType->GetFieldName(); }
    std::string GetRespondsToFieldName() const { return FFieldRespondsTo->GetFieldName(); }
    std::string GetSoundexFieldName() const { return FFieldSoundex->GetFieldName(); }
    std::string GetSsnFieldName() const { return FFieldSsn->GetFieldName(); }
    std::string GetStateFieldName() const { return FFieldState->GetFieldName(); }
    std::string GetTerminalIdFieldName() const { return FFieldTerminalId->GetFieldName(); }
    std::string GetTerminationDateFieldName() const { return FFieldTerminationDate->GetFieldName(); }
    std::string GetTruckEditedFieldName() const { return FFieldTruckEdited->GetFieldName(); }
    std::string GetExcludeFromGpsAuditFieldName() const { return "ExcludeFromGpsAudit"; }
    std::string GetLicenseStateFieldName() const { return "DriverLicenseState"; }
    std::string GetLicenseNumberFieldName() const { return "DriverLicenseNumber"; }

    // The in-memory company table the calculated columns come from; built once, with the object.
    TVtMemCompany* GetVtMemCompany() const { return FVtMemCompany.get(); }
    // Whether the company uses districts; read once, when the object is built.
    bool GetDistrictsEnabled() const { return DistrictsEnabled; }

    // Trim(last + ", " + first + " " + middleInitial): the separators stay when a part is empty.
    static std::string ComposeFullName(const std::string& first, const std::string& middleInitial,
                                       const std::string& last);
    // The soundex code of a name: its first character as it is, then at most three digits.
    static std::string Soundex(const std::string& name);

protected:
    // The name links, the sort and filter defaults, DistrictsEnabled.
    void InitObject() override;
    void CreateFields() override;
    void BindFields() override;
    void FreeFields() override;
    void DoCalcFields(data::TDataSet& dataSet) override;
    void DoNewRecord(data::TDataSet& dataSet) override;

    // The dataset-level moves under the driver's own navigation.
    virtual void MoveFirst();
    virtual void MoveLast();
    virtual void MoveNext();
    virtual void MovePrior();
    // Moves to the driver only when it passes the current clause; else back on the current driver.
    virtual bool LocateDriverInView(int driverId) = 0;
    virtual void MoveToDriver(int driverId) = 0;
    // LocateDriverInView with the DriverId of the given dataset's current row.
    bool MoveToRowDriver(data::TDataSet& dataSet);
    void NotifyBeforeDriverChange();
    void NotifyAfterDriverChange();

    // Recomputes FullName and Soundex from the names while the row is edited or inserted.
    virtual void UpdateNameFields();
    // The dataset's before-post check.
    void ValidateRequiredNames();

    // Clause builders. A part is " " + column + operator + value + " "; "[StartsWith]" makes it a
    // like pattern; a value that is '[All]' adds nothing.
    std::string AddFilterClause(const std::string& clause, const std::string& fieldName, const std::string& op,
                                const std::string& value);
    std::string AddOrFilterClause(const std::string& clause, const std::string& fieldName, const std::string& op,
                                  const std::string& value, const std::string& joiner);
    // -1 adds nothing.
    std::string AddIntFilterClause(const std::string& clause, const std::string& fieldName, const std::string& op,
                                   int value);
    virtual std::string ColumnExpression(const std::string& column) { return column; }
    virtual std::string LikeClause(const std::string& value) = 0;
    // " and " + the clause, or nothing when there is none.
    std::string FilterSuffix() const;
    // The sort value as an SQL literal: digits for "None", quoted text for the others.
    std::string SortValueLiteral();

    void SetText(data::TField& field, const std::string& value);
    void SetDate(data::TField& field, rtl::TDateTime value);
    data::TDateField& ExpireField(int number) const;

    std::unique_ptr<data::TFieldDataLink> FFieldLastNameDataLink;
    std::unique_ptr<data::TFieldDataLink> FFieldFirstNameDataLink;
    std::unique_ptr<data::TFieldDataLink> FFieldMiddleInitialDataLink;

    std::unique_ptr<data::TStringField> FFieldAddress;
    std::unique_ptr<data::TStringField> FFieldAltFuelCard;
    std::unique_ptr<data::TStringField> FFieldAltIdNumber;
    std::unique_ptr<data::TStringField> FFieldAltPhone;
    std::unique_ptr<data::TDateField> FFieldBirthDate;
    std::unique_ptr<data::TStringField> FFieldCity;
    std::unique_ptr<data::TIntegerField> FFieldCompanyId;
    std::unique_ptr<data::TStringField> FFieldCompanyName;
    std::unique_ptr<data::TStringField> FFieldDefaultJurisdiction;
    std::unique_ptr<data::TFloatField> FFieldDefaultSpeedLimit;
    std::unique_ptr<data::TIntegerField> FFieldDriverId;
    std::unique_ptr<data::TStringField> FFieldDriverPassword;
    std::unique_ptr<data::TStringField> FFieldEmploymentType;
    std::unique_ptr<data::TStringField> FFieldDrivingType;
    std::unique_ptr<data::TIntegerField> FFieldTimezoneId;
    std::unique_ptr<data::TStringField> FFieldEmail;
    std::unique_ptr<data::TStringField> FFieldEmergencyContact;
    std::unique_ptr<data::TStringField> FFieldEmergencyPhone;
    std::unique_ptr<data::TDateField> FFieldExpireDate[20];  // Exp1 to Exp20
    std::unique_ptr<data::TStringField> FFieldFirstName;
    std::unique_ptr<data::TStringField> FFieldFuelCard;
    std::unique_ptr<data::TStringField> FFieldFullName;
    std::unique_ptr<data::TStringField> FFieldGroupCode;
    std::unique_ptr<data::TDateField> FFieldHireDate;
    std::unique_ptr<data::TStringField> FFieldIdNumber;
    std::unique_ptr<data::TStringField> FFieldInUseByUser;
    std::unique_ptr<data::TStringField> FFieldLastName;
    std::unique_ptr<data::TStringField> FFieldLicenseStateNumber;
    std::unique_ptr<data::TStringField> FFieldLicenseState;
    std::unique_ptr<data::TStringField> FFieldLicenseNumber;
    std::unique_ptr<data::TDateField> FFieldLicenseExpireDate;
    std::unique_ptr<data::TStringField> FFieldLicenseNotes;
    std::unique_ptr<data::TTimeField> FFieldLogStartTime;
    std::unique_ptr<data::TStringField> FFieldManagerCode;
    std::unique_ptr<data::TStringField> FFieldMiddleInitial;
    std::unique_ptr<data::TMemoField> FFieldNotes;
    std::unique_ptr<data::TStringField> FFieldPhone;
    std::unique_ptr<data::TStringField> FFieldPostalCode;
    std::unique_ptr<data::TStringField> FFieldRespondsTo;
    std::unique_ptr<data::TIntegerField> FFieldRegionId;
    std::unique_ptr<data::TStringField> FFieldRegionName;
    std::unique_ptr<data::TStringField> FFieldReservedType;
    std::unique_ptr<data::TStringField> FFieldSoundex;
    std::unique_ptr<data::TStringField> FFieldSsn;
    std::unique_ptr<data::TStringField> FFieldState;
    std::unique_ptr<data::TIntegerField> FFieldTerminalId;
    std::unique_ptr<data::TStringField> FFieldTerminalName;
    std::unique_ptr<data::TDateField> FFieldTerminationDate;
    std::unique_ptr<data::TBooleanField> FFieldTruckEdited;
    std::unique_ptr<data::TBooleanField> FFieldExcludeFromGpsAudit;

    // The filter state; the clause is built by ActivateFilters, a bare condition or empty.
    std::string FCombinedFilterClause;
    std::string FFilterDrivingType;
    std::string FFilterEmploymentType;
    std::string FFilterEmployed;
    std::string FFilterGroupCode;
    std::string FFilterKeyField;
    std::string FFilterManager;
    int FFilterTerminalId = -1;
    // The current driver's cached Paradox id; 0 until looked up, reset after every notified move.
    int FParadoxId = 0;
    TDriverChangeEvent FOnAfterDriverChange;
    TDriverChangeEvent FOnBeforeDriverChange;
    std::unique_ptr<TVtMemCompany> FVtMemCompany;
    // The sort state: the key, its column, and whether the column alone orders without ties.
    std::string FSortBy;
    std::string FSortFieldName;
    bool FSortIsUnique = false;
    TVtoCustomObjectList FSubscribers;

private:
    // Drops what a failed Lock left to save.
    void DiscardLockChange() noexcept;

    bool DistrictsEnabled = false;
    std::unique_ptr<TRegionDao> FRegionDao;
    bool FFilterOnlyDriversNeedAudit = false;
    bool FFilterRecentAndActiveDrivers = false;
};

// The driver object on the Vantrell database.
class TVtoAdoDriver : public TVtoDriver {
public:
    // The lock type of the dataset and of qry; each Post is written at once by default.
    explicit TVtoAdoDriver(TVtoCompany* aCompany, ado::TADOLockType lockType = ado::ltOptimistic);
    ~TVtoAdoDriver() override;

    // Both true exactly when the last move found no driver.
    bool Bof() override;
    // The number of the company's drivers that pass the clause; does not move.
    int RecordCount() override;

    void ActivateFilters() override;
    void DeactivateFilters() override;
    void FilterByEntireCompany() override;
    void FindById(int value) override;
    void FindByParadoxId(int value) override;
    bool FindBySortField(const std::string& value) override;
    void FindNearest(const std::string& value) override;
    void FindNearest(int value) override;
    void Refresh() override;

    std::string GetDrivingType() const override { return FFieldDrivingType->GetAsString(); }
    void SetDrivingType(const std::string& value) override;
    bool GetNeedsAudit() const override { return FFieldNeedsAudit->GetAsBoolean(); }
    void SetNeedsAudit(bool value) override;
    std::string GetNeedsAuditFieldName() const override { return FFieldNeedsAudit->GetFieldName(); }
    bool GetDeleted() const override { return false; }
    void SetDeleted(bool) override {}
    std::string GetDeletedFieldName() const override { return ""; }
    void SetExcludeFromGpsAudit(bool value) override;

    using TVtoDriver::Add;
    void Add(const std::string& aIdNumber, const std::string& aFirstName, const std::string& aMiddleInitial,
             const std::string& aLastName, const std::string& aAlternateId, const std::string& aEmploymentType,
             rtl::TDateTime aHireDate, int aTerminalId) override;
    void Add(const std::string& aIdNumber, const std::string& aFirstName, const std::string& aMiddleInitial,
             const std::string& aLastName, const std::string& aAlternateId, const std::string& aEmploymentType,
             rtl::TDateTime aHireDate, int aTerminalId, const std::string& aDrivingType) override;
    // Moves to the driver mapped to the Paradox id, or creates one ("driver, new") and maps it, and leaves
    // it in edit state with CompanyId set; the caller fills it and posts.
    void AddViaParadoxId(int aParadoxId);
    int GetParadoxId() override;
    void SetParadoxId(int Value) override;
    bool IdNumberExists(const std::string& value) override;
    // One update for every driver of the company, whatever the view; then the first driver of the view.
    void UnlockAllDrivers() override;
    // The dependent rows of the company's drivers, then every driver of the company (the filter clause
    // is set aside meanwhile).
    void DeleteAll() override;
    // These count the drivers of every company in the database, judged by today's date.
    int GetTotalDriverCount() override;
    int GetTerminatedDriverCount() override;
    int GetActiveDriverCount() override;
    void GlobalChangeLastExpireDate(rtl::TDateTime value) override;
    std::unique_ptr<rtl::TStringList> FindMatches(const std::string& searchText) override;
    void PopulateDriverListDataSet(data::TClientDataSet& memTbl, bool details) override;

protected:
    // The driver's part, then qry and cmd on the company's connection.
    void InitObject() override;
    std::unique_ptr<data::TDataSet> CreateDataSet() override;
    void CreateFields() override;
    void BindFields() override;
    void FreeFields() override;
    void DoNewRecord(data::TDataSet& dataSet) override;

    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrior() override;
    bool LocateDriverInView(int driverId) override;
    void MoveToDriver(int driverId) override;
    // " like '<value>%' ", the value's single quotes doubled.
    std::string LikeClause(const std::string& value) override;

    std::unique_ptr<ado::TADOCommand> cmd;
    std::unique_ptr<ado::TADODataSet> qry;
    std::unique_ptr<data::TBooleanField> FFieldNeedsAudit;
    ado::TADOLockType FLockType;

private:
    std::string OrderByClause(int direction) const;
    std::string KeysetWhereClause(int direction, bool ties);
    void KeysetStep(int direction);
    // Runs a statement on qry and returns the integer of its first row's column.
    int QueryInteger(const std::string& sql, const std::string& column);
    // The before-delete handler: removes the driver's Paradox id mapping.
    void DeleteDriverXlate();
    std::string AdoIdText() const;
    // The Paradox id of any driver, on a query of its own; no cache.
    int GetParadoxIdOf(int driverId);
    // Whether a driver has a mapping row of the company: it then answers to its mapped code only.
    bool HasMappingRow(int driverId);
    // Whether a driver of the company answers to its DriverId, having no mapping row.
    bool AnswersByDriverId(int driverId);
    // Adds the drivers whose column is like the pattern, unless their text is listed already.
    void DoFindMatches(const std::string& pattern, const std::string& column, rtl::TStringList& list);
    int CountDrivers(const std::string& sql, const std::string& column);
};

// A TVtoAdoDriver for the company, built and opened on no row; the caller owns it and frees it before
// the company.
std::unique_ptr<TVtoDriver> CreateVtoDriver(TVtoCompany* aCompany);
