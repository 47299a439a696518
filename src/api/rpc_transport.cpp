#include "api/rpc_transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

#include <optional>

#include "api/client_exceptions.h"
#include "api/generated/records.h"
#include "api/generated/remote_errors.h"
#include "api/runtime/pb_reader.h"
#include "core/clock.h"
#include "core/reply_end.h"
#include "core/timeout.h"

namespace pm::api {

struct RpcTransport::Reply {
    std::optional<int> status;  // none: the request failed without an HTTP reply
    QString reason;
    QByteArray body;
    QString failure;
};

namespace {

QString defaultIdempotencyKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The text of a wait that ran out, in the form the server's other clients log it.
QString timeoutText(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    const auto hours = ms / 3'600'000;
    const auto minutes = (ms / 60'000) % 60;
    const auto seconds = (ms / 1000) % 60;
    const auto micros = (ms % 1000) * 1000;
    return QStringLiteral("TimeoutException after %1:%2:%3.%4: Future not completed")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

CorvaneClientException failedCall(const QString& endpoint, const QString& method,
                                  const QString& failure) {
    return CorvaneClientException(
        QStringLiteral("Failed call: ") + endpoint + u'.' + method + QStringLiteral(": ") + failure,
        -1);
}

// True for an error of the connection itself (a body cut short, a reset), false for none and for
// the errors Qt derives from an HTTP error status, which the status mapping handles.
bool isTransportError(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    if (error == E::NoError || error == E::ProtocolInvalidOperationError ||
        error == E::ProxyAuthenticationRequiredError) {
        return false;
    }
    const bool contentStatus = error >= E::ContentAccessDenied && error <= E::UnknownContentError;
    const bool serverStatus = error >= E::InternalServerError && error <= E::UnknownServerError;
    return !contentStatus && !serverStatus;
}

// The body read as an error envelope, or none when it is not one.
std::optional<PbRpcError> rpcError(const QByteArray& body) {
    try {
        return PbRpcError::fromBuffer(body);
    } catch (const PbFormatError&) {
        return std::nullopt;
    }
}

}  // namespace

RpcTransport::RpcTransport(Options options) : options_(std::move(options)) {
    if (!options_.baseUrl.path().endsWith(u'/')) {
        options_.baseUrl.setPath(options_.baseUrl.path() + u'/');
    }
    if (!options_.makeIdempotencyKey) {
        options_.makeIdempotencyKey = defaultIdempotencyKey;
    }
    if (options_.timers == nullptr) {
        options_.timers = &core::Clock::system();
    }
    if (options_.http == nullptr) {
        ownedHttp_ = std::make_unique<QNetworkAccessManager>();
        http_ = ownedHttp_.get();
    } else {
        http_ = options_.http;
    }
}

RpcTransport::~RpcTransport() = default;

QUrl RpcTransport::routeUrl(const QString& endpoint, const QString& method) const {
    // "./" keeps a segment such as "a:b" from reading as a scheme.
    return options_.baseUrl.resolved(QUrl(QStringLiteral("./rpc/") + endpoint + u'/' + method));
}

QCoro::Task<RpcTransport::Reply> RpcTransport::post(QUrl url, QByteArray body,
                                                    std::optional<QString> token,
                                                    std::optional<QString> idempotencyKey) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-protobuf"));
    if (token) {
        request.setRawHeader("authorization", "Bearer " + token->toUtf8());
    }
    if (idempotencyKey) {
        request.setRawHeader("idempotency-key", idempotencyKey->toUtf8());
    }
    // A redirect would carry the bearer token elsewhere; every non-200 status is mapped here.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = http_->post(request, body);
    co_await core::replyEnd(reply.get());
    Reply out;
    if (!reply) {
        out.failure = QStringLiteral("the request was cancelled");
        co_return out;
    }
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(reply->error())) {
        out.failure = reply->errorString();
        co_return out;
    }
    out.status = status.toInt();
    out.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    out.body = reply->readAll();
    co_return out;
}

QCoro::Task<QByteArray> RpcTransport::call(QString endpoint, QString method, QByteArray body,
                                           bool sendBearer, bool sendIdempotencyKey,
                                           CallOptions callOptions) {
    const core::LifeGuard guard = life_.guard();
    // A call may outlive the client that made it (its time-out still runs): past each wait it
    // reads nothing of the transport that may be gone.
    const auto closed = [&endpoint, &method] {
        return failedCall(endpoint, method, QStringLiteral("the client was closed"));
    };
    const std::chrono::milliseconds timeout = options_.timeout;
    const QUrl url = routeUrl(endpoint, method);
    // One key for every attempt of this call, so that the server runs it at most once.
    std::optional<QString> key;
    if (sendIdempotencyKey) {
        key = callOptions.idempotencyKey ? std::move(callOptions.idempotencyKey)
                                         : std::optional<QString>(options_.makeIdempotencyKey());
    }
    bool retried = false;
    for (;;) {
        AuthSession* session = sendBearer && options_.session ? options_.session() : nullptr;
        std::optional<QString> token;
        if (session != nullptr) {
            token = co_await session->accessToken();
            if (!guard) {
                throw closed();
            }
            if (token && token->isEmpty()) {
                token.reset();
            }
        }
        Reply reply;
        try {
            reply =
                co_await core::withTimeout(post(url, body, token, key), timeout, *options_.timers);
        } catch (const core::TimeoutError&) {
            throw CorvaneClientTimeout(
                failedCall(endpoint, method, timeoutText(timeout)).message());
        }
        if (!guard) {
            throw closed();
        }
        if (!reply.status) {
            throw failedCall(endpoint, method, reply.failure);
        }
        const int status = *reply.status;
        switch (status) {
            case 200:
                co_return reply.body;
            case 400:
                std::rethrow_exception(badRequestError(reply.body));
            case 401:
                if (session != nullptr && token && !retried) {
                    const RefreshResult refreshed = co_await session->refresh(true);
                    if (!guard) {
                        throw closed();
                    }
                    if (refreshed == RefreshResult::success) {
                        retried = true;
                        continue;
                    }
                    // The session holds (only the server's refusal of the refresh token ends
                    // it): this call failed for want of a token, as an unanswered one does.
                    if (refreshed == RefreshResult::failedOther) {
                        throw failedCall(endpoint, method,
                                         QStringLiteral("the access token could not be renewed"));
                    }
                }
                throw CorvaneClientUnauthorized();
            case 403:
                throw CorvaneClientForbidden();
            case 404:
                throw CorvaneClientNotFound();
            case 413:
                throw CorvaneClientException(QStringLiteral("Request too large"), 413);
            case 503:
                if (const auto error = rpcError(reply.body); error && error->code == u"StoreBusy") {
                    throw StoreBusyException(error->message);
                }
                break;
            default:
                break;
        }
        throw CorvaneClientException(failedReplyText(reply.body, reply.reason, status), status);
    }
}

std::exception_ptr badRequestError(const QByteArray& body) {
    const PbRpcError envelope = rpcError(body).value_or(PbRpcError{});
    if (!envelope.code.isEmpty()) {
        if (const RemoteErrorDecoder decoder = findRemoteErrorDecoder(envelope.code)) {
            // A payload that does not decode fails with the decoding error itself.
            return decoder(envelope.payload);
        }
        return std::make_exception_ptr(CorvaneClientException(
            envelope.message.isEmpty() ? envelope.code : envelope.message, 400));
    }
    return std::make_exception_ptr(CorvaneClientBadRequest(envelope.message));
}

QString failedReplyText(const QByteArray& body, const QString& reason, int status) {
    if (!body.isEmpty()) {
        // Every character of the body, a leading byte-order mark included.
        return pbDecodeUtf8(body);
    }
    if (!reason.isEmpty()) {
        return reason;
    }
    return QStringLiteral("HTTP ") + QString::number(status);
}

}  // namespace pm::api
