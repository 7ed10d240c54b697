#include "domain/VtoCompany.h"

#include <algorithm>
#include <cmath>

#include "domain/PropertyDao.h"
#include "domain/RegionDao.h"
#include "domain/ScopedSettings.h"
#include "domain/Terminal.h"
#include "domain/VtoCheckpointRule.h"
#include "domain/VtoSpeedLimit.h"
#include "domain/VtoViolationClass.h"
#include "domain/VtoViolationSeverity.h"
#include "domain/VtoViolationSubClass.h"

#include "foundation/DirectoryList.h"
#include "foundation/Log4Zerin.h"
#include "foundation/uVtDbSession.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/IniFiles.h"

using namespace rtl;

namespace {

const char* const DefaultJurisdiction = "US 70:8";
constexpr double DefaultSpeedLimit = 75;

// The folder of a company code is data root + code: a code that is no single folder name would make the
// deletion reach the data root itself or beyond it.
void CheckDeletableCompanyCode(const std::string& companyCode) {
    if (Trim(companyCode).empty()) throw Exception("Cannot delete a company without a company code");
    if (companyCode == "." || companyCode == ".." || companyCode.find_first_of("/\\") != std::string::npos)
        throw Exception("Cannot delete company \"" + companyCode + "\": not a company folder name");
}

// Puts VtDirectories back on the code it held, also when the folder deletion fails.
class TRestoreCompanyCode {
public:
    TRestoreCompanyCode() : FCode(VtDirectories().GetCompanyCode()) {}
    ~TRestoreCompanyCode() { VtDirectories().SetCompanyCode(FCode); }
    TRestoreCompanyCode(const TRestoreCompanyCode&) = delete;
    TRestoreCompanyCode& operator=(const TRestoreCompanyCode&) = delete;

private:
    std::string FCode;
};

}  // namespace

bool IsNoStartTimeMark(TDateTime value) {
    constexpr long long MarkMSecs = 39LL * 60 * 1000;  // 12:39 am
    constexpr long long SqlServerBaseDay = 2;          // 1900-01-01
    if (!(value >= 0)) return false;
    long long msecs = std::llround(value * MSecsPerDay);
    long long day = msecs / MSecsPerDay;
    return (day == 0 || day == SqlServerBaseDay) && msecs % MSecsPerDay == MarkMSecs;
}

// ---------------------------------------------------------------------------------------------
// TVtoCompany

TVtoCompany::TVtoCompany() = default;

TVtoCompany::~TVtoCompany() {
    FAdoDataSet.reset();
    cmd.reset();
    if (FAdoConnection) {
        try {
            FAdoConnection->Close();
        } catch (const std::exception& e) {
            LogWithoutThrowing(&TLog4Zerin::Debug, "TVtoCompany", "FreeAndNil(FAdoConnection): ", e.what());
        } catch (...) {
            LogWithoutThrowing(&TLog4Zerin::Debug, "TVtoCompany", "FreeAndNil(FAdoConnection): unknown error");
        }
        FAdoConnection.reset();
    }
    // Subscribers still alive must not reach back into a freed company.
    for (int i = 0; i < FSubscribers.GetCount(); ++i) FSubscribers.GetItem(i)->FCompany = nullptr;
    FSubscribers.Clear();
}

std::string TVtoCompany::DriverLetters() const {
    if (!FManualDrivers.empty()) return FManualDrivers;
    TIniFile settings(VtDirectories().GetCompanyDataPath() + "Settings.ini");
    return settings.ReadString("DatabaseDrivers", "Company", "P");
}

void TVtoCompany::SetActive(bool Value) {
    const std::string caller = ClassName();
    TLog4Zerin::Debug(caller, "SetActive Begin");
    FActive = Value;
    const bool useAdo = DriverLetters().find('A') != std::string::npos;
    if (useAdo) {
        TLog4Zerin::Debug(caller, "SetActive Creating Ado Components");
        EnsureAdoComponents();
    }
    if (Value) {
        VtDirectories().SetCompanyCode(FCompanyCode);
        if (useAdo) {
            FAdoConnection->SetConnected(true);
            ResolveAdoId();
            if (FAdoId == 0 && FLookupRowCount == 0) CreateMissingCompany();
            if (FAdoId == 0) {
                std::string message = "Unable to open/find/create company code \"" + FCompanyCode + "\".";
                FCompanyCode.clear();
                throw Exception(message);
            }
        }
        TLog4Zerin::Debug(caller, "SetActive ReadCompanyRecord");
        ReadCompanyRecord();
    }
    TLog4Zerin::Debug(caller, "SetActive NotifySubscribersOfActiveChange");
    NotifySubscribersOfActiveChange();
    if (!Value && useAdo) {
        TLog4Zerin::Debug(caller, "SetActive set Ado connected");
        FAdoConnection->SetConnected(false);
    }
    TLog4Zerin::Debug(caller, "SetActive End");
}

void TVtoCompany::SetCompanyCode(const std::string& Value) {
    SetActive(false);
    FCompanyCode = Value;
    SetActive(true);
}

ado::TADOConnection* TVtoCompany::GetAdoConnection() {
    if (!FAdoConnection) EnsureAdoComponents();
    return FAdoConnection.get();
}

void TVtoCompany::EnsureAdoComponents() {
    if (!FAdoConnection) FAdoConnection = VtDbSession().CreateAdoConnection();
    if (!FAdoDataSet) {
        FAdoDataSet = std::make_unique<ado::TADODataSet>();
        FAdoDataSet->SetConnection(FAdoConnection.get());
    }
    if (!cmd) {
        cmd = std::make_unique<ado::TADOCommand>();
        cmd->SetConnection(FAdoConnection.get());
    }
}

void TVtoCompany::ResolveAdoId() { LookUpCompanyRows("vt_company"); }

void TVtoCompany::LookUpCompanyRows(const std::string& source) {
    FAdoId = 0;
    FLookupRowCount = 0;
    if (!FAdoDataSet) return;
    FAdoDataSet->Close();
    FAdoDataSet->SetCommandText("select CompanyId from " + source + " where CompanyCode = " + SqlQuoted(FCompanyCode));
    FAdoDataSet->Open();
    FLookupRowCount = FAdoDataSet->GetRecordCount();
    if (FLookupRowCount == 1) FAdoId = FAdoDataSet->FieldByName("CompanyId").GetAsInteger();
    FAdoDataSet->Close();
}

void TVtoCompany::ClearRecordFields() {
    FName.clear();
    FAddressLine1.clear();
    FAddressLine2.clear();
    FAddressLine3.clear();
    FPhone.clear();
    FJurisdiction.clear();
    FSpeedLimit = 0;
    FStartTime = 0;
    FManager.clear();
    FEasternTimeZoneDelta = 0;
    FDotNumber.clear();
}

void TVtoCompany::CreateMissingCompany() {
    // A blank code is no company folder: a row for it would be a company nobody can open.
    if (Trim(FCompanyCode).empty()) return;
    // The insert, the seeding and the update hold together: a failure anywhere undoes all of them, so that
    // the next activation starts again from nothing instead of finding a company without its default
    // speed limit. Every statement and read of the creation goes through this one connection; another
    // would not see the new row inside the transaction.
    try {
        RunInTransaction(*GetAdoConnection(), [this] {
            // Another run may have made the company since the first look: look again under the write lock
            // (SQLite takes it at the transaction's begin; on SQL Server the hints hold the range until the
            // end), so that of two runs starting at once the second finds the first one's row.
            LookUpCompanyRows("vt_company with (updlock, holdlock)");
            if (FLookupRowCount == 1) return true;
            if (FLookupRowCount > 1) return false;
            return InsertAndSeedCompany();
        });
    } catch (...) {
        FAdoId = 0;
        throw;
    }
}

bool TVtoCompany::InsertAndSeedCompany() {
    // The new row is written from the record fields; an object that held another company before must not
    // give the new company that company's name, address, phone and other values.
    ClearRecordFields();
    const std::string code = SqlQuoted(FCompanyCode);
    cmd->SetCommandText(std::string(" declare @companyId integer  insert into vt_company (CompanyCode, "
                                    "DefaultJurisdiction) values (") +
                        code + ", '" + DefaultJurisdiction + "') " +
                        " set @companyId = (select CompanyId from vt_company " + " where CompanyCode = " + code + ") ");
    cmd->Execute();
    ResolveAdoId();
    // Rows seeded under id 0 would belong to no company; the caller fails naming the code.
    if (FAdoId == 0) return false;

    // The properties come first: they hold the company's distance unit, which chooses the speed limits.
    TPropertyDaoImpl::PopulateInitialProperties(this);
    bool milesPerHour = true;
    try {
        auto limits = MakeVtoObject<TVtoAdoSpeedLimit>(this);
        milesPerHour = ReadIsMilesPerHour();
        TVtoAdoSpeedLimit::PopulateInitialSpeedLimits(this, milesPerHour);
        limits->Release();
    } catch (...) {
        throw Exception("Could not populate from initial speed limits [Company: " + FCompanyCode + "(" +
                        IntToStr(FAdoId) + ")]");
    }
    {
        auto classes = MakeVtoObject<TVtoAdoViolationClass>(this);
        TVtoAdoViolationClass::PopulateInitialViolationClasses(this);
        classes->Release();
    }
    {
        auto subClasses = MakeVtoObject<TVtoAdoViolationSubClass>(this);
        TVtoAdoViolationSubClass::PopulateInitialViolationSubClasses(this);
        subClasses->Release();
    }
    TVtoCheckpointRuleAdo::PopulateInitialCheckpointRules(this);
    TVtoViolationSeverityAdo::PopulateInitialViolationSeverity(this);

    FSpeedLimit = milesPerHour ? 75 : 100;
    TLog4Zerin::Debug(ClassName(), "SetActive POST");
    Post();
    return true;
}

bool TVtoCompany::ReadIsMilesPerHour() {
    // The company's own properties row, as the scoped settings read it for the open company, but on the
    // company's connection.
    TPropertyDaoImpl properties;
    properties.UseConnection(GetAdoConnection());
    return properties.Load("Company", "Settings", "DistanceUnit", "M", "", FAdoId) == "M";
}

void TVtoCompany::NotifySubscribersOfActiveChange() {
    const int count = FSubscribers.GetCount();
    for (int i = 0; i < count; ++i) FSubscribers.GetItem(i)->SetActive(GetActive());
}

void TVtoCompany::Subscribe(TVtoCustomObject* aVtoCustomObject) { FSubscribers.Add(aVtoCustomObject); }

void TVtoCompany::Unsubscribe(TVtoCustomObject* aVtoCustomObject) { FSubscribers.Remove(aVtoCustomObject); }

void TVtoCompany::DeleteCompany(const std::string& companyCode) {
    CheckDeletableCompanyCode(companyCode);
    TRestoreCompanyCode restore;
    VtDirectories().SetCompanyCode(companyCode);
    DeleteDirectoryTree(VtDirectories().GetCompanyDataPath());
}

std::string TVtoCompany::GetJurisdiction() const { return FJurisdiction.empty() ? DefaultJurisdiction : FJurisdiction; }

double TVtoCompany::GetSpeedLimit() const { return FSpeedLimit == 0 ? DefaultSpeedLimit : FSpeedLimit; }

TDateTime TVtoCompany::GetStartTime() const { return Frac(FStartTime); }

// ---------------------------------------------------------------------------------------------
// Distance unit, regions and terminals

bool TVtoCompany::GetIsMilesPerHour() {
    auto settings = TScopedSettings::CreateScopedSettings();
    return settings->Load(scDocument, "Settings", "DistanceUnit", "M") == "M";
}

void TVtoCompany::SetIsMilesPerHour(bool value) {
    auto settings = TScopedSettings::CreateScopedSettings();
    settings->Save(scDocument, "Settings", "DistanceUnit", value ? "M" : "K");
}

void TVtoCompany::GetRegions(TRegionList& regions) {
    regions.clear();
    TRegionDao::CreateRegionDao(this)->FindAll(regions);
}

int CompareTerminalsByName(const TTerminal& a, const TTerminal& b) {
    const std::string& x = a.GetName();
    const std::string& y = b.GetName();
    auto upper = [](char c) { return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char cx = upper(x[i]);
        const unsigned char cy = upper(y[i]);
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

void TVtoCompany::GetTerminals(TTerminalList& terminals) {
    terminals.clear();
    TRegionList regions;
    GetRegions(regions);
    TTerminalList regionTerminals;
    for (const auto& region : regions) {
        region->GetTerminals(regionTerminals);
        for (auto& terminal : regionTerminals)
            if (std::find(terminals.begin(), terminals.end(), terminal) == terminals.end())
                terminals.push_back(terminal);
    }
    std::sort(terminals.begin(), terminals.end(),
              [](const auto& a, const auto& b) { return CompareTerminalsByName(*a, *b) < 0; });
}

int TVtoCompany::CreateRegion() {
    auto dao = TRegionDao::CreateRegionDao(this);
    TRegion region(this);
    dao->Insert(region);
    return region.GetId();
}

void TVtoCompany::DeleteRegion(int regionId) {
    auto dao = TRegionDao::CreateRegionDao(this);
    TRegion region(this);
    dao->FindById(region, regionId);
    dao->Delete(region);
}

// ---------------------------------------------------------------------------------------------
// Speed lookups

namespace {

// A speed-limit object of the company; the "Using ..." line is written only when `caller` is given.
std::unique_ptr<TVtoSpeedLimit> SpeedLimitsOf(TVtoCompany* company, const char* caller) {
    if (company->GetManualDrivers().find('A') != std::string::npos) {
        auto limits = MakeVtoObject<TVtoAdoSpeedLimit>(company);
        if (caller) TLog4Zerin::Debug("Fubar", std::string(caller) + " - Using ADO: " + IntToStr(company->GetId()));
        return limits;
    }
    auto limits = CreateVtoSpeedLimit(company);
    if (caller) TLog4Zerin::Debug("Fubar", std::string(caller) + " - Using Paradox: " + IntToStr(company->GetId()));
    return limits;
}

}  // namespace

int TVtoCompany::FindSpeedLimitId(double speed) {
    auto limits = SpeedLimitsOf(this, "FindSpeedLimitId");
    limits->FilterByCompany();
    limits->LocateByAllowed(speed);
    const int id = limits->GetSpeedLimitId();
    limits->Release();
    return id;
}

double TVtoCompany::FindAllowedSpeed(int id) {
    if (id == 0) return 0;
    auto limits = SpeedLimitsOf(this, nullptr);
    limits->FilterByCompany();
    limits->LocateById(id);
    const double allowed = limits->GetAllowed();
    limits->Release();
    return allowed;
}

// ---------------------------------------------------------------------------------------------
// TVtoAdoCompany

TVtoAdoCompany::TVtoAdoCompany() {
    FManualDrivers = "A";
    if (VtDbSessionAssigned() && !VtDbSession().GetIsTotallyAdo()) FManualDrivers += "P";
}

void TVtoAdoCompany::ReadCompanyRecord() {
    ado::TADODataSet dataSet;
    dataSet.SetConnection(GetAdoConnection());
    dataSet.SetCommandText(
        "select c.CompanyName, c.Address1, c.Address2, c.Address3, c.Phone, c.DefaultJurisdiction, s.Allowed, "
        "c.StartTime, c.Manager, c.EasternTimeZoneDelta from vt_company c, vt_speedlimit s where c.CompanyCode=" +
        SqlQuoted(FCompanyCode) + " and s.SpeedLimitId=c.DefaultSpeedLimitId");
    dataSet.Open();
    const bool hasRow = !dataSet.IsEmpty();
    auto text = [&](const char* column) { return hasRow ? dataSet.FieldByName(column).GetAsString() : std::string(); };
    FName = text("CompanyName");
    FAddressLine1 = text("Address1");
    FAddressLine2 = text("Address2");
    FAddressLine3 = text("Address3");
    FPhone = text("Phone");
    FJurisdiction = text("DefaultJurisdiction");
    FSpeedLimit = hasRow ? dataSet.FieldByName("Allowed").GetAsFloat() : 0;
    FStartTime = hasRow ? dataSet.FieldByName("StartTime").GetAsDateTime() : 0;
    if (IsNoStartTimeMark(FStartTime)) FStartTime = 0;
    FManager = text("Manager");
    FEasternTimeZoneDelta = hasRow ? dataSet.FieldByName("EasternTimeZoneDelta").GetAsInteger() : 0;
    dataSet.Close();
    TLog4Zerin::Debug("ReadCompanyRecord",
                      "CompanyId: " + IntToStr(GetAdoId()) + " DefaultJurisdiction: " + GetJurisdiction());
}

void TVtoAdoCompany::Post() {
    // Every text is quoted with doubling, the code, phone and jurisdiction too: a quote must not end the
    // literal. The time is written the same way whatever the format settings, so the database reads it.
    std::string sql = "update vt_company set CompanyName=" + SqlQuoted(GetName());
    sql += ", Address1=" + SqlQuoted(GetAddressLine1());
    sql += ", Address2=" + SqlQuoted(GetAddressLine2());
    sql += ", Address3=" + SqlQuoted(GetAddressLine3());
    sql += ", Phone=" + SqlQuoted(GetPhone()) + ", ";
    sql += "DefaultJurisdiction=" + SqlQuoted(GetJurisdiction()) + ", ";
    sql += "DefaultSpeedLimitId=" + IntToStr(FindSpeedLimitId(GetSpeedLimit())) + ", ";
    sql += "StartTime='" + FormatDateTime("h':'nn':'ss AM/PM", GetStartTime()) + "', ";
    sql += "Manager=" + SqlQuoted(GetManager()) + ", ";
    sql += "EasternTimeZoneDelta=" + IntToStr(GetEasternTimeZoneDelta()) + " ";
    if (!GetDotNumber().empty()) sql += ", DotNumber=" + SqlQuoted(GetDotNumber()) + " ";
    sql += "where companycode=" + SqlQuoted(GetCompanyCode());
    GetAdoConnection();  // makes the command on an object that was never activated
    cmd->SetCommandText(sql);
    // An update that matched no row wrote nothing: that is no success. A count the database does not
    // give (-1) is taken as written.
    if (cmd->Execute() == 0)
        throw Exception("Unable to update company code \"" + GetCompanyCode() + "\": it has no row in vt_company.");
}

void TVtoAdoCompany::DeleteCompany(const std::string& companyCode) {
    CheckDeletableCompanyCode(companyCode);
    {
        ado::TADOStoredProc proc;
        proc.SetConnection(GetAdoConnection());
        proc.SetCommandTimeout(86400);
        proc.SetProcedureName("DeleteCompany");
        proc.GetParameters().CreateParameter("CompanyCode", data::ftString, ado::pdInput, 0, companyCode);
        proc.ExecProc();
    }
    TVtoCompany::DeleteCompany(companyCode);
}

void TVtoAdoCompany::ReopenQuery(const std::string& sql, ado::TADOQuery& query) {
    query.SetFiltered(false);
    query.Close();
    query.SetSQL(sql);
    query.Open();
    query.First();
}

void TVtoAdoCompany::ReopenQueryAfterUpdate(const std::string& sql, ado::TADOQuery& query) {
    if (query.GetActive()) query.UpdateBatch(ado::arAll);
    ReopenQuery(sql, query);
}

int TVtoAdoCompany::CountDrivers(std::unique_ptr<ado::TADOConnection> connection, const std::string& sql,
                                 const std::string& column) {
    ado::TADOQuery query;
    query.SetConnection(connection.get());
    ReopenQueryAfterUpdate(sql, query);
    int count = query.FieldByName(column).GetAsInteger();
    query.Close();
    return count;
}

int TVtoAdoCompany::GetTerminatedDriverCount() {
    return CountDrivers(VtDbSession().CreateAdoConnection(),
                        "SELECT COUNT(*) AS TerminatedDriverCount FROM vt_driver WHERE (TermDate <= " +
                            SqlDateTimeLiteral(Date()) + ")",
                        "TerminatedDriverCount");
}

int TVtoAdoCompany::GetTotalDriverCount() {
    return CountDrivers(VtDbSession().CreateAdoConnection(), "SELECT COUNT(*) AS TotalDriverCount FROM vt_driver",
                        "TotalDriverCount");
}

int TVtoAdoCompany::GetActiveDriverCount() {
    return CountDrivers(VtDbSession().CreateGlobalAdoConnection(),
                        "SELECT COUNT(*) AS ActiveDriverCount FROM vt_driver WHERE (TermDate > " +
                            SqlDateTimeLiteral(Date()) + " OR TermDate is NULL)",
                        "ActiveDriverCount");
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TVtoCompany> CreateVtoCompany(const std::string& dbDriver) {
    (void)dbDriver;
    auto company = std::make_unique<TVtoAdoCompany>();
    company->SetManualDrivers("A");
    return company;
}

std::unique_ptr<TVtoCompany> CreateVtoCompany() { return CreateVtoCompany("A"); }
