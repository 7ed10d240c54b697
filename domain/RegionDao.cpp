/*
 * Reads a company's regions from vt_region rows, turning each column text into a region value
 * through the static Resolve routines. Updates are written back with SQL text built from
 * RegionSqlValues, and new rows come from a stored procedure that returns the new id. Reads and
 * plain commands go through the DaoSupport helpers OpenRows and ExecuteCommand with the company,
 * while Insert builds its own command on the company's connection. The factory ignores the driver
 * text and always builds the ADO variant. The file also holds the character-trimming helpers used
 * by TrimTicks.
 */
#include "domain/RegionDao.h"

#include <cmath>

#include "domain/DaoSupport.h"
#include "domain/VtoCompany.h"
#include "foundation/Log4Zerin.h"
#include "foundation/uVtDbSession.h"
#include "platform/ado/ADODB.h"

using namespace rtl;
using namespace dao;

namespace {

// Converts every column before the region changes, so a column that does not convert leaves it as it was.
void ReadRegion(const data::TDataSet& row, TRegion& region) {
    const int id = row.FieldByName("RegionId").GetAsInteger();
    const std::string jurisdiction = TRegionDao::ResolveJurisdiction(Text(row, "DefaultJurisdiction"));
    // The column holds a speed-limit id, not a speed. The company turns it into an allowed speed,
    // which is why the region must already carry its company.
    const double speedLimit = TRegionDao::ResolveSpeedLimitId(Text(row, "DefaultSpeedLimitId"), region.GetCompany());
    const TDateTime startTime = TRegionDao::ResolveStartTime(Text(row, "StartTime"));
    const std::string manager = TRegionDao::ResolveManager(Text(row, "Manager"));
    const int delta = TRegionDao::ResolveEasternTimezoneDelta(Text(row, "EasternTimezoneDelta"));

    // The setters start only after every conversion above has succeeded.
    region.SetId(id);
    region.SetName(Text(row, "RegionName"));
    region.SetAddressLine1(Text(row, "Address1"));
    region.SetAddressLine2(Text(row, "Address2"));
    region.SetAddressLine3(Text(row, "Address3"));
    region.SetPhone(Text(row, "Phone"));
    region.SetJurisdiction(jurisdiction);
    region.SetSpeedLimit(speedLimit);
    region.SetStartTime(startTime);
    region.SetManager(manager);
    region.SetEasternTimeZoneDelta(delta);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TRegionDao

TRegionDao::TRegionDao(TVtoCompany* aCompany) : FCompany(aCompany) {
    if (!aCompany) throw Exception("A region data-access object needs a company");
}

std::unique_ptr<TRegionDao> TRegionDao::CreateRegionDao(TVtoCompany* aCompany) {
    return CreateRegionDao("A", aCompany);
}

std::unique_ptr<TRegionDao> TRegionDao::CreateRegionDao(const std::string& /*dbDriver*/, TVtoCompany* aCompany) {
    return std::make_unique<TRegionDaoAdo>(aCompany);
}

std::string TRegionDao::ResolveJurisdiction(const std::string& dataString) { return dataString; }

std::string TRegionDao::ResolveManager(const std::string& dataString) { return dataString; }

double TRegionDao::ResolveSpeedLimit(const std::string& dataString, TVtoCompany* /*aCompany*/) {
    // ReadRegion does not use this routine; it reads the speed column through ResolveSpeedLimitId.
    return dataString.empty() ? 0 : StrToFloat(dataString);
}

double TRegionDao::ResolveSpeedLimitId(const std::string& dataString, TVtoCompany* aCompany) {
    if (dataString.empty()) return 0;
    return aCompany->FindAllowedSpeed(StrToInt(dataString));
}

TDateTime TRegionDao::ResolveStartTime(const std::string& dataString) {
    // An empty text gives the sentinel, so HasStartTime is false for that region.
    if (dataString.empty()) return NoStartTimeSentinel;
    // The time of day to the millisecond: the fraction of a large date number carries rounding noise.
    const long long msecs = std::llround(std::fabs(Frac(StrToDateTime(dataString))) * MSecsPerDay) % MSecsPerDay;
    return static_cast<TDateTime>(msecs) / MSecsPerDay;
}

int TRegionDao::ResolveEasternTimezoneDelta(const std::string& dataString) {
    // The value -1 matches the unset delta TRegion starts with, so an empty column keeps the
    // company fallback.
    return dataString.empty() ? -1 : StrToInt(dataString);
}

// The quoted colons are literal separators, not the locale's time separator.
std::string TRegionDao::FormatTime(TDateTime date) { return FormatDateTime("hh':'nn':'ss AM/PM", date); }

// For example, "''a''" becomes "a", and a text made only of quotes becomes empty.
void TRegionDao::TrimTicks(std::string& trimString) { trimString = TrimCharBoth(trimString, '\''); }

TRegionDao::TRegionSqlValues TRegionDao::RegionSqlValues(const TRegion& aRegion, const std::string& nullText) {
    // All five start as nullText, and only the defaults the region holds itself are replaced.
    TRegionSqlValues values{nullText, nullText, nullText, nullText, nullText};
    // Quoted with doubling like the other texts: a quote inside a jurisdiction must not end the literal.
    if (aRegion.HasJurisdiction()) values.Jurisdiction = SqlQuoted(aRegion.GetDefaultJurisdiction());
    if (aRegion.HasStartTime()) values.StartTime = "'" + FormatTime(aRegion.GetDefaultStartTime()) + "'";
    if (aRegion.HasManager()) values.Manager = SqlQuoted(aRegion.GetDefaultManager());
    if (aRegion.HasEasternTimezoneDelta())
        values.EasternTimezoneDelta = IntToStr(aRegion.GetDefaultEasternTimeZoneDelta());
    if (aRegion.HasSpeedLimit()) {
        // The speed is stored as the company's speed-limit id, the reverse of ResolveSpeedLimitId
        // on reading.
        const int speedLimitId = aRegion.GetCompany()->FindSpeedLimitId(aRegion.GetDefaultSpeedLimit());
        values.SpeedLimit = IntToStr(speedLimitId);
        TLog4Zerin::Debug("aRegion.HasSpeedLimit Id is : ", IntToStr(speedLimitId));
    }
    return values;
}

// ---------------------------------------------------------------------------------------------
// TRegionDaoAdo

void TRegionDaoAdo::FindById(TRegion& region, int id) {
    auto dataSet = OpenRows(FCompany, "SELECT * FROM vt_region WHERE vt_region.RegionId=" + IntToStr(id));
    if (dataSet->IsEmpty())
        throw Exception("Region [id: " + IntToStr(id) + "] not found for " + VtDbSession().GetCompanyCode());
    ReadRegion(*dataSet, region);
}

void TRegionDaoAdo::FindAll(TRegionList& regions) {
    auto dataSet =
        OpenRows(FCompany, "SELECT * FROM vt_region WHERE vt_region.CompanyId=" + IntToStr(FCompany->GetAdoId()));
    // Clearing happens only after the query has opened, so a failing query leaves the list as it
    // was.
    regions.clear();
    for (dataSet->First(); !dataSet->GetEof(); dataSet->Next()) {
        // Each region gets the company first, because ReadRegion resolves the speed-limit id
        // through it.
        auto region = std::make_shared<TRegion>(FCompany);
        ReadRegion(*dataSet, *region);
        regions.push_back(std::move(region));
    }
}

int TRegionDaoAdo::GetCount() {
    auto dataSet = OpenRows(FCompany, "SELECT COUNT(*) as regionCount FROM vt_region WHERE vt_region.CompanyId=" +
                                          IntToStr(FCompany->GetAdoId()));
    // COUNT(*) always returns one row, so no empty check is needed.
    return dataSet->FieldByName("regionCount").GetAsInteger();
}

void TRegionDaoAdo::Insert(TRegion& region) {
    ado::TADOCommand command;
    command.SetConnection(FCompany->GetAdoConnection());
    command.SetCommandType(ado::cmdStoredProc);
    command.SetCommandText("vt_insert_region");
    ado::TParameters& params = command.GetParameters();
    // Both parameters are created with a placeholder 0. Identity is read back after Execute as the
    // new RegionId.
    params.CreateParameter("CompanyId", data::ftInteger, ado::pdInput, 0, data::Variant(0));
    params.CreateParameter("Identity", data::ftInteger, ado::pdOutput, 0, data::Variant(0));
    params.ParamByName("CompanyId").SetValue(data::Variant(FCompany->GetAdoId()));
    command.Execute();
    // The procedure is given only the company id, so the region's name and defaults reach the row
    // only through a later Save.
    region.SetId(static_cast<int>(params.ParamByName("Identity").GetValue().ToInteger()));
}

void TRegionDaoAdo::Delete(TRegion& region) {
    ExecuteCommand(FCompany, "DELETE vt_region WHERE RegionId=" + IntToStr(region.GetId()));
}

void TRegionDaoAdo::Save(TRegion& region) {
    // The unquoted "null" stores SQL NULL for defaults the region does not hold. The name,
    // addresses and phone are always quoted, so an empty one is stored as '' rather than NULL.
    const TRegionSqlValues values = RegionSqlValues(region, "null");
    ExecuteCommand(FCompany,
                   "UPDATE vt_region SET RegionName=" + SqlQuoted(region.GetName()) + ", Address1=" +
                       SqlQuoted(region.GetAddressLine1()) + ", Address2=" + SqlQuoted(region.GetAddressLine2()) +
                       ", Address3=" + SqlQuoted(region.GetAddressLine3()) + ", Phone=" + SqlQuoted(region.GetPhone()) +
                       ", DefaultJurisdiction=" + values.Jurisdiction + ", StartTime=" + values.StartTime +
                       ", Manager=" + values.Manager + ", EasternTimezoneDelta=" + values.EasternTimezoneDelta +
                       ", DefaultSpeedLimitId=" + values.SpeedLimit + " WHERE RegionId=" + IntToStr(region.GetId()));
}

// ---------------------------------------------------------------------------------------------
// Character trimming

std::string TrimCharLeft(const std::string& text, char ch) {
    const size_t first = text.find_first_not_of(ch);
    // For example, TrimCharLeft("--a-", '-') gives "a-". A text made only of ch gives npos and so
    // returns empty.
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TrimCharRight(const std::string& text, char ch) {
    const size_t last = text.find_last_not_of(ch);
    // The value last + 1 is the length that keeps the last character differing from ch.
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string TrimCharBoth(const std::string& text, char ch) { return TrimCharRight(TrimCharLeft(text, ch), ch); }
