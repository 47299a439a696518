/*
 * Runs the browser sign-ins with Google, GitHub and Apple and turns their failures into texts for
 * the screen. Each flow checks for a client id, obtains the provider's answer, then passes the
 * server's login task to signInWith, which makes the session. A flow ends in true for signed in,
 * false for a quiet end such as a closed sheet, or an exception; googleFailure(), gitHubFailure()
 * and appleFailure() translate that exception afterwards. GitHub and Apple share the sheet, the
 * state check and the PKCE helpers here, while Google's steps go through its own component, which
 * has to be prepared first.
 */
#include "app/auth/sign_in_flows.h"

#include <QCryptographicHash>
#include <QUrlQuery>

#include "api/client.h"
#include "api/client_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "core/detach.h"
#include "core/errors.h"
#include "core/failures.h"
#include "core/log.h"
#include "platform/platform_error.h"

namespace pm::app::auth {

namespace {

const QString kCallbackScheme = QStringLiteral("plovermint");
const QString kApple = QStringLiteral("Apple");
const QString kGitHub = QStringLiteral("GitHub");
const QString kGoogle = QStringLiteral("Google");
// What GitHub answers a trader who cancels on its page, and what Apple does.
const QString kGitHubCancel = QStringLiteral("access_denied");
const QString kAppleCancel = QStringLiteral("user_cancelled_authorize");
constexpr int kLoggedErrorLength = 200;

const QString kRequestFailure = QStringLiteral(
    "An error occurred while processing your request. Please try again later. If the problem "
    "persists, please contact support.");
const QString kConnectionFailure = QStringLiteral(
    "A connection error occurred. Please check your internet connection and try again.");

// The failure of a client exception: one text for the statuses the server answers a bad login
// with, the connection text for any other (-1, a failed transport, included).
std::optional<SignInFailure> clientFailure(const api::CorvaneClientException& error) {
    // Both branches give a value, so a client exception that is routed here always ends in a shown
    // text.
    switch (error.statusCode()) {
        case 400:
        case 401:
        case 403:
        case 404:
        case 500:
            return SignInFailure{kRequestFailure};
        default:
            return SignInFailure{kConnectionFailure};
    }
}

// Gives the first match, by exact name. A parameter that is present but empty gives an empty
// string and an absent one gives nullopt; callers that treat both alike add value_or(QString()).
std::optional<QString> valueOf(const QueryItems& items, const QString& key) {
    for (const auto& [name, value] : items) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

// Called at the start of a flow, before tokens are drawn or a page opens. The callers are
// coroutines, so the error reaches whoever awaits them.
void requireClientId(const QString& clientId) {
    if (clientId.isEmpty()) {
        throw core::StateError(i18n::t().signIn.notConfigured().toStdString());
    }
}

// The "error_description" of the answer at `address`, as the provider wrote it.
QString errorDescriptionOf(const QString& address) {
    return platform::answerText(QUrlQuery(QUrl(address)), QStringLiteral("error_description"));
}

// The provider's refusal with its reason: outside text, on one line and cut to length; the
// sentence brings its own full stop.
QString refusalText(const QString& provider, const QString& given) {
    // Line breaks and runs of spaces collapse first, which also removes trailing blanks that would
    // hide a full stop from the loop below: "Denied.. " becomes "Denied".
    QString reason = given.simplified();
    while (reason.endsWith(u'.')) {
        reason.chop(1);
    }
    if (reason.size() > kShownReasonLength) {
        // One place is kept for the ellipsis: a reason of 250 UTF-16 units keeps 199 and ends up
        // 200 long. If the last kept unit is the first half of a surrogate pair, the cut moves
        // back to 198, so no broken character is shown.
        qsizetype cut = kShownReasonLength - 1;
        if (reason.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        reason = reason.left(cut) + QChar(0x2026);
    }
    return i18n::t().signIn.refused({.provider = provider, .reason = reason});
}

// Looks at the error by rethrowing it here; the caller's pointer stays valid and can be rethrown
// afterwards. The pointer must not be null, so callers test it first.
bool isPlatformError(std::exception_ptr error, const QString& code) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::PlatformError& e) {
        return e.code() == code;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Only the query part of the address is read, with names and values decoded. Two values for
// "state", "code" or "id_token" would leave open which one was checked and which one used, so the
// whole answer is dropped. Other names may repeat: "?error=x&error=y" passes, and valueOf() then
// gives "x".
std::optional<QueryItems> callbackQuery(const QString& address) {
    const QueryItems items = QUrlQuery(QUrl(address)).queryItems(QUrl::FullyDecoded);
    for (const QString& key :
         {QStringLiteral("state"), QStringLiteral("code"), QStringLiteral("id_token")}) {
        const auto count = std::count_if(items.begin(), items.end(),
                                         [&](const auto& item) { return item.first == key; });
        if (count > 1) {
            return std::nullopt;
        }
    }
    return items;
}

// Rethrows the error to sort it by type; the first matching handler wins, so the order of the
// handlers matters. Texts marked `whole` are complete sentences, the others continue the screen's
// own prefix. An error that matches no handler gives nullopt, and nothing is shown.
std::optional<SignInFailure> googleFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::GoogleIdTokenVerificationException&) {
        return SignInFailure{QStringLiteral(
            "An error occurred while verifying the Google ID token. Please check your Google "
            "account and try again. If the problem persists, please contact support.")};
    } catch (const platform::GoogleRefusal& e) {
        // Refused on Google's page: the program comes to the front with it, and says so.
        return SignInFailure{.message = refusalText(kGoogle, e.reason()), .whole = true};
    } catch (const platform::PlatformError& e) {
        if (e.code() == platform::GoogleSignIn::kDenied) {
            return SignInFailure{.message = i18n::t().signIn.cancelled({.provider = kGoogle}),
                                 .whole = true};
        }
        return SignInFailure{QStringLiteral(
            "An error occurred while signing in with Google. Please try again later. If the "
            "problem persists, please contact support.")};
    } catch (const api::CorvaneClientException& e) {
        return clientFailure(e);
    } catch (...) {
        return std::nullopt;
    }
}

// Among platform errors only the browser that did not open gets a text. This matches
// signInWithGitHub(), which rethrows that one and turns the sheet's other errors into false.
std::optional<SignInFailure> gitHubFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::GitHubAccessTokenVerificationException&) {
        return SignInFailure{QStringLiteral(
            "An error occurred while verifying the GitHub access token. Please check your GitHub "
            "account and try again. If the problem persists, please contact support.")};
    } catch (const ProviderAnswerError& e) {
        return SignInFailure{.message = e.message(), .whole = true};
    } catch (const api::CorvaneClientException& e) {
        return clientFailure(e);
    } catch (const platform::PlatformError& e) {
        // The browser never showed the authorize page: the trader is told, not left waiting.
        if (e.code() == platform::WebAuthSession::kLaunchFailed) {
            return SignInFailure{i18n::t().signIn.failed()};
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// Unlike its two siblings this never gives nullopt. AppleWebSignInException is caught through its
// base class and keeps its sentence; the rest goes through signInErrorText(), which rethrows the
// current exception inside its own try block.
std::optional<SignInFailure> appleFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProviderAnswerError& e) {
        return SignInFailure{.message = e.message(), .whole = true};
    } catch (...) {
        return SignInFailure{signInErrorText(std::current_exception())};
    }
}

QString providerAnswerText(const QString& provider, const QString& error,
                           const QString& description, const QString& cancelError) {
    if (error == cancelError) {
        return i18n::t().signIn.cancelled({.provider = provider});
    }
    // The description is preferred, but one of blanks only counts as missing: error "server_error"
    // with description "  " gives the reason "server_error".
    return refusalText(provider, description.trimmed().isEmpty() ? error : description);
}

QString signInErrorText(std::exception_ptr error) {
    // The server's refusals of a sign-in, in words: their own text form is the record's name.
    try {
        std::rethrow_exception(error);
    } catch (const ProviderAnswerError& e) {
        return e.message();
    } catch (const api::GoogleIdTokenVerificationException&) {
        return QStringLiteral("the Google ID token did not verify");
    } catch (const api::GitHubAccessTokenVerificationException&) {
        return QStringLiteral("the GitHub access token did not verify");
    } catch (const api::AuthUserBlockedException&) {
        return QStringLiteral("the account is blocked");
    } catch (const api::AuthUserNotFoundException&) {
        return QStringLiteral("the account was not found");
    } catch (const api::SignInWhileAuthenticatedException&) {
        return QStringLiteral("a trader is signed in already");
    } catch (const api::CorvaneClientException& e) {
        return e.message();
    } catch (...) {
        return core::errorMessage(std::current_exception());
    }
}

QString challengeOf(const QString& verifier) {
    return platform::pkceChallengeOf(verifier);
}

QString randomToken(core::RandomSource& random, int bytes) {
    return platform::base64UrlNoPadding(random.nextBytes(bytes));
}

// The extra parameters override what authorizeUrl() sets by default: response_type "code" becomes
// "code id_token", since signInWithAppleAnswer() needs both. With form_post Apple posts its answer
// to the web site's callback page, not to the program; the sheet itself waits for an address of
// kCallbackScheme.
WebOAuthProvider appleWebProvider(const platform::DeploymentSettings& settings,
                                  std::function<QCoro::Task<void>(WebOAuthAnswer)> onAnswer) {
    QUrl authorize = settings.appleUrl;
    // One trailing slash is dropped before the fixed path is added, so "/id/" and "/id" both give
    // "/id/auth/authorize". The redirect below is built the same way.
    authorize.setPath(authorize.path().chopped(authorize.path().endsWith(u'/') ? 1 : 0) +
                      QStringLiteral("/auth/authorize"));
    QUrl redirect = settings.webUrl;
    redirect.setPath(redirect.path().chopped(redirect.path().endsWith(u'/') ? 1 : 0) +
                     QStringLiteral("/auth/apple/callback"));
    return WebOAuthProvider{
        .name = kApple,
        .authorizeEndpoint = authorize,
        .clientId = settings.appleClientId,
        .scopes = {QStringLiteral("email")},
        .extraParameters = {{QStringLiteral("response_type"), QStringLiteral("code id_token")},
                            {QStringLiteral("response_mode"), QStringLiteral("form_post")}},
        .redirectUrl = redirect.toString(),
        .onAnswer = std::move(onAnswer),
    };
}

AppleWebSignIn::AppleWebSignIn(WebOAuthProvider provider, platform::WebAuthSession& sheet,
                               core::RandomSource& random)
    : provider_(std::move(provider)), sheet_(sheet), random_(random) {}

QUrl AppleWebSignIn::authorizeUrl(const QString& state, const QString& challenge) const {
    // Starts from the query the endpoint already has, so parameters configured there survive
    // unless a standard one has the same name.
    QUrlQuery query(provider_.authorizeEndpoint);
    // Removes all parameters of that name before appending, so a standard parameter appears once
    // even if the endpoint's query named it too.
    const auto put = [&](const QString& key, const QString& value) {
        query.removeAllQueryItems(key);
        query.addQueryItem(key, value);
    };
    // Overwrites the value where the parameter stands, keeping its position, and appends only a
    // name not yet there. For Apple, response_type is rewritten in place and response_mode is
    // added at the end.
    const auto replace = [&](const QString& key, const QString& value) {
        if (query.hasQueryItem(key)) {
            QueryItems items = query.queryItems(QUrl::FullyDecoded);
            for (auto& item : items) {
                if (item.first == key) {
                    item.second = value;
                }
            }
            query.setQueryItems(items);
        } else {
            query.addQueryItem(key, value);
        }
    };
    put(QStringLiteral("client_id"), provider_.clientId);
    put(QStringLiteral("redirect_uri"), provider_.redirectUrl);
    put(QStringLiteral("response_type"), QStringLiteral("code"));
    put(QStringLiteral("state"), state);
    put(QStringLiteral("scope"), provider_.scopes.join(u' '));
    put(QStringLiteral("code_challenge"), challenge);
    put(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    // Runs last, so an extra parameter wins over a standard one. It must not name "state" or
    // "code_challenge": signIn() would then compare or prove values that were never sent.
    for (const auto& [key, value] : provider_.extraParameters) {
        replace(key, value);
    }
    QUrl url = provider_.authorizeEndpoint;
    url.setQuery(query);
    return url;
}

QCoro::Task<bool> AppleWebSignIn::signIn() {
    requireClientId(provider_.clientId);
    // Both are drawn anew for each attempt. The state is "mac." plus 22 characters, and the prefix
    // takes part in the later comparison. The verifier's 32 bytes give 43 characters, the shortest
    // length PKCE allows, so fewer bytes would not do.
    const QString state = QStringLiteral("mac.") + randomToken(random_, 16);
    const QString verifier = randomToken(random_, 32);
    QString address;
    bool cancelled = false;
    try {
        address = co_await sheet_.authenticate(authorizeUrl(state, challengeOf(verifier)),
                                               kCallbackScheme);
    } catch (const platform::PlatformError& e) {
        // Only this code counts as the trader closing the sheet. Other platform errors, such as a
        // browser that did not open, leave the flow and are shown through appleFailure().
        if (e.code() != QStringLiteral("CANCELED")) {
            throw;
        }
        cancelled = true;
    }
    if (cancelled) {
        co_return false;
    }
    const std::optional<QueryItems> query = callbackQuery(address);
    // Comes before the error and the code are read, so nothing from an answer to another attempt
    // is acted on or shown. A missing state is nullopt, which never equals the expected string,
    // and is refused as well.
    if (!query || valueOf(*query, QStringLiteral("state")) != state) {
        throw AppleWebSignInException(i18n::t().signIn.notVerified());
    }
    // An error ends the flow even if the answer also holds a code; signInWithGitHub() decides the
    // other way round.
    if (const auto error = valueOf(*query, QStringLiteral("error"))) {
        // The trader's Cancel on Apple's page is said as a cancel, any other error as Apple's
        // refusal.
        throw AppleWebSignInException(
            providerAnswerText(kApple, *error, errorDescriptionOf(address), kAppleCancel));
    }
    const QString code = valueOf(*query, QStringLiteral("code")).value_or(QString());
    if (code.isEmpty()) {
        throw AppleWebSignInException(i18n::t().signIn.noCode({.provider = kApple}));
    }
    // Named, not temporaries: g++ 12 destroys aggregate temporaries of a co_await twice.
    WebOAuthAnswer answer{.code = code,
                          .codeVerifier = verifier,
                          .query = *query,
                          .redirectUrl = provider_.redirectUrl};
    // The login happens inside onAnswer, so true is returned only once that has finished; its
    // exceptions pass on to the caller of signIn().
    QCoro::Task<void> answered = provider_.onAnswer(std::move(answer));
    co_await std::move(answered);
    co_return true;
}

QCoro::Task<void> signInWithAppleAnswer(api::Client& client, SignInWith signInWith,
                                        WebOAuthAnswer answer) {
    // The id token is not a field of WebOAuthAnswer; it is taken from the callback's parameters,
    // which is why the whole query travels along with the code.
    const auto idToken = valueOf(answer.query, QStringLiteral("id_token"));
    if (!idToken) {
        throw core::StateError("Apple sent no id token");
    }
    api::AppleIdpLoginRequest request{.identityToken = *idToken,
                                      .authorizationCode = answer.code,
                                      .isNativeApplePlatformSignIn = false,
                                      .codeVerifier = answer.codeVerifier};
    // The login task is handed over without being awaited here: signInWith takes its AuthSuccess
    // and makes the session from it.
    QCoro::Task<void> signedIn = signInWith(client.appleIdp.login(std::move(request)));
    co_await std::move(signedIn);
}

SignInFlows::SignInFlows(Dependencies dependencies) : deps_(std::move(dependencies)) {}

// Drops the task on purpose: the caller does not wait, and a failed preparation shows up where
// googleSignInReady() is awaited, as in signInWithGoogle().
void SignInFlows::initializeGoogleSignIn() {
    (void)googleSignInReady();
}

core::SharedTask<void> SignInFlows::googleSignInReady() {
    // The task is kept, so an early initializeGoogleSignIn() and a later sign-in share one
    // preparation, and the component is not initialized twice nor the listener added twice.
    if (!googleReady_) {
        googleReady_.emplace(prepareGoogle());
    }
    return *googleReady_;
}

QCoro::Task<void> SignInFlows::prepareGoogle() {
    requireClientId(deps_.settings.googleClientId);
    platform::GoogleSignInOptions options{
        .clientId = deps_.settings.googleClientId,
        .clientSecret = deps_.settings.googleClientSecret,
        .authorizeUrl = deps_.settings.googleAuthUrl,
        .tokenUrl = deps_.settings.googleTokenUrl,
    };
    QCoro::Task<void> initialized = deps_.google.initialize(std::move(options));
    co_await std::move(initialized);
    // Added only after initialize() has succeeded, so leaveGoogle() never reaches a component that
    // is not ready. The coroutine and the listener both use `this`, so the object has to outlive
    // the preparation.
    leaveGoogleHandle_ = deps_.session.authInfo().addListener([this] { leaveGoogle(); });
}

void SignInFlows::leaveGoogle() {
    // Runs on session changes but acts only when no session is left; a refreshed token or a new
    // sign-in leaves the Google account alone. The sign-out is detached because a listener cannot
    // await it.
    if (!deps_.session.current()) {
        core::detach(deps_.google.signOut(), QStringLiteral("Failed to sign out from Google: "));
    }
}

QCoro::Task<bool> SignInFlows::signInWithGoogle() {
    // Without a client id the flow fails here, before a page is opened.
    co_await googleSignInReady();
    const QStringList scopes{platform::GoogleSignIn::kEmailScope,
                             platform::GoogleSignIn::kProfileScope};
    std::optional<platform::GoogleAccount> account;
    std::optional<platform::GoogleAuthorization> authorization;
    std::exception_ptr failure;
    // One try block covers the sign-in and both requests for scopes, so cancelling at any of these
    // steps is handled alike below.
    try {
        account = co_await deps_.google.authenticate();
        // The second request, with true, is made only when the first gives no authorization. If
        // that gives none either, the flow ends quietly with false.
        authorization = co_await deps_.google.authorizationForScopes(scopes, false);
        if (!authorization) {
            authorization = co_await deps_.google.authorizationForScopes(scopes, true);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The Google component's code is lower case, the sheet's in AppleWebSignIn::signIn() is
        // "CANCELED". The comparison is exact, so the two cannot be swapped.
        if (isPlatformError(failure, QStringLiteral("canceled"))) {
            co_return false;
        }
        std::rethrow_exception(failure);
    }
    if (!authorization) {
        co_return false;  // consent withheld
    }
    // `account` holds a value here, since a failed authenticate() has already left the function. A
    // missing id token is reported as a failed verification, so googleFailure() has a text for it.
    if (!account->idToken) {
        throw api::GoogleIdTokenVerificationException();
    }
    api::GoogleIdpLoginRequest request{.idToken = *account->idToken,
                                       .accessToken = authorization->accessToken};
    QCoro::Task<void> signedIn = deps_.signInWith(deps_.client.googleIdp.login(std::move(request)));
    co_await std::move(signedIn);
    co_return true;
}

QUrl SignInFlows::gitHubAuthorizeUrl(const QString& challenge, const QString& state) const {
    QUrl url = deps_.settings.gitHubUrl;
    url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) +
                QStringLiteral("/login/oauth/authorize"));
    // A fresh query replaces the one gitHubUrl may have, unlike Apple's address, which keeps it.
    QUrlQuery query;
    const auto add = [&](const QString& key, const QString& value) {
        query.addQueryItem(key, value);
    };
    add(QStringLiteral("client_id"), deps_.settings.gitHubClientId);
    add(QStringLiteral("redirect_uri"), kGitHubRedirect);
    add(QStringLiteral("response_type"), QStringLiteral("code"));
    // Makes GitHub show its account picker instead of silently going on with the account the
    // browser is signed in to.
    add(QStringLiteral("prompt"), QStringLiteral("select_account"));
    add(QStringLiteral("code_challenge"), challenge);
    add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    add(QStringLiteral("state"), state);
    add(QStringLiteral("scope"), QStringLiteral("user user:email read:user"));
    url.setQuery(query);
    return url;
}

QCoro::Task<bool> SignInFlows::signInWithGitHub() {
    requireClientId(deps_.settings.gitHubClientId);
    // Only the challenge goes into the address; the verifier stays here until the login request,
    // where it proves that the code belongs to this attempt.
    const QString state = randomToken(deps_.random, 16);
    const QString verifier = randomToken(deps_.random, 32);
    QString address;
    std::exception_ptr failure;
    try {
        address = co_await deps_.sheet.authenticate(
            gitHubAuthorizeUrl(challengeOf(verifier), state), kCallbackScheme);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The error's text only: the address it may carry holds the code.
        core::logNote(core::signInLog(), QStringLiteral("GitHub sign-in: the sheet closed: ") +
                                             signInErrorText(failure));
        // A browser that did not open is no cancel: the failure goes on to be shown.
        if (isPlatformError(failure, platform::WebAuthSession::kLaunchFailed)) {
            std::rethrow_exception(failure);
        }
        co_return false;
    }
    const std::optional<QueryItems> query = callbackQuery(address);
    const bool ofThisSignIn = query && valueOf(*query, QStringLiteral("state")) == state;
    const QString code =
        query ? valueOf(*query, QStringLiteral("code")).value_or(QString()) : QString();
    const std::optional<QString> error =
        query ? valueOf(*query, QStringLiteral("error")) : std::nullopt;
    // With the right state and a code the flow goes on, even if an error is named too. With the
    // right state, no code and an error it throws the provider's sentence. A wrong or missing
    // state, or an answer with neither code nor error, gives false.
    if (!ofThisSignIn || code.isEmpty()) {
        // Only the error's code is logged, cut to 200 characters because it is outside text; the
        // address stays out of the log.
        core::logNote(core::signInLog(), QStringLiteral("GitHub sign-in: no code in the answer (") +
                                             error.value_or(QString()).left(kLoggedErrorLength) +
                                             QStringLiteral(")"));
        // Only the answer to this sign-in is said: anyone can send the program an address.
        if (ofThisSignIn && error) {
            throw ProviderAnswerError(
                providerAnswerText(kGitHub, *error, errorDescriptionOf(address), kGitHubCancel));
        }
        co_return false;
    }
    // The redirect address has to be the one sent in gitHubAuthorizeUrl(), as OAuth compares the
    // two when the code is exchanged; both therefore use kGitHubRedirect.
    api::GitHubIdpLoginRequest request{
        .code = code, .codeVerifier = verifier, .redirectUri = kGitHubRedirect};
    QCoro::Task<void> signedIn = deps_.signInWith(deps_.client.gitHubIdp.login(std::move(request)));
    co_await std::move(signedIn);
    co_return true;
}

}  // namespace pm::app::auth
