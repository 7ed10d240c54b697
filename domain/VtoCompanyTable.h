#pragma once
// The ADO side that a company's reference tables share: the lock type of their dataset, and the
// CompanyId column, made, bound and freed with the table's own fields and filled in on every new row.
#include <memory>

#include "domain/VtoCompany.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DB.h"

template <typename TTable>
class TVtoCompanyTableAdo : public TTable {
public:
    TVtoCompanyTableAdo(TVtoCompany* aCompany, ado::TADOLockType lockType) : TTable(aCompany), FLockType(lockType) {}

    void CreateFields() override {
        TTable::CreateFields();
        FFieldCompanyId = std::make_unique<data::TIntegerField>();
    }
    void BindFields() override {
        TTable::BindFields();
        this->BindField(*FFieldCompanyId, this->GetDataSet(), "CompanyId");
    }
    void FreeFields() override {
        FFieldCompanyId.reset();
        TTable::FreeFields();
    }
    void DoNewRecord(data::TDataSet& dataSet) override {
        TTable::DoNewRecord(dataSet);
        FFieldCompanyId->SetAsInteger(this->GetCompany()->GetAdoId());
    }

protected:
    std::unique_ptr<data::TIntegerField> FFieldCompanyId;
    ado::TADOLockType FLockType;
};
