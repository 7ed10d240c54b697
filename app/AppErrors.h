#pragma once
// The window framework's error box: an exception that ends an event handler is shown to the user
// as one modal message, and the handler's later steps do not run.
#include <exception>
#include <string>

class QWidget;

// The text the error box shows: the exception's message (its what() for a standard exception).
std::string ExceptionMessageText(std::exception_ptr error);

// Shows the message of the exception in a modal box with the stop icon and an OK button, titled
// with the application's display name. EAbort is silent and shows nothing. The first form is for
// use inside a catch block and shows the exception being handled.
void HandleException(QWidget* parent = nullptr);
void HandleException(std::exception_ptr error, QWidget* parent = nullptr);

// A console run on a machine without a display has no one to answer a box: there an error is written to
// standard error and remembered, and the run ends with a failure status instead of waiting for ever.
void SetUnattended(bool unattended);
bool GetUnattended();
bool UnattendedErrorOccurred();

// Runs an event handler; an exception that ends it goes to HandleException. Qt's event loop must
// not be unwound by an exception, so every handler that can fail runs through this.
template <typename F>
void RunHandler(QWidget* parent, F&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception(), parent);
    }
}
