#pragma once
// The main window over a sandbox installation (demo database, company folders) with the process-wide
// objects started as the program starts them; the stand-in service when a test asks for it.
#include "app/uMain.h"
#include "foundation/Log4Zerin.h"
#include "foundation/uVtDbSession.h"
#include "hos/HOSServices.h"
#include "platform/rtl/CommandLine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SandboxInstallation.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QMessageBox>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The window with its download routines open to the tests.
class TTestableMain : public TfrmMain {
public:
    using TfrmMain::AddMemoLine;
    using TfrmMain::DownloadAllDrivers;
    using TfrmMain::RunFromCommandLine;
    using TfrmMain::SaveDriverXml;
    using TfrmMain::TfrmMain;
    using TfrmMain::WriteLogText;
};

// Closes the error box that a handler shows and keeps its text; AtBox runs while the box is up.
class TErrorBoxCatcher {
public:
    explicit TErrorBoxCatcher(std::function<void()> AtBox = {})
        : FAtBox(std::move(AtBox)), FDriver([this](QWidget* modal) {
              auto* box = qobject_cast<QMessageBox*>(modal);
              ASSERT_NE(box, nullptr);
              Texts.push_back(box->text().toStdString());
              if (FAtBox) FAtBox();
              box->accept();
          }) {}
    std::vector<std::string> Texts;

private:
    std::function<void()> FAtBox;
    TModalDriver FDriver;
};

class MainWindowFixture : public testing::Test {
protected:
    explicit MainWindowFixture(std::vector<sandbox::TCompanyFolder> companies = {{"acme", "Acme Freight Lines"}})
        : Install(std::move(companies)), Windir("WINDIR", Install.WindowsDir()) {}

    void SetUp() override {
        rtl::SetCommandLine(std::vector<std::string>{"QuarrowDownloader"});
        InitializeLog4Zerin();
        InitializeHOSServices();
        InitializeVtDbSession();
    }
    void TearDown() override {
        FinalizeVtDbSession();
        FinalizeLog4Zerin();
        rtl::SetCommandLine(std::vector<std::string>{"test_app"});
    }

    // The stand-in service, and the program pointed at it.
    void StartService() {
        Service.emplace();
        Wsdl.emplace("QUARROW_WSDL_URL", Service->WSDLURL());
        CA.emplace("QUARROW_CA_BUNDLE", Service->CABundle());
    }
    int Calls(const char* operation) { return Service->Service().CallCount(operation); }

    // A window on which ACME (the only company folder) is chosen.
    std::unique_ptr<TTestableMain> WindowOnAcme() {
        auto frm = std::make_unique<TTestableMain>();
        frm->edtCompanyButtonClick();
        return frm;
    }

    sandbox::TInstallationDir Install;
    TScopedEnv Windir;
    std::optional<sandbox::TServiceSandbox> Service;
    std::optional<TScopedEnv> Wsdl, CA;
};
