#pragma once

#include <qcoro/qcorotask.h>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "core/clock.h"
#include "core/random.h"
#include "platform/platform_error.h"

namespace pm::platform {

class UrlLauncher;

// Failures of the Google component carry PlatformError codes: "canceled" (closed, timed out or
// refused by the user), "sign_in_failed", "token_exchange", "not_initialized", "network",
// "launch_failed" (the browser did not open, or ended with an error before Google sent it back).
struct GoogleSignInOptions {
    QString clientId;      // the installed app's client id
    QString clientSecret;  // the installed app's secret (not confidential, RFC 8252 8.5)
    QUrl authorizeUrl;     // Google's authorization endpoint
    QUrl tokenUrl;         // Google's token endpoint
};

struct GoogleAccount {
    QString id;  // the ID token's "sub"
    QString email;
    QString displayName;
    std::optional<QString> idToken;  // none when the token endpoint gave no ID token
};

struct GoogleAuthorization {
    QString accessToken;
    QStringList scopes;
};

// What one run of the sign-in gives: the account and the access granted.
struct GoogleGrant {
    GoogleAccount account;
    GoogleAuthorization authorization;
};

// The error of a sign-in that Google answered with another error than the trader's refusal
// ("invalid_request"): what Google said of it, its description or else its error code, as it
// came in the answer of this sign-in's own state.
class GoogleRefusal : public PlatformError {
  public:
    explicit GoogleRefusal(const QString& reason);
    const QString& reason() const { return reason_; }

  private:
    QString reason_;
};

// The Google sign-in component.
class GoogleSignIn : public QObject {
    Q_OBJECT
  public:
    static inline const QString kEmailScope =
        QStringLiteral("https://www.googleapis.com/auth/userinfo.email");
    static inline const QString kProfileScope =
        QStringLiteral("https://www.googleapis.com/auth/userinfo.profile");
    // The code of the PlatformError of a sign-in that Google answered with a refusal: the
    // trader denied it on Google's page (or Google's policy for the account did). The trader
    // closing the flow in the program ends it with "canceled" instead.
    static inline const QString kDenied = QStringLiteral("access_denied");
    // The code of a GoogleRefusal.
    static inline const QString kRefused = QStringLiteral("refused");

    virtual QCoro::Task<void> initialize(GoogleSignInOptions options) = 0;
    // Interactive sign-in; the chosen account.
    virtual QCoro::Task<GoogleAccount> authenticate() = 0;
    // The access token for `scopes`: the one already granted when it covers them; otherwise,
    // when `interactive`, a new consent; else none.
    virtual QCoro::Task<std::optional<GoogleAuthorization>> authorizationForScopes(
        QStringList scopes, bool interactive) = 0;
    // Forgets the account; the next sign-in offers the account choice again.
    virtual QCoro::Task<void> signOut() = 0;

  signals:
    // The browser brought back the answer of a sign-in of this component: the trader is done
    // there, and the program's window comes to the front.
    void handedBack();
};

// OAuth 2.0 for installed apps (RFC 8252) with PKCE (RFC 7636): the browser opens Google's
// authorization page; Google sends it back to an HTTP receiver on 127.0.0.1 at a free port; the
// code is exchanged with the token endpoint for the ID and access tokens. Any local process can
// reach that port: the receiver takes only an answer with this sign-in's state whose code the
// token endpoint exchanges for this verifier, refuses every other and waits on for the browser.
class LoopbackGoogleSignIn final : public GoogleSignIn {
    Q_OBJECT
  public:
    static constexpr std::chrono::minutes kTimeout{10};

    LoopbackGoogleSignIn(UrlLauncher& launcher,
                         core::RandomSource& random = core::RandomSource::secure(),
                         core::TimerFactory& timers = core::Clock::system());
    ~LoopbackGoogleSignIn() override;

    QCoro::Task<void> initialize(GoogleSignInOptions options) override;
    QCoro::Task<GoogleAccount> authenticate() override;
    QCoro::Task<std::optional<GoogleAuthorization>> authorizationForScopes(
        QStringList scopes, bool interactive) override;
    QCoro::Task<void> signOut() override;

    // Ends a waiting sign-in with "canceled".
    void cancel();

  private:
    // `forAccount`: more access for the account signed in, which the grant must be for.
    QCoro::Task<GoogleGrant> runFlow(QStringList scopes,
                                     std::optional<GoogleAccount> forAccount = std::nullopt);

    UrlLauncher& launcher_;
    core::RandomSource& random_;
    core::TimerFactory& timers_;
    QNetworkAccessManager network_;
    std::optional<GoogleSignInOptions> options_;
    std::optional<GoogleAccount> account_;
    std::optional<GoogleAuthorization> authorization_;
    bool chooseAccount_ = false;
    std::function<void()> cancelWaiting_;
};

// base64url without "=" padding, as PKCE and the OAuth state use it.
QString base64UrlNoPadding(const QByteArray& bytes);
// The S256 challenge of a PKCE verifier: base64url of SHA-256 of its UTF-8 bytes.
QString pkceChallengeOf(const QString& verifier);

// For tests: scripted accounts and answers.
class FakeGoogleSignIn final : public GoogleSignIn {
    Q_OBJECT
  public:
    QCoro::Task<void> initialize(GoogleSignInOptions options) override;
    QCoro::Task<GoogleAccount> authenticate() override;
    QCoro::Task<std::optional<GoogleAuthorization>> authorizationForScopes(
        QStringList scopes, bool interactive) override;
    QCoro::Task<void> signOut() override;

    std::optional<GoogleAccount> account;  // none: the user cancels
    std::optional<GoogleAuthorization> granted;
    std::optional<GoogleAuthorization> afterConsent;
    int initializations = 0;
    int signOuts = 0;
    int consents = 0;
};

}  // namespace pm::platform
