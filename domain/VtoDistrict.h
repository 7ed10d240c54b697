#pragma once
// A company's districts (vt_District), each listed with the name of its region; a terminal names its
// district by DistrictId.
//
//     auto districts = TVtoDistrict::CreateVtoDistrict(company);   // the company's districts
//     if (districts->LocateByDistrictId(terminal.GetDefaultDistrict())) use(districts->GetDistrictCode());
//     districts->Release();                                        // writes what is pending; then free it
#include <memory>
#include <string>

#include "domain/VtoCompanyTable.h"
#include "domain/VtoObjectBase.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DB.h"

class TVtoDistrict : public TVtoObject {
public:
    using TVtoObject::TVtoObject;

    void BindFields() override;
    void DoCalcFields(data::TDataSet& dataSet) override;
    void CreateFields() override;
    void FreeFields() override;
    // These rows have no driver id: always raises.
    int GetId() override;

    // Re-queries the company's districts (pending changes are written first).
    virtual void FilterByCompany() = 0;

    // Each makes the found row current; false when there is none or the locate fails.
    bool LocateByDistrictCode(const std::string& aDistrictCode);  // without regard to letter case
    bool LocateByDistrictId(int aDistrictId);
    // Deletes every district of the company and writes the deletions at once.
    void DeleteAllTheFrickinRecords();

    // Properties of the current row; setters put the dataset into edit state first.
    std::string GetDistrictCode() const;
    void SetDistrictCode(const std::string& value);
    int GetRegionId() const;
    void SetRegionId(int value);
    std::string GetRegionName() const;
    int GetDistrictId() const;

    // A TVtoDistrictAdo holding the company's districts; the caller owns it.
    static std::unique_ptr<TVtoDistrict> CreateVtoDistrict(TVtoCompany* aCompany, ado::TADOLockType adoLockType);
    static std::unique_ptr<TVtoDistrict> CreateVtoDistrict(TVtoCompany* aCompany);

protected:
    std::unique_ptr<data::TIntegerField> FFieldDistrictId;
    std::unique_ptr<data::TStringField> FFieldDistrictCode;
    std::unique_ptr<data::TIntegerField> FFieldRegionId;
    std::unique_ptr<data::TStringField> FFieldRegionName;
};

class TVtoDistrictAdo : public TVtoCompanyTableAdo<TVtoDistrict> {
public:
    // Build with MakeVtoObject (or the factories); the lock type is stored before the dataset is made.
    explicit TVtoDistrictAdo(TVtoCompany* aCompany, ado::TADOLockType lockType = ado::ltBatchOptimistic);
    std::unique_ptr<data::TDataSet> CreateDataSet() override;
    void FreeFields() override;
    // The company's districts whose region belongs to the company as well.
    void FilterByCompany() override;

protected:
    // Ends with FilterByCompany: a new object holds the company's districts.
    void InitObject() override;
};
