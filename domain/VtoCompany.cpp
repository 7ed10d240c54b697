#include "domain/VtoCompany.h"

#include <cmath>

#include "domain/VtoSpeedLimit.h"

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
    if (Trim(companyCode).empty())
        throw Exception("Cannot delete a company without a company code");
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
    constexpr long long SqlServerBaseDay = 2;           // 1900-01-01
    if (!(value >= 0))
        return false;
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
            TLog4Zerin::Debug("TVtoCompany", std::string("FreeAndNil(FAdoConnection): ") + e.what());
        } catch (...) {
            TLog4Zerin::Debug("TVtoCompany", "FreeAndNil(FAdoConnection): unknown error");
        }
        FAdoConnection.reset();
    }
    // Subscribers still alive must not reach back into a freed company.
    for (int i = 0; i < FSubscribers.GetCount(); ++i)
        FSubscribers.GetItem(i)->FCompany = nullptr;
    FSubscribers.Clear();
}

std::string TVtoCompany::DriverLetters() const {
    if (!FManualDrivers.empty())
        return FManualDrivers;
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
    if (!FAdoConnection)
        EnsureAdoComponents();
    return FAdoConnection.get();
}

void TVtoCompany::EnsureAdoComponents() {
    if (!FAdoConnection)
        FAdoConnection = VtDbSession().CreateAdoConnection();
    if (!FAdoDataSet) {
        FAdoDataSet = std::make_unique<ado::TADODataSet>();
        FAdoDataSet->SetConnection(FAdoConnection.get());
    }
    if (!cmd) {
        cmd = std::make_unique<ado::TADOCommand>();
        cmd->SetConnection(FAdoConnection.get());
    }
}

void TVtoCompany::ResolveAdoId() {
    FAdoId = 0;
    if (!FAdoDataSet)
        return;
    FAdoDataSet->Close();
    FAdoDataSet->SetCommandText("select CompanyId from vt_company where CompanyCode = " + SqlQuoted(FCompanyCode));
    FAdoDataSet->Open();
    if (FAdoDataSet->GetRecordCount() == 1)
        FAdoId = FAdoDataSet->FieldByName("CompanyId").GetAsInteger();
    FAdoDataSet->Close();
}

void TVtoCompany::NotifySubscribersOfActiveChange() {
    const int count = FSubscribers.GetCount();
    for (int i = 0; i < count; ++i)
        FSubscribers.GetItem(i)->SetActive(GetActive());
}

void TVtoCompany::Subscribe(TVtoCustomObject* aVtoCustomObject) {
    FSubscribers.Add(aVtoCustomObject);
}

void TVtoCompany::Unsubscribe(TVtoCustomObject* aVtoCustomObject) {
    FSubscribers.Remove(aVtoCustomObject);
}

void TVtoCompany::DeleteCompany(const std::string& companyCode) {
    CheckDeletableCompanyCode(companyCode);
    TRestoreCompanyCode restore;
    VtDirectories().SetCompanyCode(companyCode);
    DeleteDirectoryTree(VtDirectories().GetCompanyDataPath());
}

std::string TVtoCompany::GetJurisdiction() const {
    return FJurisdiction.empty() ? DefaultJurisdiction : FJurisdiction;
}

double TVtoCompany::GetSpeedLimit() const {
    return FSpeedLimit == 0 ? DefaultSpeedLimit : FSpeedLimit;
}

TDateTime TVtoCompany::GetStartTime() const {
    return Frac(FStartTime);
}

// ---------------------------------------------------------------------------------------------
// Speed lookups

namespace {

// A speed-limit object of the company; the "Using ..." line is written only when `caller` is given.
std::unique_ptr<TVtoSpeedLimit> SpeedLimitsOf(TVtoCompany* company, const char* caller) {
    if (company->GetManualDrivers().find('A') != std::string::npos) {
        auto limits = MakeVtoObject<TVtoAdoSpeedLimit>(company);
        if (caller)
            TLog4Zerin::Debug("Fubar", std::string(caller) + " - Using ADO: " + IntToStr(company->GetId()));
        return limits;
    }
    auto limits = CreateVtoSpeedLimit(company);
    if (caller)
        TLog4Zerin::Debug("Fubar", std::string(caller) + " - Using Paradox: " + IntToStr(company->GetId()));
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
    if (id == 0)
        return 0;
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
    if (VtDbSessionAssigned() && !VtDbSession().GetIsTotallyAdo())
        FManualDrivers += "P";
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
    if (IsNoStartTimeMark(FStartTime))
        FStartTime = 0;
    FManager = text("Manager");
    FEasternTimeZoneDelta = hasRow ? dataSet.FieldByName("EasternTimeZoneDelta").GetAsInteger() : 0;
    dataSet.Close();
    TLog4Zerin::Debug("ReadCompanyRecord",
                      "CompanyId: " + IntToStr(GetAdoId()) + " DefaultJurisdiction: " + GetJurisdiction());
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
    if (query.GetActive())
        query.UpdateBatch(ado::arAll);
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

std::unique_ptr<TVtoCompany> CreateVtoCompany() {
    return CreateVtoCompany("A");
}
