#pragma once
// Helpers of the window tests: a sandbox installation and a driver for modal dialogs.
#include "tests/support/MachineIni.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A Windows directory with "VT5.ini" whose "Data" key names the data folder (or is left out),
// and WINDIR pointed at it for the test's duration.
class TInstallation {
public:
    // The "Data" value; empty optional leaves the key out. The default is the sandbox's data folder,
    // written without a trailing delimiter.
    explicit TInstallation(std::optional<std::string> dataValue = std::string("<data>")) {
        TIniKeys directories;
        if (dataValue) directories.emplace_back("Data", *dataValue == "<data>" ? DataDir() : *dataValue);
        FRoot.Write("windows/VT5.ini", IniSection("Directories", directories, "\r\n"));
        std::filesystem::create_directories(FRoot / "data");
    }

    std::string DataDir() const { return FRoot / "data"; }
    void AddCompany(const std::string& folder, const std::string& companyFile,
                    const std::string& fileName = "Company.VT5") const {
        FRoot.Write("data/" + folder + "/" + fileName, companyFile);
    }
    const TempDir& Root() const { return FRoot; }

private:
    TempDir FRoot;
    ScopedWindir FWindir{FRoot / "windows"};
};

// The texts of a combo box's items, in order.
inline std::vector<std::string> Items(const QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

// Acts on the modal dialog once it is shown, from inside the dialog's own event loop.
class TModalDriver {
public:
    explicit TModalDriver(std::function<void(QWidget*)> action) : FAction(std::move(action)) {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            FTimer.stop();
            ++FSeen;
            FAction(modal);
        });
        FTimer.start();
    }
    int Seen() const { return FSeen; }

private:
    QTimer FTimer;
    std::function<void(QWidget*)> FAction;
    int FSeen = 0;
};
