#include "host/program.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <cstring>

#include "app/app_start.h"
#include "app/instance_gate.h"
#include "app/shell/program_quit.h"
#include "core/detach.h"
#include "core/log.h"
#include "host/main_window.h"
#include "host/paneo_host.h"
#if PLOVERMINT_WITH_TEST_HOOKS
#include "host/test_hooks.h"
#endif
#include "platform/stop_signals.h"
#include "platform/unified_push_messaging.h"

namespace pm::host {
namespace {

// How long a start by the bus waits for the running program to take its name on the bus: less
// than the bus waits for an activation (25 seconds by default).
constexpr std::chrono::seconds kConnectorWait{20};

// The start's arguments without the program, read before the application exists.
QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// The app's start-up, then the main window: it shows once the root view is in it. A start by
// the bus leaves it in the tray (or minimised), unless a tapped notification brought it up.
QCoro::Task<void> startThenShow(app::StartSteps steps, QPointer<MainPaneoWindow> window,
                                bool inBackground) {
    co_await app::main(std::move(steps));
    if (!window) {
        co_return;
    }
    if (!inBackground) {
        window->show();
        co_return;
    }
    const StatusItemController* status = PaneoHost::shared().status();
    switch (backgroundShow(window->isVisible(), status != nullptr && status->trayVisible())) {
        case BackgroundShow::minimised:
            window->showMinimized();
            break;
        case BackgroundShow::keep:
        case BackgroundShow::hidden:
            break;
    }
}

// The stop signals (the desktop's log-out, a kill, Ctrl+C and the closing of its terminal) end
// the program as its Quit does, while this lives; none when they cannot be handled.
std::unique_ptr<platform::StopSignals> quitOnStopSignals() {
    std::unique_ptr<platform::StopSignals> stops;
    try {
        stops = std::make_unique<platform::StopSignals>();
    } catch (const std::exception& failure) {
        core::logNote(core::platformLog(),
                      QStringLiteral("stop signals: SIGTERM, SIGINT and SIGHUP end the program "
                                     "without its quit: ") +
                          QString::fromUtf8(failure.what()));
        return nullptr;
    }
    QObject::connect(stops.get(), &platform::StopSignals::requested, stops.get(),
                     [](int signalNumber) {
                         core::logNote(core::platformLog(),
                                       QStringLiteral("stop signals: SIG%1: quitting")
                                           .arg(QString::fromLatin1(sigabbrev_np(signalNumber))));
                         app::quitProgram();
                     });
    return stops;
}

// A start by the bus while the program runs: the running one will take its name once its
// start-up reaches push, and the bus hands it the message then, as long as this process, the
// one the bus started, has not ended.
int handOverPushActivation(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    return platform::waitForBusName(QDBusConnection::sessionBus(),
                                    platform::unified_push::kConnectorName, kConnectorWait)
               ? 0
               : 1;
}

}  // namespace

StartRequest StartRequest::of(const QStringList& arguments) {
    return {.byPush = arguments.contains(kPushActivationArgument),
            .onlyBringForward = arguments.contains(kBringForwardArgument)};
}

BackgroundShow backgroundShow(bool windowVisible, bool trayVisible) {
    if (windowVisible) {
        return BackgroundShow::keep;
    }
    return trayVisible ? BackgroundShow::hidden : BackgroundShow::minimised;
}

int runProgram(int argc, char** argv, const ProgramOptions& options) {
    // A second start hands its address (or its activation) to the running program and ends,
    // before it opens anything of its own.
    const QStringList arguments = argumentsOf(argc, argv);
    const StartRequest request = StartRequest::of(arguments);
    if (request.byPush) {
        if (app::handOffPushActivation()) {
            return handOverPushActivation(argc, argv);
        }
    } else if (app::handOffToRunningInstance(arguments)) {
        return 0;
    } else if (request.onlyBringForward) {
        return 1;
    }

    QApplication application(argc, argv);
    app::nameApplication();
    QApplication::setDesktopFileName(QStringLiteral("plovermint"));
    // Closing the last window hides or minimises it; only a quit command ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const auto stops = quitOnStopSignals();
    if (options.prepare) {
        options.prepare();
    }

    QSettings settings;
    MainPaneoWindow mainWindow(settings);
    mainWindow.restoreFrame();
    auto& host = PaneoHost::shared();
    host.attachMainWindow(mainWindow, {});
    // A later launch is the desktop's "reopen", a sign-in back from the browser too: the main
    // window comes back to the front.
    app::becomeRunningInstance(
        mainWindow, [&host](const QString& token) { host.showMain(token); }, arguments);
    host.showInitialStatus();
#if PLOVERMINT_WITH_TEST_HOOKS
    // Scripts that drive the program (scripts/soak.sh) open this channel; nobody else does.
    const auto hooks = TestHooks::fromEnvironment(mainWindow);
#endif
    app::StartSteps steps = app::startSteps(host.api());
    if (options.adjustSteps) {
        options.adjustSteps(steps);
    }
    // The app starts on the event loop; nothing before it waits for the server.
    QTimer::singleShot(0, &mainWindow, [&mainWindow, &steps, request] {
        core::detach(startThenShow(std::move(steps), &mainWindow, request.byPush),
                     QStringLiteral("start-up: "));
    });
    return QApplication::exec();
}

}  // namespace pm::host
