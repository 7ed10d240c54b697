#pragma once
// Typed settings store: an area (INI section) holds items (keys); every read names the default that
// stands in when the item is missing.
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

#include <memory>
#include <string>

class TQmStaticMemory {
public:
    virtual ~TQmStaticMemory() = default;

    virtual void EraseArea(const std::string& area) = 0;

    // The overloads forward to the named operation of their type.
    virtual bool Get(const std::string& area, const std::string& item, bool def);
    virtual int32_t Get(const std::string& area, const std::string& item, int32_t def);
    virtual float Get(const std::string& area, const std::string& item, float def);
    virtual std::string Get(const std::string& area, const std::string& item, const std::string& def);
    // A text literal is a string default, never a Boolean one.
    std::string Get(const std::string& area, const std::string& item, const char* def) {
        return Get(area, item, std::string(def));
    }

    // A new list of "item=value" lines in file order; the caller owns it.
    virtual std::unique_ptr<rtl::TStringList> GetAreaValues(const std::string& area) = 0;
    virtual bool GetBoolean(const std::string& area, const std::string& item, bool def) = 0;
    virtual rtl::TDateTime GetDate(const std::string& area, const std::string& item, rtl::TDateTime def) = 0;
    virtual float GetFloat(const std::string& area, const std::string& item, float def) = 0;
    virtual rtl::TDateTime GetDateTime(const std::string& area, const std::string& item, rtl::TDateTime def) = 0;
    virtual int32_t GetInteger(const std::string& area, const std::string& item, int32_t def) = 0;
    virtual std::string GetString(const std::string& area, const std::string& item, const std::string& def) = 0;

    virtual void Save(const std::string& area, const std::string& item, bool value);
    virtual void Save(const std::string& area, const std::string& item, int32_t value);
    virtual void Save(const std::string& area, const std::string& item, float value);
    virtual void Save(const std::string& area, const std::string& item, const std::string& value);
    void Save(const std::string& area, const std::string& item, const char* value) {
        Save(area, item, std::string(value));
    }

    virtual void SaveBoolean(const std::string& area, const std::string& item, bool value) = 0;
    virtual void SaveDate(const std::string& area, const std::string& item, rtl::TDateTime value) = 0;
    virtual void SaveDateTime(const std::string& area, const std::string& item, rtl::TDateTime value) = 0;
    virtual void SaveFloat(const std::string& area, const std::string& item, float value) = 0;
    virtual void SaveInteger(const std::string& area, const std::string& item, int32_t value) = 0;
    virtual void SaveString(const std::string& area, const std::string& item, const std::string& value) = 0;
};

// The store over one INI file. A bare file name ("VT5.ini") names the file in the Windows
// directory. Nothing is cached: each read sees the file as it is, each save reaches it at once
// (a refused write raises "Unable to write to <file name>").
class TQmIniStaticMemory : public TQmStaticMemory {
public:
    explicit TQmIniStaticMemory(const std::string& fileName);

    using TQmStaticMemory::Get;
    using TQmStaticMemory::Save;

    void EraseArea(const std::string& area) override;
    std::unique_ptr<rtl::TStringList> GetAreaValues(const std::string& area) override;
    bool GetBoolean(const std::string& area, const std::string& item, bool def) override;
    // The default loses its time of day; a text that is not a plain date gives the default.
    rtl::TDateTime GetDate(const std::string& area, const std::string& item, rtl::TDateTime def) override;
    float GetFloat(const std::string& area, const std::string& item, float def) override;
    rtl::TDateTime GetDateTime(const std::string& area, const std::string& item, rtl::TDateTime def) override;
    int32_t GetInteger(const std::string& area, const std::string& item, int32_t def) override;
    std::string GetString(const std::string& area, const std::string& item, const std::string& def) override;

    void SaveBoolean(const std::string& area, const std::string& item, bool value) override;
    // Writes the date alone, in the short date format.
    void SaveDate(const std::string& area, const std::string& item, rtl::TDateTime value) override;
    void SaveDateTime(const std::string& area, const std::string& item, rtl::TDateTime value) override;
    // Widened to double first: 0.1f is written as 0.100000001490116.
    void SaveFloat(const std::string& area, const std::string& item, float value) override;
    void SaveInteger(const std::string& area, const std::string& item, int32_t value) override;
    void SaveString(const std::string& area, const std::string& item, const std::string& value) override;

protected:
    std::unique_ptr<rtl::TIniFile> FIniFile;
};
