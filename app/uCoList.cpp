#include "app/uCoList.h"

#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

using namespace rtl;

namespace {

const char* const CompanyFileName = "Company.VT5";

std::string EntryText(const std::string& name, const std::string& code) { return name + " (" + code + ")"; }

}  // namespace

TCoList::TCoList()
    : FMachineIni(std::make_unique<TQmIniStaticMemory>("VT5.ini")), fCoList(std::make_unique<TStringList>()) {}

TCoList::~TCoList() {
    fCoList.reset();
    FMachineIni.reset();
}

void TCoList::SetMachineIni(std::unique_ptr<TQmStaticMemory> value) { FMachineIni = std::move(value); }

std::string TCoList::GetDataDir() const {
    const std::string dir = FMachineIni->GetString("Directories", "Data", "NONE");
    if (dir == "NONE") throw Exception("Vantrell not installed.");
    return IncludeTrailingPathDelimiter(dir);
}

template <typename F>
void TCoList::ForEachCompany(const std::string& dataDirectory, F&& visit) {
    // "*." finds the names without an extension, folders included.
    for (const TSearchRec& found : FindFiles(dataDirectory + "*.", faDirectory)) {
        const std::string companyFile = dataDirectory + found.Name + PathDelim + CompanyFileName;
        if (!FileExists(companyFile)) continue;
        std::string firstLine;
        TTextFile file;
        file.Reset(companyFile);
        file.ReadLn(firstLine);  // an empty file leaves the name empty
        file.Close();
        visit(firstLine, AnsiUpperCase(found.Name));
    }
}

bool TCoList::IsCompanyFolder(const std::string& dataDirectory, const std::string& code) {
    for (const TSearchRec& found : FindFiles(dataDirectory + "*.", faDirectory))
        if (found.Name != "." && found.Name != ".." && AnsiUpperCase(found.Name) == AnsiUpperCase(code) &&
            FileExists(dataDirectory + found.Name + PathDelim + CompanyFileName))
            return true;
    return false;
}

void TCoList::AddEntry(std::string text, std::string code) {
    FFilled.push_back({text, std::move(code)});
    fCoList->Add(std::move(text));
}

TStringList* TCoList::GetCompanyList() {
    fCoList->Clear();
    FFilled.clear();
    ForEachCompany(GetDataDir(),
                   [this](const std::string& name, const std::string& code) { AddEntry(EntryText(name, code), code); });
    // Equal entries keep their search order.
    std::stable_sort(FFilled.begin(), FFilled.end(),
                     [](const TFilledEntry& a, const TFilledEntry& b) { return AnsiCompareText(a.Text, b.Text) < 0; });
    fCoList->Clear();
    for (const auto& entry : FFilled) fCoList->Add(entry.Text);
    return fCoList.get();
}

TStringList* TCoList::GetCompanyListWithValues() {
    fCoList->Clear();
    FFilled.clear();
    ForEachCompany(GetDataDir(), [this](const std::string& name, const std::string& code) {
        AddEntry(EntryText(name, code) + "=" + code, code);
    });
    return fCoList.get();
}

std::unique_ptr<TStringList> TCoList::GetAllCompanies(const std::string& dataDirectory) {
    auto list = std::make_unique<TStringList>();
    ForEachCompany(dataDirectory, [&list](const std::string& name, const std::string& code) {
        list->Add(EntryText(name, code) + "=" + code);
    });
    return list;
}

std::string TCoList::CodeOfEntry(const std::string& entry) {
    const auto open = entry.rfind('(');
    if (open == std::string::npos) return {};
    const auto close = entry.find(')', open + 1);
    if (close == std::string::npos) return {};
    return entry.substr(open + 1, close - open - 1);
}

std::string TCoList::CoCode(int Index) const {
    if (Index < 0 || Index >= fCoList->Count()) return {};
    const std::string& text = fCoList->Strings(Index);
    // The code recorded while filling, unless the entry was changed since.
    if (Index < static_cast<int>(FFilled.size()) && FFilled[Index].Text == text) return FFilled[Index].Code;
    return CodeOfEntry(text);
}

int TCoList::IndexOf(const std::string& CoCode) const {
    if (CoCode.empty()) return -1;
    for (int i = 0; i < fCoList->Count(); ++i)
        if (AnsiSameText(this->CoCode(i), CoCode)) return i;
    return -1;
}
