/*
 * Builds the process's server client and joins it to the stored session, the connectivity monitor
 * and the sign-in flows. initializeClient() fills a single process-wide slot, and the free
 * functions at the end read from it and throw while it is empty. Google's flows and Apple's web
 * answer both end in signInWith(), which holds a new session back until the restore begun in the
 * constructor has finished.
 */
#include "app/auth/client_wiring.h"

#include "api/server_address.h"
#include "core/errors.h"
#include "core/log.h"

namespace pm::app::auth {

namespace {

std::unique_ptr<ClientWiring>& processWiring() {
    static std::unique_ptr<ClientWiring> wiring;
    return wiring;
}

// A server for which authStorageKeyFor() gives no key uses the default one. The same missing key
// makes updateGateEnabledFor() turn the update gate on.
QString storageKeyFor(const QUrl& serverUrl) {
    return api::authStorageKeyFor(serverUrl).value_or(
        QString::fromLatin1(api::kDefaultAuthStorageKey));
}

}  // namespace

QString clientNameFor(const QString& releaseChannel, std::optional<int> buildNumber) {
    return releaseChannel + u'/' + QString::number(buildNumber.value_or(0));
}

QString clientName() {
    const QString channel = platform::DeploymentSettings::built().releaseChannel;
    return clientNameFor(channel.isEmpty() ? QStringLiteral("linux-deb") : channel,
                         platform::PlatformServices::instance().buildInfo.buildNumber);
}

// Keeps no copy of the session: value() reads the manager's current one, and the listener only
// passes the change on.
SignedInUser::SignedInUser(api::ClientAuthSessionManager& session)
    : session_(session),
      registration_(session.authInfo().addListener([this] { notifyListeners(); })) {}

// Members are initialised in the order the class declares them, so storageKey_ must stay declared
// before session_, which reads it here. The shared_ptr around the secure storage has an empty
// deleter because the platform services keep ownership; they must therefore outlive this object.
// webAuth and googleSignIn are dereferenced below and must be set.
ClientWiring::ClientWiring(Dependencies deps)
    : connectivity_(deps.clock ? *deps.clock : core::Clock::system(), deps.listenToConnectivity),
      storageKey_(storageKeyFor(deps.serverUrl)),
      session_(std::make_unique<api::ClientAuthSessionManager>(
          std::make_shared<api::KeyValueClientAuthSuccessStorage>(
              std::shared_ptr<platform::SecureKeyValueStorage>(
                  deps.platform.secureStorage.get(), [](platform::SecureKeyValueStorage*) {}),
              storageKey_),
          deps.clock)),
      client_(deps.serverUrl.toString(), deps.clientName,
              api::Client::Options{.clock = deps.clock}) {
    // The client gets bare pointers. connectivity_ and session_ are declared before client_, so
    // they are destroyed after it.
    client_.setConnectivityMonitor(&connectivity_);
    client_.setAuthSessionManager(session_.get());
    // Shared because every signInWith() call awaits this one restore, as may callers of
    // sessionRestore().
    sessionRestore_ = core::SharedTask<bool>(session_->initialize());

    core::RandomSource& random = deps.random ? *deps.random : core::RandomSource::secure();
    // Captures this, as the Apple callback below does. flows_ and apple_ are declared last and so
    // are destroyed first, while the members they use still exist.
    const SignInWith signIn = [this](QCoro::Task<api::AuthSuccess> login) {
        return signInWith(std::move(login));
    };
    flows_ = std::make_unique<SignInFlows>(SignInFlows::Dependencies{
        .client = client_,
        .session = *session_,
        .signInWith = signIn,
        .sheet = *deps.platform.webAuth,
        .google = *deps.platform.googleSignIn,
        .settings = deps.settings,
        .random = random,
    });
    flows_->initializeGoogleSignIn();
    apple_ = std::make_unique<AppleWebSignIn>(
        appleWebProvider(
            deps.settings,
            [this](WebOAuthAnswer answer) { return onAppleAnswer(std::move(answer)); }),
        *deps.platform.webAuth, random);
}

// Runs before any member is destroyed, so the client lets go of the session manager while both
// still exist.
ClientWiring::~ClientWiring() {
    client_.setAuthSessionManager(nullptr);
}

// Created on first use; later calls return the same object, so listeners all attach to one
// notifier.
SignedInUser& ClientWiring::signedInUser() {
    if (!signedInUser_) {
        signedInUser_ = std::make_unique<SignedInUser>(*session_);
    }
    return *signedInUser_;
}

// Storing the new session only after the restore keeps a slow restore from overwriting it. A QCoro
// task starts when it is created, so the login may already be running during the wait; only its
// result is held back.
QCoro::Task<void> ClientWiring::signInWith(QCoro::Task<api::AuthSuccess> login) {
    try {
        co_await sessionRestore_;
    } catch (const std::exception& e) {
        // A failed restore still ends before the new session is stored.
        core::logDebug(QStringLiteral("Sign-in: the session restore failed: ") +
                       QString::fromUtf8(e.what()));
    }
    // A failed login throws here, before the session is touched.
    api::AuthSuccess success = co_await std::move(login);
    co_await session_->updateSignedInUser(std::move(success));
}

QCoro::Task<void> ClientWiring::onAppleAnswer(WebOAuthAnswer answer) {
    return signInWithAppleAnswer(
        client_,
        [this](QCoro::Task<api::AuthSuccess> login) { return signInWith(std::move(login)); },
        std::move(answer));
}

// On a second call the wiring passed in is destroyed as the error leaves, and the installed one
// stays.
void installClientWiring(std::unique_ptr<ClientWiring> wiring) {
    if (processWiring()) {
        throw core::StateError("client: the process-wide client is already set");
    }
    processWiring() = std::move(wiring);
}

// Moving out leaves the slot empty, so another wiring can be installed afterwards.
std::unique_ptr<ClientWiring> takeClientWiringForTests() {
    return std::move(processWiring());
}

ClientWiring& clientWiring() {
    if (!processWiring()) {
        throw core::StateError("client: initializeClient() has not run");
    }
    return *processWiring();
}

// Checks the slot before building, because the constructor already starts a restore. Being a
// coroutine, it delivers the error through its task.
QCoro::Task<void> initializeClient() {
    if (processWiring()) {
        throw core::StateError("client: the process-wide client is already set");
    }
    platform::PlatformServices& platform = platform::PlatformServices::instance();
    const platform::DeploymentSettings& settings = platform::DeploymentSettings::built();
    // One build option names both; the settings' copy is the one the other services read.
    const QUrl serverUrl = settings.serverUrl.isEmpty() ? api::serverUrl() : settings.serverUrl;
    installClientWiring(std::make_unique<ClientWiring>(ClientWiring::Dependencies{
        .serverUrl = serverUrl,
        .clientName = clientName(),
        .platform = platform,
        .settings = settings,
    }));
    co_return;
}

api::Client& client() {
    return clientWiring().client();
}
core::SharedTask<bool> sessionRestore() {
    return clientWiring().sessionRestore();
}
core::Observable<bool>& signingOut() {
    return clientWiring().signingOut();
}
SignedInUser& signedInUser() {
    return clientWiring().signedInUser();
}
AppleWebSignIn& appleWebSignIn() {
    return clientWiring().appleWebSignIn();
}
// Not a coroutine, so without a wiring the StateError comes from the call itself, not from the
// task.
QCoro::Task<void> signInWith(QCoro::Task<api::AuthSuccess> login) {
    return clientWiring().signInWith(std::move(login));
}

}  // namespace pm::app::auth
