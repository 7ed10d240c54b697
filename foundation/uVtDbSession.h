#pragma once
// Product folders of the installed Vantrell system and the database session built on them, with the two
// process-wide objects VtDirectories and VtDbSession.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ado {
class TADOConnection;
}

// Resolves the Vantrell folders from the section "Directories" of the machine settings file and the open
// company code. Every folder value ends with the path delimiter.
class TVtDirectories {
public:
    // Reads the roots of "Directories" once; raises for the first missing required key. A bare file name
    // (the process passes "VT5.ini") is looked up in the Windows directory.
    explicit TVtDirectories(const std::string& machineIni);

    const std::string& GetCompanyCode() const { return FCompanyCode; }
    void SetCompanyCode(const std::string& value) { FCompanyCode = value; }

    std::string GetCompanyDataPath() const;
    std::string GetCompanyBatchesPath() const;
    std::string GetCompanyCompletedBatchesPath() const;
    std::string GetCompanyDiscardedPath() const;
    std::string GetCompanySkippedPath() const;
    // Creates the folder (with its parents) when it is missing, unless the installation runs on demand.
    std::string GetCompanyEobLogImportPath() const;
    std::string GetMtDataPath() const;
    std::string GetMtProgramPath() const;
    // Read from the machine file at every call.
    std::string GetProgramPath() const;
    std::string GetRescanPath() const;
    std::string GetApplicationPath() const;

    const std::string& GetRootDataPath() const { return FRootDataPath; }
    void SetRootDataPath(const std::string& value) { FRootDataPath = value; }
    const std::string& GetRootBatchesPath() const { return FRootBatchesPath; }
    const std::string& GetRootCompletedBatchesPath() const { return FRootCompletedBatchesPath; }
    const std::string& GetRootDiscardedPath() const { return FRootDiscardedPath; }
    const std::string& GetRootSkippedPath() const { return FRootSkippedPath; }
    const std::string& GetRootArchivePath() const { return FRootArchivePath; }
    const std::string& GetFormDefinitionPath() const { return FRootFormDefinitionPath; }
    const std::string& GetImageExportPath() const { return FImageExportPath; }

    // Install folder of the sibling product; empty when it is not registered.
    std::string GetQuenmarCindralPath() const;
    bool GetIsOnDemand() const;
    bool GetUseCloud() const;
    bool GetUseRecogniform() const;

    void DeleteParadoxLckFiles() const;
    bool DeleteParadoxNetFile() const;

private:
    std::string ReadDirectoryKey(const std::string& key) const;
    void WriteDirectoryKey(const std::string& key, const std::string& value) const;
    bool ReadGeneralFlag(const std::string& key) const;

    std::string FRootFormDefinitionPath;
    std::string FRootDataPath;
    std::string FRootCompletedBatchesPath;
    std::string FRootBatchesPath;
    std::string FRootDiscardedPath;
    std::string FRootSkippedPath;
    std::string FRootEobLogImportPath;
    std::string iniFilename;
    std::string FImageExportPath;
    std::string FRootArchivePath;

protected:
    std::string FCompanyCode;
};

// Window handle of the dialog's owner; wide enough for any window layer's handle.
using TWindowHandle = std::uintptr_t;

// The data-link dialog: given the owner and the current connection string, returns the edited string,
// or the initial one when the user cancels.
using TPromptConnectionStringHook = std::function<std::string(TWindowHandle parentHandle, const std::string& initial)>;

// Installs the dialog the session shows (the window layer does this at start); returns the previous one.
// Without a hook the dialog behaves as cancelled.
TPromptConnectionStringHook SetPromptConnectionStringHook(TPromptConnectionStringHook hook);

// Hands out unopened ADO connections for the open company and the data root, from the key "Connection" of
// the section "Sql" of their "Settings.ini" files. Keeps no state: every call reads the files afresh.
class TVtDbSession {
public:
    TVtDbSession() = default;

    std::unique_ptr<ado::TADOConnection> CreateAdoConnection();
    std::unique_ptr<ado::TADOConnection> CreateGlobalAdoConnection();
    bool ChangeCompanyConnectionString(TWindowHandle parentHandle);
    bool ChangeGlobalConnectionString(TWindowHandle parentHandle);
    std::string GetCompanyConnectionString();
    std::string GetGlobalConnectionString();
    void SaveCompanyConnectionString(const std::string& cs);
    void SaveGlobalConnectionString(const std::string& cs);

    std::string GetCompanyCode() const;
    void SetCompanyCode(const std::string& value);
    bool GetIsTotallyAdo() const { return true; }

private:
    enum class TConnectionScope { Company, Global };

    std::string ReadConnectionString(const std::string& fileName);
    void WriteConnectionString(const std::string& fileName, const std::string& cs);
    std::string PromptConnectionString(TWindowHandle parentHandle, const std::string& initial);
    bool ChangeConnectionString(TWindowHandle parentHandle, TConnectionScope scope);
    void EnsureGlobalConnectionString();
    std::string ScopeFileName(TConnectionScope scope) const;
    std::unique_ptr<ado::TADOConnection> NewConnection() const;
};

// The process-wide objects. Each raises an error carrying the reason when start-up could not make it
// (for instance "Path [ImageArchive] not defined in VT5.INI. (Is Vantrell installed?)").
TVtDirectories& VtDirectories();
TVtDbSession& VtDbSession();
// True when start-up made the object.
bool VtDirectoriesAssigned();
bool VtDbSessionAssigned();

// Start-up: makes VtDirectories on "VT5.ini", then VtDbSession; any failure is swallowed and leaves both
// unset, its message kept for the accessors. Calling it again first frees the current objects.
void InitializeVtDbSession();
// Shut-down: frees VtDbSession, then VtDirectories, and clears both.
void FinalizeVtDbSession();
