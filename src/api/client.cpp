#include "api/client.h"

#include "api/rpc_transport.h"
#include "api/server_address.h"
#include "api/stream/legacy_stream_hub.h"
#include "api/stream/stream_hub_owner.h"
#include "api/stream/stream_session.h"
#include "core/clock.h"
#include "core/errors.h"

namespace pm::api {

namespace {

constexpr std::chrono::seconds kCallTimeout{20};

QUrl parseBaseUrl(QString text) {
    if (!text.endsWith(u'/')) {
        text += u'/';
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        throw core::FormatError("Invalid server URL: " + text.toStdString() + " (" +
                                url.errorString().toStdString() + ")");
    }
    // The bearer token goes with every call: never in the clear to another machine.
    if (!isAllowedServerUrl(url)) {
        throw core::FormatError("Refusing the server URL " + text.toStdString() +
                                ": a server other than this machine must be reached over https");
    }
    return url;
}

}  // namespace

// The caller shared by every endpoint object: owns the transport (and, with the live streams,
// the stream session and hub, which share its base URL, session and client name).
class ClientCaller final : public EndpointCaller, public StreamHubOwner {
  public:
    ClientCaller(QUrl baseUrl, QString clientName, const Client::Options& options)
        : baseUrl_(std::move(baseUrl)),
          clientName_(std::move(clientName)),
          rpc_(RpcTransport::Options{
              .baseUrl = baseUrl_,
              .timeout = kCallTimeout,
              .session = [this]() -> AuthSession* {
                  return client_ != nullptr ? client_->authSessionManager() : nullptr;
              },
              .makeIdempotencyKey = options.makeIdempotencyKey,
              .timers = options.clock,
              .http = options.http,
          }),
          streamUrl_(streamUrlFor(baseUrl_)),
          socket_(StreamSessionOptions{
              .url = streamUrl_,
              .clientName = clientName_,
              .tokenProvider = [this]() -> QCoro::Task<std::optional<QString>> {
                  if (client_ == nullptr) {
                      co_return std::nullopt;
                  }
                  co_return co_await client_->streamAccessToken();
              },
              .refresher = [this]() -> QCoro::Task<bool> {
                  if (client_ == nullptr) {
                      co_return false;
                  }
                  co_return co_await client_->refreshForStream();
              },
              .clock = options.clock,
          }),
          streams_(LegacyStreamHubOptions{
              .session = &socket_,
              // The hub needs only the tick sizes, which do not depend on the language.
              .catalogLoader = [this]() -> QCoro::Task<CatalogWire> {
                  co_return co_await EndpointCatalog(*this).get(QStringLiteral("en"));
              },
              .clock = options.clock,
          }) {}

    QCoro::Task<QByteArray> call(QString endpoint, QString method, QByteArray body, bool sendBearer,
                                 bool sendIdempotencyKey, CallOptions options) override {
        return rpc_.call(std::move(endpoint), std::move(method), std::move(body), sendBearer,
                         sendIdempotencyKey, std::move(options));
    }

    void setClient(Client* client) {
        Q_ASSERT(client_ == nullptr);
        client_ = client;
    }

    const QUrl& baseUrl() const { return baseUrl_; }
    const QString& clientName() const { return clientName_; }
    const QUrl& streamUrl() const { return streamUrl_; }
    RpcTransport& rpc() { return rpc_; }
    StreamSession& socket() { return socket_; }
    LegacyStreamHub& streams() override { return streams_; }

  private:
    const QUrl baseUrl_;
    const QString clientName_;
    Client* client_ = nullptr;
    RpcTransport rpc_;
    const QUrl streamUrl_;
    StreamSession socket_;
    LegacyStreamHub streams_;  // after the session it listens to
};

QUrl streamUrlFor(const QUrl& baseUrl) {
    QUrl url = baseUrl;
    url.setScheme(baseUrl.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(baseUrl.path() + QStringLiteral("v2/stream"));
    return url;
}

Client::Client(const QString& baseUrl, QString clientName)
    : Client(baseUrl, std::move(clientName), Options{}) {}

Client::Client(const QString& baseUrl, QString clientName, Options options)
    : caller_(
          std::make_unique<ClientCaller>(parseBaseUrl(baseUrl), std::move(clientName), options)),
      account(*caller_),
      appleIdp(*caller_),
      gitHubIdp(*caller_),
      googleIdp(*caller_),
      jwtRefresh(*caller_),
      username(*caller_),
      chat(*caller_),
      emails(*caller_),
      listings(*caller_),
      catalog(*caller_),
      exchange(*caller_),
      push(*caller_),
      strategy(*caller_),
      modules{ModuleCorvaneAuthCore{EndpointStatus(*caller_)}} {
    caller_->setClient(this);
}

Client::~Client() = default;

QString Client::host() const {
    return caller_->baseUrl().toString();
}

const QUrl& Client::baseUrl() const {
    return caller_->baseUrl();
}

const QString& Client::clientName() const {
    return caller_->clientName();
}

QUrl Client::streamUrl() const {
    return caller_->streamUrl();
}

void Client::setAuthSessionManager(AuthSession* manager) {
    authSessionManager_ = manager;
    if (manager != nullptr) {
        manager->attachHost(this);
    }
}

AuthSession& Client::auth() const {
    if (authSessionManager_ == nullptr) {
        throw core::StateError(
            "To access the auth instance, first set a ClientAuthSessionManager as the client's "
            "authSessionManager.");
    }
    return *authSessionManager_;
}

void Client::setConnectivityMonitor(ConnectivityMonitor* monitor) {
    connectivityListener_.reset();
    connectivityMonitor_ = monitor;
    if (monitor != nullptr) {
        connectivityListener_ =
            monitor->addListener([this](bool online) { onConnectivity(online); });
    }
}

QCoro::Task<void> Client::closeStreams() {
    caller_->socket().closeAll();
    co_return;
}

void Client::onConnectivity(bool online) {
    if (!online) {
        return;
    }
    // Back online: the live stream session reconnects at once (when it wants a channel).
    caller_->socket().reconnectNow();
}

QCoro::Task<std::optional<QString>> Client::streamAccessToken() {
    if (authSessionManager_ == nullptr) {
        co_return std::nullopt;
    }
    co_return co_await authSessionManager_->accessToken();
}

QCoro::Task<bool> Client::refreshForStream() {
    AuthSession* session = authSessionManager_;
    if (session == nullptr) {
        co_return false;
    }
    const RefreshResult result = co_await session->refresh(true);
    if (result == RefreshResult::failedUnauthorized) {
        co_return false;
    }
    co_return session->hasSession();
}

StreamSession& Client::socket() const {
    return caller_->socket();
}

LegacyStreamHub& Client::streams() const {
    return caller_->streams();
}

RpcTransport& Client::rpc() const {
    return caller_->rpc();
}

EndpointCaller& Client::caller() const {
    return *caller_;
}

}  // namespace pm::api
