/*
 * Reads and writes the rows of vt_terminal on the connection of the DAO region's company. Reads go
 * through ReadTerminal, which uses TRegionDao's resolvers for the default columns. Writes turn the
 * defaults into SQL literals with TerminalSqlValues, giving "null" for each default the terminal
 * does not hold itself. Insert passes only the region to the stored procedure, so the terminal's
 * other values reach the row only through a later Save.
 */
#include "domain/TerminalDao.h"

#include "domain/DaoSupport.h"
#include "domain/RegionDao.h"
#include "domain/VtoCompany.h"
#include "foundation/uVtDbSession.h"
#include "platform/ado/ADODB.h"

using namespace rtl;
using namespace dao;

namespace {

// Converts every column before the terminal changes, so a column that does not convert leaves it as it was.
// The speed-limit id is looked up with the company of the DAO's region.
void ReadTerminal(const data::TDataSet& row, TTerminal& terminal, TVtoCompany* company) {
    const int id = row.FieldByName("TerminalId").GetAsInteger();
    const std::string jurisdiction = TRegionDao::ResolveJurisdiction(Text(row, "DefaultJurisdiction"));
    // The stored column is a speed-limit id, and the company turns it back into the speed value
    // that the terminal keeps.
    const double speedLimit = TRegionDao::ResolveSpeedLimitId(Text(row, "DefaultSpeedLimitId"), company);
    const TDateTime startTime = TRegionDao::ResolveStartTime(Text(row, "StartTime"));
    const std::string manager = TRegionDao::ResolveManager(Text(row, "Manager"));
    const int delta = TRegionDao::ResolveEasternTimezoneDelta(Text(row, "EasternTimezoneDelta"));
    const int district = row.FieldByName("DistrictId").GetAsInteger();

    // All conversions are done before this point; from here on the terminal is only assigned.
    terminal.SetId(id);
    terminal.SetName(Text(row, "TerminalName"));
    terminal.SetAddressLine1(Text(row, "Address1"));
    terminal.SetAddressLine2(Text(row, "Address2"));
    terminal.SetAddressLine3(Text(row, "Address3"));
    terminal.SetPhone(Text(row, "Phone"));
    terminal.SetJurisdiction(jurisdiction);
    terminal.SetSpeedLimit(speedLimit);
    terminal.SetStartTime(startTime);
    terminal.SetManager(manager);
    terminal.SetEasternTimeZoneDelta(delta);
    terminal.SetDistrict(district);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTerminalDao

TTerminalDao::TTerminalDao(TRegion* aRegion) : FRegion(aRegion) {
    if (!aRegion) throw Exception("A terminal data-access object needs a region");
}

std::unique_ptr<TTerminalDao> TTerminalDao::CreateTerminalDao(TRegion* aRegion) {
    // This forwards with a fixed driver text, which the other overload ignores.
    return CreateTerminalDao("A", aRegion);
}

std::unique_ptr<TTerminalDao> TTerminalDao::CreateTerminalDao(const std::string& /*dbDriver*/, TRegion* aRegion) {
    return std::make_unique<TTerminalDaoAdo>(aRegion);
}

TTerminalDao::TTerminalSqlValues TTerminalDao::TerminalSqlValues(const TTerminal& aTerminal,
                                                                 const std::string& nullText) const {
    // Each default starts as nullText. The district starts as "0", so the district column is
    // written as 0 rather than null when the terminal has none.
    TTerminalSqlValues values{nullText, nullText, nullText, nullText, nullText, "0"};
    // Quoted with doubling like the other texts: a quote inside a jurisdiction must not end the literal.
    if (aTerminal.HasJurisdiction()) values.Jurisdiction = SqlQuoted(aTerminal.GetDefaultJurisdiction());
    if (aTerminal.HasStartTime())
        values.StartTime = "'" + TRegionDao::FormatTime(aTerminal.GetDefaultStartTime()) + "'";
    if (aTerminal.HasManager()) values.Manager = SqlQuoted(aTerminal.GetDefaultManager());
    if (aTerminal.HasEasternTimezoneDelta())
        values.EasternTimezoneDelta = IntToStr(aTerminal.GetDefaultEasternTimeZoneDelta());
    if (aTerminal.HasSpeedLimit())
        values.SpeedLimit = IntToStr(FRegion->GetCompany()->FindSpeedLimitId(aTerminal.GetDefaultSpeedLimit()));
    if (aTerminal.HasDistrict()) values.District = IntToStr(aTerminal.GetDefaultDistrict());
    return values;
}

// ---------------------------------------------------------------------------------------------
// TTerminalDaoAdo

void TTerminalDaoAdo::FindAll(TTerminalList& terminals) {
    // The region's company provides both the connection and the lookup of speed-limit ids.
    TVtoCompany* company = FRegion->GetCompany();
    auto dataSet =
        OpenRows(company, "SELECT * FROM vt_terminal WHERE vt_terminal.RegionId=" + IntToStr(FRegion->GetId()));
    // The list is cleared only after the query has opened, so a failing query leaves the old
    // content in place.
    terminals.clear();
    for (dataSet->First(); !dataSet->GetEof(); dataSet->Next()) {
        // Each terminal is built on the DAO's raw region pointer, so it shares ownership of the
        // region when a shared_ptr holds it.
        auto terminal = std::make_shared<TTerminal>(FRegion);
        ReadTerminal(*dataSet, *terminal, company);
        terminals.push_back(std::move(terminal));
    }
}

void TTerminalDaoAdo::FindById(TTerminal& terminal, int id) {
    TVtoCompany* company = FRegion->GetCompany();
    // The query filters only by TerminalId and not by the DAO's region.
    auto dataSet = OpenRows(company, "SELECT * FROM vt_terminal WHERE vt_terminal.TerminalId=" + IntToStr(id));
    // The message shows the region of the terminal that was passed in, which can differ from the
    // DAO's region.
    if (dataSet->IsEmpty())
        throw Exception("Terminal [id: " + IntToStr(id) + "] not found for " + VtDbSession().GetCompanyCode() +
                        " and region [" + IntToStr(terminal.GetRegion()->GetId()) + "]");
    // Only the row the dataset is on after opening is read.
    ReadTerminal(*dataSet, terminal, company);
}

void TTerminalDaoAdo::Save(TTerminal& terminal) {
    // "null" as nullText writes SQL NULL for each default the terminal does not hold itself.
    const TTerminalSqlValues values = TerminalSqlValues(terminal, "null");
    ExecuteCommand(FRegion->GetCompany(),
                   "UPDATE vt_terminal SET TerminalName=" + SqlQuoted(terminal.GetName()) + ", Address1=" +
                       SqlQuoted(terminal.GetAddressLine1()) + ", Address2=" + SqlQuoted(terminal.GetAddressLine2()) +
                       ", Address3=" + SqlQuoted(terminal.GetAddressLine3()) +
                       ", Phone=" + SqlQuoted(terminal.GetPhone()) + ", DefaultJurisdiction=" + values.Jurisdiction +
                       ", StartTime=" + values.StartTime + ", Manager=" + values.Manager + ", EasternTimezoneDelta=" +
                       values.EasternTimezoneDelta + ", DefaultSpeedLimitId=" + values.SpeedLimit +
                       ", DistrictId=" + values.District + " WHERE TerminalId=" + IntToStr(terminal.GetId()));
}

void TTerminalDaoAdo::Insert(TTerminal& terminal) {
    ado::TADOCommand command;
    command.SetConnection(FRegion->GetCompany()->GetAdoConnection());
    command.SetCommandType(ado::cmdStoredProc);
    command.SetCommandText("vt_insert_terminal");
    ado::TParameters& params = command.GetParameters();
    params.CreateParameter("RegionId", data::ftInteger, ado::pdInput, 0, data::Variant(0));
    params.CreateParameter("Identity", data::ftInteger, ado::pdOutput, 0, data::Variant(0));
    // The region id is set after the parameter is created, replacing its initial 0.
    params.ParamByName("RegionId").SetValue(data::Variant(FRegion->GetId()));
    command.Execute();
    // The output parameter holds a value only after Execute; it is narrowed to int for the
    // terminal's id.
    terminal.SetId(static_cast<int>(params.ParamByName("Identity").GetValue().ToInteger()));
}

void TTerminalDaoAdo::Delete(TTerminal& terminal) {
    // The row is matched by its id alone, whatever the DAO's region.
    ExecuteCommand(FRegion->GetCompany(), "DELETE vt_terminal WHERE TerminalId=" + IntToStr(terminal.GetId()));
}
