#pragma once

// What tests of the local floor server in the test process share: its options (stepped clock,
// fixed start, the repository's contract data, the run's secret) and one plain HTTP request
// against it.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

#include "floor_server/floor_options.h"
#include "floor_server/identity_providers.h"
#include "platform/run_sign_in.h"
#include "support/run_task.h"
#include "tool_support/server_guard.h"

namespace pm::test {

// 2026-01-05 10:00:30 UTC: a Monday morning, half a minute into a bar.
inline constexpr std::int64_t kFloorStartMs = 1767607230000;
// The run's secret of the floor in tests: its control endpoint wants it.
inline constexpr char kFloorSecret[] = "the-floor-secret-of-the-tests";

inline floor::FloorOptions floorOptions() {
    floor::FloorOptions options;
    options.steppedClock = true;
    options.startTimeMs = kFloorStartMs;
    options.historyDays = 2;
    options.dataDir = QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR);
    options.approveAs = QStringLiteral("ann");
    options.runSecret = kFloorSecret;
    options.accessTokenLifetimeSeconds = 300;
    options.refreshTokenLifetimeSeconds = 900;
    return options;
}

// The floor for a program in a process of its own, which reads a session's expiry on the
// system's clock: the floor runs on that clock too.
inline floor::FloorOptions realTimeFloorOptions() {
    floor::FloorOptions options = floorOptions();
    options.steppedClock = false;
    options.startTimeMs = 0;
    return options;
}

struct FetchReply {
    int status = 0;
    QString location;
    QString refresh;  // the address of a "Refresh: 0; url=..." header
    QByteArray body;
};

// One HTTP request, redirects not followed. The control endpoint's calls carry the run's secret,
// as the README's commands do.
inline FetchReply fetch(QNetworkAccessManager& http, const QUrl& url, QByteArray post = {},
                        bool isPost = false) {
    QNetworkRequest request(url);
    if (url.path().startsWith(u"/control/")) {
        request.setRawHeader("Plovermint-Secret", kFloorSecret);
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/x-www-form-urlencoded"));
    QNetworkReply* reply = isPost ? http.post(request, post) : http.get(request);
    processEventsUntil([&] { return reply->isFinished(); });
    FetchReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.location = QString::fromUtf8(reply->rawHeader("Location"));
    const QString refresh = QString::fromUtf8(reply->rawHeader("Refresh"));
    if (const qsizetype at = refresh.indexOf(QStringLiteral("url=")); at >= 0) {
        out.refresh = refresh.mid(at + 4);
    }
    out.body = reply->readAll();
    reply->deleteLater();
    return out;
}

// What a browser posts of a page's form: its fields, form-encoded.
inline QByteArray formFields(const FetchReply& page) {
    QString posted;
    const QRegularExpression field(R"re(name="(\w+)" value="([^"]*)")re");
    for (auto it = field.globalMatch(QString::fromUtf8(page.body)); it.hasNext();) {
        const auto match = it.next();
        posted += (posted.isEmpty() ? "" : "&") + match.captured(1) + "=" +
                  QUrl::toPercentEncoding(match.captured(2).replace("&amp;", "&"));
    }
    return posted.toUtf8();
}

// `url` as the run's program opens it (platform::RunSignInLauncher): with a one-time nonce and
// the proof of `secret` of all of it.
inline QUrl openedByTheRun(const QUrl& url, QByteArray secret = kFloorSecret) {
    platform::FakeUrlLauncher unused;
    return platform::RunSignInLauncher(unused, std::move(secret)).vouched(url);
}

// `url` with `more` after its query, as a browser answering its form (or anyone) adds to it.
inline QUrl withMore(QUrl url, const QString& more) {
    url.setQuery(url.query(QUrl::FullyEncoded) + more, QUrl::StrictMode);
    return url;
}

struct AuthorizeRequest {
    QString verifier;
    QString state;
    QString trader;  // empty: the floor approves as its --approve-as trader and redirects
    QString clientId = QStringLiteral("plovermint-local");
};

// The floor's GitHub authorize page as the app opens it. With a trader named, the floor approves
// as that trader and ends on the page that says the sign-in is done.
inline QUrl gitHubAuthorizePage(const QUrl& floor, const AuthorizeRequest& request) {
    QUrl url = floor.resolved(QUrl(QStringLiteral("login/oauth/authorize")));
    QUrlQuery query;
    query.addQueryItem("client_id", request.clientId);
    query.addQueryItem("redirect_uri", "plovermint://auth");
    query.addQueryItem("response_type", "code");
    query.addQueryItem("prompt", "select_account");
    query.addQueryItem("code_challenge", floor::IdentityProviders::challengeOf(request.verifier));
    query.addQueryItem("code_challenge_method", "S256");
    query.addQueryItem("state", request.state);
    query.addQueryItem("scope", "user user:email read:user");
    if (!request.trader.isEmpty()) {
        query.addQueryItem("trader", request.trader);
    }
    url.setQuery(query);
    return url;
}

}  // namespace pm::test
