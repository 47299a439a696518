#include "platform/google_sign_in.h"

#include <qcoronetworkreply.h>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <deque>
#include <memory>

#include "core/keyed_digest.h"
#include "core/shared_task.h"
#include "platform/browser_tabs.h"
#include "platform/deployment_settings.h"
#include "platform/google_sign_in_replies.h"
#include "platform/loopback_receiver.h"
#include "platform/url_launcher.h"

namespace pm::platform {
namespace {

// Also the code for a timeout and for a component destroyed during the flow, so callers see all of
// these as a cancel.
const QString kCanceled = QStringLiteral("canceled");
const QString kGoogleLaunchFailed = QStringLiteral("launch_failed");

// The pages the receiver answers the browser with. The flow's own last pages take the place of
// earlier flows' tabs, as every sign-in and connect page does.
QByteArray page(const char* title, const char* text, bool lastOfFlow = false) {
    // Title and text go into the HTML unescaped, so pass fixed literals here and no text taken
    // from a request. The scripts are added just for pages that end the flow; a refusal sent while
    // the flow still waits goes without them.
    return QByteArray("<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>") + title +
           "</title></head>\n<body><h1>" + title + "</h1>\n<p id=\"next\">" + text + "</p>\n" +
           (lastOfFlow ? QByteArray(kSaysDoneWhenBackScript) + kReplacesEarlierTabsScript
                       : QByteArray()) +
           "</body></html>\n";
}

void requireEndpoint(const QUrl& url, const char* what) {
    if (!isAllowedEndpoint(url)) {
        throw PlatformError(QStringLiteral("configuration"),
                            QString::fromUtf8(what) + QStringLiteral(" is not an https address"));
    }
}

// Writes the reply on a request's connection and closes it once the reply has gone, whatever
// becomes of the receiver.
void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& body) {
    // The socket pointer may have become null, or the browser may have hung up, while the flow
    // awaited the token endpoint. There is then nobody to answer.
    if (socket == nullptr || socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    // Cuts the socket loose from the receiver: its signals no longer reach old handlers, and
    // without a parent it is not deleted along with one. From here it deletes itself on
    // disconnection, so that connection must be made after this call, which would otherwise remove
    // it.
    socket->disconnect();
    socket->setParent(nullptr);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Content-Length counts bytes, which body.size() gives because the page is already UTF-8 in a
    // QByteArray.
    socket->write("HTTP/1.1 " + status +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body);
    // Qt closes the connection after pending data has been written, so the page is not cut short.
    socket->disconnectFromHost();
}

// A redirect of the browser to the receiver, its connection held open until the flow answers.
struct Arrival {
    QUrl address;
    // Guarded because the socket can be destroyed while the arrival waits in the queue or during
    // the exchange; answer accepts the null that results.
    QPointer<QTcpSocket> socket;
};

// The one-sign-in HTTP receiver on 127.0.0.1 (RFC 8252 7.3). Any local process can reach its
// port, so it hands the flow only a redirect that carries the sign-in's own state, one at a time;
// everything else is refused at once and it goes on listening for the browser, holding few
// unfinished requests and none for long (LoopbackReceiver). The flow answers each arrival itself
// once it knows what the answer was worth.
class Receiver {
  public:
    Receiver(QString state, core::TimerFactory& timers)
        : state_(std::move(state)),
          server_([this](QTcpSocket& socket,
                         const QByteArray& received) { return read(socket, received); },
                  timers) {}

    bool listen() { return server_.listen(); }
    QString errorString() const { return server_.errorString(); }
    // The port is known only once listen() has succeeded, so call this after it.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.port()); }

    // Gives the next accepted redirect, from the queue if one is there, else by waiting. A
    // recorded failure is checked first, so a cancel wins over arrivals still queued.
    QCoro::Task<Arrival> next() {
        if (failed_) {
            std::rethrow_exception(failed_);
        }
        if (!arrived_.empty()) {
            Arrival arrival = arrived_.front();
            arrived_.pop_front();
            co_return arrival;
        }
        waiting_.emplace();
        // The future is taken before suspending, because read and fail both empty waiting_ when
        // they complete it.
        const core::SharedTask<Arrival> arrival = waiting_->future();
        co_return co_await arrival;
    }
    // Ends the wait for the browser (a timeout, a cancel, a browser that failed).
    void fail(const std::exception_ptr& error) {
        // Kept as well as delivered: when the flow is busy with an exchange nobody is waiting, and
        // the next call of next() throws it. An exchange already under way is not interrupted and
        // can still end in a grant.
        failed_ = error;
        if (waiting_) {
            // The completer is moved out of the way before it completes. Should completion resume
            // the flow at once and the flow call next() again, a later reset would wipe the new
            // wait.
            core::Completer<Arrival> waiting = *waiting_;
            waiting_.reset();
            waiting.tryCompleteError(error);
        }
    }

  private:
    // Whether the request came whole (and so is answered, refused or handed to the flow).
    bool read(QTcpSocket& socket, const QByteArray& buffer) {
        using Kind = google_loopback::ReceivedRequest::Kind;
        const google_loopback::ReceivedRequest request = google_loopback::readRequest(buffer);
        if (request.kind == Kind::tooLarge) {
            socket.abort();
            return true;
        }
        if (request.kind == Kind::incomplete) {
            // False asks for more bytes; read is called again with the buffer as received so far.
            return false;
        }
        if (request.kind == Kind::stray) {
            answer(&socket, "404 Not Found", page("Not found", "Not found."));
            return true;
        }
        const QUrl address(base() + QString::fromLatin1(request.target));
        const QString state = QUrlQuery(address).queryItemValue(QStringLiteral("state"));
        // A request without a state gives an empty string, which cannot match the encoded random
        // bytes. Refusing it here leaves waiting_ untouched, so a stray local request does not end
        // the sign-in.
        if (!core::sameSecret(state.toUtf8(), state_.toUtf8())) {
            answer(&socket, "400 Bad Request",
                   page("Not PloverMint's sign-in",
                        "This is no answer to the sign-in PloverMint is waiting for."));
            return true;
        }
        const Arrival arrival{.address = address, .socket = &socket};
        // The flow is not waiting, for instance because it is exchanging an earlier code. The
        // redirect is queued in order of arrival with its connection open.
        if (!waiting_) {
            arrived_.push_back(arrival);
            return true;
        }
        core::Completer<Arrival> waiting = *waiting_;
        waiting_.reset();
        waiting.tryComplete(arrival);
        return true;
    }

    QString state_;
    LoopbackReceiver server_;
    std::deque<Arrival> arrived_;
    std::optional<core::Completer<Arrival>> waiting_;
    std::exception_ptr failed_;
};

// What the token endpoint answered an exchange of a code.
struct TokenReply {
    // Stays 0 when no HTTP answer came, since the missing attribute converts to 0.
    int status = 0;
    // Qt also reports an error for HTTP statuses such as 400, so this is true for refusals too.
    // That is why codeRefused looks at the status and body instead.
    bool transportFailed = false;
    QByteArray body;

    // Google's answer to a code it did not give for this client, redirect and verifier.
    bool codeRefused() const {
        // Deliberately narrow: a 400 with another error, a 500 or a body that is not JSON gives
        // false, and grantOf then ends the sign-in with an error.
        return status == 400 && QJsonDocument::fromJson(body).object().value(
                                    QStringLiteral("error")) == QStringLiteral("invalid_grant");
    }
};

// Exchanges the code at the token endpoint with the flow's verifier.
QCoro::Task<TokenReply> exchange(QNetworkAccessManager& network, GoogleSignInOptions options,
                                 QString code, QString redirect, QString verifier) {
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
    // A redirect is not followed, so the code, verifier and secret are not carried on to another
    // address. The 3xx status comes back as the reply and grantOf rejects it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.post(
        request, form.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), "%2B").toUtf8()));
    co_await reply.get();
    co_return TokenReply{
        .status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        .transportFailed = reply->error() != QNetworkReply::NoError,
        .body = reply->readAll()};
}

}  // namespace

// Without padding, 16 bytes become 22 characters and 32 bytes become 43, the shortest verifier
// PKCE allows.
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
    // Both addresses are checked before anything is stored, so a rejected call leaves the earlier
    // options in place.
    requireEndpoint(options.authorizeUrl, "the Google authorization endpoint");
    requireEndpoint(options.tokenUrl, "the Google token endpoint");
    options_ = std::move(options);
    co_return;
}

// Does nothing when no flow has set the hook. Otherwise the flow ends by the error thrown from its
// wait, not inside this call.
void LoopbackGoogleSignIn::cancel() {
    if (cancelWaiting_) {
        cancelWaiting_();
    }
}

QCoro::Task<GoogleGrant> LoopbackGoogleSignIn::runFlow(QStringList scopes,
                                                       std::optional<GoogleAccount> forAccount) {
    if (!options_) {
        throw PlatformError(QStringLiteral("not_initialized"),
                            QStringLiteral("Google sign-in is not initialised"));
    }
    // A copy, so that a later initialize cannot change the client or endpoints between the browser
    // step and the exchange.
    const GoogleSignInOptions options = *options_;
    const QString state = base64UrlNoPadding(random_.nextBytes(16));
    const QString verifier = base64UrlNoPadding(random_.nextBytes(32));

    // 127.0.0.1 rather than "localhost", which may resolve elsewhere (RFC 8252 8.3).
    const auto receiver = std::make_shared<Receiver>(state, timers_);
    // Listening comes before the browser opens, because the redirect address contains the port.
    if (!receiver->listen()) {
        throw PlatformError(QStringLiteral("network"), receiver->errorString());
    }
    // The same string goes into the authorization request and the exchange; OAuth requires the two
    // to match.
    const QString redirect = receiver->base();

    QUrl authorize = options.authorizeUrl;
    // Starts from the query the endpoint address already has, so configured parameters are kept.
    QUrlQuery query(authorize);
    query.addQueryItem(QStringLiteral("client_id"), options.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), scopes.join(QLatin1Char(' ')));
    query.addQueryItem(QStringLiteral("code_challenge"), pkceChallengeOf(verifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), state);
    if (forAccount && !forAccount->email.isEmpty()) {
        // More access for the account signed in: Google offers that account.
        query.addQueryItem(QStringLiteral("login_hint"), forAccount->email);
    } else if (chooseAccount_) {
        query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
    }
    authorize.setQuery(query.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), "%2B"),
                       QUrl::StrictMode);

    // The callbacks hold the receiver weakly, so a timeout or browser report that comes after the
    // flow does not keep it alive and has no effect.
    const std::weak_ptr<Receiver> waiting = receiver;
    const auto endWait = [waiting](const QString& code, const QString& why) {
        if (const std::shared_ptr<Receiver> receiver = waiting.lock()) {
            receiver->fail(std::make_exception_ptr(PlatformError(code, why)));
        }
    };
    // Set once outside the loop: refused codes do not extend the time allowed.
    const core::Timer timeout = timers_.singleShot(kTimeout, [endWait] {
        endWait(kCanceled, QStringLiteral("the Google sign-in timed out"));
    });
    cancelWaiting_ = [endWait] {
        endWait(kCanceled, QStringLiteral("the Google sign-in was cancelled"));
    };
    struct Forget {
        std::function<void()>& cancel;
        ~Forget() { cancel = nullptr; }
    } forget{cancelWaiting_};
    // A browser that ends with an error sends nobody to the receiver: the wait ends with it.
    const auto browserFailed = [endWait](const QString& reason) {
        endWait(kGoogleLaunchFailed, QStringLiteral("the browser did not open: ") + reason);
    };
    // False means the launch failed at once; a browser that fails later reports through
    // browserFailed, which ends the wait in next().
    if (!launcher_.openWatched(authorize, browserFailed)) {
        throw PlatformError(kGoogleLaunchFailed, QStringLiteral("the browser did not open"));
    }
    // The component can be destroyed while the flow is suspended. Check this after each co_await
    // before touching a member or emitting a signal.
    QPointer<LoopbackGoogleSignIn> self(this);
    for (;;) {
        const Arrival arrival = co_await receiver->next();
        if (!self) {
            throw PlatformError(kCanceled, QStringLiteral("the sign-in component is gone"));
        }
        // The trader is done in the browser: the program comes to the front.
        emit handedBack();
        QString code;
        try {
            code = google_loopback::codeOf(arrival.address, state);
        } catch (const PlatformError&) {
            answer(arrival.socket, "200 OK",
                   page("Not signed in",
                        "The sign-in with Google did not finish. You can close "
                        "this tab and return to PloverMint.",
                        true));
            // The page is sent first, then the same exception goes on, so a GoogleRefusal keeps
            // its type and reason.
            throw;
        }
        const TokenReply reply = co_await exchange(network_, options, code, redirect, verifier);
        if (!self) {
            throw PlatformError(kCanceled, QStringLiteral("the sign-in component is gone"));
        }
        // A code that the token endpoint did not give for this sign-in (another's, made up) came
        // from no browser of this flow: refused, and the receiver waits on for the trader's.
        if (reply.codeRefused()) {
            answer(arrival.socket, "400 Bad Request",
                   page("Not PloverMint's sign-in",
                        "This is no answer to the sign-in PloverMint is waiting for."));
            // This must come before grantOf, which would turn the same reply into an error and end
            // the flow.
            continue;
        }
        GoogleGrant grant;
        try {
            grant =
                google_loopback::grantOf(reply.status, reply.transportFailed, reply.body, scopes);
        } catch (const PlatformError&) {
            answer(arrival.socket, "200 OK",
                   page("Not signed in",
                        "Google did not confirm the sign-in. You can close this "
                        "tab and try again from PloverMint.",
                        true));
            throw;
        }
        // Access for another account than the one signed in would not go with its ID token.
        if (forAccount && !forAccount->id.isEmpty() && grant.account.id != forAccount->id) {
            answer(arrival.socket, "200 OK",
                   page("Not signed in",
                        "Google gave access for another account than the one you signed in "
                        "with. You can close this tab and try again from PloverMint.",
                        true));
            throw PlatformError(QStringLiteral("sign_in_failed"),
                                QStringLiteral("Google gave access for another account"));
        }
        // Sent only after every check has passed, so the browser does not show success for a grant
        // that is then rejected.
        answer(
            arrival.socket, "200 OK",
            page("Signed in",
                 "Signed in with Google. You can close this tab and return to PloverMint.", true));
        co_return grant;
    }
}

QCoro::Task<GoogleAccount> LoopbackGoogleSignIn::authenticate() {
    QPointer<LoopbackGoogleSignIn> self(this);
    QStringList scopes;
    scopes << QStringLiteral("openid") << kEmailScope << kProfileScope;
    GoogleGrant grant = co_await runFlow(scopes);
    if (!self) {
        throw PlatformError(kCanceled, QStringLiteral("the sign-in component is gone"));
    }
    // State changes only here, after the flow has succeeded; a failed or cancelled sign-in leaves
    // the earlier account and access as they were.
    chooseAccount_ = false;
    account_ = grant.account;
    authorization_ = grant.authorization;
    co_return grant.account;
}

QCoro::Task<std::optional<GoogleAuthorization>> LoopbackGoogleSignIn::authorizationForScopes(
    QStringList scopes, bool interactive) {
    // Compares scope strings exactly, which works because grantOf has already turned Google's
    // short aliases into addresses. An empty list is covered by any authorization.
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
    // "openid" asks for an ID token with the access, which runFlow needs to compare the account.
    QStringList wanted{QStringLiteral("openid")};
    wanted.append(scopes);
    GoogleGrant grant = co_await runFlow(wanted, account_);
    if (!self) {
        throw PlatformError(kCanceled, QStringLiteral("the sign-in component is gone"));
    }
    // Replaces the earlier access rather than merging with it. The result is not tested with
    // covers again, so its scopes tell what was really granted.
    authorization_ = grant.authorization;
    // Without an ID token the account's fields are empty, and storing it would erase what is
    // known.
    if (grant.account.idToken) {
        account_ = grant.account;
    }
    co_return authorization_;
}

QCoro::Task<void> LoopbackGoogleSignIn::signOut() {
    account_.reset();
    authorization_.reset();
    // Lasts until authenticate succeeds, so a failed sign-in in between still leads to the account
    // choice.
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
    // The scopes are ignored: whatever the test put in granted is the answer.
    if (granted) {
        co_return granted;
    }
    if (!interactive) {
        co_return std::nullopt;
    }
    // Counted before the outcome is known, so a refused consent counts too. A given one is stored
    // in granted, and the next call returns it without asking again.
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
