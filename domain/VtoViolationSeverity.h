#pragma once
// A company's violation severities (vt_violation_severity): per violation class, a sequence of rules
// with the hours over the limit and in violation that map a violation to a sub-class. The company's
// rows come ordered by class, and within a class from the highest sequence down.
//
//     auto severities = TVtoViolationSeverity::CreateVtoViolationSeverity(company);   // filtered
//     if (severities->FindByClassAndSequence("ab", 2)) use(severities->GetRule());    // class without case
#include <memory>
#include <string>

#include "domain/VtoCompanyTable.h"
#include "domain/VtoObjectBase.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DB.h"

class TVtoViolationSeverity : public TVtoObject {
public:
    using TVtoObject::TVtoObject;

    // A TVtoViolationSeverityAdo with that lock type, filtered on the company; the caller owns it.
    static std::unique_ptr<TVtoViolationSeverity> CreateVtoViolationSeverity(TVtoCompany* aCompany,
                                                                             ado::TADOLockType adoLockType);
    static std::unique_ptr<TVtoViolationSeverity> CreateVtoViolationSeverity(TVtoCompany* aCompany);

    void BindFields() override;
    void CreateFields() override;
    void FreeFields() override;
    // These rows have no id of their own to give: always raises.
    int GetId() override;

    virtual void FilterByCompany() = 0;
    virtual void FilterByViolationClass(const std::string& vClass) = 0;

    // Locates on class and sequence, the class compared without case.
    bool FindByClassAndSequence(const std::string& aClass, int aSequence);
    // Deletes every severity of the company and writes the deletions.
    void DeleteAllTheFrickinRecords();

    // Properties of the current row; setters put the dataset into edit state first.
    int GetViolationSeverityId() const;
    std::string GetViolationClass() const;
    void SetViolationClass(const std::string& value);
    int GetSequence() const;
    void SetSequence(int value);
    std::string GetRule() const;
    void SetRule(const std::string& value);
    std::string GetHoursOverLimit() const;
    void SetHoursOverLimit(const std::string& value);
    std::string GetHoursInViolation() const;
    void SetHoursInViolation(const std::string& value);
    std::string GetMapToSubClass() const;
    void SetMapToSubClass(const std::string& value);

protected:
    std::unique_ptr<data::TIntegerField> FFieldViolationSeverityId;
    std::unique_ptr<data::TStringField> FFieldViolationClass;
    std::unique_ptr<data::TIntegerField> FFieldSequence;
    std::unique_ptr<data::TStringField> FFieldRule;
    std::unique_ptr<data::TStringField> FFieldHoursOverLimit;
    std::unique_ptr<data::TStringField> FFieldHoursInViolation;
    std::unique_ptr<data::TStringField> FFieldMapToSubClass;
};

class TVtoViolationSeverityAdo : public TVtoCompanyTableAdo<TVtoViolationSeverity> {
public:
    // Build with MakeVtoObject (or the factory); starts without rows.
    explicit TVtoViolationSeverityAdo(TVtoCompany* aCompany, ado::TADOLockType lockType = ado::ltBatchOptimistic);

    std::unique_ptr<data::TDataSet> CreateDataSet() override;
    void FilterByCompany() override;
    void FilterByViolationClass(const std::string& vClass) override;

    // Copies vt_initial_violation_severity into the company's severities when that table exists.
    static void PopulateInitialViolationSeverity(TVtoCompany* company);
};
