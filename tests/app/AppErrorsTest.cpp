/*
 * Checks that ExceptionMessageText gives the text of each kind of exception. It also checks that
 * RunHandler shows an error in a critical message box titled with the application's display name
 * and ends the handler. EAbort, from RunHandler or from HandleException, shows no box.
 * TModalDriver answers each box from inside its own modal loop.
 */
#include "app/AppErrors.h"
#include "tests/app/AppTestSupport.h"

#include "platform/rtl/SysUtils.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace rtl;

TEST(AppErrorsTest, MessageTextOfEachKindOfException) {
    EXPECT_EQ(ExceptionMessageText(std::make_exception_ptr(Exception("Vantrell not installed."))),
              "Vantrell not installed.");
    EXPECT_EQ(ExceptionMessageText(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
    // A payload that is not an exception gives "Unknown error"; a null pointer gives empty text.
    EXPECT_EQ(ExceptionMessageText(std::make_exception_ptr(42)), "Unknown error");
    EXPECT_EQ(ExceptionMessageText(nullptr), "");
}

TEST(AppErrorsTest, HandlerErrorIsShownInTheErrorBoxAndEndsTheHandler) {
    QApplication::setApplicationDisplayName("Downloader Test");
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The driver's timer fires inside the box's event loop, so these fields are set and the box
    // accepted before RunHandler returns.
    TModalDriver driver([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->accept();
    });
    bool laterStepRan = false;
    // The throw ends the handler, so laterStepRan must stay false.
    RunHandler(nullptr, [&] {
        throw EConvertError("'x' is not a valid integer value");
        laterStepRan = true;
    });
    EXPECT_FALSE(laterStepRan);
    EXPECT_EQ(driver.Seen(), 1);
    EXPECT_EQ(text.toStdString(), "'x' is not a valid integer value");
    EXPECT_EQ(title.toStdString(), "Downloader Test");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(AppErrorsTest, AbortIsSilent) {
    TModalDriver driver([](QWidget* modal) { modal->close(); });
    RunHandler(nullptr, [] { throw EAbort(); });
    try {
        throw EAbort();
    } catch (...) {
        HandleException();
    }
    // Gives the driver's timer a chance to fire, so a box shown late would still be counted in
    // Seen.
    QApplication::processEvents();
    EXPECT_EQ(driver.Seen(), 0);
}
