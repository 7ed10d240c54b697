// The main window: its controls, the mode chosen at show, the switches of the console run and the company
// choice that fills the driver box.
#include "app/uCompanyPicker.h"
#include "platform/ado/ADODB.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MainWindowSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rtl;

namespace {

// Collects the data stored with each item, not its shown text, in box order; for the driver box
// that data is the IdNumber, so "Smith, John A (1001)" gives "1001".
std::vector<std::string> Values(const QComboBox* box) {
    std::vector<std::string> values;
    for (int i = 0; i < box->count(); ++i) values.push_back(box->itemData(i).toString().toStdString());
    return values;
}

// ACME's listed drivers in box order; 1005 is not among them because its row carries a TermDate,
// which SilentServiceTest clears to get it listed.
const std::vector<std::string> AcmeEntries = {"Smith, John A (1001)", "Garcia, Maria (1002)", "Nguyen, Linh (1004)",
                                              "Kowalski, Anna M (1006)"};

using MainWindowTest = MainWindowFixture;

}  // namespace

// Before show, the memo still holds its "Memo1" placeholder, both date boxes have their four fixed
// items with nothing selected, and no company code is set.
TEST_F(MainWindowTest, ControlsBeforeAnyChoiceAndTheMemoClearedWhenShownWithoutArguments) {
    TTestableMain frm;
    EXPECT_EQ(frm.windowTitle(), "Dorvel Quarrow Downloader");
    EXPECT_EQ(frm.Label5->text(), "Username: (user@coid)");
    EXPECT_EQ(frm.Label6->text(), "Password:");
    EXPECT_EQ(frm.Label3->text(), "Company:");
    EXPECT_EQ(frm.Label1->text(), "Driver ID:");
    EXPECT_EQ(frm.Label2->text(), "Start Date");
    EXPECT_EQ(frm.Label4->text(), "End Date:");
    EXPECT_EQ(frm.Button1->text(), "Download");
    EXPECT_EQ(frm.edtPassword->echoMode(), QLineEdit::Normal);
    for (const QComboBox* box : {frm.cbxStartDate, frm.cbxEndDate}) {
        EXPECT_EQ(Items(box), (std::vector<std::string>{"Y", "W", "T", "M"}));
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_EQ(box->currentText(), "");
        EXPECT_FALSE(box->isEditable());
    }
    EXPECT_TRUE(frm.cbxDriverId->isEditable());
    EXPECT_EQ(frm.cbxDriverId->count(), 0);
    EXPECT_EQ(frm.CoCode(), "");
    EXPECT_EQ(frm.Memo1->toPlainText(), "Memo1");

    // The fixture's command line holds only the program name, so show takes the window mode, which
    // empties the memo.
    frm.show();
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.Memo1->toPlainText(), "");
}

// A plain TEST with no fixture, so it sets the command line for each case itself. A switch takes
// whatever argument follows it, even another switch ("/username" gives "/password"). A switch with
// nothing after it, or one that is absent, gets the default. Of "/companycode A /CompanyCode B",
// the later one wins.
TEST(GetSwitchValueTest, NamesMatchWithoutCaseTheLastWinsAndAValueIsWhateverFollows) {
    struct TCase {
        std::vector<std::string> Args;
        const char* Name;
        const char* Default;
        const char* Expected;
    } cases[] = {
        {{"/CompanyCode", "ACME", "/from", "M"}, "/CompanyCode", "", "ACME"},
        {{"/CompanyCode", "ACME", "/from", "M"}, "/from", "W", "M"},
        {{"/CompanyCode", "ACME", "/from", "M"}, "/to", "Y", "Y"},
        {{"/CompanyCode", "ACME", "/from", "M"}, "/username", "", ""},
        {{"/companycode", "A", "/CompanyCode", "B"}, "/CompanyCode", "", "B"},
        {{"/to"}, "/to", "Y", "Y"},
        {{"/username", "/password"}, "/username", "", "/password"},
        {{"/username", "/password"}, "/password", "", ""},
        {{"/FROM", "t"}, "/from", "W", "t"},
        {{"ACME", "/CompanyCode"}, "/CompanyCode", "", ""},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> commandLine{"QuarrowDownloader"};
        commandLine.insert(commandLine.end(), c.Args.begin(), c.Args.end());
        SetCommandLine(commandLine);
        // Every case expects a write, because even an absent switch writes its default; the seed
        // shows when a call leaves the value alone.
        std::string value = "unchanged";
        GetSwitchValue(c.Name, c.Default, value);
        EXPECT_EQ(value, c.Expected) << c.Name << " in " << CmdLine();
    }
    // Resets the command line to the one the fixture's TearDown would leave, since this test has
    // no TearDown of its own.
    SetCommandLine(std::vector<std::string>{"test_app"});
}

TEST_F(MainWindowTest, ChoosingTheOnlyCompanyListsItsActiveDriversWithoutSelectingOne) {
    TTestableMain frm;
    // Closes any modal that appears; Seen() staying 0 proves a lone company is chosen without the
    // picker dialog.
    TModalDriver noDialog([](QWidget* modal) { modal->close(); });
    QTest::mouseClick(frm.edtCompany, Qt::LeftButton);

    EXPECT_EQ(noDialog.Seen(), 0);
    EXPECT_EQ(frm.CoCode(), "ACME");
    EXPECT_EQ(frm.edtCompany->text(), "Acme Freight Lines (ACME)");
    EXPECT_EQ(Items(frm.cbxDriverId), AcmeEntries);
    EXPECT_EQ(Values(frm.cbxDriverId), (std::vector<std::string>{"1001", "1002", "1004", "1006"}));
    // No driver is preselected after listing; with none selected, Download fetches every driver.
    EXPECT_EQ(frm.cbxDriverId->currentIndex(), -1);
    EXPECT_EQ(frm.cbxDriverId->currentText(), "");
    EXPECT_EQ(frm.SelectedDriverIndex(), -1);
    EXPECT_EQ(frm.cursor().shape(), Qt::ArrowCursor);

    // The find button starts the same choice.
    frm.cbxDriverId->setCurrentIndex(2);
    // After index 2 was selected, the find button's relisting drops the selection back to -1.
    frm.edtCompany->Button()->click();
    EXPECT_EQ(Items(frm.cbxDriverId), AcmeEntries);
    EXPECT_EQ(frm.SelectedDriverIndex(), -1);
}

// The index comes from the edit text alone. Partial text such as "Garcia" matches nothing, while
// the full entry text gives index 3 without setCurrentIndex being called.
TEST_F(MainWindowTest, DriverSelectedByTheBoxTextOnly) {
    auto frm = WindowOnAcme();
    frm->cbxDriverId->setCurrentIndex(1);
    EXPECT_EQ(frm->SelectedDriverIndex(), 1);
    frm->cbxDriverId->setEditText("Garcia");
    EXPECT_EQ(frm->SelectedDriverIndex(), -1);
    frm->cbxDriverId->setEditText("Kowalski, Anna M (1006)");
    EXPECT_EQ(frm->SelectedDriverIndex(), 3);
}

class MainWindowTwoCompaniesTest : public MainWindowFixture {
protected:
    // Two company folders, so every choice goes through the picker dialog.
    MainWindowTwoCompaniesTest() : MainWindowFixture({{"acme", "Acme Freight Lines"}, {"beta", "Beta Transport"}}) {}

    // Chooses the entry at index in the picker's dialog (or cancels with -1).
    static void Choose(TTestableMain& frm, int index) {
        // Runs on the dialog once it is modal; index -1 clicks Cancel instead of choosing an
        // entry.
        TModalDriver driver([index](QWidget* modal) {
            auto* dialog = dynamic_cast<TfrmSelectCompany*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (index < 0) {
                dialog->btnCancel->click();
                return;
            }
            dialog->cbxCompany->setCurrentIndex(index);
            dialog->btnOK->click();
        });
        frm.edtCompanyButtonClick();
        // Exactly one dialog per choice.
        EXPECT_EQ(driver.Seen(), 1);
    }
};

TEST_F(MainWindowTwoCompaniesTest, ASecondChoiceReplacesTheDriversAndCancelChangesNothing) {
    TTestableMain frm;
    Choose(frm, 0);
    EXPECT_EQ(frm.CoCode(), "ACME");
    EXPECT_EQ(Items(frm.cbxDriverId), AcmeEntries);

    Choose(frm, 1);
    EXPECT_EQ(frm.CoCode(), "BETA");
    EXPECT_EQ(frm.edtCompany->text(), "Beta Transport (BETA)");
    EXPECT_EQ(Items(frm.cbxDriverId), (std::vector<std::string>{"Tremblay, Luc (2001)"}));

    // A selection is made before cancelling, so the test can show that Cancel keeps the company,
    // the driver list and this selection index 0.
    frm.cbxDriverId->setCurrentIndex(0);
    Choose(frm, -1);
    EXPECT_EQ(frm.CoCode(), "BETA");
    EXPECT_EQ(frm.edtCompany->text(), "Beta Transport (BETA)");
    EXPECT_EQ(Items(frm.cbxDriverId), (std::vector<std::string>{"Tremblay, Luc (2001)"}));
    EXPECT_EQ(frm.SelectedDriverIndex(), 0);
}

TEST_F(MainWindowTest, WithoutADataFolderTheWindowShowsWhyAndTheCompanyChoiceRepeatsIt) {
    // "Data=NONE" leaves no data folder. The catcher is made before the window because the
    // constructor already shows the box.
    WriteFile(Install.Root() / "windows" / "VT5.ini", "[Directories]\r\nData=NONE\r\n");
    TErrorBoxCatcher boxes;
    TTestableMain frm;
    EXPECT_EQ(boxes.Texts, (std::vector<std::string>{"Vantrell not installed."}));

    TErrorBoxCatcher again;
    // Choosing a company repeats the same message and leaves the company code empty.
    QTest::mouseClick(frm.edtCompany, Qt::LeftButton);
    EXPECT_EQ(again.Texts, (std::vector<std::string>{"Vantrell not installed."}));
    EXPECT_EQ(frm.CoCode(), "");

    // "Download" without a company does nothing.
    frm.Button1->click();
    // The memo still holds "Memo1": the window was never shown, and Download without a company
    // writes nothing.
    EXPECT_EQ(frm.Memo1->toPlainText(), "Memo1");
}

TEST_F(MainWindowTest, ADatabaseErrorWhileListingDriversKeepsTheCompanyAndGivesTheCursorBack) {
    TTestableMain frm;
    frm.edtCompanyButtonClick();
    frm.cbxDriverId->setCurrentIndex(1);
    {
        // The connection lives in its own scope so it closes before the window lists drivers
        // again.
        ado::TADOConnection db(VantrellConnectionString(Install.DatabaseFile()));
        db.Execute("drop table vt_driver");
    }
    TErrorBoxCatcher boxes;
    // Listing now fails on the missing table; the box text must name it.
    QTest::mouseClick(frm.edtCompany, Qt::LeftButton);

    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_NE(boxes.Texts[0].find("vt_driver"), std::string::npos) << boxes.Texts[0];
    EXPECT_EQ(frm.CoCode(), "ACME");
    EXPECT_EQ(frm.edtCompany->text(), "Acme Freight Lines (ACME)");
    EXPECT_EQ(frm.cursor().shape(), Qt::ArrowCursor);
    // No driver of the earlier listing is left to be downloaded.
    EXPECT_EQ(frm.cbxDriverId->count(), 0);
    EXPECT_EQ(frm.SelectedDriverIndex(), -1);
}

TEST_F(MainWindowTest, AnyArgumentRunsTheConsoleDownloadAndTheWindowNeverAppears) {
    // A switch without a value is enough to pick the console run; no service is started and no
    // file is saved.
    SetCommandLine(std::vector<std::string>{"QuarrowDownloader", "/to"});
    TTestableMain frm;
    testing::internal::CaptureStdout();
    frm.show();
    // The console run finishes inside show and prints "Done".
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Done\n");
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(frm.Memo1->toPlainText(), "Memo1");
    EXPECT_TRUE(Install.VantrellFiles("ACME").empty());
}

TEST_F(MainWindowTest, AnErrorInTheConsoleRunIsShownAndTheWindowStaysOpen) {
    // No service answers: every answer is "Login Failed"; a file named Vantrell stops the first save.
    TScopedEnv wsdl("QUARROW_WSDL_URL", "https://127.0.0.1:1/Quarrow/HOSServices.asmx?WSDL");
    // A plain file at the Vantrell folder's path makes creating that directory fail on the first
    // save.
    WriteFile(Install.VantrellFolder("ACME"), "in the way");
    SetCommandLine(std::vector<std::string>{"QuarrowDownloader", "/CompanyCode", "ACME"});
    TTestableMain frm;
    // The catcher is made before show because the console run's error box appears during show.
    TErrorBoxCatcher boxes;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    frm.show();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(out, "Downloading for company code: ACME\nx");
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_NE(boxes.Texts[0].find("Unable to create directory"), std::string::npos) << boxes.Texts[0];
    // Standard error starts with the message (the platform may add notes of its own behind it).
    EXPECT_EQ(err.rfind(boxes.Texts[0] + "\n", 0), 0u) << err;
    // An error in the console run leaves the window shown, unlike a run that completes.
    EXPECT_TRUE(frm.isVisible());
}
