#include "host/paneo_host.h"

#include <QSystemTrayIcon>

#include "core/log.h"
#include "host/main_window.h"
#include "platform/google_sign_in.h"
#include "platform/platform_services.h"

namespace pm::host {
namespace {

void registerIconFont(platform::PlatformServices& services) {
    try {
        platform::registerFontAsset(*services.assets, *services.fonts, platform::kIconFontAsset);
    } catch (const std::exception& error) {
        // The tray icon then draws its figure by hand.
        core::logDebug(QStringLiteral("host: icon font: %1").arg(QString::fromUtf8(error.what())));
    }
}

}  // namespace

PaneoHost& PaneoHost::shared() {
    static PaneoHost* host = new PaneoHost();  // lives until the process ends
    return *host;
}

void PaneoHost::attachMainWindow(MainPaneoWindow& window, Wiring wiring) {
    if (windows_) {
        return;
    }
    auto& services = platform::PlatformServices::instance();
    registerIconFont(services);
    const std::int64_t mainViewId = registry_.registerView(&window);
    windows_ = std::make_unique<WindowsChannel>(WindowsChannel::Options{
        .messenger = messenger_,
        .registry = registry_,
        .mainWindow = window,
        .mainViewId = mainViewId,
        .canOpen = wiring.canOpen,
        .trayVisible = [this] { return status_ && status_->trayVisible(); }});
    status_ = std::make_unique<StatusItemController>(StatusItemController::Options{
        .messenger = messenger_,
        .showMain = [this] { showMain(); },
        .withTray = wiring.withTray && QSystemTrayIcon::isSystemTrayAvailable(),
        .badge = &badge_});
    // Google's sign-in comes back to the program itself, not through a second start: the
    // window comes to the front as it does for the other sign-ins.
    if (services.googleSignIn) {
        connect(services.googleSignIn.get(), &platform::GoogleSignIn::handedBack, &window,
                [this] { showMain(); });
    }
}

void PaneoHost::showInitialStatus() {
    if (status_ && !status_->hasUpdate()) {
        status_->update({{QStringLiteral("signedIn"), false}});
    }
}

void PaneoHost::showMain(const QString& activationToken) {
    if (windows_) {
        windows_->showMain(activationToken);
    }
}

}  // namespace pm::host
