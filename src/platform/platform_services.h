#pragma once

#include <memory>

#include "platform/app_directories.h"
#include "platform/build_info.h"
#include "platform/connectivity_monitor.h"
#include "platform/preferences_store.h"
#include "platform/secure_key_value_storage.h"
#include "platform/url_launcher.h"

namespace pm::platform {

// The platform seams of the program in one place. instance() gives the real ones, made on first
// use (after the QApplication exists); tests install fakes with ScopedPlatformServices.
//
// Seams still to come, each as an interface here with a Qt implementation and a fake, added by
// the work that first needs it: the web-authentication session (callback scheme
// "plovermint://auth"), push messaging, product analytics, error reports and the audio player
// for the voice lines.
struct PlatformServices {
    std::unique_ptr<PreferencesStore> preferences;
    std::unique_ptr<SecureKeyValueStorage> secureStorage;
    std::unique_ptr<ConnectivityMonitor> connectivity;
    std::unique_ptr<UrlLauncher> urlLauncher;
    std::unique_ptr<AppDirectories> directories;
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
