/*
 * Implements the start-time sentinel tests and TRegion's effective-value getters. Each getter
 * returns the region's own value when it holds one, and otherwise asks the company. The terminal
 * operations create a new terminal data-access object for this region on each call.
 */
#include "domain/Region.h"

#include <cmath>

#include "domain/TerminalDao.h"
#include "domain/VtoCompany.h"

using namespace rtl;

bool IsNoStartTimeSentinel(TDateTime value) {
    // To the millisecond, as a date-time text would show it.
    return std::llround(value * MSecsPerDay) == std::llround(NoStartTimeSentinel * MSecsPerDay);
}

bool IsUnsetStartTime(TDateTime value) { return IsNoStartTimeSentinel(value) || IsNoStartTimeMark(value); }

TRegion::TRegion(TVtoCompany* aCompany) : FCompany(aCompany) {
    // Raising here guarantees that FCompany is never null, which the Default getters rely on when
    // they fall back to the company.
    if (!aCompany) throw Exception("A region needs a company");
}

std::string TRegion::GetDefaultJurisdiction() const {
    return HasJurisdiction() ? FJurisdiction : FCompany->GetJurisdiction();
}

double TRegion::GetDefaultSpeedLimit() const { return HasSpeedLimit() ? FSpeedLimit : FCompany->GetSpeedLimit(); }

TDateTime TRegion::GetDefaultStartTime() const {
    // The test is on the unset case, unlike the other getters, so both the sentinel and the stored
    // mark fall back to the company.
    return IsUnsetStartTime(FStartTime) ? FCompany->GetStartTime() : FStartTime;
}

std::string TRegion::GetDefaultManager() const { return HasManager() ? FManager : FCompany->GetManager(); }

int TRegion::GetDefaultEasternTimeZoneDelta() const {
    return HasEasternTimezoneDelta() ? FEasternTimeZoneDelta : FCompany->GetEasternTimeZoneDelta();
}

void TRegion::GetTerminals(TTerminalList& terminals) {
    terminals.clear();
    auto dao = TTerminalDao::CreateTerminalDao(this);
    dao->FindAll(terminals);
}

int TRegion::CreateTerminal() {
    auto dao = TTerminalDao::CreateTerminalDao(this);
    TTerminal terminal(this);
    dao->Insert(terminal);
    // The id returned is whatever the terminal data-access object's Insert left in the terminal.
    return terminal.GetId();
}

void TRegion::DeleteTerminal(int terminalId) {
    auto dao = TTerminalDao::CreateTerminalDao(this);
    TTerminal terminal(this);
    // Only the id is set; Delete receives a terminal whose other values are the constructor's.
    terminal.SetId(terminalId);
    dao->Delete(terminal);
}
