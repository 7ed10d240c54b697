#pragma once
// A company's terminals in memory, one row per terminal keyed by its id, each with the resolved
// company, region and terminal values and the defaults that apply to a driver of that terminal. The
// driver object looks its drivers' terminals up here instead of querying the database per row.
//
//     auto regionDao = TRegionDao::CreateRegionDao(company);
//     TVtMemCompany table(company, regionDao.get());     // read once, now
//     table.Find({driverTerminalId});                     // false: the company's own values
//     table.GetRegionName(); table.GetDefaultJurisdiction();
#include <string>

#include "domain/VtMemObject.h"
#include "platform/rtl/SysUtils.h"

class TRegionDao;
class TVtoCompany;

class TVtMemCompany : public TVtMemObject {
public:
    // Builds and fills the table from the company as it stands now; later changes of the company, its
    // regions or terminals do not reach it. Both arguments stay the caller's and must outlive the
    // object; the region data-access object is only kept for GetRegionDao.
    TVtMemCompany(TVtoCompany* aCompany, TRegionDao* aRegionDao);

    // Appends a row per terminal of the company's regions and refreshes the company-level values.
    void PopulateTable() override;
    // The first terminal, in key order, whose whole name equals `name` without regard to letter case.
    bool FindByName(const std::string& name);

    int GetCompanyCode() const { return FCompanyCode; }
    const std::string& GetCompanyName() const { return FCompanyName; }
    const std::string& GetCompanyAddress1() const { return FCompanyAddress1; }
    const std::string& GetCompanyAddress2() const { return FCompanyAddress2; }
    const std::string& GetCompanyAddress3() const { return FCompanyAddress3; }
    const std::string& GetCompanyPhone() const { return FCompanyPhone; }
    const std::string& GetDefaultJurisdiction() const { return FDefaultJurisdiction; }
    double GetDefaultSpeedLimit() const { return FDefaultSpeedLimit; }
    // The Eastern time-zone delta.
    int GetTimezoneId() const { return FTimezoneId; }
    rtl::TDateTime GetLogStartTime() const { return FLogStartTime; }
    int GetRegionCode() const { return FRegionCode; }
    const std::string& GetRegionName() const { return FRegionName; }
    const std::string& GetRegionAddress1() const { return FRegionAddress1; }
    const std::string& GetRegionAddress2() const { return FRegionAddress2; }
    const std::string& GetRegionAddress3() const { return FRegionAddress3; }
    const std::string& GetRegionPhone() const { return FRegionPhone; }
    int GetTerminalId() const { return FTerminalId; }
    const std::string& GetTerminalName() const { return FTerminalName; }
    const std::string& GetTerminalAddress1() const { return FTerminalAddress1; }
    const std::string& GetTerminalAddress2() const { return FTerminalAddress2; }
    const std::string& GetTerminalAddress3() const { return FTerminalAddress3; }
    const std::string& GetTerminalPhone() const { return FTerminalPhone; }
    TRegionDao* GetRegionDao() const { return FRegionDao; }
    const std::string& GetDriverManager() const { return FDriverManager; }
    const std::string& GetTerminalDistrictCode() const { return FTerminalDistrictCode; }

protected:
    void ClearCurrent() override;
    void DefineFields(data::TSQLMemTable& table) override;
    void GetIndexFields(std::string& fields) override;
    void ReadCurrent() override;
    // The current values become the company's own, with no region and no terminal.
    void NotFound() override;

private:
    void ClearRegionAndTerminal();

    TVtoCompany* FCompany;
    TRegionDao* FRegionDao;

    // The row last found or moved to.
    std::string FTerminalDistrictCode;
    int FTerminalId = 0;
    std::string FTerminalName;
    std::string FTerminalAddress1;
    std::string FTerminalAddress3;
    std::string FTerminalAddress2;
    std::string FTerminalPhone;
    int FCompanyCode = 0;
    std::string FCompanyName;
    std::string FCompanyAddress1;
    std::string FCompanyAddress3;
    std::string FCompanyAddress2;
    std::string FCompanyPhone;
    std::string FRegionName;
    std::string FRegionAddress1;
    std::string FRegionAddress2;
    std::string FRegionAddress3;
    std::string FRegionPhone;

    // The company as it was when the table was filled.
    int FActualCompanyCode = 0;
    std::string FActualCompanyName;
    std::string FCompanyJurisdiction;
    double FCompanySpeedLimit = 0;
    int FCompanyTimezoneId = 0;
    rtl::TDateTime FCompanyLogStartTime = 0;
    std::string FCompanyDriverManager;

    // The effective defaults of the row last found or moved to.
    std::string FDefaultJurisdiction;
    double FDefaultSpeedLimit = 0;
    int FTimezoneId = 0;
    rtl::TDateTime FLogStartTime = 0;
    std::string FDriverManager;
    int FRegionCode = 0;
};
