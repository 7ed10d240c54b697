#pragma once
// Reading and writing the terminals of one region (vt_terminal) on the connection of the region's company.
//
//     auto dao = TTerminalDao::CreateTerminalDao(region);
//     TTerminalList terminals;
//     dao->FindAll(terminals);
#include <memory>
#include <string>

#include "domain/Terminal.h"

class TTerminalDao {
public:
    // The region is not owned and must outlive the object.
    explicit TTerminalDao(TRegion* aRegion);
    virtual ~TTerminalDao() = default;
    TTerminalDao(const TTerminalDao&) = delete;
    TTerminalDao& operator=(const TTerminalDao&) = delete;

    // Replaces the list's content with the region's terminals, in the order the rows arrive. A row that
    // does not convert stops the reading; the list then holds the terminals read before it.
    virtual void FindAll(TTerminalList& terminals) = 0;
    // Fills the terminal from the row with that TerminalId (whatever its region); raises
    // "Terminal [id: <id>] not found for <session company code> and region [<the terminal's region id>]"
    // and leaves the terminal as it was when none.
    virtual void FindById(TTerminal& terminal, int id) = 0;
    // Writes the name, addresses, phone, the defaults the terminal holds itself (null for the others) and
    // the district (0 for none).
    virtual void Save(TTerminal& terminal) = 0;
    // Creates the row for the DAO's region and stores its new TerminalId in the terminal.
    virtual void Insert(TTerminal& terminal) = 0;
    // Deletes the row with the terminal's id (a missing row is no error).
    virtual void Delete(TTerminal& terminal) = 0;

    TRegion* GetRegion() const { return FRegion; }

    // Both build the ADO variant whatever the driver text; the caller owns it.
    static std::unique_ptr<TTerminalDao> CreateTerminalDao(TRegion* aRegion);
    static std::unique_ptr<TTerminalDao> CreateTerminalDao(const std::string& dbDriver, TRegion* aRegion);

protected:
    // The SQL value texts of a terminal's defaults; a default it does not hold is `nullText` (the
    // district is 0 instead).
    struct TTerminalSqlValues {
        std::string Jurisdiction;
        std::string StartTime;
        std::string Manager;
        std::string EasternTimezoneDelta;
        std::string SpeedLimit;
        std::string District;
    };
    TTerminalSqlValues TerminalSqlValues(const TTerminal& aTerminal, const std::string& nullText) const;

    TRegion* FRegion;
};

class TTerminalDaoAdo : public TTerminalDao {
public:
    using TTerminalDao::TTerminalDao;

    void FindAll(TTerminalList& terminals) override;
    void FindById(TTerminal& terminal, int id) override;
    void Save(TTerminal& terminal) override;
    void Insert(TTerminal& terminal) override;
    void Delete(TTerminal& terminal) override;
};
