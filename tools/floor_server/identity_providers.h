#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "core/clock.h"
#include "core/ordered_map.h"
#include "floor_server/floor_options.h"
#include "tool_support/answered_marks.h"

namespace pm::floor {

// The fields of a query or of a form post (application/x-www-form-urlencoded: "+" is a space).
using Fields = QHash<QString, QString>;
Fields parseFields(QByteArrayView encoded);

// An answer of one of the provider pages: the HTTP status, content type, body and, for a
// redirect, where to; for a page that sends the browser on once shown, where to (a "Refresh"
// header).
struct PageReply {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    std::optional<QString> location;
    std::optional<QString> refresh;
};

// The last page a browser shows of a sign-in: it says what happened and that the trader can go
// back to the app, and hands `appUrl` (the app's own scheme) to the app as it is shown, with a
// link for a browser that asks first. When the trader comes back to it, it says that the tab can
// be closed; when a newer sign-in or connect page opens in another tab, the tab closes itself
// where the browser lets a page do that (platform/browser_tabs.h). A redirect
// straight to the app's scheme would leave the browser on the page before it, as if nothing had
// happened.
PageReply handOffPage(const QString& appUrl, const QString& title, const QString& text);

// Who a provider vouches for once its proof checks out.
struct Identity {
    QString provider;
    QString subject;
    QString email;
};

// The development identity providers, served on the floor server's own port: GitHub's
// authorization-code flow with PKCE, Google's installed-app flow (authorize and token endpoints
// giving an ID token and an access token), and Apple's web flow with its form post, which the
// product's callback page turns into "plovermint://auth?..." with the posted fields as query
// parameters. Every flow takes PKCE with S256 (Apple's too, whose login then brings the
// verifier): codes are one-time, short-lived and bound to the client, the redirect address and
// the challenge, so that the answer of a page is worth nothing without the verifier that only the
// program that opened it holds. A page sends the browser, with a code or an error, only to a
// redirect its client registered (GitHub's "plovermint://auth", Apple's callback page, Google's
// installed app's receiver on 127.0.0.1 at any port or the program's scheme:
// tool_support/app_redirect.h)
// and, on the run's floor, only for the address its program opened. The ID tokens are JWTs signed
// with a key of this process (HS256).
//
// A page approves a trader's name only where the run's program opened it: its address carries
// the program's proof (core/run_proof.h: the run's secret's keyed digest of its path and every
// parameter), and it is answered once: a second answer, however much later, is refused, also by
// the server started again on the run's state (answers()). A server for tests (--approve-as)
// approves every name asked, and its own at once; a server with neither approves none.
class IdentityProviders {
  public:
    IdentityProviders(core::Clock& clock, const FloorOptions& options, QUrl serverUrl);

    PageReply gitHubAuthorize(const Fields& query);
    PageReply googleAuthorize(const Fields& query);
    PageReply googleToken(const Fields& form);
    PageReply appleAuthorize(const Fields& query);
    PageReply appleCallback(const Fields& fields);

    // The proofs the login methods hand over; none when they do not check out. A code is spent
    // only by its own redemption (its verifier, and its redirect address, client and id token
    // where the flow has them) or by its expiry: a wrong one, however many come and from
    // whomever, is refused and changes nothing, so the code stays its rightful redeemer's.
    std::optional<Identity> redeemGitHubCode(const QString& code, const QString& verifier,
                                             const QString& redirectUri);
    std::optional<Identity> verifyGoogle(const QString& idToken, const QString& accessToken);
    std::optional<Identity> redeemApple(const QString& identityToken, const QString& code,
                                        const QString& verifier);

    // The S256 challenge of a PKCE verifier.
    static QString challengeOf(const QString& verifier);
    // The callback page of Apple's form post on the product's web site.
    QUrl appleRedirectUrl() const;
    // The vouched addresses answered, one mark each: the state file's "answers" section.
    tools::AnsweredMarks& answers() { return answered_; }

  private:
    struct Grant {
        QString provider;
        QString clientId;
        QString redirectUri;
        QString challenge;
        QString subject;
        QString scope;    // Google: what the authorize address asked for
        QString idToken;  // Apple
        std::int64_t expiresMs = 0;
    };

    // `path`: the page's own, which the program's proof covers with every parameter.
    // `approve` answers the trader's name, `refuse` the trader's Cancel as the provider answers
    // a refusal: both take up the request's one answer.
    PageReply approveOrAsk(const QString& title, const Fields& query, const QString& path,
                           const std::function<PageReply(const QString& trader)>& approve,
                           const std::function<PageReply()>& refuse);
    // The refusal page of a request the run's program did not vouch for; none when it did (or
    // the server is one for tests).
    std::optional<PageReply> refuseUnvouched(const Fields& query, const QString& path) const;
    // Takes up a vouched request's one answer; false when it was answered already.
    bool takeAnswer(const Fields& query);
    // The steps an authorization-code request with PKCE shares once its client and redirect
    // address are accepted: the response type, the S256 challenge, then the approval, which
    // redirects with a one-time code bound to the challenge (and the state, unchanged).
    PageReply authorizeWithCode(const QString& provider, const QString& clientId,
                                const QString& title, const QString& path,
                                const QString& redirectUri, const Fields& query);
    QString newCode(Grant grant);
    // The grant of `code` when `rightful` holds for it (its verifier and what else the flow binds
    // it to), which spends the code; none otherwise, leaving the code as it was.
    std::optional<Grant> takeCode(const QString& provider, const QString& code,
                                  const std::function<bool(const Grant&)>& rightful);
    QString signedToken(const QJsonObject& claims) const;
    std::optional<QJsonObject> verifiedClaims(const QString& token, const QString& audience) const;
    std::int64_t now() const { return clock_.nowMilliseconds(); }

    core::Clock& clock_;
    const FloorOptions& options_;
    QUrl serverUrl_;
    QByteArray signingKey_;
    std::unordered_map<QString, Grant, core::KeyHash> codes_;
    // The proofs of the vouched requests answered: each address is answered once in its run
    // (one entry per sign-in the run's program started).
    tools::AnsweredMarks answered_;
    std::unordered_map<QString, QString, core::KeyHash> googleAccessTokens_;  // token -> subject
};

// A PageReply of plain text.
PageReply textPage(int status, const QString& text);

}  // namespace pm::floor
