#pragma once
// The company object: one company of the installation, its row in vt_company and the connection through
// which every domain object of the company works. Setting its code activates it.
//
//     auto company = CreateVtoCompany();
//     company->SetCompanyCode("ACME");     // folders on ACME, row found, record read, subscribers told
//     company->GetName(); company->GetId();
#include <memory>
#include <string>

#include "domain/Region.h"
#include "domain/VtoObjectBase.h"
#include "platform/rtl/SysUtils.h"

namespace ado {
class TADOCommand;
class TADOConnection;
class TADODataSet;
class TADOQuery;
}  // namespace ado

class TVtoCompany {
public:
    // Inactive, empty code, AdoId 0, no connection, no subscribers; nothing touches the database.
    TVtoCompany();
    // Frees the lookup dataset, the command and the connection (a failure is logged), then the list.
    // Does not deactivate or tell the subscribers, which should be gone already.
    virtual ~TVtoCompany();
    TVtoCompany(const TVtoCompany&) = delete;
    TVtoCompany& operator=(const TVtoCompany&) = delete;

    // The class name under which the object logs.
    virtual std::string ClassName() const { return "TVtoCompany"; }

    virtual bool GetActive() const { return FActive; }
    // Activation points the folders at the company, connects, finds the row (inserting and seeding it from
    // the template tables when the code has none), reads the record and then tells the subscribers; deactivation tells
    // them and disconnects. Active is stored first, so a failed activation leaves it true.
    void SetActive(bool Value);
    virtual std::string GetCompanyCode() const { return FCompanyCode; }
    // Deactivates, stores the code, activates; also when the code is unchanged.
    void SetCompanyCode(const std::string& Value);

    virtual int GetId() = 0;
    int GetAdoId() const { return FAdoId; }
    // Makes the connection, the lookup dataset and the command on first need.
    ado::TADOConnection* GetAdoConnection();

    // Reads the record of the current code; a missing row reads as empty values.
    virtual void ReadCompanyRecord() = 0;
    // Writes the record fields to the company's row of vt_company.
    virtual void Post() = 0;
    // Appends (an object subscribed twice is told twice); Unsubscribe removes the first entry.
    virtual void Subscribe(TVtoCustomObject* aVtoCustomObject);
    virtual void Unsubscribe(TVtoCustomObject* aVtoCustomObject);
    // Deletes the company from the database, then its folder; VtDirectories is put back on its code.
    virtual void DeleteCompany(const std::string& companyCode);
    virtual int GetTerminatedDriverCount() { return 0; }
    virtual int GetTotalDriverCount() { return 0; }
    virtual int GetActiveDriverCount() { return 0; }

    // Speed lookups over the company's speed limits (vt_speedlimit). When no row matches, the answer is
    // that of the row the company's limits stand on after the search: the first one the query returned,
    // or 0 for a company without speed limits. FindAllowedSpeed(0) is 0 without a database call.
    double FindAllowedSpeed(int id);
    int FindSpeedLimitId(double speed);

    // The distance unit, the document-scope setting "Settings"/"DistanceUnit" of the company the session
    // has open: "M" (also when unset) is miles per hour, anything else kilometres. Every call goes through
    // a new scoped-settings object.
    bool GetIsMilesPerHour();
    void SetIsMilesPerHour(bool value);

    // Replaces the list's content with the company's regions.
    void GetRegions(TRegionList& regions);
    // Replaces the list's content with the terminals of all the company's regions, sorted by name
    // (CompareTerminalsByName). Each terminal keeps its region alive.
    void GetTerminals(TTerminalList& terminals);
    // Adds a region row for the company (none of its values set) and returns its id.
    int CreateRegion();
    // Deletes the company's region with that id; raises when there is none.
    void DeleteRegion(int regionId);

    const TVtoCustomObjectList& GetSubscribers() const { return FSubscribers; }
    const std::string& GetManualDrivers() const { return FManualDrivers; }
    void SetManualDrivers(const std::string& value) { FManualDrivers = value; }

    // Record fields: the writers store, only an update writes them to the database.
    const std::string& GetName() const { return FName; }
    void SetName(const std::string& value) { FName = value; }
    const std::string& GetAddressLine1() const { return FAddressLine1; }
    void SetAddressLine1(const std::string& value) { FAddressLine1 = value; }
    const std::string& GetAddressLine2() const { return FAddressLine2; }
    void SetAddressLine2(const std::string& value) { FAddressLine2 = value; }
    const std::string& GetAddressLine3() const { return FAddressLine3; }
    void SetAddressLine3(const std::string& value) { FAddressLine3 = value; }
    const std::string& GetPhone() const { return FPhone; }
    void SetPhone(const std::string& value) { FPhone = value; }
    // "US 70:8" when none is set.
    std::string GetJurisdiction() const;
    void SetJurisdiction(const std::string& value) { FJurisdiction = value; }
    // 75 when none is set.
    double GetSpeedLimit() const;
    void SetSpeedLimit(double value) { FSpeedLimit = value; }
    // The time of day only.
    rtl::TDateTime GetStartTime() const;
    void SetStartTime(rtl::TDateTime value) { FStartTime = value; }
    const std::string& GetManager() const { return FManager; }
    void SetManager(const std::string& value) { FManager = value; }
    int GetEasternTimeZoneDelta() const { return FEasternTimeZoneDelta; }
    void SetEasternTimeZoneDelta(int value) { FEasternTimeZoneDelta = value; }
    const std::string& GetDotNumber() const { return FDotNumber; }
    void SetDotNumber(const std::string& value) { FDotNumber = value; }

protected:
    // The driver letters of this call: the manual ones, else "Company" of "DatabaseDrivers" in the
    // company folder's "Settings.ini" (default "P").
    std::string DriverLetters() const;

    std::unique_ptr<ado::TADOCommand> cmd;
    bool FActive = false;
    std::unique_ptr<ado::TADOConnection> FAdoConnection;
    std::unique_ptr<ado::TADODataSet> FAdoDataSet;
    int FAdoId = 0;
    std::string FCompanyCode;
    std::string FManualDrivers;
    TVtoCustomObjectList FSubscribers;
    std::string FName;
    std::string FAddressLine1;
    std::string FAddressLine2;
    std::string FAddressLine3;
    std::string FPhone;
    std::string FJurisdiction;
    double FSpeedLimit = 0;
    rtl::TDateTime FStartTime = 0;
    std::string FManager;
    int FEasternTimeZoneDelta = 0;
    std::string FDotNumber;

private:
    void EnsureAdoComponents();
    void ResolveAdoId();
    // Sets AdoId and the row count from the rows of the code that "select ... from <source>" finds;
    // `source` is the company table's name with any table hints after it ("vt_company with (updlock)").
    void LookUpCompanyRows(const std::string& source);
    void ClearRecordFields();
    // Looks the code up again inside one transaction once it holds the write lock: a single row found then
    // (another run made it meanwhile) is used as it is; several leave AdoId 0; none: inserts the row,
    // seeds it from the template tables and writes the record. Leaves AdoId 0 when the row cannot be
    // found afterwards, and leaves nothing behind when any step fails.
    void CreateMissingCompany();
    // The steps of the creation; false when the inserted row cannot be found.
    bool InsertAndSeedCompany();
    // The new company's distance unit, read on its own connection.
    bool ReadIsMilesPerHour();
    void NotifySubscribersOfActiveChange();

    // Rows the last lookup of the code returned: a company is created only when there was none.
    int FLookupRowCount = 0;
};

// The company on the Vantrell database.
class TVtoAdoCompany : public TVtoCompany {
public:
    // Driver letters "A" ("AP" when the session is not totally ADO).
    TVtoAdoCompany();

    std::string ClassName() const override { return "TVtoAdoCompany"; }
    int GetId() override { return FAdoId; }
    void ReadCompanyRecord() override;
    // One update by code of every record field (the DOT number only when set); the default speed limit
    // is the company's speed limit row allowing SpeedLimit. Raises when no row has the code.
    void Post() override;
    // Runs the stored procedure "DeleteCompany", then deletes the folder. An empty code is refused.
    void DeleteCompany(const std::string& companyCode) override;
    // These count the drivers of every company in the database of their own new connection.
    int GetTerminatedDriverCount() override;
    int GetTotalDriverCount() override;
    int GetActiveDriverCount() override;

private:
    static void ReopenQuery(const std::string& sql, ado::TADOQuery& query);
    static void ReopenQueryAfterUpdate(const std::string& sql, ado::TADOQuery& query);
    static int CountDrivers(std::unique_ptr<ado::TADOConnection> connection, const std::string& sql,
                            const std::string& column);
};

// Both build a TVtoAdoCompany with the driver letters "A"; the argument is not used (it does not set the
// code). The caller owns the object.
std::unique_ptr<TVtoCompany> CreateVtoCompany();
std::unique_ptr<TVtoCompany> CreateVtoCompany(const std::string& dbDriver);

// The order of GetTerminals: names compared by character code after a-z become capitals; -1, 0 or 1.
int CompareTerminalsByName(const TTerminal& a, const TTerminal& b);

// Whether a stored start time is the product family's mark for "no start time": 12:39 am as a time of day
// alone (on day zero, or on 1900-01-01 where SQL Server puts a time written without a date).
bool IsNoStartTimeMark(rtl::TDateTime value);
