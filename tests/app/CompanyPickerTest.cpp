/*
 * Tests the company picker against a temporary installation that each test fills with companies
 * through `AddCompany` before the picker is built. `TCompanyPicker` reads the company list when it
 * is constructed. `Execute` either takes the only company without showing anything or shows a
 * `TfrmSelectCompany` dialog. `TModalDriver` runs its callback on every modal widget shown while
 * it exists, and `Seen()` counts those widgets, so a test can both act in the dialog and prove
 * whether one appeared. The results come back as an upper-case code and a name of the form "Name
 * (CODE)".
 */
#include "app/uCompanyPicker.h"
#include "tests/app/AppTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rtl;

namespace {

class CompanyPickerTest : public testing::Test {
protected:
    // "beta" is added before "acme", so the alphabetical order checked in the dialog cannot come
    // from the order of insertion; the names end in CRLF, and the expected names show that this
    // line end is dropped.
    void AddTwoCompanies() {
        FInstall.AddCompany("beta", "Beta Freight\r\n");
        FInstall.AddCompany("acme", "Acme Trucking\r\n");
    }

    // A fresh installation for each test; a picker must be made after its companies are added,
    // because it reads the list only once, at creation.
    TInstallation FInstall;
};

}  // namespace

TEST_F(CompanyPickerTest, OneCompanyIsChosenWithoutTheDialog) {
    FInstall.AddCompany("acme", "Acme Trucking\r\n");
    TCompanyPicker picker;
    // The driver closes any modal it sees, and `Seen()` of 0 proves that one company needs no
    // dialog; the lower-case code "acme" comes back as "ACME".
    TModalDriver driver([](QWidget* modal) { modal->close(); });

    EXPECT_TRUE(picker.Execute());
    EXPECT_EQ(driver.Seen(), 0);
    EXPECT_EQ(picker.GetCompanyCode(), "ACME");
    EXPECT_EQ(picker.GetCompanyName(), "Acme Trucking (ACME)");
}

TEST_F(CompanyPickerTest, DialogOffersTheSortedListAndReturnsTheChosenEntry) {
    AddTwoCompanies();
    TCompanyPicker picker;
    TModalDriver driver([](QWidget* modal) {
        // A checked `dynamic_cast` makes a wrong modal type fail the test instead of being
        // misused; the later tests cast with `static_cast`.
        auto* dialog = dynamic_cast<TfrmSelectCompany*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Company Picker");
        EXPECT_EQ(dialog->lblDirections->text(), "Select a company");
        EXPECT_EQ(Items(dialog->cbxCompany), (std::vector<std::string>{"Acme Trucking (ACME)", "Beta Freight (BETA)"}));
        EXPECT_EQ(dialog->cbxCompany->currentIndex(), 0);
        // The dialog starts on the first entry (ACME), so index 1 is a real change, to BETA.
        dialog->cbxCompany->setCurrentIndex(1);
        dialog->btnOK->click();
    });

    EXPECT_TRUE(picker.Execute());
    EXPECT_EQ(driver.Seen(), 1);
    EXPECT_EQ(picker.GetCompanyCode(), "BETA");
    EXPECT_EQ(picker.GetCompanyName(), "Beta Freight (BETA)");
}

TEST_F(CompanyPickerTest, CancelClearsTheChoice) {
    AddTwoCompanies();
    TCompanyPicker picker;
    {
        // The block ends this driver before the cancel driver is made, so each `Execute` runs
        // under one callback only.
        TModalDriver choose([](QWidget* modal) { static_cast<TfrmSelectCompany*>(modal)->btnOK->click(); });
        ASSERT_TRUE(picker.Execute());
        ASSERT_EQ(picker.GetCompanyCode(), "ACME");
    }
    TModalDriver cancel([](QWidget* modal) { static_cast<TfrmSelectCompany*>(modal)->btnCancel->click(); });
    // Cancel returns false and empties both the code and the name, even though ACME was chosen
    // just before.
    EXPECT_FALSE(picker.Execute());
    EXPECT_EQ(picker.GetCompanyCode(), "");
    EXPECT_EQ(picker.GetCompanyName(), "");
}

TEST_F(CompanyPickerTest, EnterAndEscapeDoNotCloseTheDialog) {
    AddTwoCompanies();
    TCompanyPicker picker;
    bool stillOpen = false;
    TModalDriver driver([&stillOpen](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelectCompany*>(modal);
        // Escape, Return and Enter are sent to the dialog, to its OK button and to the combo's
        // edit field; a dialog that is still visible with `result()` 0 shows that no key closed
        // it, and Cancel then ends the run.
        for (QWidget* target : {static_cast<QWidget*>(dialog), static_cast<QWidget*>(dialog->btnOK),
                                static_cast<QWidget*>(dialog->cbxCompany->lineEdit())})
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(target, key);
        stillOpen = dialog->isVisible() && dialog->result() == 0;
        dialog->btnCancel->click();
    });
    EXPECT_FALSE(picker.Execute());
    EXPECT_TRUE(stillOpen);
}

TEST_F(CompanyPickerTest, TypedTextChoosesOnlyAnExistingEntry) {
    AddTwoCompanies();
    TCompanyPicker picker;
    {
        TModalDriver driver([](QWidget* modal) {
            auto* dialog = static_cast<TfrmSelectCompany*>(modal);
            // Edit text that equals an entry exactly selects that entry.
            dialog->cbxCompany->setEditText("Beta Freight (BETA)");
            dialog->btnOK->click();
        });
        ASSERT_TRUE(picker.Execute());
        EXPECT_EQ(picker.GetCompanyCode(), "BETA");
    }
    TModalDriver driver([](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelectCompany*>(modal);
        // Appending " and more" leaves a text that matches no entry, and Return does not add it,
        // so the index is -1 and OK throws "List index out of bounds (-1)".
        QTest::keyClicks(dialog->cbxCompany->lineEdit(), " and more");
        QTest::keyClick(dialog->cbxCompany->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(dialog->cbxCompany->count(), 2);  // a typed text never becomes an entry
        dialog->btnOK->click();
    });
    try {
        picker.Execute();
        ADD_FAILURE() << "OK without an entry gave no error";
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (-1)");
    }
    // The failed choice leaves the last one as it was.
    EXPECT_EQ(picker.GetCompanyCode(), "BETA");
    EXPECT_EQ(picker.GetCompanyName(), "Beta Freight (BETA)");
}

TEST_F(CompanyPickerTest, NoCompaniesShowsAnEmptyDialog) {
    // With no companies the dialog is still shown (`Seen()` is 1), its combo is empty at index -1,
    // and OK fails in the same way.
    TCompanyPicker picker;
    TModalDriver driver([](QWidget* modal) {
        auto* dialog = static_cast<TfrmSelectCompany*>(modal);
        EXPECT_EQ(dialog->cbxCompany->count(), 0);
        EXPECT_EQ(dialog->cbxCompany->currentIndex(), -1);
        dialog->btnOK->click();
    });
    EXPECT_THROW(picker.Execute(), EStringListError);
    EXPECT_EQ(driver.Seen(), 1);
}

TEST(CompanyPickerCreateTest, NotInstalledFailsTheCreation) {
    // An installation built with `std::nullopt` has no data folder, so the picker's constructor
    // throws.
    TInstallation install(std::nullopt);
    try {
        TCompanyPicker picker;
        ADD_FAILURE() << "picker made without a data folder";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Vantrell not installed.");
    }
}

TEST(CompanyPickerCreateTest, ListIsReadOnceAtCreation) {
    TInstallation install;
    install.AddCompany("acme", "Acme Trucking\r\n");
    TCompanyPicker picker;
    // BETA is added after construction and is not seen: the picker still holds one company and
    // picks ACME without a dialog.
    install.AddCompany("beta", "Beta Freight\r\n");
    TModalDriver driver([](QWidget* modal) { modal->close(); });
    EXPECT_TRUE(picker.Execute());
    EXPECT_EQ(driver.Seen(), 0);
    EXPECT_EQ(picker.GetCompanyCode(), "ACME");
}
