#pragma once
// The companies of the installed product family: every folder of the data folder that holds a
// "Company.VT5" file is a company, named by the file's first line and coded by the folder's name.
#include "foundation/StaticMemory.h"
#include "platform/rtl/Classes.h"

#include <memory>
#include <string>
#include <vector>

class TCoList {
public:
    // Makes the machine settings store on "VT5.ini" and the empty list.
    TCoList();
    virtual ~TCoList();
    TCoList(const TCoList&) = delete;
    TCoList& operator=(const TCoList&) = delete;

    // Fill the list and hand it out; the list stays owned by this object. Both raise
    // "Vantrell not installed." when no data folder is configured.
    // Entries "<first line> (<FOLDER>)", sorted by the locale's comparison without case.
    virtual rtl::TStringList* GetCompanyList();
    // Entries "<first line> (<FOLDER>)=<FOLDER>", in folder-search order.
    virtual rtl::TStringList* GetCompanyListWithValues();

    // The "Data" key of "Directories" with a trailing path delimiter.
    std::string GetDataDir() const;
    // Frees the store held so far and keeps the given one.
    void SetMachineIni(std::unique_ptr<TQmStaticMemory> value);

    // A new list of entries with values for dataDirectory (with its trailing delimiter), in the
    // order the folder search finds them; the caller owns it.
    static std::unique_ptr<rtl::TStringList> GetAllCompanies(const std::string& dataDirectory);

    // The company code of the entry at Index of the list last filled; empty outside the list.
    std::string CoCode(int Index) const;
    // The index of the first entry whose code is CoCode (without case); -1 when none.
    int IndexOf(const std::string& CoCode) const;

    // Whether the folder `code` of dataDirectory (with its trailing delimiter) is a company, found as the
    // lists find them: the name without regard to case, without an extension, holding "Company.VT5".
    static bool IsCompanyFolder(const std::string& dataDirectory, const std::string& code);

    // The code written in an entry: the text in the last pair of parentheses; empty when none.
    static std::string CodeOfEntry(const std::string& entry);

private:
    // Visits the companies of dataDirectory in folder-search order.
    template <typename F>
    static void ForEachCompany(const std::string& dataDirectory, F&& visit);
    void AddEntry(std::string text, std::string code);

    std::unique_ptr<TQmStaticMemory> FMachineIni;
    std::unique_ptr<rtl::TStringList> fCoList;
    // The code of each entry as the list was filled, so that a name with parentheses of its own
    // cannot be mistaken for the code.
    struct TFilledEntry {
        std::string Text;
        std::string Code;
    };
    std::vector<TFilledEntry> FFilled;
};
