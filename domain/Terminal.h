#pragma once
// One terminal of a region, with the defaults it hands down to its drivers. A value the terminal leaves
// unset is taken from its region (and through it from the company); the district has no cascade.
#include <memory>
#include <string>

#include "domain/Region.h"
#include "platform/rtl/SysUtils.h"

class TTerminal {
public:
    // Delta -1 and the sentinel start time; everything else 0 or empty. The terminal refers to its region
    // without owning it; when the region is held by a shared_ptr the terminal keeps it alive as well, so
    // terminals handed out without their region list stay usable.
    explicit TTerminal(TRegion* aRegion);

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
    TRegion* GetRegion() const { return FRegion; }

    // The terminal's own defaults; reading goes through the Default getters.
    void SetJurisdiction(const std::string& value) { FJurisdiction = value; }
    void SetSpeedLimit(double value) { FSpeedLimit = value; }
    void SetStartTime(rtl::TDateTime value) { FStartTime = value; }
    void SetManager(const std::string& value) { FManager = value; }
    void SetEasternTimeZoneDelta(int value) { FEasternTimeZoneDelta = value; }
    void SetDistrict(int value) { FDistrict = value; }

    // Whether the terminal holds a value of its own. A start time of 12:39 am counts as set here.
    bool HasJurisdiction() const { return !FJurisdiction.empty(); }
    bool HasSpeedLimit() const { return FSpeedLimit != 0; }
    bool HasStartTime() const { return !IsNoStartTimeSentinel(FStartTime); }
    bool HasManager() const { return !FManager.empty(); }
    bool HasEasternTimezoneDelta() const { return FEasternTimeZoneDelta != -1; }
    bool HasDistrict() const { return FDistrict != 0; }

    // The effective values: the terminal's own, else its region's effective ones. 12:39 am counts as unset.
    std::string GetDefaultJurisdiction() const;
    double GetDefaultSpeedLimit() const;
    rtl::TDateTime GetDefaultStartTime() const;
    std::string GetDefaultManager() const;
    int GetDefaultEasternTimeZoneDelta() const;
    // The terminal's own district id (0 = none).
    int GetDefaultDistrict() const { return FDistrict; }

private:
    int FId = 0;
    TRegion* FRegion;
    std::shared_ptr<TRegion> FRegionHold;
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
    int FDistrict = 0;
};
