#include "platform/google_sign_in.h"

#include <qcoronetworkreply.h>
#include <QCryptographicHash>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <memory>

#include "core/shared_task.h"
#include "platform/deployment_settings.h"
#include "platform/google_sign_in_replies.h"
#include "platform/url_launcher.h"

namespace pm::platform {
namespace {

const QString kCanceled = QStringLiteral("canceled");
const QString kGoogleLaunchFailed = QStringLiteral("launch_failed");

const QByteArray kDonePage =
    "<!doctype html><meta charset=\"utf-8\"><title>PloverMint</title>"
    "<p>Signed in with Google. You can close this window and return to PloverMint.</p>";

void requireEndpoint(const QUrl& url, const char* what) {
    if (!isAllowedEndpoint(url)) {
        throw PlatformError(QStringLiteral("configuration"),
                            QString::fromUtf8(what) + QStringLiteral(" is not an https address"));
    }
}

// Accepts one HTTP request on `server` and completes `received` with its target address.
void acceptOneRequest(QTcpServer& server, const QString& base, core::Completer<QUrl> received) {
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, base, received] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setParent(nullptr);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(
                socket, &QTcpSocket::readyRead, socket, [socket, buffer, base, received]() mutable {
                    buffer->append(socket->readAll());
                    using Kind = google_loopback::ReceivedRequest::Kind;
                    const google_loopback::ReceivedRequest request =
                        google_loopback::readRequest(*buffer);
                    if (request.kind == Kind::tooLarge) {
                        socket->abort();
                        return;
                    }
                    if (request.kind == Kind::incomplete) {
                        return;
                    }
                    const bool get = request.kind == Kind::redirect;
                    const QByteArray status = get ? "200 OK" : "404 Not Found";
                    const QByteArray body = get ? kDonePage : QByteArray("Not found");
                    socket->write("HTTP/1.1 " + status +
                                  "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                  QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" +
                                  body);
                    socket->disconnectFromHost();
                    if (get) {
                        received.tryComplete(QUrl(base + QString::fromLatin1(request.target)));
                    }
                });
        }
    });
}

}  // namespace

QString base64UrlNoPadding(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString pkceChallengeOf(const QString& verifier) {
    return base64UrlNoPadding(
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

LoopbackGoogleSignIn::LoopbackGoogleSignIn(UrlLauncher& launcher, core::RandomSource& random,
                                           core::TimerFactory& timers)
    : launcher_(launcher), random_(random), timers_(timers) {}

LoopbackGoogleSignIn::~LoopbackGoogleSignIn() = default;

QCoro::Task<void> LoopbackGoogleSignIn::initialize(GoogleSignInOptions options) {
    requireEndpoint(options.authorizeUrl, "the Google authorization endpoint");
    requireEndpoint(options.tokenUrl, "the Google token endpoint");
    options_ = std::move(options);
    co_return;
}

void LoopbackGoogleSignIn::cancel() {
    if (cancelWaiting_) {
        cancelWaiting_();
    }
}

QCoro::Task<GoogleGrant> LoopbackGoogleSignIn::runFlow(QStringList scopes) {
    if (!options_) {
        throw PlatformError(QStringLiteral("not_initialized"),
                            QStringLiteral("Google sign-in is not initialised"));
    }
    const GoogleSignInOptions options = *options_;
    const QString state = base64UrlNoPadding(random_.nextBytes(16));
    const QString verifier = base64UrlNoPadding(random_.nextBytes(32));

    // 127.0.0.1 rather than "localhost", which may resolve elsewhere (RFC 8252 8.3).
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        throw PlatformError(QStringLiteral("network"), server->errorString());
    }
    const QString redirect = QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort());
    core::Completer<QUrl> received;
    acceptOneRequest(*server, redirect, received);

    QUrl authorize = options.authorizeUrl;
    QUrlQuery query(authorize);
    query.addQueryItem(QStringLiteral("client_id"), options.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), scopes.join(QLatin1Char(' ')));
    query.addQueryItem(QStringLiteral("code_challenge"), pkceChallengeOf(verifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), state);
    if (chooseAccount_) {
        query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
    }
    authorize.setQuery(query.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), "%2B"),
                       QUrl::StrictMode);

    const core::Timer timeout = timers_.singleShot(kTimeout, [received]() mutable {
        received.tryCompleteError(std::make_exception_ptr(
            PlatformError(kCanceled, QStringLiteral("the Google sign-in timed out"))));
    });
    cancelWaiting_ = [received]() mutable {
        received.tryCompleteError(std::make_exception_ptr(
            PlatformError(kCanceled, QStringLiteral("the Google sign-in was cancelled"))));
    };
    struct Forget {
        std::function<void()>& cancel;
        ~Forget() { cancel = nullptr; }
    } forget{cancelWaiting_};
    // A browser that ends with an error sends nobody to the receiver: the wait ends with it.
    const auto browserFailed = [received](const QString& reason) mutable {
        received.tryCompleteError(std::make_exception_ptr(PlatformError(
            kGoogleLaunchFailed, QStringLiteral("the browser did not open: ") + reason)));
    };
    if (!launcher_.openWatched(authorize, browserFailed)) {
        throw PlatformError(kGoogleLaunchFailed, QStringLiteral("the browser did not open"));
    }
    const core::SharedTask<QUrl> arrival = received.future();
    const QUrl answer = co_await arrival;
    server->close();

    const QString code = google_loopback::codeOf(answer, state);

    QUrlQuery form;
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("client_id"), options.clientId);
    if (!options.clientSecret.isEmpty()) {
        form.addQueryItem(QStringLiteral("client_secret"), options.clientSecret);
    }
    form.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code_verifier"), verifier);
    QNetworkRequest request(options.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QPointer<LoopbackGoogleSignIn> self(this);
    std::unique_ptr<QNetworkReply> reply(network_.post(
        request, form.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), "%2B").toUtf8()));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    GoogleGrant grant = google_loopback::grantOf(status, reply->error() != QNetworkReply::NoError,
                                                 reply->readAll(), scopes);
    if (!self) {
        throw PlatformError(kCanceled, QStringLiteral("the sign-in component is gone"));
    }
    co_return grant;
}

QCoro::Task<GoogleAccount> LoopbackGoogleSignIn::authenticate() {
    QPointer<LoopbackGoogleSignIn> self(this);
    QStringList scopes;
    scopes << QStringLiteral("openid") << kEmailScope << kProfileScope;
    GoogleGrant grant = co_await runFlow(scopes);
    if (!self) {
        throw PlatformError(kCanceled, QStringLiteral("the sign-in component is gone"));
    }
    chooseAccount_ = false;
    account_ = grant.account;
    authorization_ = grant.authorization;
    co_return grant.account;
}

QCoro::Task<std::optional<GoogleAuthorization>> LoopbackGoogleSignIn::authorizationForScopes(
    QStringList scopes, bool interactive) {
    const auto covers = [&scopes](const GoogleAuthorization& authorization) {
        return std::all_of(scopes.begin(), scopes.end(), [&](const QString& scope) {
            return authorization.scopes.contains(scope);
        });
    };
    if (account_ && authorization_ && covers(*authorization_)) {
        co_return authorization_;
    }
    if (!interactive) {
        co_return std::nullopt;
    }
    QPointer<LoopbackGoogleSignIn> self(this);
    QStringList wanted{QStringLiteral("openid")};
    wanted.append(scopes);
    GoogleGrant grant = co_await runFlow(wanted);
    if (!self) {
        throw PlatformError(kCanceled, QStringLiteral("the sign-in component is gone"));
    }
    authorization_ = grant.authorization;
    if (grant.account.idToken) {
        account_ = grant.account;
    }
    co_return authorization_;
}

QCoro::Task<void> LoopbackGoogleSignIn::signOut() {
    account_.reset();
    authorization_.reset();
    chooseAccount_ = true;
    co_return;
}

QCoro::Task<void> FakeGoogleSignIn::initialize(GoogleSignInOptions) {
    ++initializations;
    co_return;
}

QCoro::Task<GoogleAccount> FakeGoogleSignIn::authenticate() {
    if (!account) {
        throw PlatformError(QStringLiteral("canceled"), QStringLiteral("scripted"));
    }
    co_return GoogleAccount(*account);
}

QCoro::Task<std::optional<GoogleAuthorization>> FakeGoogleSignIn::authorizationForScopes(
    QStringList, bool interactive) {
    if (granted) {
        co_return granted;
    }
    if (!interactive) {
        co_return std::nullopt;
    }
    ++consents;
    if (!afterConsent) {
        throw PlatformError(QStringLiteral("canceled"), QStringLiteral("scripted"));
    }
    granted = afterConsent;
    co_return granted;
}

QCoro::Task<void> FakeGoogleSignIn::signOut() {
    ++signOuts;
    co_return;
}

}  // namespace pm::platform
