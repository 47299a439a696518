#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include "api/client_auth_session_manager.h"
#include "api/generated/records.h"
#include "core/random.h"
#include "core/shared_task.h"
#include "platform/deployment_settings.h"
#include "platform/google_sign_in.h"
#include "platform/web_auth_session.h"

namespace pm::api {
class Client;
}

namespace pm::app::auth {

// The one way a provider login becomes the session (ClientWiring::signInWith).
using SignInWith = std::function<QCoro::Task<void>(QCoro::Task<api::AuthSuccess> login)>;
using QueryItems = QList<QPair<QString, QString>>;

// What the sign-in screen shows for a failed sign-in: an error's text, which it says after
// "Authentication failed: ", or (`whole`) a sentence of the sign-in's own that says how the
// provider's answer ended it ("GitHub sign-in was cancelled."), which it says as it is.
struct SignInFailure {
    QString message;
    bool whole = false;
};

// A sign-in that the provider's answer ended without a session: the trader's Cancel on the
// provider's page, the provider's refusal, an answer that does not hold. The message is the
// sentence the sign-in screen says of it, already translated.
class ProviderAnswerError : public std::runtime_error {
  public:
    explicit ProviderAnswerError(QString message)
        : std::runtime_error(message.toStdString()), message_(std::move(message)) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

// The failure of the Apple flow; the message is already translated.
class AppleWebSignInException : public ProviderAnswerError {
  public:
    using ProviderAnswerError::ProviderAnswerError;
};

// The screen's texts for errors of the two flows; none when nothing is shown.
std::optional<SignInFailure> googleFailure(std::exception_ptr error);
std::optional<SignInFailure> gitHubFailure(std::exception_ptr error);
// Every error of the Apple flow is shown: the provider's answer in its sentence, any other error
// by its text.
std::optional<SignInFailure> appleFailure(std::exception_ptr error);

// What a provider's answer with an `error` says: the trader's own Cancel on the provider's page
// where `error` is `cancelError`, the provider answers that with ("{provider} sign-in was
// cancelled."), else the provider's refusal with its reason, the description where it gave one
// ("{provider} did not sign you in: {reason}."). A reason of more than kShownReasonLength
// characters is cut there.
inline constexpr int kShownReasonLength = 200;
QString providerAnswerText(const QString& provider, const QString& error,
                           const QString& description, const QString& cancelError);
// The text after "Authentication failed: " (and "Sign-in failed: ") for any error of a flow: the
// server's refusals in words ("the Google ID token did not verify"), a failed call by its message.
QString signInErrorText(std::exception_ptr error);

// The S256 challenge of a PKCE verifier: base64url of its SHA-256 digest, without "=".
QString challengeOf(const QString& verifier);
// `bytes` random bytes as base64url without "=" (16 give 22 characters, 32 give 43).
QString randomToken(core::RandomSource& random, int bytes);

// The parameters of a callback address; none when it names "state", "code" or "id_token" more
// than once, which no honest provider does.
std::optional<QueryItems> callbackQuery(const QString& address);

// What a web provider sent back: the code, the PKCE verifier whose challenge the authorize
// address carried, every query parameter of the callback address and the redirect address.
struct WebOAuthAnswer {
    QString code;
    QString codeVerifier;
    QueryItems query;
    QString redirectUrl;
};

// A provider's web sign-in.
struct WebOAuthProvider {
    QString name;
    QUrl authorizeEndpoint;
    QString clientId;
    QStringList scopes;
    QueryItems extraParameters;  // appended after the standard ones, replacing same names
    QString redirectUrl;
    std::function<QCoro::Task<void>(WebOAuthAnswer)> onAnswer;
};

// Apple's web sign-in over the settings' endpoint and the web site's callback page.
WebOAuthProvider appleWebProvider(const platform::DeploymentSettings& settings,
                                  std::function<QCoro::Task<void>(WebOAuthAnswer)> onAnswer);

// Apple sign-in in the web-authentication sheet. The authorize address carries a PKCE challenge
// (S256) besides the state, and the login brings its verifier: the code and id token of the
// answer sign in only with it, so that whoever reads the address (the browser's command line)
// and answers it gets nothing. The state is compared whole; an answer naming "state", "code" or
// "id_token" twice is refused.
class AppleWebSignIn {
  public:
    AppleWebSignIn(WebOAuthProvider provider, platform::WebAuthSession& sheet,
                   core::RandomSource& random);

    // True when signed in; false when the trader closed the sheet in the program (or it timed
    // out). Apple's answer that signs nobody in fails with an AppleWebSignInException: the
    // trader's Cancel on Apple's page among them, said as the cancel it was.
    QCoro::Task<bool> signIn();
    // The authorize address for `state` and the PKCE `challenge` (exposed for tests).
    QUrl authorizeUrl(const QString& state, const QString& challenge) const;
    const WebOAuthProvider& provider() const { return provider_; }

  private:
    WebOAuthProvider provider_;
    platform::WebAuthSession& sheet_;
    core::RandomSource& random_;
};

// The login of Apple's answer: "appleIdp" "login" with the code, the id token and the verifier.
QCoro::Task<void> signInWithAppleAnswer(api::Client& client, SignInWith signInWith,
                                        WebOAuthAnswer answer);

// The Google and GitHub flows and the Google component's preparation. One per wired client.
class SignInFlows {
  public:
    struct Dependencies {
        api::Client& client;
        api::ClientAuthSessionManager& session;
        SignInWith signInWith;
        platform::WebAuthSession& sheet;
        platform::GoogleSignIn& google;
        const platform::DeploymentSettings& settings;
        core::RandomSource& random;
    };
    static inline const QString kGitHubRedirect = QStringLiteral("plovermint://auth");

    explicit SignInFlows(Dependencies dependencies);

    // Starts the Google preparation once; returns at once.
    void initializeGoogleSignIn();
    // The preparation (started when needed); fails with "signIn.notConfigured" without a
    // client id.
    core::SharedTask<void> googleSignInReady();

    // False when the trader closed the flow in the program (or it timed out); an answer of
    // Google's page that refused fails it (a PlatformError kDenied, a GoogleRefusal), which
    // googleFailure() says in the provider's sentence.
    QCoro::Task<bool> signInWithGoogle();
    // False when the sheet closed or the answer holds no code of this sign-in; a browser that did
    // not open (PlatformError "LAUNCH_FAILED") fails the flow, which gitHubFailure() turns into
    // "Sign-in failed. Please try again.", and so does an answer of this sign-in's state with an
    // error (the trader's Cancel on GitHub's page, its refusal: a ProviderAnswerError).
    QCoro::Task<bool> signInWithGitHub();

    // The GitHub authorize address (exposed for tests).
    QUrl gitHubAuthorizeUrl(const QString& challenge, const QString& state) const;

  private:
    QCoro::Task<void> prepareGoogle();
    void leaveGoogle();

    Dependencies deps_;
    std::optional<core::SharedTask<void>> googleReady_;
    core::ListenerList<>::Handle leaveGoogleHandle_;
};

}  // namespace pm::app::auth
