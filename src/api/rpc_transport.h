#pragma once

#include <qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

#include "api/auth_session.h"
#include "api/endpoint_caller.h"
#include "core/life_token.h"

class QNetworkAccessManager;

namespace pm::core {
class TimerFactory;
}

namespace pm::api {

// Carries one endpoint method call: POST of the encoded request to "rpc/<endpoint>/<method>"
// under the base URL, with the bearer token and, for calls that change something, an
// idempotency key (the caller's, else a new one) sent on every attempt; the reply body of a 200,
// or an exception. A call that runs out of time fails with CorvaneClientTimeout.
class RpcTransport {
  public:
    using SessionLookup = std::function<AuthSession*()>;
    using KeyMaker = std::function<QString()>;

    struct Options {
        QUrl baseUrl;  // ends in "/"
        std::chrono::milliseconds timeout = std::chrono::seconds(20);
        SessionLookup session;        // the session attached at the time of each call, or none
        KeyMaker makeIdempotencyKey;  // a random version-4 UUID text by default
        core::TimerFactory* timers = nullptr;   // the system clock by default
        QNetworkAccessManager* http = nullptr;  // owned by the transport when none is given
    };

    explicit RpcTransport(Options options);
    ~RpcTransport();
    RpcTransport(const RpcTransport&) = delete;
    RpcTransport& operator=(const RpcTransport&) = delete;

    QCoro::Task<QByteArray> call(QString endpoint, QString method, QByteArray body, bool sendBearer,
                                 bool sendIdempotencyKey, CallOptions options = {});

    QUrl routeUrl(const QString& endpoint, const QString& method) const;

  private:
    struct Reply;
    QCoro::Task<Reply> post(QUrl url, QByteArray body, std::optional<QString> token,
                            std::optional<QString> idempotencyKey);

    Options options_;
    std::unique_ptr<QNetworkAccessManager> ownedHttp_;
    QNetworkAccessManager* http_;
    core::LifeToken life_;  // last: a call that resumes after the transport went touches nothing
};

// The exception for the body of a 400 reply: the remote error it names, or a client exception.
std::exception_ptr badRequestError(const QByteArray& body);

// The text of a failed reply: the body as UTF-8 (malformed bytes replaced), else the reason
// phrase, else "HTTP <status>".
QString failedReplyText(const QByteArray& body, const QString& reason, int status);

}  // namespace pm::api
