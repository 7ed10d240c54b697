/*
 * Turns an exception into text and reports it. Normally it appears in a modal critical box titled
 * with the application's display name. After SetUnattended(true) it goes to standard error
 * instead, and a flag is set that UnattendedErrorOccurred reports. EAbort is dropped silently in
 * both modes.
 */
#include "app/AppErrors.h"

#include "platform/rtl/SysUtils.h"

#include <iostream>

#include <QApplication>
#include <QMessageBox>
#include <QString>

std::string ExceptionMessageText(std::exception_ptr error) {
    if (!error) return {};
    try {
        // Rethrowing is the only way to reach the exception's type and message through an
        // exception_ptr.
        std::rethrow_exception(error);
    } catch (const rtl::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

namespace {
bool Unattended = false;
bool UnattendedError = false;
}  // namespace

void SetUnattended(bool unattended) {
    Unattended = unattended;
    // Each call clears the error flag, so a new run does not inherit an earlier failure.
    UnattendedError = false;
}

bool GetUnattended() { return Unattended; }

bool UnattendedErrorOccurred() { return UnattendedError; }

void HandleException(QWidget* parent) { HandleException(std::current_exception(), parent); }

void HandleException(std::exception_ptr error, QWidget* parent) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const rtl::EAbort&) {
        return;
    } catch (...) {
    }
    if (Unattended) {
        UnattendedError = true;
        // Standard output is flushed first so the error line follows any progress text already
        // written.
        std::cout << std::flush;
        std::cerr << ExceptionMessageText(error) << std::endl;
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                    QString::fromStdString(ExceptionMessageText(error)), QMessageBox::Ok, parent);
    box.exec();
}
