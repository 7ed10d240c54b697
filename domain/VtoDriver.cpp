// The driver record: construction, fields, calculated and derived columns, saving, the work address.
#include "domain/VtoDriver.h"

#include "domain/NameAddress.h"
#include "domain/RegionDao.h"
#include "domain/ScopedSettings.h"
#include "domain/VtMemCompanies.h"
#include "domain/VtoCompany.h"
#include "foundation/Log4Zerin.h"

using namespace rtl;

// ---------------------------------------------------------------------------------------------
// TVtoDriver: life cycle

TVtoDriver::TVtoDriver(TVtoCompany* aCompany) : TVtoObject(aCompany) {
    // The region DAO is made first because the company table is handed a pointer to it.
    FRegionDao = TRegionDao::CreateRegionDao(aCompany);
    FVtMemCompany = std::make_unique<TVtMemCompany>(aCompany, FRegionDao.get());
}

void TVtoDriver::InitObject() {
    // The base runs first; the name links below are pointed at its data source.
    TVtoObject::InitObject();
    // Read only at the end of this method, for the District/Enabled setting.
    std::unique_ptr<TScopedSettings> settings = TScopedSettings::CreateScopedSettings();

    FFieldLastNameDataLink = std::make_unique<data::TFieldDataLink>();
    FFieldFirstNameDataLink = std::make_unique<data::TFieldDataLink>();
    FFieldMiddleInitialDataLink = std::make_unique<data::TFieldDataLink>();
    // Each of the three name columns gets its own link. A change to any of them, seen through the
    // data source, recomputes FullName and Soundex.
    const std::pair<data::TFieldDataLink*, std::string> links[] = {
        {FFieldLastNameDataLink.get(), GetLastNameFieldName()},
        {FFieldFirstNameDataLink.get(), GetFirstNameFieldName()},
        {FFieldMiddleInitialDataLink.get(), GetMiddleInitialFieldName()},
    };
    for (const auto& [link, fieldName] : links) {
        link->SetDataSource(GetDataSource());
        link->SetFieldName(fieldName);
        link->SetOnDataChange([this] { UpdateNameFields(); });
    }

    // The sort and every filter are reset, so a new object starts unsorted and unfiltered.
    SetSortBy("");
    ClearDrivingTypeFilter();
    ClearEmploymentTypeFilter();
    ClearEmployedFilter();
    ClearGroupCodeFilter();
    ClearKeyFieldFilter();
    ClearManagerFilter();
    ClearTerminalIdFilter();
    FFilterOnlyDriversNeedAudit = false;
    FFilterRecentAndActiveDrivers = false;

    // A company whose settings cannot be read works without districts.
    try {
        // Document scope, section "District", key "Enabled"; false when the key is unset.
        DistrictsEnabled = settings->LoadBool(scDocument, "District", "Enabled", false);
    } catch (const std::exception&) {
        DistrictsEnabled = false;
    }
}

TVtoDriver::~TVtoDriver() {
    // The dataset outlives this part of the object: its handlers must not reach the members freed here.
    if (data::TDataSet* dataSet = GetDataSet()) {
        dataSet->SetOnCalcFields(nullptr);
        dataSet->SetOnNewRecord(nullptr);
        dataSet->SetBeforePost(nullptr);
        dataSet->SetBeforeDelete(nullptr);
    }
    // The name links go only after the handlers are cleared.
    FFieldMiddleInitialDataLink.reset();
    FFieldFirstNameDataLink.reset();
    FFieldLastNameDataLink.reset();
}

// ---------------------------------------------------------------------------------------------
// Fields

void TVtoDriver::CreateFields() {
    // Fields are only made here; BindFields attaches them. Every slot of FFieldExpireDate gets a
    // field: this class binds numbers 1 to 8 and TVtoAdoDriver numbers 9 to 20.
    FFieldAddress = std::make_unique<data::TStringField>();
    FFieldAltFuelCard = std::make_unique<data::TStringField>();
    FFieldAltIdNumber = std::make_unique<data::TStringField>();
    FFieldAltPhone = std::make_unique<data::TStringField>();
    FFieldBirthDate = std::make_unique<data::TDateField>();
    FFieldCity = std::make_unique<data::TStringField>();
    FFieldCompanyId = std::make_unique<data::TIntegerField>();
    FFieldCompanyName = std::make_unique<data::TStringField>();
    FFieldDefaultJurisdiction = std::make_unique<data::TStringField>();
    FFieldDefaultSpeedLimit = std::make_unique<data::TFloatField>();
    FFieldDriverId = std::make_unique<data::TIntegerField>();
    FFieldDriverPassword = std::make_unique<data::TStringField>();
    FFieldEmploymentType = std::make_unique<data::TStringField>();
    FFieldDrivingType = std::make_unique<data::TStringField>();
    FFieldTimezoneId = std::make_unique<data::TIntegerField>();
    FFieldEmail = std::make_unique<data::TStringField>();
    FFieldEmergencyContact = std::make_unique<data::TStringField>();
    FFieldEmergencyPhone = std::make_unique<data::TStringField>();
    for (auto& field : FFieldExpireDate) field = std::make_unique<data::TDateField>();
    FFieldFirstName = std::make_unique<data::TStringField>();
    FFieldFuelCard = std::make_unique<data::TStringField>();
    FFieldFullName = std::make_unique<data::TStringField>();
    FFieldGroupCode = std::make_unique<data::TStringField>();
    FFieldHireDate = std::make_unique<data::TDateField>();
    FFieldIdNumber = std::make_unique<data::TStringField>();
    FFieldInUseByUser = std::make_unique<data::TStringField>();
    FFieldLastName = std::make_unique<data::TStringField>();
    FFieldLicenseStateNumber = std::make_unique<data::TStringField>();
    FFieldLicenseState = std::make_unique<data::TStringField>();
    FFieldLicenseNumber = std::make_unique<data::TStringField>();
    FFieldLicenseExpireDate = std::make_unique<data::TDateField>();
    FFieldLicenseNotes = std::make_unique<data::TStringField>();
    FFieldLogStartTime = std::make_unique<data::TTimeField>();
    FFieldManagerCode = std::make_unique<data::TStringField>();
    FFieldMiddleInitial = std::make_unique<data::TStringField>();
    FFieldNotes = std::make_unique<data::TMemoField>();
    FFieldPhone = std::make_unique<data::TStringField>();
    FFieldPostalCode = std::make_unique<data::TStringField>();
    FFieldRespondsTo = std::make_unique<data::TStringField>();
    FFieldRegionId = std::make_unique<data::TIntegerField>();
    FFieldRegionName = std::make_unique<data::TStringField>();
    FFieldReservedType = std::make_unique<data::TStringField>();
    FFieldSoundex = std::make_unique<data::TStringField>();
    FFieldSsn = std::make_unique<data::TStringField>();
    FFieldState = std::make_unique<data::TStringField>();
    FFieldTerminalId = std::make_unique<data::TIntegerField>();
    FFieldTerminalName = std::make_unique<data::TStringField>();
    FFieldTerminationDate = std::make_unique<data::TDateField>();
    FFieldTruckEdited = std::make_unique<data::TBooleanField>();
    FFieldExcludeFromGpsAudit = std::make_unique<data::TBooleanField>();
}

void TVtoDriver::BindFields() {
    data::TDataSet* dataSet = GetDataSet();
    // Many columns are stored under other names than their fields: the names in LName, FName and
    // Initial, the employment type in DriverType, the licence state number in DLStateNum.
    BindField(*FFieldInUseByUser, dataSet, "InUse");
    BindField(*FFieldLastName, dataSet, "LName");
    BindField(*FFieldFirstName, dataSet, "FName");
    BindField(*FFieldMiddleInitial, dataSet, "Initial");
    BindField(*FFieldAddress, dataSet, "Address");
    BindField(*FFieldCity, dataSet, "City");
    BindField(*FFieldState, dataSet, "State");
    BindField(*FFieldSsn, dataSet, "SSN");
    BindField(*FFieldPhone, dataSet, "Phone");
    BindField(*FFieldAltPhone, dataSet, "AltPhone");
    BindField(*FFieldFuelCard, dataSet, "FuelCard");
    BindField(*FFieldAltFuelCard, dataSet, "AltFuelCard");
    BindField(*FFieldHireDate, dataSet, "HireDate");
    BindField(*FFieldTerminationDate, dataSet, "TermDate");
    BindField(*FFieldBirthDate, dataSet, "BirthDate");
    BindField(*FFieldLicenseStateNumber, dataSet, "DLStateNum");
    BindField(*FFieldLicenseExpireDate, dataSet, "DLExp");
    BindField(*FFieldLicenseNotes, dataSet, "DLNotes");
    BindField(*FFieldGroupCode, dataSet, "GroupCode");
    BindField(*FFieldManagerCode, dataSet, "Manager");
    BindField(*FFieldRespondsTo, dataSet, "RespondTo");
    BindField(*FFieldEmploymentType, dataSet, "DriverType");
    BindField(*FFieldEmail, dataSet, "Email");
    BindField(*FFieldEmergencyContact, dataSet, "EmerContact");
    BindField(*FFieldEmergencyPhone, dataSet, "EmerPhone");
    BindField(*FFieldReservedType, dataSet, "Type");
    BindField(*FFieldTruckEdited, dataSet, "TruckEdited");
    // Only expiry dates 1 to 8 are bound here, as Exp1 to Exp8.
    for (int number = 1; number <= 8; ++number) BindField(ExpireField(number), dataSet, "Exp" + IntToStr(number));
    BindField(*FFieldFullName, dataSet, "FullName");
    BindField(*FFieldSoundex, dataSet, "Soundex");
    BindField(*FFieldNotes, dataSet, "Notes");

    // These columns are not stored. DoCalcFields fills them from the company table for the row's
    // terminal. The time-zone field is shown as the company's Eastern time zone delta.
    BindCalcField(*FFieldCompanyName, dataSet, "CompanyName", "Company Name", true);
    BindCalcField(*FFieldDefaultJurisdiction, dataSet, "DefaultJurisdiction", "Default Jurisdiction", true);
    BindCalcField(*FFieldDefaultSpeedLimit, dataSet, "DefaultSpeedLimit", "Default Speed Limit", true);
    BindCalcField(*FFieldTimezoneId, dataSet, "TimezoneId", "Eastern Time Zone Delta", true);
    BindCalcField(*FFieldLogStartTime, dataSet, "LogStartTime", "Log Start Time", true);
    BindCalcField(*FFieldRegionId, dataSet, "RegionId", "Region Id", true);
    BindCalcField(*FFieldRegionName, dataSet, "RegionName", "Region Name", true);
    BindCalcField(*FFieldTerminalName, dataSet, "TerminalName", "Terminal Name", true);

    // The sizes are set after binding. TVtoAdoDriver::BindFields runs after this and sets larger
    // sizes for some of these fields, for example FullName from 35 to 250.
    FFieldPhone->SetSize(22);
    FFieldAltPhone->SetSize(22);
    FFieldFuelCard->SetSize(25);
    FFieldAltFuelCard->SetSize(25);
    FFieldEmail->SetSize(128);
    FFieldCompanyName->SetSize(40);
    FFieldRegionName->SetSize(40);
    FFieldTerminalName->SetSize(40);
    FFieldFullName->SetSize(35);
}

// Frees every field that CreateFields made; FFieldNeedsAudit is freed by TVtoAdoDriver.
void TVtoDriver::FreeFields() {
    FFieldAddress.reset();
    FFieldAltFuelCard.reset();
    FFieldAltIdNumber.reset();
    FFieldAltPhone.reset();
    FFieldBirthDate.reset();
    FFieldCity.reset();
    FFieldCompanyId.reset();
    FFieldCompanyName.reset();
    FFieldDefaultJurisdiction.reset();
    FFieldDefaultSpeedLimit.reset();
    FFieldDriverId.reset();
    FFieldDriverPassword.reset();
    FFieldEmploymentType.reset();
    FFieldDrivingType.reset();
    FFieldTimezoneId.reset();
    FFieldEmail.reset();
    FFieldEmergencyContact.reset();
    FFieldEmergencyPhone.reset();
    for (auto& field : FFieldExpireDate) field.reset();
    FFieldFirstName.reset();
    FFieldFuelCard.reset();
    FFieldFullName.reset();
    FFieldGroupCode.reset();
    FFieldHireDate.reset();
    FFieldIdNumber.reset();
    FFieldInUseByUser.reset();
    FFieldLastName.reset();
    FFieldLicenseStateNumber.reset();
    FFieldLicenseState.reset();
    FFieldLicenseNumber.reset();
    FFieldLicenseExpireDate.reset();
    FFieldLicenseNotes.reset();
    FFieldLogStartTime.reset();
    FFieldManagerCode.reset();
    FFieldMiddleInitial.reset();
    FFieldNotes.reset();
    FFieldPhone.reset();
    FFieldPostalCode.reset();
    FFieldRespondsTo.reset();
    FFieldRegionId.reset();
    FFieldRegionName.reset();
    FFieldReservedType.reset();
    FFieldSoundex.reset();
    FFieldSsn.reset();
    FFieldState.reset();
    FFieldTerminalId.reset();
    FFieldTerminalName.reset();
    FFieldTerminationDate.reset();
    FFieldTruckEdited.reset();
    FFieldExcludeFromGpsAudit.reset();
}

data::TDateField& TVtoDriver::ExpireField(int number) const {
    // Numbers 1 to 20 map to slots 0 to 19, so ExpireField(8) is slot 7. A number such as 0 or 21
    // raises before any slot is read.
    if (number < 1 || number > 20) throw Exception("There is no expiry date " + IntToStr(number));
    return *FFieldExpireDate[number - 1];
}

void TVtoDriver::SetText(data::TField& field, const std::string& value) {
    // Both helpers put the row into edit state before writing, so a value can be set on a row that
    // is only being browsed.
    EnsureEditing();
    field.SetAsString(value);
}

void TVtoDriver::SetDate(data::TField& field, TDateTime value) {
    EnsureEditing();
    field.SetAsDateTime(value);
}

void TVtoDriver::SetTerminalId(int value) {
    EnsureEditing();
    FFieldTerminalId->SetAsInteger(value);
}

void TVtoDriver::SetTruckEdited(bool value) {
    EnsureEditing();
    FFieldTruckEdited->SetAsBoolean(value);
}

std::string TVtoDriver::GetCompanyName() const { return GetCompany()->GetName(); }

// Frac drops the date part: a stored value of 2.75 days gives 0.75, which is 18:00.
TDateTime TVtoDriver::GetLogStartTime() const { return Frac(FFieldLogStartTime->GetAsDateTime()); }

// The driver's key; only TVtoAdoDriver binds this field, to DriverId.
int TVtoDriver::GetId() { return FFieldDriverId->GetAsInteger(); }

void TVtoDriver::ClearExpireDate8() {
    EnsureEditing();
    // Writing empty text clears the eighth expiry date; ClearTerminationDate clears its date the
    // same way.
    ExpireField(8).SetAsString("");
}

void TVtoDriver::ClearTerminationDate() {
    EnsureEditing();
    FFieldTerminationDate->SetAsString("");
}

// ---------------------------------------------------------------------------------------------
// Calculated and derived columns

void TVtoDriver::DoCalcFields(data::TDataSet& dataSet) {
    TVtoObject::DoCalcFields(dataSet);
    // A terminal the table does not hold gives the company's own values.
    FVtMemCompany->Find({data::Variant(GetTerminalId())});
    FFieldCompanyName->SetAsString(FVtMemCompany->GetCompanyName());
    FFieldDefaultJurisdiction->SetAsString(FVtMemCompany->GetDefaultJurisdiction());
    FFieldDefaultSpeedLimit->SetAsFloat(FVtMemCompany->GetDefaultSpeedLimit());
    FFieldTimezoneId->SetAsInteger(FVtMemCompany->GetTimezoneId());
    FFieldLogStartTime->SetAsDateTime(FVtMemCompany->GetLogStartTime());
    FFieldRegionId->SetAsInteger(FVtMemCompany->GetRegionCode());
    FFieldRegionName->SetAsString(FVtMemCompany->GetRegionName());
    FFieldTerminalName->SetAsString(FVtMemCompany->GetTerminalName());
}

std::string TVtoDriver::ComposeFullName(const std::string& first, const std::string& middleInitial,
                                        const std::string& last) {
    // ComposeFullName("John", "Q", "Doe") gives "Doe, John Q". With no middle initial the trailing
    // space is trimmed: "Doe, John".
    return Trim(last + ", " + first + " " + middleInitial);
}

std::string TVtoDriver::Soundex(const std::string& name) {
    // One digit per letter A to Z; 0 marks the letters that are not coded.
    static const char codes[] = "01230120022455012623010202";
    // The result keeps the first character as it is, followed by at most three digits. It is not
    // padded, so a one-letter name gives just that letter and an empty name gives "".
    if (name.empty()) return "";
    // The first character is kept whole: a letter such as É is more than one byte in UTF-8.
    size_t first = 1;
    while (first < name.size() && (static_cast<unsigned char>(name[first]) & 0xC0) == 0x80) ++first;
    std::string code = name.substr(0, first);
    // The limit counts bytes: 1 + 3 = 4 for an ASCII first letter, 2 + 3 = 5 for a first letter
    // that takes two bytes in UTF-8.
    const size_t maxSize = first + 3;
    char lastKept = ' ';
    for (size_t i = first; i < name.size() && code.size() < maxSize; ++i) {
        const char c = name[i];
        // The comparison is with the last character that was coded, not with the previous
        // character. Skipped letters do not reset it, and the first character is not compared, so
        // a second letter equal to the first is still coded unless its code is 0.
        if (c == lastKept) continue;
        int letter;
        // Only ASCII letters of either case are coded. Every other byte, including the bytes of
        // accented letters after the first character, is skipped without ending the run.
        if (c >= 'A' && c <= 'Z')
            letter = c - 'A';
        else if (c >= 'a' && c <= 'z')
            letter = c - 'a';
        else
            continue;
        // Letters coded 0 add nothing and do not become the last kept character.
        if (codes[letter] == '0') continue;
        code += codes[letter];
        lastKept = c;
    }
    return code;
}

// Called by the name links. Outside edit and insert state it writes nothing, so browsing rows
// never puts a row into edit.
void TVtoDriver::UpdateNameFields() {
    data::TDataSet* dataSet = GetDataSet();
    if (!dataSet) return;
    const data::TDataSetState state = dataSet->GetState();
    if (state != data::dsEdit && state != data::dsInsert) return;
    FFieldFullName->SetAsString(ComposeFullName(GetFirstName(), GetMiddleInitial(), GetLastName()));
    FFieldSoundex->SetAsString(Soundex(GetLastName()));
}

void TVtoDriver::ValidateRequiredNames() {
    // Either name alone is enough. Cancel discards the pending insert or edit before raising, so
    // the dataset does not stay in edit state with the incomplete row.
    if (GetFirstName().empty() && GetLastName().empty()) {
        GetDataSet()->Cancel();
        throw Exception("Required field(s) not set in Driver record (FirstName, LastName)");
    }
}

void TVtoDriver::DoNewRecord(data::TDataSet& dataSet) {
    TVtoObject::DoNewRecord(dataSet);
    // A new driver starts with NeedsAudit false; TVtoAdoDriver then sets the company id.
    SetNeedsAudit(false);
}

// ---------------------------------------------------------------------------------------------
// Saving and row operations

void TVtoDriver::Post() {
    TVtoObject::Post();
    // The change is written to the database at once instead of waiting for a later batch update.
    UpdateBatch();
}

void TVtoDriver::UpdateBatch() {
    try {
        TVtoObject::UpdateBatch();
    } catch (const std::exception& e) {
        // The error is raised again with a prefix, as "Driver cannot save because: " followed by
        // the original message.
        throw Exception(std::string("Driver cannot save because: ") + e.what());
    }
}

void TVtoDriver::Insert() {
    // The notifications bracket the base call. If the base raises, the notification after it is
    // not sent.
    NotifyBeforeDriverChange();
    TVtoObject::Insert();
    NotifyAfterDriverChange();
}

void TVtoDriver::Delete() {
    NotifyBeforeDriverChange();
    TVtoObject::Delete();
    NotifyAfterDriverChange();
}

void TVtoDriver::GetWorkAddress(TNameAddress& nameAddress) {
    TVtMemCompany& table = *FVtMemCompany;
    // RespondsTo "C", or a terminal that the company table does not hold, gives the company's name
    // and address. "R" gives the region's. Any other value, empty included, gives the terminal's
    // own.
    const bool found = table.Find({data::Variant(GetTerminalId())});
    const std::string respondsTo = GetRespondsTo();
    if (!found || respondsTo == "C") {
        nameAddress.SetName(table.GetCompanyName());
        nameAddress.SetAddress1(table.GetCompanyAddress1());
        nameAddress.SetAddress2(table.GetCompanyAddress2());
        nameAddress.SetAddress3(table.GetCompanyAddress3());
        nameAddress.SetPhone(table.GetCompanyPhone());
    } else if (respondsTo == "R") {
        nameAddress.SetName(table.GetRegionName());
        nameAddress.SetAddress1(table.GetRegionAddress1());
        nameAddress.SetAddress2(table.GetRegionAddress2());
        nameAddress.SetAddress3(table.GetRegionAddress3());
        nameAddress.SetPhone(table.GetRegionPhone());
    } else {
        nameAddress.SetName(table.GetTerminalName());
        nameAddress.SetAddress1(table.GetTerminalAddress1());
        nameAddress.SetAddress2(table.GetTerminalAddress2());
        nameAddress.SetAddress3(table.GetTerminalAddress3());
        nameAddress.SetPhone(table.GetTerminalPhone());
    }
}

// ---------------------------------------------------------------------------------------------
// TVtoAdoDriver: life cycle and record

TVtoAdoDriver::TVtoAdoDriver(TVtoCompany* aCompany, ado::TADOLockType lockType)
    : TVtoDriver(aCompany), FLockType(lockType) {}

void TVtoAdoDriver::InitObject() {
    TVtoDriver::InitObject();
    // The lookup dataset and the command share the company's connection, which GetAdoConnection
    // makes on first need. The lookup takes the same lock type as the main dataset. Both serve
    // DeleteDriverXlate.
    qry = std::make_unique<ado::TADODataSet>();
    qry->SetCursorType(ado::ctStatic);
    qry->SetLockType(FLockType);
    qry->SetConnection(GetCompany()->GetAdoConnection());
    cmd = std::make_unique<ado::TADOCommand>();
    cmd->SetConnection(GetCompany()->GetAdoConnection());
}

TVtoAdoDriver::~TVtoAdoDriver() {
    // The command and the lookup dataset are freed here, before the base class's destructor runs.
    cmd.reset();
    qry.reset();
}

std::unique_ptr<data::TDataSet> TVtoAdoDriver::CreateDataSet() {
    auto dataSet = std::make_unique<ado::TADODataSet>();
    dataSet->SetCursorType(ado::ctStatic);
    dataSet->SetLockType(FLockType);
    // The condition 1 = 0 returns no rows: the dataset gets vt_driver's columns and stays empty
    // until a filter loads rows.
    dataSet->SetCommandText("select * from vt_driver where 1 = 0");
    dataSet->SetConnection(GetCompany()->GetAdoConnection());
    // The names are checked before every post, and the driver's translation row is removed before
    // every delete.
    dataSet->SetBeforePost([this](data::TDataSet&) { ValidateRequiredNames(); });
    dataSet->SetAfterPost([](data::TDataSet&) {});
    dataSet->SetBeforeDelete([this](data::TDataSet&) { DeleteDriverXlate(); });
    return dataSet;
}

void TVtoAdoDriver::CreateFields() {
    TVtoDriver::CreateFields();
    // NeedsAudit exists only on the ADO table, so it is made and freed only in this class.
    FFieldNeedsAudit = std::make_unique<data::TBooleanField>();
}

void TVtoAdoDriver::BindFields() {
    // The base bindings come first. The ADO-only columns follow, with the terminal stored in
    // TerminalParadoxId; the sizes below replace some that the base set.
    TVtoDriver::BindFields();
    data::TDataSet* dataSet = GetDataSet();
    BindField(*FFieldDrivingType, dataSet, "DrivingType");
    BindField(*FFieldCompanyId, dataSet, "CompanyId");
    BindField(*FFieldTerminalId, dataSet, "TerminalParadoxId");
    BindField(*FFieldDriverId, dataSet, "DriverId");
    BindField(*FFieldIdNumber, dataSet, "IdNumber");
    BindField(*FFieldAltIdNumber, dataSet, "AltIdNumber");
    BindField(*FFieldPostalCode, dataSet, "PostalCode");
    BindField(*FFieldDriverPassword, dataSet, "DriverPassword");
    BindField(*FFieldNeedsAudit, dataSet, "NeedsAudit");
    BindField(*FFieldExcludeFromGpsAudit, dataSet, "ExcludeFromGpsAudit");
    BindField(*FFieldLicenseState, dataSet, "DriverLicenseState");
    BindField(*FFieldLicenseNumber, dataSet, "DriverLicenseNumber");
    FFieldInUseByUser->SetSize(40);
    FFieldLicenseState->SetSize(2);
    FFieldLicenseNumber->SetSize(40);
    FFieldAddress->SetSize(100);
    FFieldEmergencyContact->SetSize(100);
    FFieldEmergencyPhone->SetSize(100);
    FFieldLastName->SetSize(100);
    FFieldFirstName->SetSize(100);
    FFieldFullName->SetSize(250);
    FFieldCity->SetSize(100);
    FFieldDrivingType->SetSize(10);
    // Expiry dates 9 to 20 exist only on the ADO table.
    for (int number = 9; number <= 20; ++number) BindField(ExpireField(number), dataSet, "Exp" + IntToStr(number));
}

void TVtoAdoDriver::FreeFields() {
    // NeedsAudit goes before the base class's fields.
    FFieldNeedsAudit.reset();
    TVtoDriver::FreeFields();
}

void TVtoAdoDriver::DoNewRecord(data::TDataSet& dataSet) {
    TVtoDriver::DoNewRecord(dataSet);
    // Every new row is stamped with the company's database id.
    FFieldCompanyId->SetAsInteger(GetCompany()->GetAdoId());
}

void TVtoAdoDriver::SetDrivingType(const std::string& value) {
    // The value is logged three times: before the row enters edit state, after it does and after
    // the write.
    TLog4Zerin::Debug("DrivingType", "DrivingType: " + GetDrivingType());
    EnsureEditing();
    TLog4Zerin::Debug("DrivingType", "DrivingType: " + GetDrivingType());
    FFieldDrivingType->SetAsString(value);
    TLog4Zerin::Debug("DrivingType", "DrivingType: " + GetDrivingType());
}

void TVtoAdoDriver::SetNeedsAudit(bool value) {
    EnsureEditing();
    FFieldNeedsAudit->SetAsBoolean(value);
}

void TVtoAdoDriver::SetExcludeFromGpsAudit(bool value) {
    EnsureEditing();
    FFieldExcludeFromGpsAudit->SetAsBoolean(value);
}

std::string TVtoAdoDriver::AdoIdText() const { return IntToStr(GetCompany()->GetAdoId()); }

// Runs just before a driver row is deleted, so GetId is that driver's id. Its vt_driver_xlate row
// is deleted only when the lookup finds exactly one. None or several leave the table as it is. The
// lookup is closed on both sides, so it holds no result between calls.
void TVtoAdoDriver::DeleteDriverXlate() {
    const std::string id = IntToStr(GetId());
    qry->Close();
    qry->SetCommandText("select DriverId from vt_driver_xlate where CompanyId = " + AdoIdText() +
                        "  and DriverId = " + id);
    qry->Open();
    if (qry->GetRecordCount() == 1) {
        cmd->SetCommandText("delete from vt_driver_xlate where CompanyId = " + AdoIdText() + " and DriverId = " + id);
        cmd->Execute();
    }
    qry->Close();
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TVtoDriver> CreateVtoDriver(TVtoCompany* aCompany) {
    // The caller owns the object; it is built with TVtoAdoDriver's default lock type.
    std::unique_ptr<TVtoDriver> driver = MakeVtoObject<TVtoAdoDriver>(aCompany);
    TLog4Zerin::Debug("CreateVtoDriver", "Done");
    return driver;
}
