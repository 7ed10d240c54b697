/*
 * Supplies the program's folders and database connections. TVtDirectories reads most root folders
 * from the machine file's "Directories" section when it is created, and derives company folders
 * from them and the current company code. TVtDbSession reads and writes the "Sql" "Connection"
 * string of a Settings.ini chosen by scope, and creates ADO connections with it; its company and
 * folders come from VtDirectories. Both are process-wide objects created by InitializeVtDbSession.
 * VtDirectories and VtDbSession raise the kept start-up error while the objects are unset.
 */
#include "foundation/uVtDbSession.h"

#include "foundation/OnDemandHelper.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/CommandLine.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

#include <utility>

using namespace rtl;

namespace {

const char* const DirectoriesSection = "Directories";
// Passed as the ReadString default; a value of "NONE" written in the file also counts as missing.
const char* const MissingKey = "NONE";

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TVtDirectories

TVtDirectories::TVtDirectories(const std::string& machineIni) : iniFilename(machineIni) {
    // An optional key that cannot be read (in practice: it is missing) takes its fallback.
    const auto readOptional = [this](const std::string& key, std::string& field, const std::string& fallback) {
        // Any std::exception from ReadDirectoryKey takes the fallback, not only the missing-key
        // one.
        try {
            field = ReadDirectoryKey(key);
            return true;
        } catch (const std::exception&) {
            field = fallback;
            return false;
        }
    };

    // With an empty code, each company path is its root folder.
    FCompanyCode.clear();
    // Required keys throw out of the constructor. Data comes first because several fallbacks below
    // are built from it.
    FRootDataPath = ReadDirectoryKey("Data");
    readOptional("EobLogImportRoot", FRootEobLogImportPath, FRootDataPath + "EobLogImport" + PathDelim);
    FRootBatchesPath = ReadDirectoryKey("MorbeckBatches");
    readOptional("CompletedBatches", FRootCompletedBatchesPath, FRootBatchesPath);
    FRootSkippedPath = ReadDirectoryKey("MorbeckSkipped");
    FRootDiscardedPath = ReadDirectoryKey("MorbeckDiscarded");
    FRootArchivePath = ReadDirectoryKey("ImageArchive");
    // The fallback is recorded in the machine file; a machine file that cannot be written fails the creation.
    if (!readOptional("FormDefinitions", FRootFormDefinitionPath, FRootDataPath + "Defs"))
        WriteDirectoryKey("FormDefinitions", FRootFormDefinitionPath);
    readOptional("ImageExportRoot", FImageExportPath, FRootDataPath + "Export" + PathDelim);
}

// Opens the file on each call, so Program and MorbeckRescan see later edits. "C:\Vt" comes back as
// "C:\Vt\".
std::string TVtDirectories::ReadDirectoryKey(const std::string& key) const {
    TIniFile ini(iniFilename);
    const std::string value = ini.ReadString(DirectoriesSection, key, MissingKey);
    if (value == MissingKey) throw Exception("Path [" + key + "] not defined in VT5.INI. (Is Vantrell installed?)");
    return IncludeTrailingPathDelimiter(value);
}

void TVtDirectories::WriteDirectoryKey(const std::string& key, const std::string& value) const {
    TIniFile ini(iniFilename);
    ini.WriteString(DirectoriesSection, key, value);
}

// With no company open, this is the data root itself.
std::string TVtDirectories::GetCompanyDataPath() const {
    return IncludeTrailingPathDelimiter(FRootDataPath + FCompanyCode);
}

std::string TVtDirectories::GetCompanyBatchesPath() const {
    return IncludeTrailingPathDelimiter(FRootBatchesPath + FCompanyCode);
}

std::string TVtDirectories::GetCompanyCompletedBatchesPath() const {
    return IncludeTrailingPathDelimiter(FRootCompletedBatchesPath + FCompanyCode);
}

std::string TVtDirectories::GetCompanyDiscardedPath() const {
    return IncludeTrailingPathDelimiter(FRootDiscardedPath + FCompanyCode);
}

std::string TVtDirectories::GetCompanySkippedPath() const {
    return IncludeTrailingPathDelimiter(FRootSkippedPath + FCompanyCode);
}

std::string TVtDirectories::GetCompanyEobLogImportPath() const {
    // Unlike the other company paths, this one requires an open company. On demand, it is the FTP
    // folder plus "EOBR", and nothing is created.
    if (FCompanyCode.empty()) throw Exception("No Company is open. Cannot get CompanyEobLogImportPath.");
    if (GetIsOnDemand()) return TOnDemandHelper::GetFtpFilesPath(FCompanyCode) + "EOBR" + PathDelim;
    const std::string path = IncludeTrailingPathDelimiter(FRootEobLogImportPath + FCompanyCode);
    // A folder that cannot be made shows up when a file is written into it.
    ForceDirectories(path);
    return path;
}

// E.g. "D:\Data\" gives "D:\Data\MT\", and GetMtProgramPath then gives "D:\Data\MT\Program\".
std::string TVtDirectories::GetMtDataPath() const { return IncludeTrailingPathDelimiter(FRootDataPath + "MT"); }

std::string TVtDirectories::GetMtProgramPath() const {
    return IncludeTrailingPathDelimiter(GetMtDataPath() + "Program");
}

std::string TVtDirectories::GetProgramPath() const { return ReadDirectoryKey("Program"); }

std::string TVtDirectories::GetRescanPath() const { return ReadDirectoryKey("MorbeckRescan"); }

std::string TVtDirectories::GetApplicationPath() const { return ExtractFilePath(ParamStr(0)); }

std::string TVtDirectories::GetQuenmarCindralPath() const {
    // Reading needs no more than read access, so an ordinary user sees the value too.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // A missing or unreadable key gives an empty path.
    if (!registry.OpenKeyReadOnly("SOFTWARE\\Quenmar\\Cindral")) return "";
    return registry.ReadString("path");
}

bool TVtDirectories::GetIsOnDemand() const {
    // The case-sensitive "QUILLPOST" match returns false without reading Settings.ini.
    if (CmdLine().find("QUILLPOST") != std::string::npos) return false;
    TIniFile ini(FRootDataPath + "Settings.ini");
    return ini.ReadBool("Settings", "OnDemand", false);
}

// A true in the root Settings.ini wins, so a company file cannot switch off a flag set at the
// root.
bool TVtDirectories::ReadGeneralFlag(const std::string& key) const {
    {
        // The block closes the root file before the company file is opened.
        TIniFile root(FRootDataPath + "Settings.ini");
        if (root.ReadBool("General", key, false)) return true;
    }
    TIniFile company(GetCompanyDataPath() + "Settings.ini");
    return company.ReadBool("General", key, false);
}

bool TVtDirectories::GetUseCloud() const { return ReadGeneralFlag("UseCloud"); }

bool TVtDirectories::GetUseRecogniform() const { return ReadGeneralFlag("UseRecogniform"); }

void TVtDirectories::DeleteParadoxLckFiles() const {
    const std::string folder = GetCompanyDataPath();
    // Paradox.LCK is removed only when the first deletion succeeds; both results are otherwise
    // dropped.
    if (FileExists(folder + "PdoxUsrs.lck")) {
        if (DeleteFile(folder + "Pdoxusrs.LCK")) DeleteFile(folder + "Paradox.LCK");
    }
}

bool TVtDirectories::DeleteParadoxNetFile() const {
    const std::string fileName = FRootDataPath + "Pdoxusrs.NET";
    // A missing file counts as success.
    if (!FileExists(fileName)) return true;
    return DeleteFile(fileName);
}

// ---------------------------------------------------------------------------------------------------------
// TVtDbSession

namespace {

const char* const SqlSection = "Sql";
const char* const ConnectionKey = "Connection";
const char* const MachineIniName = "VT5.ini";

TPromptConnectionStringHook& PromptHook() {
    static TPromptConnectionStringHook hook;
    return hook;
}

}  // namespace

TPromptConnectionStringHook SetPromptConnectionStringHook(TPromptConnectionStringHook hook) {
    // Returns the previous hook so it can be put back.
    return std::exchange(PromptHook(), std::move(hook));
}

std::unique_ptr<ado::TADOConnection> TVtDbSession::NewConnection() const {
    auto connection = std::make_unique<ado::TADOConnection>();
    // The connection never asks for credentials itself.
    connection->SetLoginPrompt(false);
    return connection;
}

namespace {

// Where an empty connection string was looked for, for the error its connection raises when opened.
std::string ConnectionStringOrigin(const std::string& companyFile, const std::string& globalFile) {
    // E.g. none under "Sql" "Connection" in D:\Data\ABC\Settings.ini nor in D:\Data\Settings.ini.
    std::string origin = std::string("none under \"") + SqlSection + "\" \"" + ConnectionKey + "\" in " + companyFile;
    if (globalFile != companyFile) origin += " nor in " + globalFile;
    const std::string dataFolder = VtDirectories().GetRootDataPath();
    if (!DirectoryExists(dataFolder)) origin += "; the data folder " + dataFolder + " does not exist";
    return origin;
}

}  // namespace

// Tries the company string, then the global one, seeding the global one first. An empty result
// still yields a connection that carries the origin text.
std::unique_ptr<ado::TADOConnection> TVtDbSession::CreateAdoConnection() {
    auto connection = NewConnection();
    // With no company open the company folder is the data root, so this is the global string.
    const std::string companyFile = ScopeFileName(TConnectionScope::Company);
    std::string cs = ReadConnectionString(companyFile);
    if (cs.empty()) {
        EnsureGlobalConnectionString();
        cs = ReadConnectionString(ScopeFileName(TConnectionScope::Global));
    }
    connection->SetConnectionString(cs);
    if (cs.empty())
        connection->SetConnectionStringOrigin(
            ConnectionStringOrigin(companyFile, ScopeFileName(TConnectionScope::Global)));
    return connection;
}

std::unique_ptr<ado::TADOConnection> TVtDbSession::CreateGlobalAdoConnection() {
    auto connection = NewConnection();
    EnsureGlobalConnectionString();
    const std::string globalFile = ScopeFileName(TConnectionScope::Global);
    const std::string cs = ReadConnectionString(globalFile);
    connection->SetConnectionString(cs);
    if (cs.empty()) connection->SetConnectionStringOrigin(ConnectionStringOrigin(globalFile, globalFile));
    return connection;
}

bool TVtDbSession::ChangeCompanyConnectionString(TWindowHandle parentHandle) {
    return ChangeConnectionString(parentHandle, TConnectionScope::Company);
}

bool TVtDbSession::ChangeGlobalConnectionString(TWindowHandle parentHandle) {
    return ChangeConnectionString(parentHandle, TConnectionScope::Global);
}

std::string TVtDbSession::GetCompanyConnectionString() {
    return ReadConnectionString(ScopeFileName(TConnectionScope::Company));
}

std::string TVtDbSession::GetGlobalConnectionString() {
    return ReadConnectionString(ScopeFileName(TConnectionScope::Global));
}

void TVtDbSession::SaveCompanyConnectionString(const std::string& cs) {
    WriteConnectionString(ScopeFileName(TConnectionScope::Company), cs);
}

void TVtDbSession::SaveGlobalConnectionString(const std::string& cs) {
    WriteConnectionString(ScopeFileName(TConnectionScope::Global), cs);
}

std::string TVtDbSession::GetCompanyCode() const { return VtDirectories().GetCompanyCode(); }

void TVtDbSession::SetCompanyCode(const std::string& value) { VtDirectories().SetCompanyCode(value); }

// With no company open, both scopes name the same file.
std::string TVtDbSession::ScopeFileName(TConnectionScope scope) const {
    const TVtDirectories& directories = VtDirectories();
    const std::string folder =
        scope == TConnectionScope::Company ? directories.GetCompanyDataPath() : directories.GetRootDataPath();
    return folder + "Settings.ini";
}

std::string TVtDbSession::ReadConnectionString(const std::string& fileName) {
    TIniFile ini(fileName);
    // A missing key reads as empty, and empty is what every caller here treats as unset.
    return ini.ReadString(SqlSection, ConnectionKey, "");
}

void TVtDbSession::WriteConnectionString(const std::string& fileName, const std::string& cs) {
    TIniFile ini(fileName);
    ini.WriteString(SqlSection, ConnectionKey, cs);
}

// With no hook, the current string returns unchanged, so ChangeConnectionString rewrites it and
// reports true, or reports false when it is empty.
std::string TVtDbSession::PromptConnectionString(TWindowHandle parentHandle, const std::string& initial) {
    const TPromptConnectionStringHook& hook = PromptHook();
    if (!hook) return initial;
    return hook(parentHandle, initial);
}

bool TVtDbSession::ChangeConnectionString(TWindowHandle parentHandle, TConnectionScope scope) {
    const std::string fileName = ScopeFileName(scope);
    const std::string edited = PromptConnectionString(parentHandle, ReadConnectionString(fileName));
    // An empty answer leaves the file untouched, so this path can never clear the string.
    if (edited.empty()) return false;
    WriteConnectionString(fileName, edited);
    return true;
}

// Copies the machine file's string into the root Settings.ini only when that file's string is
// empty and the machine's is not; a global string that is set is never overwritten.
void TVtDbSession::EnsureGlobalConnectionString() {
    const std::string fileName = ScopeFileName(TConnectionScope::Global);
    if (!ReadConnectionString(fileName).empty()) return;
    const std::string seed = ReadConnectionString(MachineIniName);
    if (!seed.empty()) WriteConnectionString(fileName, seed);
}

// ---------------------------------------------------------------------------------------------------------
// The process-wide objects

namespace {

const char* const NotSetUp = "The Vantrell folders are not set up: the program's start-up has not run.";

// The pointers stay null until start-up succeeds, and startupError is the text both accessors
// raise until then.
struct TSessionGlobals {
    std::unique_ptr<TVtDirectories> directories;
    std::unique_ptr<TVtDbSession> session;
    std::string startupError = NotSetUp;
};

TSessionGlobals& Globals() {
    static TSessionGlobals globals;
    return globals;
}

}  // namespace

TVtDirectories& VtDirectories() {
    TSessionGlobals& globals = Globals();
    if (!globals.directories) throw Exception(globals.startupError);
    return *globals.directories;
}

TVtDbSession& VtDbSession() {
    TSessionGlobals& globals = Globals();
    if (!globals.session) throw Exception(globals.startupError);
    return *globals.session;
}

bool VtDirectoriesAssigned() { return Globals().directories != nullptr; }

bool VtDbSessionAssigned() { return Globals().session != nullptr; }

void InitializeVtDbSession() {
    // Frees any earlier objects first, so a repeated start-up rebuilds both from the files.
    FinalizeVtDbSession();
    TSessionGlobals& globals = Globals();
    globals.startupError = NotSetUp;
    // A machine without a complete installation still starts; the first use of either object then
    // raises the reason kept here.
    try {
        // Directories come first; if they throw, the session stays null too, and both accessors
        // raise the same reason.
        globals.directories = std::make_unique<TVtDirectories>(MachineIniName);
        globals.session = std::make_unique<TVtDbSession>();
    } catch (const std::exception& e) {
        globals.startupError = e.what();
    } catch (...) {
        globals.startupError = "The Vantrell folders could not be set up.";
    }
}

void FinalizeVtDbSession() {
    TSessionGlobals& globals = Globals();
    // The session is freed before the directories. startupError is kept, so the accessors raise
    // NotSetUp afterwards, or the earlier start-up failure.
    globals.session.reset();
    globals.directories.reset();
}
