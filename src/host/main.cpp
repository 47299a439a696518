#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <cstdio>

#include "app/app_start.h"
#include "app/instance_gate.h"
#include "core/detach.h"
#include "host/main_window.h"
#include "host/paneo_host.h"
#include "host/test_hooks.h"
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

// The start's arguments without the program, read before the application exists.
QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// The app's start-up, then the main window: it shows once the root view is in it.
QCoro::Task<void> startThenShow(pm::app::HostApi host, QPointer<pm::host::MainPaneoWindow> window) {
    co_await pm::app::main(host);
    if (window) {
        window->show();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (printVersion(argc, argv)) {
        return 0;
    }
    // A second start hands its address (or its activation) to the running program and ends,
    // before it opens anything of its own.
    const QStringList arguments = argumentsOf(argc, argv);
    if (pm::app::handOffToRunningInstance(arguments)) {
        return 0;
    }

    QApplication application(argc, argv);
    pm::app::nameApplication();
    QApplication::setDesktopFileName(QStringLiteral("plovermint"));
    // Closing the last window hides or minimises it; only a quit command ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QSettings settings;
    pm::host::MainPaneoWindow mainWindow(settings);
    mainWindow.restoreFrame();
    auto& host = pm::host::PaneoHost::shared();
    host.attachMainWindow(mainWindow, {});
    // A later launch is the desktop's "reopen", a sign-in back from the browser too: the main
    // window comes back to the front.
    pm::app::becomeRunningInstance(
        mainWindow, [&host](const QString& token) { host.showMain(token); }, arguments);
    host.showInitialStatus();
    // Scripts that drive the program (scripts/soak.sh) open this channel; nobody else does.
    const auto hooks = pm::host::TestHooks::fromEnvironment(mainWindow);
    // The app starts on the event loop; nothing before it waits for the server.
    QTimer::singleShot(0, &mainWindow, [&host, &mainWindow] {
        pm::core::detach(startThenShow(host.api(), &mainWindow), QStringLiteral("start-up: "));
    });
    return QApplication::exec();
}
