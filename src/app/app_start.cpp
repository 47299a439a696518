#include "app/app_start.h"

#include <QApplication>
#include <QElapsedTimer>

#include <exception>
#include <utility>

#include "api/client_auth_session_manager.h"
#include "app/auth/assistant_chats.h"
#include "app/auth/client_wiring.h"
#include "app/email/emails.h"
#include "app/fonts/fonts.h"
#include "app/listing/ui/list_repo_sheet.h"
#include "app/mac/mac_windows.h"
#include "app/mac/status_bridge.h"
#include "app/mac/ui/host_view.h"
#include "app/mac/ui/mac_app.h"
#include "app/mac/ui/mac_menus.h"
#include "app/mac/view_registry.h"
#include "app/push/push.h"
#include "app/settings/appearance.h"
#include "app/settings/consent.h"
#include "app/settings/language.h"
#include "app/settings/theme_resolver.h"
#include "app/settings/update_gate.h"
#include "app/shell/router.h"
#include "app/sound/voice.h"
#include "app/strategy/assistant/chat_store.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/symbol_search.h"
#include "app/terminal/ui/window_context.h"
#include "app/theme/themes.h"
#include "core/detach.h"
#include "core/errors.h"
#include "core/event_loop.h"
#include "core/failures.h"
#include "core/log.h"
#include "platform/animation_setting.h"
#include "platform/platform_services.h"

namespace pm::app {

namespace {

bool& rootViewAttached() {
    static bool attached = false;
    return attached;
}

// Addresses that arrived before the router existed, oldest first.
std::vector<QUrl>& pendingAddresses() {
    static std::vector<QUrl> pending;
    return pending;
}

QCoro::Task<void> prepareBindings() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        throw core::StateError("start-up: the host makes the QApplication before main");
    }
    nameApplication();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     QCoreApplication::instance(), &stopServicesAtQuit);
    platform::PlatformServices::instance();
    // The appearance and every window read theme ids against the whole catalogue.
    shell::installThemes(theme::Themes::source());
    // Before the first window is shown, so that its first frame has the faces it names.
    fonts::registerDeclaredFonts();
    co_return;
}

QCoro::Task<void> startUpdateGate() {
    shell::UpdateGate::instance().start(updateGateEnabledFor(auth::client().baseUrl()));
    co_return;
}

QCoro::Task<void> followSignedInTrader() {
    auth::AssistantChats::install(std::make_unique<strategy::KeptStrategyChats>());
    auth::AssistantChats::instance().followAuth();
    co_return;
}

QCoro::Task<void> restoreCatalog() {
    auto& catalog = terminal::ContractCatalog::instance();
    // Its fetches go through the process's client, wired by now.
    catalog.useClient(auth::client());
    co_await catalog.restore();
}

QCoro::Task<void> startEmails() {
    email::Emails::instance().start();
    co_return;
}

// The status-item bridge starts here: it follows the floor services and the locale and sends
// the host the first status update and badge.
QCoro::Task<void> startStatusBridge(const HostApi& host) {
    mac::StatusBridge::start(host);
    co_return;
}

// The main window's app goes into the main window's view (view 0); addresses that came before
// it reach its router now.
QCoro::Task<void> attachRootView(const HostApi& host) {
    // Views of features above the terminal that its views open, given before any window.
    terminal::setListRepoSheet(
        [](QWidget* context) { return listing::showListRepoSheet(context); });
    auto* view = qobject_cast<mac::HostView*>(host.registry.view(mac::ViewRegistry::kMainViewId));
    if (view == nullptr) {
        throw core::StateError("start-up: the host registered no main window view");
    }
    if (terminal::WindowContext::find(view) == nullptr) {
        terminal::WindowContext::install(view,
                                         {.appearance = &shell::Appearance::instance(),
                                          .themes = &shell::ThemeResolver::instance(),
                                          .styleWindow = false,
                                          .themeFade = &platform::AnimationSetting::desktop()});
    }
    // The root of every window: the main window's app here, a symbol window's app in each
    // symbol window's view, each under the menu bar of the shared actions.
    auto* root = new mac::MacApp(mac::MacApp::Services{.registry = host.registry}, qApp);
    auto* menus = new mac::MacMenus(
        {.navigate = [](const QString& address) { shell::Router::instance().go(address); }}, root);
    root->onWindowShown = [menus](mac::HostView& window, std::int64_t viewId) {
        menus->install(&window, viewId);
    };
    root->show();
    rootViewAttached() = true;
    for (const QUrl& address : std::exchange(pendingAddresses(), {})) {
        shell::Router::instance().openUnclaimed(address);
    }
    co_return;
}

// Calls a step inside a coroutine of its own, so that a call that throws before it returns a
// task fails that task like any later error.
QCoro::Task<void> callStep(std::function<QCoro::Task<void>()> call) {
    co_await call();
}

QString failurePrefix(const StartStep& step) {
    return QStringLiteral("start-up: ") + step.name + QStringLiteral(" failed: ");
}

}  // namespace

StartSteps startSteps(const HostApi& host) {
    // The host's messenger and views outlive the start-up; the steps keep references to them.
    return {
        {QStringLiteral("bindings"), true, prepareBindings},
        {QStringLiteral("CrashReports.load"), true,
         [] { return shell::CrashReports::instance().load(); }},
        {QStringLiteral("initializeClient"), true, auth::initializeClient},
        {QStringLiteral("UpdateGate.start"), false, startUpdateGate},
        {QStringLiteral("followAuth"), false, followSignedInTrader},
        {QStringLiteral("Appearance.load"), true,
         [] { return shell::Appearance::instance().load(); }},
        {QStringLiteral("Language.load"), true, [] { return shell::Language::instance().load(); }},
        {QStringLiteral("ContractCatalog.restore"), true, restoreCatalog},
        {QStringLiteral("Emails.start"), false, startEmails},
        {QStringLiteral("loadSavedFont"), true, [] { return fonts::loadSavedFont(); }},
        {QStringLiteral("Voice.load"), true, [] { return sound::Voice::instance().load(); }},
        {QStringLiteral("Push.start"), true, [] { return push::Push::instance().start(); }},
        {QStringLiteral("Analytics.load"), true,
         [] { return shell::Analytics::instance().load(); }},
        {QStringLiteral("SymbolWindows.start"), true,
         [host] { return mac::MacWindows::instance().start(host); }},
        {QStringLiteral("StatusBridge.start"), false, [host] { return startStatusBridge(host); }},
        {QStringLiteral("attachRootView"), true, [host] { return attachRootView(host); }},
    };
}

QCoro::Task<void> runStartSteps(StartSteps steps) {
    for (const StartStep& step : steps) {
        QElapsedTimer took;
        took.start();
        if (step.waited) {
            try {
                co_await callStep(step.call);
            } catch (...) {
                core::logFailure(failurePrefix(step), std::current_exception());
            }
        } else {
            core::detach(callStep(step.call), failurePrefix(step));
        }
        core::logNote(core::startupLog(),
                      QStringLiteral("start-up: %1 took %2 ms").arg(step.name).arg(took.elapsed()));
    }
}

QCoro::Task<void> main(StartSteps steps) {
    static bool ran = false;
    if (ran) {
        throw core::StateError("start-up: main runs once per process");
    }
    ran = true;
    co_await runStartSteps(std::move(steps));
}

QCoro::Task<void> main(const HostApi& host) {
    return main(startSteps(host));
}

bool updateGateEnabledFor(const QUrl& serverUrl) {
    return !api::authStorageKeyFor(serverUrl).has_value();
}

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Plovermint"));
    QCoreApplication::setOrganizationName(QStringLiteral("Plovermint"));
}

void stopServicesAtQuit() {
    platform::PlatformServices& services = platform::PlatformServices::instance();
    if (platform::ErrorReporter* reporter = services.errorReporter.get()) {
        core::detach(reporter->stop(), QStringLiteral("start-up: stopping error reports: "));
    }
    // A sign-in still waiting for the browser ends as cancelled while the program is whole, so
    // that its flow finishes rather than staying suspended past the end of the process.
    if (platform::WebAuthSession* webAuth = services.webAuth.get();
        webAuth != nullptr && webAuth->waiting()) {
        webAuth->cancel();
        core::runPostedWork();
    }
}

void openUnclaimedAddress(const QUrl& address) {
    if (!rootViewAttached()) {
        pendingAddresses().push_back(address);
        return;
    }
    shell::Router::instance().openUnclaimed(address);
}

}  // namespace pm::app
