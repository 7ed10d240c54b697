/*
 * Implements the settings base class's typed loads and saves on top of its two text operations,
 * and the ADO variant that sends each scope to a store. A typed Load turns its default into text,
 * calls the text Load and converts the result back. A typed Save converts its value to text before
 * the text Save. The ADO variant makes the properties object and both INI stores at first use. For
 * scDocument it caches the company id per session company code, so the company is looked up only
 * when the session's company changes.
 */
#include "domain/ScopedSettings.h"

#include "domain/PropertyDao.h"
#include "domain/ScopedSettingsClientDataset.h"
#include "domain/VtoCompany.h"
#include "foundation/uVtDbSession.h"

using namespace rtl;

namespace {

// This is the text the Boolean Save writes and the Boolean Load uses as its default text;
// StrToBoolean reads "True" back as true because it compares the upper-cased text.
std::string BooleanToStr(bool value) { return value ? "True" : "False"; }

// Only the upper-cased text is compared with "TRUE", so "true" and "True" pass, while "1" must
// match exactly; "yes", "0" and an empty stored text all give false.
bool StrToBoolean(const std::string& text) { return UpperCase(text) == "TRUE" || text == "1"; }

// scMachine and scCompany are file scopes, so the listing and deletion methods below skip them.
bool IsPropertiesScope(TScope scope) { return scope == scGlobal || scope == scDocument || scope == scUser; }

// The scope text of the properties table.
const char* ScopeText(TScope scope) {
    // The default branch serves scGlobal; the file scopes never reach this switch because its
    // callers check IsPropertiesScope first.
    switch (scope) {
    case scDocument: return "Company";
    case scUser: return "User";
    default: return "Global";
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TScopedSettings

TScopedSettings::TScopedSettings() = default;
TScopedSettings::~TScopedSettings() = default;

// The ADO variant is the only implementation this factory returns.
std::unique_ptr<TScopedSettings> TScopedSettings::CreateScopedSettings() {
    return std::make_unique<TScopedSettingsAdo>();
}

TQmStaticMemory& TScopedSettings::GetMachineIni() {
    // The store is made at the first call unless SetMachineIni has already given one, and a later
    // SetMachineIni replaces it.
    if (!FMachineIni) FMachineIni = std::make_unique<TQmIniStaticMemory>("VT5.INI");
    return *FMachineIni;
}

TQmStaticMemory& TScopedSettings::GetSettingsIni() {
    // The company data path is joined to the file name with no separator added.
    if (!FSettingsIni)
        FSettingsIni = std::make_unique<TQmIniStaticMemory>(VtDirectories().GetCompanyDataPath() + "Settings.ini");
    return *FSettingsIni;
}

bool TScopedSettings::Load(TScope scope, const std::string& category, const std::string& item, bool defaultValue) {
    // Example: default true becomes "True"; a missing setting returns "True", which StrToBoolean
    // reads as true, so the default survives the round trip.
    return StrToBoolean(Load(scope, category, item, BooleanToStr(defaultValue)));
}

int TScopedSettings::Load(TScope scope, const std::string& category, const std::string& item, int defaultValue) {
    // A missing setting returns the default's own text, which parses back exactly; a stored "12x"
    // fails StrToIntDef and gives the default.
    return StrToIntDef(Load(scope, category, item, IntToStr(defaultValue)), defaultValue);
}

double TScopedSettings::Load(TScope scope, const std::string& category, const std::string& item, double defaultValue) {
    // The default's text keeps 15 digits only: a missing setting must still give the default itself.
    const std::string defaultText = FloatToStr(defaultValue);
    const std::string text = Load(scope, category, item, defaultText);
    // Example: with a default of 1/3 the text is "0.333333333333333", which would read back as a
    // different double, so an equal text returns 1/3 itself.
    return text == defaultText ? defaultValue : StrToFloatDef(text, defaultValue);
}

void TScopedSettings::Save(TScope scope, const std::string& category, const std::string& item, bool value) {
    Save(scope, category, item, BooleanToStr(value));
}

void TScopedSettings::Save(TScope scope, const std::string& category, const std::string& item, int value) {
    Save(scope, category, item, IntToStr(value));
}

void TScopedSettings::Save(TScope scope, const std::string& category, const std::string& item, double value) {
    // This uses the same FloatToStr text as the double Load's default, so saving a value and
    // loading it back with that same value as the default gives the exact double.
    Save(scope, category, item, FloatToStr(value));
}

// ---------------------------------------------------------------------------------------------
// TScopedSettingsAdo

TScopedSettingsAdo::~TScopedSettingsAdo() { FPropertyDao.reset(); }

TPropertyDao& TScopedSettingsAdo::GetPropertyDao() {
    if (!FPropertyDao) FPropertyDao = std::make_unique<TPropertyDaoImpl>();
    return *FPropertyDao;
}

// The previous object is released here, including one this class made at first use.
void TScopedSettingsAdo::SetPropertyDao(std::unique_ptr<TPropertyDao> value) { FPropertyDao = std::move(value); }

int TScopedSettingsAdo::GetCompanyId() {
    const std::string code = VtDbSession().GetCompanyCode();
    // This is a cache hit: the code matches the last successful lookup, so no database work is
    // done. At first an empty code hits at once and returns 0.
    if (code == FLastCompanyCode) return FCompanyId;
    // No company open: there is nothing to look up, and activating a company without a code would
    // create a company row without a code.
    if (code.empty()) {
        FCompanyId = 0;
        FLastCompanyCode.clear();
        return FCompanyId;
    }
    // A failed activation leaves the cache as it was, so the next access tries again.
    auto company = CreateVtoCompany("A");
    company->SetCompanyCode(code);
    FCompanyId = company->GetAdoId();
    // The company object is released before the cache is updated, and only its id is kept.
    company.reset();
    // The session's code is read again after activation, so the cache is keyed by the code the
    // session reports now.
    FLastCompanyCode = VtDbSession().GetCompanyCode();
    return FCompanyId;
}

std::string TScopedSettingsAdo::Load(TScope scope, const std::string& category, const std::string& item,
                                     const std::string& defaultValue) {
    switch (scope) {
    // The scope text and the user and company keys tell rows apart. Global uses an empty user and
    // company 0, Company uses an empty user and the open company's id, and User uses the user code
    // and company 0.
    case scGlobal: return GetPropertyDao().Load("Global", category, item, defaultValue, "", 0);
    // GetCompanyId runs on every call, so the value follows the company the session has open at
    // that moment.
    case scDocument: return GetPropertyDao().Load("Company", category, item, defaultValue, "", GetCompanyId());
    case scUser: return GetPropertyDao().Load("User", category, item, defaultValue, GetUser(), 0);
    // The file scopes ignore the user and the company id.
    case scMachine: return GetMachineIni().Get(category, item, defaultValue);
    case scCompany: return GetSettingsIni().Get(category, item, defaultValue);
    }
    // This is reached only for a TScope value outside the five enumerators.
    return defaultValue;
}

void TScopedSettingsAdo::Save(TScope scope, const std::string& category, const std::string& item,
                              const std::string& value) {
    switch (scope) {
    // These keys are the same ones Load uses for each scope, so a value saved in a scope is read
    // back by that scope.
    case scGlobal: GetPropertyDao().Save("Global", category, item, value, "", 0); break;
    case scDocument: GetPropertyDao().Save("Company", category, item, value, "", GetCompanyId()); break;
    case scUser: GetPropertyDao().Save("User", category, item, value, GetUser(), 0); break;
    case scMachine: GetMachineIni().Save(category, item, value); break;
    case scCompany: GetSettingsIni().Save(category, item, value); break;
    }
}

std::unique_ptr<data::TClientDataSet> TScopedSettingsAdo::GetAllSettingsForScope(TScope scope) {
    // This forwards to the category listing with an empty category.
    return GetAllSettingsForCategory(scope, "");
}

std::unique_ptr<data::TClientDataSet> TScopedSettingsAdo::GetAllSettingsForCategory(TScope scope,
                                                                                    const std::string& category) {
    // The file scopes get a dataset with the same columns and no rows, so callers can read any
    // scope's listing the same way.
    if (!IsPropertiesScope(scope)) return TScopedSettingsClientDataset::CreateEmptyDataset();
    return GetPropertyDao().GetAllForScope(ScopeText(scope), category);
}

void TScopedSettingsAdo::DeleteCategory(TScope scope, const std::string& category) {
    if (IsPropertiesScope(scope)) GetPropertyDao().Clear(ScopeText(scope), category);
}
