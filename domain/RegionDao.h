#pragma once
// Reading and writing a company's regions (vt_region) on the company's connection, and the column routines
// that turn stored texts into the region's and terminal's values.
//
//     auto dao = TRegionDao::CreateRegionDao(company);
//     TRegion region(company);
//     dao->Insert(region);              // vt_insert_region; region.GetId() is the new RegionId
//     region.SetName("North");
//     dao->Save(region);                // name, addresses, phone and the five defaults
#include <memory>
#include <string>

#include "domain/Region.h"
#include "platform/rtl/SysUtils.h"

class TVtoCompany;

class TRegionDao {
public:
    // The company is not owned and must outlive the object.
    explicit TRegionDao(TVtoCompany* aCompany);
    virtual ~TRegionDao() = default;
    TRegionDao(const TRegionDao&) = delete;
    TRegionDao& operator=(const TRegionDao&) = delete;

    // Fills the region from the row with that RegionId (whatever its company); raises
    // "Region [id: <id>] not found for <session company code>" and leaves the region as it was when none.
    virtual void FindById(TRegion& region, int id) = 0;
    // Replaces the list's content with the company's regions, in the order the rows arrive. A row that
    // does not convert stops the reading; the list then holds the regions read before it.
    virtual void FindAll(TRegionList& regions) = 0;
    // The number of the company's regions.
    virtual int GetCount() = 0;
    int Count() { return GetCount(); }
    // Creates the row and stores its new RegionId in the region.
    virtual void Insert(TRegion& region) = 0;
    // Deletes the row with the region's id (a missing row is no error).
    virtual void Delete(TRegion& region) = 0;
    // Writes the name, addresses, phone and the defaults the region holds itself (null for the others).
    virtual void Save(TRegion& region) = 0;

    TVtoCompany* GetCompany() const { return FCompany; }

    // Both build the ADO variant whatever the driver text; the caller owns it.
    static std::unique_ptr<TRegionDao> CreateRegionDao(TVtoCompany* aCompany);
    static std::unique_ptr<TRegionDao> CreateRegionDao(const std::string& dbDriver, TVtoCompany* aCompany);

    // Column texts to values; empty text gives the unset value. Texts that do not convert raise the
    // parser's EConvertError.
    static std::string ResolveJurisdiction(const std::string& dataString);
    static std::string ResolveManager(const std::string& dataString);
    // The text as a decimal number under the process's number settings (aCompany is not used).
    static double ResolveSpeedLimit(const std::string& dataString, TVtoCompany* aCompany);
    // The text as a speed-limit id of the company, turned into that limit's allowed speed.
    static double ResolveSpeedLimitId(const std::string& dataString, TVtoCompany* aCompany);
    // The text as a date-time under the process's settings; only the time of day is kept.
    static rtl::TDateTime ResolveStartTime(const std::string& dataString);
    static int ResolveEasternTimezoneDelta(const std::string& dataString);

    // A time of day for an SQL literal: "hh:nn:ss AM" or "... PM" on the twelve-hour clock. Always colons
    // and the English designators, whatever the process's time settings, so the database reads it the
    // same way everywhere.
    static std::string FormatTime(rtl::TDateTime date);
    // Removes every leading and trailing single quote, in place.
    static void TrimTicks(std::string& trimString);

protected:
    // The SQL value texts of a region's five defaults; a default the region does not hold is `nullText`.
    struct TRegionSqlValues {
        std::string Jurisdiction;
        std::string StartTime;
        std::string Manager;
        std::string EasternTimezoneDelta;
        std::string SpeedLimit;
    };
    static TRegionSqlValues RegionSqlValues(const TRegion& aRegion, const std::string& nullText);

    TVtoCompany* FCompany;
};

class TRegionDaoAdo : public TRegionDao {
public:
    using TRegionDao::TRegionDao;

    void FindById(TRegion& region, int id) override;
    void FindAll(TRegionList& regions) override;
    int GetCount() override;
    void Insert(TRegion& region) override;
    void Delete(TRegion& region) override;
    void Save(TRegion& region) override;
};

// Character trimming; characters compare exactly.
// The text after its leading run of `ch` (empty when only `ch` remains).
std::string TrimCharLeft(const std::string& text, char ch);
// The text without its trailing run of `ch` (empty when only `ch` remains).
std::string TrimCharRight(const std::string& text, char ch);
std::string TrimCharBoth(const std::string& text, char ch);
