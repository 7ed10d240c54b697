/*
 * Works out a terminal's effective defaults. For each value the terminal leaves unset, it asks the
 * region for the region's own effective value.
 */
#include "domain/Terminal.h"

using namespace rtl;

TTerminal::TTerminal(TRegion* aRegion) : FRegion(aRegion) {
    // The region is checked first because every Default getter calls the region through this
    // pointer.
    if (!aRegion) throw Exception("A terminal needs a region");
    // lock() gives an empty pointer when no shared_ptr owns the region, and the terminal then
    // relies on the raw pointer alone.
    FRegionHold = aRegion->weak_from_this().lock();
}

std::string TTerminal::GetDefaultJurisdiction() const {
    return HasJurisdiction() ? FJurisdiction : FRegion->GetDefaultJurisdiction();
}

double TTerminal::GetDefaultSpeedLimit() const {
    return HasSpeedLimit() ? FSpeedLimit : FRegion->GetDefaultSpeedLimit();
}

TDateTime TTerminal::GetDefaultStartTime() const {
    return IsUnsetStartTime(FStartTime) ? FRegion->GetDefaultStartTime() : FStartTime;
}

std::string TTerminal::GetDefaultManager() const { return HasManager() ? FManager : FRegion->GetDefaultManager(); }

int TTerminal::GetDefaultEasternTimeZoneDelta() const {
    return HasEasternTimezoneDelta() ? FEasternTimeZoneDelta : FRegion->GetDefaultEasternTimeZoneDelta();
}
