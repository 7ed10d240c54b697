// QuarrowDownloader: the program entry. Start-up of the system's units, the application object, the main
// window and its message loop; then shut-down in reverse order.
#include "app/AppErrors.h"
#include "app/uMain.h"
#include "foundation/Startup.h"
#include "hos/HOSServices.h"
#include "platform/rtl/CommandLine.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

bool ConsoleRun = false;

// A console run writes nothing on standard error but its own errors, so Qt's notes are dropped there. A
// window that cannot open its display ends with a message that says so instead of aborting.
void QtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (!ConsoleRun) std::cerr << qFormatLogMessage(type, context, message).toStdString() << std::endl;
        return;
    }
    std::cout << std::flush;
    if (ConsoleRun) {
        std::cerr << message.toStdString() << std::endl;
    } else {
        const char* display = std::getenv("DISPLAY");
        std::cerr << "The window cannot be shown: no display could be opened."
                  << (display ? std::string(" DISPLAY is \"") + display + "\"." : std::string(" DISPLAY is not set."))
                  << " Start the program with switches, such as /CompanyCode, for the console run." << std::endl;
    }
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away early ("| head") must not end the run: a write to the closed output fails instead,
    // and the console text is all that is lost.
    std::signal(SIGPIPE, SIG_IGN);
    rtl::SetCommandLine(argc, argv);
    // Any argument means the unattended console run; it needs no display, so where none can be opened it
    // falls back to the offscreen platform, unless the user chose a platform.
    ConsoleRun = argc > 1;
    if (ConsoleRun && !std::getenv("QT_QPA_PLATFORM")) {
        const bool anyDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        setenv("QT_QPA_PLATFORM", anyDisplay ? "xcb;wayland;offscreen" : "offscreen", 1);
    }
    qInstallMessageHandler(QtMessages);

    TStartupHooks hooks;
    hooks.RegisterServiceInterfaces = InitializeHOSServices;
    StartupFoundation(hooks);
    int exitCode = 0;
    {
        int qtArgc = argc;
        QApplication application(qtArgc, argv);
        QApplication::setApplicationName("QuarrowDownloader");
        SetUnattended(ConsoleRun && QGuiApplication::platformName() == "offscreen");
        TfrmMain frmMain;
        // Showing decides the mode: a console run closes the window before it appears, which ends the program.
        frmMain.show();
        if (frmMain.isVisible()) exitCode = QApplication::exec();
        // The window's own status stays; a console run ends with how its download went.
        if (ConsoleRun) exitCode = frmMain.RunStatus();
        if (UnattendedErrorOccurred()) exitCode = 1;
    }
    ShutdownFoundation();
    return exitCode;
}
