#pragma once
// A company's violation classes (vt_violation_class): two-character codes with a description, a
// violation type and the audit rule that raises them. There is no factory: build the Ado class.
//
//     auto classes = MakeVtoObject<TVtoAdoViolationClass>(company);   // no rows yet
//     classes->FilterByType("HOS");
//     if (classes->LocateByCode(7)) use(classes->GetDescription());   // looks for "07"
#include <memory>
#include <string>

#include "domain/VtoCompanyTable.h"
#include "domain/VtoObjectBase.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DB.h"

class TVtoViolationClass : public TVtoObject {
public:
    using TVtoObject::TVtoObject;

    void BindFields() override;
    void CreateFields() override;
    void FreeFields() override;
    // These rows have no driver id: always raises.
    int GetId() override;

    virtual void FilterByType(const std::string& aViolationType) = 0;
    virtual void FilterByCompany() = 0;

    // A single digit gets a "0" in front ("7" looks for "07"); a code then longer than two characters
    // is never found and leaves the current row alone.
    bool LocateByCode(const std::string& aCode);
    // The number in decimal, with a "0" in front of 0 to 9.
    bool LocateByCode(int aCode);
    std::string GetCompanyName() const;

    // Properties of the current row; setters put the dataset into edit state first.
    std::string GetCode() const;
    void SetCode(const std::string& value);
    std::string GetDescription() const;
    void SetDescription(const std::string& value);
    std::string GetAuditRule() const;
    void SetAuditRule(const std::string& value);
    std::string GetViolationType() const;
    void SetViolationType(const std::string& value);

protected:
    std::unique_ptr<data::TStringField> FFieldCode;
    std::unique_ptr<data::TStringField> FFieldDescription;
    std::unique_ptr<data::TStringField> FFieldAuditRule;
    std::unique_ptr<data::TStringField> FFieldViolationType;
};

class TVtoAdoViolationClass : public TVtoCompanyTableAdo<TVtoViolationClass> {
public:
    // Build with MakeVtoObject; starts without rows.
    explicit TVtoAdoViolationClass(TVtoCompany* aCompany, ado::TADOLockType lockType = ado::ltBatchOptimistic);

    std::unique_ptr<data::TDataSet> CreateDataSet() override;
    void FilterByType(const std::string& aViolationType) override;
    void FilterByCompany() override;

    // Copies vt_initial_violation_class into the company's classes when that table exists.
    static void PopulateInitialViolationClasses(TVtoCompany* company);
};
