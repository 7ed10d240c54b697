#pragma once
// One region of a company, with the defaults it hands down to its terminals and their drivers. A value the
// region leaves unset is taken from the company; unset is marked by a sentinel, not a flag (-1 for the
// Eastern time-zone delta, 0 for the speed limit, empty text for the jurisdiction and the manager, the
// no-start-time date for the start time).
//
//     auto dao = TRegionDao::CreateRegionDao(company);
//     TRegionList regions;
//     dao->FindAll(regions);
//     regions[0]->GetDefaultJurisdiction();     // the region's own, else the company's
//     TTerminalList terminals;
//     regions[0]->GetTerminals(terminals);       // the terminals keep a shared region alive
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TVtoCompany;
class TTerminal;
using TTerminalList = std::vector<std::shared_ptr<TTerminal>>;

// The start time of a region or terminal that has none: 5 November 1968 at midnight.
constexpr rtl::TDateTime NoStartTimeSentinel = 25147;
// Whether a start time is the sentinel (as a value, whatever the date settings).
bool IsNoStartTimeSentinel(rtl::TDateTime value);
// Whether a start time counts as unset for the Default getters: the sentinel, or the product family's
// stored mark of 12:39 am.
bool IsUnsetStartTime(rtl::TDateTime value);

class TRegion : public std::enable_shared_from_this<TRegion> {
public:
    // Delta -1 and the sentinel start time; everything else 0 or empty. The company is not owned and must
    // outlive the region.
    explicit TRegion(TVtoCompany* aCompany);

    int GetId() const { return FId; }
    void SetId(int value) { FId = value; }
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
    TVtoCompany* GetCompany() const { return FCompany; }

    // The region's own defaults; reading goes through the Default getters.
    void SetJurisdiction(const std::string& value) { FJurisdiction = value; }
    void SetSpeedLimit(double value) { FSpeedLimit = value; }
    void SetStartTime(rtl::TDateTime value) { FStartTime = value; }
    void SetManager(const std::string& value) { FManager = value; }
    void SetEasternTimeZoneDelta(int value) { FEasternTimeZoneDelta = value; }

    // Whether the region holds a value of its own. A start time of 12:39 am counts as set here.
    bool HasJurisdiction() const { return !FJurisdiction.empty(); }
    bool HasSpeedLimit() const { return FSpeedLimit != 0; }
    bool HasStartTime() const { return !IsNoStartTimeSentinel(FStartTime); }
    bool HasManager() const { return !FManager.empty(); }
    bool HasEasternTimezoneDelta() const { return FEasternTimeZoneDelta != -1; }

    // The effective values: the region's own, else the company's ("US 70:8" and 75 when the company has
    // none; its start time as a time of day; its manager and delta as stored). 12:39 am counts as unset.
    std::string GetDefaultJurisdiction() const;
    double GetDefaultSpeedLimit() const;
    rtl::TDateTime GetDefaultStartTime() const;
    std::string GetDefaultManager() const;
    int GetDefaultEasternTimeZoneDelta() const;

    // Clears the list, then fills it with the region's terminals from the database.
    void GetTerminals(TTerminalList& terminals);
    // Adds a terminal row for the region (none of its values written) and returns its id.
    int CreateTerminal();
    // Deletes the terminal row with that id.
    void DeleteTerminal(int terminalId);

private:
    int FId = 0;
    TVtoCompany* FCompany;
    std::string FName;
    std::string FAddressLine1;
    std::string FAddressLine2;
    std::string FAddressLine3;
    std::string FPhone;
    std::string FJurisdiction;
    double FSpeedLimit = 0;
    rtl::TDateTime FStartTime = NoStartTimeSentinel;
    std::string FManager;
    int FEasternTimeZoneDelta = -1;
};

using TRegionList = std::vector<std::shared_ptr<TRegion>>;
