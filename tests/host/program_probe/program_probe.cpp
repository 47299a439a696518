// The program's own start (host::runProgram) against a floor server of the test, with the
// keychain the test hands it in a file:
//   program_probe --floor <floor URL> --keychain <file> --report <file> [--sign-in]
//                 [program arguments...]
// Two things are changed: the client talks to that floor, every sign-in provider's pages
// included, and the keychain is the file. Everything it logs, and the main window's state
// whenever it changes (shown, minimised, active, the main desk's symbol, the route), go to the
// report file, one line each, for the test to read; the first line names the process. With
// --sign-in the trader widens the main window and presses "Sign in with GitHub" once it is
// ready: the window's new frame ("frame: <width>x<height>") waits for its save, and the sign-in
// for the browser's answer. The session bus starts it for a push message (the push activation
// test's .service file), a test as a trader does (the stop signal test).
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/auth/client_wiring.h"
#include "app/shell/router.h"
#include "app/shell/ui/sign_in_buttons.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "core/log.h"
#include "host/program.h"
#include "platform/deployment_settings.h"
#include "platform/platform_services.h"
#include "platform/unified_push_messaging.h"
#include "support/file_keychain.h"
#include "support/floor_deployment.h"

namespace {

struct ProbeArguments {
    QString floor;
    QString keychain;
    QString report;
    bool signIn = false;
};

bool hasArgument(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

QString valueAfter(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], name) == 0) {
            return QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    return {};
}

void report(const QString& path, const QString& line) {
    QFile file(path);
    if (file.open(QIODevice::Append)) {
        file.write(line.toUtf8() + '\n');
    }
}

// The system's services with the file for a keychain, and push over it.
std::unique_ptr<pm::platform::PlatformServices> servicesWith(const QString& keychain) {
    auto services = pm::platform::PlatformServices::createSystem();
    services->push.reset();
    services->secureStorage = std::make_unique<pm::test::FileKeychain>(keychain);
    services->push = std::make_unique<pm::platform::UnifiedPushMessaging>(
        pm::platform::UnifiedPushMessaging::Options{}, *services->secureStorage);
    return services;
}

// The build's settings with every sign-in provider's pages on the floor, as the run command's
// build has them.
const pm::platform::DeploymentSettings& settingsOn(const QUrl& floor) {
    static pm::platform::DeploymentSettings settings = [&floor] {
        pm::platform::DeploymentSettings on = pm::platform::DeploymentSettings::built();
        pm::test::pointAtFloor(on, floor);
        return on;
    }();
    return settings;
}

QCoro::Task<void> wireToFloor(QString floor) {
    auto& platform = pm::platform::PlatformServices::instance();
    pm::app::auth::installClientWiring(
        std::make_unique<pm::app::auth::ClientWiring>(pm::app::auth::ClientWiring::Dependencies{
            .serverUrl = QUrl(floor),
            .clientName = QStringLiteral("probe/1"),
            .platform = platform,
            .settings = settingsOn(QUrl(floor)),
        }));
    co_return;
}

QWidget* mainWindow() {
    QWidget* main = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("pm::host::MainPaneoWindow")) {
            main = widget;
        }
    }
    return main;
}

// The trader widens the window and presses "Sign in with GitHub", once it is shown and ready;
// true when pressed.
bool signInWithGitHub(const QString& reportPath) {
    QWidget* main = mainWindow();
    auto* button =
        main != nullptr
            ? main->findChild<pm::app::shell::NativeSignIn*>(QStringLiteral("sign-in-github"))
            : nullptr;
    if (button == nullptr || !button->isVisible() || !button->ready()) {
        return false;
    }
    main->resize(main->size() + QSize(40, 30));
    report(reportPath, QStringLiteral("frame: %1x%2").arg(main->width()).arg(main->height()));
    button->button()->click();
    return true;
}

QString windowState() {
    QWidget* main = mainWindow();
    QString symbol;
    if (const auto& services = pm::app::terminal::FloorServices::current().value();
        services && services->window != nullptr) {
        symbol = services->window->desk().activeSymbol.value().value_or(QString());
    }
    return QStringLiteral("state: shown=%1 minimised=%2 active=%3 symbol=%4 path=%5")
        .arg(main != nullptr && main->isVisible() ? 1 : 0)
        .arg(main != nullptr && main->isMinimized() ? 1 : 0)
        .arg(main != nullptr && main->isActiveWindow() ? 1 : 0)
        .arg(symbol, pm::app::shell::Router::instance().path());
}

}  // namespace

int main(int argc, char** argv) {
    const ProbeArguments arguments{.floor = valueAfter(argc, argv, "--floor"),
                                   .keychain = valueAfter(argc, argv, "--keychain"),
                                   .report = valueAfter(argc, argv, "--report"),
                                   .signIn = hasArgument(argc, argv, "--sign-in")};
    if (arguments.floor.isEmpty() || arguments.keychain.isEmpty() || arguments.report.isEmpty()) {
        return 2;
    }
    report(arguments.report,
           QStringLiteral("started pid=%1").arg(QCoreApplication::applicationPid()));
    const pm::host::ProgramOptions options{
        .prepare =
            [&arguments] {
                QLoggingCategory::setFilterRules(QStringLiteral("plovermint.*.debug=true"));
                pm::core::setLogSink([path = arguments.report](const QString& line) {
                    report(path, QStringLiteral("log: ") + line);
                });
                // Kept for the life of the process, as the program's own services are, and
                // ended with its statics, so that a quit leaves nothing behind.
                static std::optional<pm::platform::ScopedPlatformServices> services;
                services.emplace(servicesWith(arguments.keychain));
                // The window's state, whenever it changes.
                auto* poll = new QTimer(qApp);
                poll->callOnTimeout([path = arguments.report, last = QString(),
                                     signIn = arguments.signIn]() mutable {
                    const QString now = windowState();
                    if (now != last) {
                        last = now;
                        report(path, now);
                    }
                    if (signIn && signInWithGitHub(path)) {
                        signIn = false;
                    }
                });
                poll->start(50);
            },
        .adjustSteps =
            [&arguments](pm::app::StartSteps& steps) {
                for (pm::app::StartStep& step : steps) {
                    if (step.name == QLatin1String("initializeClient")) {
                        step.call = [floor = arguments.floor] { return wireToFloor(floor); };
                    }
                }
            },
    };
    return pm::host::runProgram(argc, argv, options);
}
