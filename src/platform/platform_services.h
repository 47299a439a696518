#pragma once

#include <functional>
#include <memory>

#include "platform/analytics_client.h"
#include "platform/app_directories.h"
#include "platform/app_lifecycle.h"
#include "platform/asset_bundle.h"
#include "platform/build_info.h"
#include "platform/clip_player.h"
#include "platform/connectivity_monitor.h"
#include "platform/device_locales.h"
#include "platform/error_reporter.h"
#include "platform/font_registrar.h"
#include "platform/google_sign_in.h"
#include "platform/notification_settings.h"
#include "platform/preferences_store.h"
#include "platform/push_messaging.h"
#include "platform/secure_key_value_storage.h"
#include "platform/url_launcher.h"
#include "platform/web_auth_session.h"

namespace pm::platform {

// The platform seams of the program in one place. instance() gives the real ones, made on first
// use (after the QApplication exists); tests install fakes with ScopedPlatformServices.
// Members are destroyed in reverse order, so a service may use those declared before it.
struct PlatformServices {
    std::unique_ptr<PreferencesStore> preferences;
    std::unique_ptr<SecureKeyValueStorage> secureStorage;
    std::unique_ptr<ConnectivityMonitor> connectivity;
    std::unique_ptr<UrlLauncher> urlLauncher;
    std::unique_ptr<AppDirectories> directories;
    std::unique_ptr<WebAuthSession> webAuth;  // the sign-in sheet, over urlLauncher
    std::unique_ptr<GoogleSignIn> googleSignIn;
    std::unique_ptr<AppLifecycle> lifecycle;
    std::unique_ptr<DeviceLocales> deviceLocales;
    std::unique_ptr<PushMessaging> push;
    // The desktop's notification settings, where they are known.
    std::unique_ptr<NotificationSettingsLink> notificationSettings;
    // Makes the voice lines' player; its user makes one and keeps it.
    std::function<std::unique_ptr<ClipPlayer>()> makeClipPlayer;
    std::unique_ptr<ErrorReporter> errorReporter;
    std::unique_ptr<AnalyticsClient> analytics;  // over preferences ("pm.analyticsId")
    std::unique_ptr<AssetBundle> assets;
    std::unique_ptr<FontRegistrar> fonts;
    BuildInfo buildInfo;

    static PlatformServices& instance();

    // The real services of this platform.
    static std::unique_ptr<PlatformServices> createSystem();
    // In-memory fakes: nothing touches the machine; the app folder is `directory`.
    static std::unique_ptr<PlatformServices> createFakes(const QString& directory);
};

// Makes `services` the instance() while it lives, then restores the previous one.
class ScopedPlatformServices {
  public:
    explicit ScopedPlatformServices(std::unique_ptr<PlatformServices> services);
    ~ScopedPlatformServices();
    ScopedPlatformServices(const ScopedPlatformServices&) = delete;
    ScopedPlatformServices& operator=(const ScopedPlatformServices&) = delete;

    PlatformServices& services() { return *services_; }

  private:
    std::unique_ptr<PlatformServices> services_;
    PlatformServices* previous_;
};

}  // namespace pm::platform
