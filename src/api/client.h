#pragma once

#include <qcorotask.h>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include "api/auth_session.h"
#include "api/connectivity_monitor.h"
#include "api/generated/endpoints.h"

class QNetworkAccessManager;

namespace pm::core {
class Clock;
}

namespace pm::api {

class ClientCaller;
class RpcTransport;
class StreamSession;
class LegacyStreamHub;

// The auth-core module of the server and its one endpoint.
struct ModuleCorvaneAuthCore {
    EndpointStatus status;
};

struct Modules {
    ModuleCorvaneAuthCore auth;
};

// The one entry to the product's server: one object per server endpoint, all sending through
// one shared caller (one base URL, one session, one client name). Lives for the whole process.
class Client {
  public:
    struct Options {
        core::Clock* clock = nullptr;                 // the system clock by default
        QNetworkAccessManager* http = nullptr;        // a manager of the client's own by default
        std::function<QString()> makeIdempotencyKey;  // random version-4 UUIDs by default
    };

    // `baseUrl` gains a trailing "/" when it lacks one. `clientName` is what the live stream
    // session names itself with. A URL that does not parse, or a plain http URL of a host other
    // than this machine, throws core::FormatError.
    Client(const QString& baseUrl, QString clientName);
    Client(const QString& baseUrl, QString clientName, Options options);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

  private:
    std::unique_ptr<ClientCaller> caller_;  // built before the endpoints, which hold it

  public:
    EndpointAccount account;
    EndpointAppleIdp appleIdp;
    EndpointGitHubIdp gitHubIdp;
    EndpointGoogleIdp googleIdp;
    EndpointJwtRefresh jwtRefresh;
    EndpointUsername username;
    EndpointChat chat;
    EndpointEmails emails;
    EndpointListings listings;
    EndpointCatalog catalog;
    EndpointExchange exchange;
    EndpointPush push;
    EndpointStrategy strategy;
    Modules modules;

    // The base URL as text, with its trailing "/"; keys per-server data.
    QString host() const;
    const QUrl& baseUrl() const;
    const QString& clientName() const;
    // The live stream's URL: ws or wss, the base path followed by "v2/stream".
    QUrl streamUrl() const;

    // Attaches the sign-in session (not owned; it must outlive the client or be detached with
    // nullptr) and makes this client its host.
    void setAuthSessionManager(AuthSession* manager);
    AuthSession* authSessionManager() const { return authSessionManager_; }
    // The attached session; throws core::StateError when none is attached.
    AuthSession& auth() const;

    // Moves the client's listener to `monitor` (not owned); the old monitor keeps running.
    void setConnectivityMonitor(ConnectivityMonitor* monitor);
    ConnectivityMonitor* connectivityMonitor() const { return connectivityMonitor_; }

    // Ends every live channel and disconnects the live stream.
    QCoro::Task<void> closeStreams();

    // What the live stream session asks of the client: the token to send (none without a
    // session), and a refresh after the server refused it (true when a session is still held).
    QCoro::Task<std::optional<QString>> streamAccessToken();
    QCoro::Task<bool> refreshForStream();

    RpcTransport& rpc() const;
    EndpointCaller& caller() const;
    // The live stream session and the hub over it (the endpoints' stream methods use the hub).
    StreamSession& socket() const;
    LegacyStreamHub& streams() const;

  private:
    void onConnectivity(bool online);

    AuthSession* authSessionManager_ = nullptr;
    ConnectivityMonitor* connectivityMonitor_ = nullptr;
    ConnectivityMonitor::Handle connectivityListener_;
};

// The stream URL of a base URL (exposed for tests).
QUrl streamUrlFor(const QUrl& baseUrl);

}  // namespace pm::api
