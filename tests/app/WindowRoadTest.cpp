// The window as its user drives it, shown offscreen with real clicks and keys against the stand-in service:
// the tab order, what the memo holds when an error box comes up, and the file-name guard of a save.
#include "platform/rtl/SysUtils.h"
#include "tests/app/MainWindowSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace rtl;

namespace {

class WindowRoadTest : public MainWindowFixture {
protected:
    // Every test here starts with the service running, after the base fixture's own setup has
    // finished.
    void SetUp() override {
        MainWindowFixture::SetUp();
        StartService();
    }

    // The window shown and active, ACME chosen by a click and the account typed in.
    std::unique_ptr<TTestableMain> ShownWindowOnAcme() {
        auto frm = std::make_unique<TTestableMain>();
        frm->show();
        frm->activateWindow();
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value; a window that never becomes active is reported and the typing
        // still goes ahead.
        EXPECT_TRUE(QTest::qWaitForWindowActive(frm.get()));
        QTest::mouseClick(frm->edtCompany, Qt::LeftButton);
        QTest::keyClicks(frm->edtUsername, sandbox::Username);
        QTest::keyClicks(frm->edtPassword, sandbox::Password);
        return frm;
    }
};

// The control of the window that holds the focus (a combo box for its edit field).
QWidget* FocusedControl(const QWidget& window) {
    // Climbs from the focused widget until its parent is the window, so a focused child inside a
    // control maps to that control; the result is null when nothing has focus, when the focus lies
    // outside the window, or when the window itself holds it.
    QWidget* focused = QApplication::focusWidget();
    while (focused && focused->parentWidget() != &window) focused = focused->parentWidget();
    return focused;
}

}  // namespace

TEST_F(WindowRoadTest, TabMovesThroughTheControlsInOrderAndTheMemoPassesItOn) {
    auto frm = ShownWindowOnAcme();
    const std::vector<std::pair<QWidget*, const char*>> order = {
        {frm->Button1, "Button1"},           {frm->Memo1, "Memo1"},
        {frm->cbxStartDate, "cbxStartDate"}, {frm->cbxEndDate, "cbxEndDate"},
        {frm->edtCompany, "edtCompany"},     {frm->cbxDriverId, "cbxDriverId"},
        {frm->edtUsername, "edtUsername"},   {frm->edtPassword, "edtPassword"}};
    // Turns a control into its name so a failed check reads as a name; null gives none and a
    // widget not in the list gives another control.
    auto nameOf = [&](const QWidget* control) -> std::string {
        for (const auto& [widget, name] : order)
            if (widget == control) return name;
        return control ? "another control" : "none";
    };
    // Emptied first so the last memo check shows the Tab presses typed nothing into it.
    frm->Memo1->clear();
    frm->Button1->setFocus();
    ASSERT_EQ(nameOf(FocusedControl(*frm)), "Button1");

    // Around once forwards, back to Button1, and around once backwards.
    for (std::size_t step = 1; step <= order.size(); ++step) {
        // Sent to the window's handle so the application's focus chain, not one widget, decides
        // where Tab goes.
        QTest::keyClick(frm->windowHandle(), Qt::Key_Tab);
        // Tab step k expects entry k mod 8: step 1 lands on Memo1 and step 8 wraps back to
        // Button1.
        EXPECT_EQ(nameOf(FocusedControl(*frm)), order[step % order.size()].second) << "Tab " << step;
    }
    for (std::size_t step = 1; step <= order.size(); ++step) {
        QTest::keyClick(frm->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Shift+Tab step k expects entry (8 - k) mod 8: step 1 goes back to edtPassword and step 8
        // ends on Button1.
        EXPECT_EQ(nameOf(FocusedControl(*frm)), order[(order.size() - step) % order.size()].second)
            << "Shift+Tab " << step;
    }
    EXPECT_EQ(frm->Memo1->toPlainText().toStdString(), "");
    // The keys moved the focus only: nothing was chosen or downloaded.
    EXPECT_EQ(frm->cbxDriverId->currentIndex(), -1);
    EXPECT_EQ(Calls("DutyStatusCompanyDriver"), 0);
}

TEST_F(WindowRoadTest, WhenTheVantrellFolderCannotBeMadeTheSavingLineComesBeforeTheErrorBox) {
    const std::filesystem::path importFolder = Install.VantrellFolder("ACME").parent_path();
    struct TFault {
        const char* Name;
        std::filesystem::path InTheWay;  // a regular file where a folder belongs
    } faults[] = {{"a file named Vantrell", Install.VantrellFolder("ACME")},
                  {"a file in place of the import folder", importFolder}};
    struct TRoad {
        const char* Name;
        int DriverIndex;
        std::vector<std::string> MemoAtTheBox;
    } roads[] = {
        {"one driver", 0, {"Saving data for Smith, John A (1001)"}},
        {"all drivers",
         -1,
         {"Downloading for company code: ACME", "Company: Acme Freight Lines", "Date Range: W to Y",
          "Saving Data for Smith, John A (1001)"}},
    };
    for (const TFault& fault : faults) {
        for (const TRoad& road : roads) {
            SCOPED_TRACE(std::string(fault.Name) + ", " + road.Name);
            auto frm = ShownWindowOnAcme();
            // Index 0 comes from typing the driver's name into the combo box; -1 leaves no driver
            // chosen, which takes the all-drivers road with its header lines in the memo.
            if (road.DriverIndex >= 0) {
                QTest::keyClicks(frm->cbxDriverId, "Smith, John A (1001)");
                ASSERT_EQ(frm->SelectedDriverIndex(), road.DriverIndex);
            }
            std::filesystem::remove_all(importFolder);
            // For the first fault this remakes the import folder and puts a file where the
            // Vantrell folder goes; for the second it puts a file in place of the import folder
            // itself.
            std::filesystem::create_directories(fault.InTheWay.parent_path());
            WriteFile(fault.InTheWay, "in the way");

            std::vector<std::string> memoAtTheBox;
            // The callback runs when the box appears, so memoAtTheBox holds the memo at that
            // moment; comparing it with the memo afterwards shows no line was added once the box
            // was up.
            TErrorBoxCatcher boxes([&] { memoAtTheBox = frm->MemoLines(); });
            QTest::mouseClick(frm->Button1, Qt::LeftButton);

            // The message names the Vantrell folder with a trailing slash for both faults, even
            // when the import folder is the one blocked.
            EXPECT_EQ(boxes.Texts, (std::vector<std::string>{"Unable to create directory " +
                                                             Install.VantrellFolder("ACME").string() + "/"}));
            EXPECT_EQ(memoAtTheBox, road.MemoAtTheBox);
            EXPECT_EQ(frm->MemoLines(), road.MemoAtTheBox);
            std::filesystem::remove(fault.InTheWay);
        }
    }
    // One logout per click: two faults times two roads.
    EXPECT_EQ(Calls("Logout"), 4);
}

TEST_F(WindowRoadTest, SaveDriverXmlRefusesAnIdNumberThatCannotNameAFile) {
    auto frm = ShownWindowOnAcme();
    const std::string longId = "1001" + std::string(300, '1');
    struct TCase {
        std::string IdNumber;
        std::string Message;
    } cases[] = {
        {"../../escaped", "../../escaped cannot be part of a file name"},
        {"x\r\ny", "x??y cannot be part of a file name"},
        {"1001\x7f", "1001? cannot be part of a file name"},
        {"", " cannot be part of a file name"},
        {longId, longId + " cannot be part of a file name"},
    };
    // In the expected messages each control character shows as one question mark, so CR LF gives
    // two and DEL one; the empty id leaves the message starting with a space, and the long id is
    // 304 characters.
    for (const TCase& c : cases) {
        try {
            frm->SaveDriverXml("<x/>", c.IdNumber);
            ADD_FAILURE() << "saved for [" << c.IdNumber << "]";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    EXPECT_TRUE(Install.VantrellFiles("ACME").empty());
    // Nothing anywhere under the installation root carries the escaped name, so the dotted id
    // wrote nothing outside the Vantrell folder either.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Install.Root()))
        EXPECT_EQ(entry.path().filename().string().find("escaped"), std::string::npos) << entry.path();

    // The guard lets a good IdNumber through.
    frm->SaveDriverXml("<x/>", "1001");
    EXPECT_EQ(Install.VantrellFiles("ACME").size(), 1u);
}
