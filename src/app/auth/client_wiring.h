#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "api/connectivity_monitor.h"
#include "app/auth/sign_in_flows.h"
#include "core/clock.h"
#include "core/observable.h"
#include "core/random.h"
#include "core/shared_task.h"
#include "platform/platform_services.h"

namespace pm::app::auth {

// The client name the live stream announces: the release channel, "/" and the build number
// ("linux-deb/42"; "/0" without a number).
QString clientNameFor(const QString& releaseChannel, std::optional<int> buildNumber);
// This build's name: the settings' release channel ("linux-deb" when empty) and build number.
QString clientName();

// The signed-in user as an observable: the session manager's current session, told of every
// sign-in change. Registered with the manager once and never unregistered.
// No signals of its own: ChangeNotifier's changed() serves, so no moc.
class SignedInUser : public core::ChangeNotifier {
  public:
    explicit SignedInUser(api::ClientAuthSessionManager& session);
    const std::optional<api::AuthSuccess>& value() const { return session_.current(); }

  private:
    api::ClientAuthSessionManager& session_;
    core::ListenerList<>::Handle registration_;
};

// The server client of the process with its keychain session, the sign-in session's restore,
// and the sign-in flows over the platform's seams. The process-wide one comes from
// initializeClient(); tests build their own.
class ClientWiring {
  public:
    struct Dependencies {
        QUrl serverUrl;
        QString clientName;
        platform::PlatformServices& platform;
        const platform::DeploymentSettings& settings;
        core::Clock* clock = nullptr;  // the system clock when none
        // State and verifiers come from the system's cryptographic source unless a test says.
        core::RandomSource* random = nullptr;
        bool listenToConnectivity = true;
    };

    // Builds and wires everything and starts the restore and the Google preparation without
    // waiting for either.
    explicit ClientWiring(Dependencies dependencies);
    ~ClientWiring();
    ClientWiring(const ClientWiring&) = delete;
    ClientWiring& operator=(const ClientWiring&) = delete;

    api::Client& client() { return client_; }
    api::ClientAuthSessionManager& session() { return *session_; }
    const QString& storageKey() const { return storageKey_; }

    // The start-up restore and validation; nobody at start-up awaits it. Its failure counts
    // as finished for signInWith.
    core::SharedTask<bool> sessionRestore() const { return sessionRestore_; }
    // True while this device is being signed out; the account feed and chat do not reconnect.
    core::Observable<bool>& signingOut() { return signingOut_; }
    SignedInUser& signedInUser();

    // Waits for the restore, then for the login, and makes its result the session. A failed
    // login fails it with the same error; so does a keychain failure.
    QCoro::Task<void> signInWith(QCoro::Task<api::AuthSuccess> login);

    SignInFlows& flows() { return *flows_; }
    AppleWebSignIn& appleWebSignIn() { return *apple_; }

  private:
    QCoro::Task<void> onAppleAnswer(WebOAuthAnswer answer);

    api::AppConnectivityMonitor connectivity_;
    QString storageKey_;
    std::unique_ptr<api::ClientAuthSessionManager> session_;
    api::Client client_;
    core::SharedTask<bool> sessionRestore_;
    core::Observable<bool> signingOut_{false};
    std::unique_ptr<SignedInUser> signedInUser_;
    std::unique_ptr<SignInFlows> flows_;
    std::unique_ptr<AppleWebSignIn> apple_;
};

// Wires the process-wide client once, from the build's server address, the deployment
// settings and the platform services. A second call fails naming "client".
QCoro::Task<void> initializeClient();
// Makes `wiring` the process-wide one; throws core::StateError naming "client" when one is
// set already.
void installClientWiring(std::unique_ptr<ClientWiring> wiring);
// Gives up the process-wide wiring, so that a test can end it before its platform services.
std::unique_ptr<ClientWiring> takeClientWiringForTests();
// The process-wide wiring; throws core::StateError before initializeClient().
ClientWiring& clientWiring();

api::Client& client();
core::SharedTask<bool> sessionRestore();
core::Observable<bool>& signingOut();
SignedInUser& signedInUser();
AppleWebSignIn& appleWebSignIn();
QCoro::Task<void> signInWith(QCoro::Task<api::AuthSuccess> login);

}  // namespace pm::app::auth
