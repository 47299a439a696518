/*
 * Builds the complete set of platform services, real or fake, and decides which set the program
 * sees. createSystem() and createFakes() fill a PlatformServices member by member. instance()
 * reads one shared pointer, installed(), and sets it to the real services when it is null;
 * ScopedPlatformServices swaps that pointer and later puts the old value back. Code that calls
 * instance() each time follows the swap, while a reference kept from before still points at the
 * earlier set.
 */
#include "platform/platform_services.h"

#include "platform/run_sign_in.h"
#include "platform/unified_push_messaging.h"

namespace pm::platform {
namespace {

// Returns a reference to the pointer itself, so callers assign through it as well as read it.
PlatformServices*& installed() {
    static PlatformServices* services = nullptr;
    return services;
}

}  // namespace

// The order of assignments matters: some constructors take a reference to a service made above
// them, and dereferencing a unique_ptr that is still empty is undefined. urlLauncher must come
// before webAuth and googleSignIn, secureStorage before push, and preferences before analytics.
std::unique_ptr<PlatformServices> PlatformServices::createSystem() {
    auto services = std::make_unique<PlatformServices>();
    services->preferences = std::make_unique<SettingsPreferencesStore>();
    services->secureStorage = std::make_unique<KeychainSecureKeyValueStorage>();
    services->connectivity = std::make_unique<QtConnectivityMonitor>();
    // A run of the local servers vouches for every address it opens on them.
    services->urlLauncher =
        RunSignInLauncher::fromEnvironment(std::make_unique<DesktopUrlLauncher>());
    services->directories = std::make_unique<StandardAppDirectories>();
    services->webAuth = std::make_unique<BrowserWebAuthSession>(*services->urlLauncher);
    services->googleSignIn = std::make_unique<LoopbackGoogleSignIn>(*services->urlLauncher);
    services->lifecycle = std::make_unique<QtAppLifecycle>();
    services->deviceLocales = std::make_unique<SystemDeviceLocales>();
    // UnifiedPush on the session bus; without a distributor it fails to start and push stays
    // unavailable, as on a platform without push.
    services->push = std::make_unique<UnifiedPushMessaging>(UnifiedPushMessaging::Options{},
                                                            *services->secureStorage);
    services->notificationSettings = std::make_unique<DesktopNotificationSettings>();
    services->makeClipPlayer = [] { return std::make_unique<MediaClipPlayer>(); };
    services->errorReporter = std::make_unique<EnvelopeErrorReporter>();
    services->analytics = std::make_unique<BatchAnalyticsClient>(*services->preferences);
    services->assets = std::make_unique<DirectoryAssetBundle>(DirectoryAssetBundle::located());
    services->fonts = std::make_unique<ApplicationFontRegistrar>();
    services->buildInfo = BuildInfo::current();
    return services;
}

// Fills the same members as createSystem(). A service added there needs a fake here too, or a test
// that reaches it dereferences a null pointer.
std::unique_ptr<PlatformServices> PlatformServices::createFakes(const QString& directory) {
    auto services = std::make_unique<PlatformServices>();
    services->preferences = std::make_unique<InMemoryPreferencesStore>();
    services->secureStorage = std::make_unique<InMemorySecureKeyValueStorage>();
    services->connectivity = std::make_unique<FakeConnectivityMonitor>();
    services->urlLauncher = std::make_unique<FakeUrlLauncher>();
    services->directories = std::make_unique<FixedAppDirectories>(directory);
    services->webAuth = std::make_unique<FakeWebAuthSession>();
    services->googleSignIn = std::make_unique<FakeGoogleSignIn>();
    services->lifecycle = std::make_unique<FakeAppLifecycle>();
    services->deviceLocales = std::make_unique<FakeDeviceLocales>();
    services->push = std::make_unique<FakePushMessaging>();
    services->notificationSettings = std::make_unique<FakeNotificationSettingsLink>();
    services->makeClipPlayer = [] { return std::make_unique<FakeClipPlayer>(); };
    services->errorReporter = std::make_unique<FakeErrorReporter>();
    services->analytics = std::make_unique<FakeAnalyticsClient>();
    services->assets = std::make_unique<InMemoryAssetBundle>();
    services->fonts = std::make_unique<FakeFontRegistrar>();
    services->buildInfo = BuildInfo{
        .version = QStringLiteral("0.0.0"), .buildNumber = 1, .commit = QStringLiteral("unknown")};
    return services;
}

PlatformServices& PlatformServices::instance() {
    // When fakes are installed before the first call, the pointer is not null and the real
    // services are not made.
    if (installed() == nullptr) {
        // Made once and never destroyed: its QObjects must not outlive the QApplication in static
        // destruction, and the process ends right after anyway.
        static PlatformServices* const system = createSystem().release();
        installed() = system;
    }
    return *installed();
}

// services_ is declared before previous_, so it already owns the new set when services_.get() is
// read. previous_ is null if nothing was installed before; the first instance() call after the
// scope then makes the real set.
ScopedPlatformServices::ScopedPlatformServices(std::unique_ptr<PlatformServices> services)
    : services_(std::move(services)), previous_(std::exchange(installed(), services_.get())) {}

ScopedPlatformServices::~ScopedPlatformServices() {
    // Runs before services_ is destroyed, so instance() no longer gives the set that is going
    // away. Nested scopes must end in reverse order: if A is made, then B, and A ends first, B
    // would reinstall A's destroyed set.
    installed() = previous_;
}

}  // namespace pm::platform
