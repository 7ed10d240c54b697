// QuarrowDownloader: the program entry. Start-up of the system's units, the application object, the main
// window and its message loop; then shut-down in reverse order.
#include "app/AppErrors.h"
#include "app/uMain.h"
#include "foundation/Startup.h"
#include "hos/HOSServices.h"
#include "platform/rtl/CommandLine.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    rtl::SetCommandLine(argc, argv);
    // Any argument means the unattended console run; it needs no display, so a machine without one uses
    // the offscreen platform unless the user chose another.
    if (argc > 1 && !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    TStartupHooks hooks;
    hooks.RegisterServiceInterfaces = InitializeHOSServices;
    StartupFoundation(hooks);
    int exitCode = 0;
    {
        int qtArgc = argc;
        QApplication application(qtArgc, argv);
        QApplication::setApplicationName("QuarrowDownloader");
        SetUnattended(argc > 1 && QGuiApplication::platformName() == "offscreen");
        TfrmMain frmMain;
        // Showing decides the mode: a console run closes the window before it appears, which ends the program.
        frmMain.show();
        if (frmMain.isVisible()) exitCode = QApplication::exec();
        if (UnattendedErrorOccurred()) exitCode = 1;
    }
    ShutdownFoundation();
    return exitCode;
}
