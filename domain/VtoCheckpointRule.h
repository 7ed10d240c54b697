#pragma once
// A company's checkpoint rules (vt_checkpoint_rule), one audit rule per checkpoint type.
//
//     auto rules = TVtoCheckpointRule::CreateVtoCheckpointRule(company);   // holds the company's rules
//     for (const std::string& type : rules->GetRuleList().ToVector()) ...
//     rules->LocateByType("FUEL"); rules->Edit(); rules->SetTimeRequired(30); rules->Post();
//
// Unlike the other reference tables, the setters write the field as it stands: put the row into edit
// or insert state first, else they fail with "Dataset not in edit or insert mode".
#include <memory>
#include <string>

#include "domain/VtoCompanyTable.h"
#include "domain/VtoObjectBase.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DB.h"
#include "platform/rtl/Classes.h"

class TVtoCheckpointRule : public TVtoObject {
public:
    using TVtoObject::TVtoObject;

    // A TVtoCheckpointRuleAdo with that lock type, filtered on the company; the caller owns it.
    static std::unique_ptr<TVtoCheckpointRule> CreateVtoCheckpointRule(TVtoCompany* aCompany,
                                                                       ado::TADOLockType adoLockType);
    static std::unique_ptr<TVtoCheckpointRule> CreateVtoCheckpointRule(TVtoCompany* aCompany);

    void BindFields() override;
    void CreateFields() override;
    void FreeFields() override;
    // A new rule is enabled, not auto-falsified, on delta 0 and sub-class "1".
    void DoNewRecord(data::TDataSet& dataSet) override;
    // These rows have no driver id: always raises.
    int GetId() override;

    // The CpType of every row of the current result, in order; the object is left at its end. The list
    // stays owned by the object.
    virtual rtl::TStringList& GetRuleList();
    virtual void FilterByCompany() = 0;

    bool LocateByType(const std::string& aType);

    std::string GetCpType() const;
    void SetCpType(const std::string& value);
    // True only when the stored value is exactly 1; writes 1 or 0.
    bool GetEnabled() const;
    void SetEnabled(bool value);
    std::string GetDescription() const;
    void SetDescription(const std::string& value);
    std::string GetViolationSubClass() const;
    void SetViolationSubClass(const std::string& value);
    int GetTimeRequired() const;
    void SetTimeRequired(int value);
    bool GetMustBeContinuous() const;
    void SetMustBeContinuous(bool value);
    std::string GetAllowedStatuses() const;
    void SetAllowedStatuses(const std::string& value);
    int GetWindowPrior() const;
    void SetWindowPrior(int value);
    int GetWindowAfter() const;
    void SetWindowAfter(int value);
    // True only when the stored value is exactly 1; writes 1 or 0.
    bool GetAutoFalsify() const;
    void SetAutoFalsify(bool value);
    int GetEasternTimeZoneDelta() const;
    void SetEasternTimeZoneDelta(int value);

protected:
    std::unique_ptr<data::TStringField> FFieldCpType;
    std::unique_ptr<data::TIntegerField> FFieldEnabled;
    std::unique_ptr<data::TStringField> FFieldDescription;
    std::unique_ptr<data::TStringField> FFieldViolationSubClass;
    std::unique_ptr<data::TIntegerField> FFieldTimeRequired;
    std::unique_ptr<data::TBooleanField> FFieldMustBeContinuous;
    std::unique_ptr<data::TStringField> FFieldAllowedStatuses;
    std::unique_ptr<data::TIntegerField> FFieldWindowPrior;
    std::unique_ptr<data::TIntegerField> FFieldWindowAfter;
    std::unique_ptr<data::TIntegerField> FFieldAutoFalsify;
    std::unique_ptr<data::TIntegerField> FFieldTimezoneId;
    std::unique_ptr<rtl::TStringList> FRuleList;
};

class TVtoCheckpointRuleAdo : public TVtoCompanyTableAdo<TVtoCheckpointRule> {
public:
    // Build with MakeVtoObject (or the factory); starts without rows.
    explicit TVtoCheckpointRuleAdo(TVtoCompany* aCompany, ado::TADOLockType lockType = ado::ltBatchOptimistic);

    std::unique_ptr<data::TDataSet> CreateDataSet() override;
    void DoNewRecord(data::TDataSet& dataSet) override;
    void FilterByCompany() override;

    // Copies vt_initial_checkpoint_rule into the company's rules when that table exists.
    static void PopulateInitialCheckpointRules(TVtoCompany* company);
};
