#include "app/app_start.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

#include "app/auth/client_wiring.h"
#include "app/fonts/fonts.h"
#include "app/mac/ui/host_view.h"
#include "app/mac/ui/mac_app.h"
#include "app/mac/view_registry.h"
#include "app/shell/appearance.h"
#include "app/shell/consent.h"
#include "app/shell/language.h"
#include "app/shell/router.h"
#include "app/shell/update_gate.h"
#include "app/sound/voice.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/method_channel.h"

namespace pm::app {

namespace {

bool& mainWindowShown() {
    static bool shown = false;
    return shown;
}

// Addresses that arrived before the router existed, oldest first.
std::vector<QUrl>& pendingAddresses() {
    static std::vector<QUrl> pending;
    return pending;
}

}  // namespace

void startApp(const HostApi& host) {
    // Before the first window is shown, so that its first frame has the faces it names.
    fonts::registerDeclaredFonts();
    const platform::MethodChannel windows(host.messenger, QStringLiteral("plovermint/windows"),
                                          platform::Messenger::Side::App);
    windows.send(QStringLiteral("setTitle"),
                 QVariantMap{{QStringLiteral("viewId"), qint64(mac::ViewRegistry::kMainViewId)},
                             {QStringLiteral("title"), QStringLiteral("PloverMint")}});
}

void showMainWindow(const HostApi& host) {
    if (mainWindowShown()) {
        return;
    }
    auto* view = qobject_cast<mac::HostView*>(host.registry.view(mac::ViewRegistry::kMainViewId));
    if (view == nullptr) {
        return;
    }
    mainWindowShown() = true;
    // The wiring is made synchronously; the session's restore runs on without anyone waiting.
    core::detach(auth::initializeClient(), QStringLiteral("start: wiring the client: "));
    terminal::ContractCatalog::instance().useClient(auth::client());
    core::detach(shell::Appearance::instance().load(), QStringLiteral("start: appearance: "));
    core::detach(shell::Language::instance().load(), QStringLiteral("start: language: "));
    core::detach(terminal::ContractCatalog::instance().restore(),
                 QStringLiteral("start: catalog: "));
    core::detach(sound::Voice::instance().load(), QStringLiteral("start: voice: "));
    core::detach(shell::Analytics::instance().load(), QStringLiteral("start: analytics: "));
    shell::UpdateGate::instance().start(true);

    if (terminal::WindowContext::find(view) == nullptr) {
        terminal::WindowContext::install(
            view, {.appearance = &shell::Appearance::instance(), .styleWindow = false});
    }
    // The root of every window: the main window's app here, a symbol window's app in each
    // symbol window's view.
    (new mac::MacApp(mac::MacApp::Services{.registry = host.registry}, qApp))->show();
    for (const QUrl& address : std::exchange(pendingAddresses(), {})) {
        shell::Router::instance().openUnclaimed(address);
    }
}

void openUnclaimedAddress(const QUrl& address) {
    if (!mainWindowShown()) {
        pendingAddresses().push_back(address);
        return;
    }
    shell::Router::instance().openUnclaimed(address);
}

}  // namespace pm::app
