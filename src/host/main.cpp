#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <cstdio>

#include "app/app_start.h"
#include "app/instance_gate.h"
#include "host/main_window.h"
#include "host/paneo_host.h"
#include "platform/build_info.h"

namespace {

// "--version" answers without a display, so it runs before the GUI exists.
bool printVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--version") == 0) {
            const auto info = pm::platform::BuildInfo::current();
            if (info.buildNumber) {
                std::printf("plovermint %s (build %d)\n", qPrintable(info.version),
                            *info.buildNumber);
            } else {
                std::printf("plovermint %s\n", qPrintable(info.version));
            }
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (printVersion(argc, argv)) {
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plovermint"));
    QApplication::setOrganizationName(QStringLiteral("Plovermint"));
    QApplication::setDesktopFileName(QStringLiteral("plovermint"));
    // Closing the last window hides or minimises it; only a quit command ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments().mid(1);
    if (pm::app::handOffToRunningInstance(arguments)) {
        return 0;
    }

    QSettings settings;
    pm::host::MainPaneoWindow mainWindow(settings);
    mainWindow.restoreFrame();
    auto& host = pm::host::PaneoHost::shared();
    host.attachMainWindow(mainWindow, {});
    pm::app::showMainWindow({.messenger = host.messenger(), .registry = host.registry()});
    // A second launch is the desktop's "reopen": the main window comes back.
    pm::app::becomeRunningInstance(
        mainWindow, [&host] { host.showMain(); }, arguments);
    mainWindow.show();
    host.showInitialStatus();
    return QApplication::exec();
}
