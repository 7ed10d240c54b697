#pragma once
// Named setting values in five places, chosen by a scope: the properties table for the whole database
// (scGlobal), the open company (scDocument) or one user (scUser), the machine file "VT5.INI"
// (scMachine) and the open company folder's "Settings.ini" (scCompany). Values are text; the typed
// overloads convert Booleans ("True"/"False"), integers and floating-point numbers.
//
//     auto settings = TScopedSettings::CreateScopedSettings();
//     bool districts = settings->LoadBool(scDocument, "District", "Enabled", false);
//     settings->Save(scDocument, "Settings", "DistanceUnit", "K");
#include <memory>
#include <string>

#include "foundation/StaticMemory.h"
#include "platform/data/DBClient.h"

class TPropertyDao;

enum TScope { scGlobal, scDocument, scUser, scMachine, scCompany };

class TScopedSettings {
public:
    TScopedSettings();
    virtual ~TScopedSettings();
    TScopedSettings(const TScopedSettings&) = delete;
    TScopedSettings& operator=(const TScopedSettings&) = delete;

    // A new TScopedSettingsAdo; the caller owns it.
    static std::unique_ptr<TScopedSettings> CreateScopedSettings();

    // The user code of scUser, used unchanged; set it before using that scope.
    const std::string& GetUser() const { return FUser; }
    void SetUser(const std::string& value) { FUser = value; }

    // The store over "VT5.INI" in the Windows directory, made at first use.
    TQmStaticMemory& GetMachineIni();
    void SetMachineIni(std::unique_ptr<TQmStaticMemory> value) { FMachineIni = std::move(value); }
    // The store over the "Settings.ini" of the company folder open at its first use; it stays on that
    // folder when the open company changes later.
    TQmStaticMemory& GetSettingsIni();
    void SetSettingsIni(std::unique_ptr<TQmStaticMemory> value) { FSettingsIni = std::move(value); }

    // The stored value, or the default when the setting does not exist.
    virtual std::string Load(TScope scope, const std::string& category, const std::string& item,
                             const std::string& defaultValue) = 0;
    // True when the text is "TRUE" in any letter case or "1"; any other stored text is false.
    virtual bool Load(TScope scope, const std::string& category, const std::string& item, bool defaultValue);
    // A text that is not a whole number (decimal, or hexadecimal after "$" or "0x") gives the default.
    virtual int Load(TScope scope, const std::string& category, const std::string& item, int defaultValue);
    // Read with the decimal separator of the format settings; a text that does not convert gives the default,
    // and a missing setting the default itself (not its 15-digit text read back).
    virtual double Load(TScope scope, const std::string& category, const std::string& item, double defaultValue);
    // A text literal is a text default, never a Boolean one.
    std::string Load(TScope scope, const std::string& category, const std::string& item, const char* defaultValue) {
        return Load(scope, category, item, std::string(defaultValue));
    }

    // Stores the value, creating the setting when it does not exist.
    virtual void Save(TScope scope, const std::string& category, const std::string& item, const std::string& value) = 0;
    virtual void Save(TScope scope, const std::string& category, const std::string& item, bool value);
    virtual void Save(TScope scope, const std::string& category, const std::string& item, int value);
    // General format, up to 15 significant digits, the decimal separator of the format settings.
    virtual void Save(TScope scope, const std::string& category, const std::string& item, double value);
    void Save(TScope scope, const std::string& category, const std::string& item, const char* value) {
        Save(scope, category, item, std::string(value));
    }

    // Listings of the properties-table scopes (every category); the caller owns them.
    virtual std::unique_ptr<data::TClientDataSet> GetAllSettingsForScope(TScope scope) = 0;
    virtual std::unique_ptr<data::TClientDataSet> GetAllSettingsForCategory(TScope scope,
                                                                            const std::string& category) = 0;
    // Deletes a category of a properties-table scope; the file scopes are left alone.
    virtual void DeleteCategory(TScope scope, const std::string& category) = 0;

    std::string LoadString(TScope scope, const std::string& category, const std::string& item,
                           const std::string& defaultValue) {
        return Load(scope, category, item, defaultValue);
    }
    bool LoadBool(TScope scope, const std::string& category, const std::string& item, bool defaultValue) {
        return Load(scope, category, item, defaultValue);
    }
    int LoadInteger(TScope scope, const std::string& category, const std::string& item, int defaultValue) {
        return Load(scope, category, item, defaultValue);
    }
    void SaveString(TScope scope, const std::string& category, const std::string& item, const std::string& value) {
        Save(scope, category, item, value);
    }
    void SaveBool(TScope scope, const std::string& category, const std::string& item, bool value) {
        Save(scope, category, item, value);
    }
    void SaveInteger(TScope scope, const std::string& category, const std::string& item, int value) {
        Save(scope, category, item, value);
    }

private:
    std::string FUser;
    std::string FLastCompanyCode;
    std::unique_ptr<TQmStaticMemory> FMachineIni;
    std::unique_ptr<TQmStaticMemory> FSettingsIni;

    friend class TScopedSettingsAdo;  // keeps the company code its cached company id belongs to
};

// Routes scGlobal, scDocument and scUser to the properties table and the file scopes to their stores.
class TScopedSettingsAdo : public TScopedSettings {
public:
    ~TScopedSettingsAdo() override;

    using TScopedSettings::Load;
    using TScopedSettings::Save;

    // The properties object, a TPropertyDaoImpl made at first use; a given one is owned from then on.
    TPropertyDao& GetPropertyDao();
    void SetPropertyDao(std::unique_ptr<TPropertyDao> value);

    std::string Load(TScope scope, const std::string& category, const std::string& item,
                     const std::string& defaultValue) override;
    void Save(TScope scope, const std::string& category, const std::string& item, const std::string& value) override;
    std::unique_ptr<data::TClientDataSet> GetAllSettingsForScope(TScope scope) override;
    // For the file scopes: an empty listing.
    std::unique_ptr<data::TClientDataSet> GetAllSettingsForCategory(TScope scope, const std::string& category) override;
    // For scDocument and scUser the category goes for every company or every user.
    void DeleteCategory(TScope scope, const std::string& category) override;

private:
    // The id of the company the database session has open (0 while none is open), found once per
    // session company code by activating a company object of its own.
    int GetCompanyId();

    int FCompanyId = 0;
    std::unique_ptr<TPropertyDao> FPropertyDao;
};
