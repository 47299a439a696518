#include "floor_server/identity_providers.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include "core/random.h"
#include "core/run_proof.h"
#include "platform/browser_tabs.h"
#include "tool_support/app_redirect.h"

namespace pm::floor {

namespace {

constexpr std::int64_t kCodeLifetimeMs = 10 * 60 * 1000;
constexpr std::int64_t kIdTokenLifetimeSeconds = 3600;
constexpr int kMaxTraderNameLength = 40;
// The field the sign-in form's Cancel adds to the request.
constexpr char kCancelField[] = "cancel";

QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString randomCode() {
    return QString::fromLatin1(base64Url(core::RandomSource::secure().nextBytes(24)));
}

// `base` with the fields added after its own query, which stays as it was written (a client's
// redirect address is kept whole), every character of a field that an address does not allow as
// it is percent-encoded.
QUrl withQuery(QUrl base, const std::vector<std::pair<QString, QString>>& fields) {
    QString query = base.query(QUrl::FullyEncoded);
    for (const auto& [key, value] : fields) {
        if (!query.isEmpty()) {
            query += u'&';
        }
        query += QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' +
                                     QUrl::toPercentEncoding(value));
    }
    base.setQuery(query, QUrl::StrictMode);
    return base;
}

// A redirect to `location`, written as an address goes into a header: fully encoded, so that no
// character of a request's text (a line break above all) ends up in the header as it came.
PageReply redirectTo(const QUrl& location) {
    const QString encoded = location.toString(QUrl::FullyEncoded);
    PageReply reply;
    reply.status = 302;
    reply.location = encoded;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = "Redirecting to " + encoded.toUtf8() + "\n";
    return reply;
}

// An OAuth error sent back to a redirect address that checked out.
PageReply oauthError(const QUrl& redirectUri, const Fields& query, const QString& error,
                     const QString& description) {
    std::vector<std::pair<QString, QString>> fields{{"error", error},
                                                    {"error_description", description}};
    if (query.contains("state")) {
        fields.emplace_back("state", query.value("state"));
    }
    return redirectTo(withQuery(redirectUri, fields));
}

PageReply jsonReply(int status, const QJsonObject& object) {
    PageReply reply;
    reply.status = status;
    reply.contentType = "application/json";
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

// A valid PKCE S256 challenge: 43 base64url characters.
bool isChallenge(const QString& text) {
    if (text.size() != 43) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'-' || c == u'_';
    });
}

QString html(const QString& text) {
    return text.toHtmlEscaped();
}

core::AddressParameters parameterList(const Fields& fields) {
    core::AddressParameters parameters;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        parameters.append({it.key(), it.value()});
    }
    return parameters;
}

PageReply refusedPage(const QString& text) {
    PageReply reply;
    reply.status = 403;
    reply.body = QStringLiteral(
                     "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>"
                     "Sign-in refused</title></head>\n<body><h1>Sign-in refused</h1>\n"
                     "<p id=\"refused\">%1</p>\n</body></html>\n")
                     .arg(html(text))
                     .toUtf8();
    return reply;
}

}  // namespace

Fields parseFields(QByteArrayView encodedFields) {
    Fields fields;
    for (const QByteArrayView pair : encodedFields.toByteArray().split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype equals = pair.indexOf('=');
        QByteArray key = (equals < 0 ? pair : pair.first(equals)).toByteArray();
        QByteArray value = equals < 0 ? QByteArray() : pair.sliced(equals + 1).toByteArray();
        key.replace('+', ' ');
        value.replace('+', ' ');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

PageReply handOffPage(const QString& appUrl, const QString& title, const QString& text) {
    PageReply reply;
    reply.refresh = appUrl;
    reply.body = QStringLiteral(
                     "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                     "</head>\n<body><h1>%1</h1>\n<p id=\"done\">%2</p>\n<p id=\"next\">You can "
                     "return to PloverMint now and close this tab. If your browser asks whether to "
                     "open PloverMint, allow it, or <a href=\"%3\">open PloverMint</a>.</p>\n%4"
                     "</body></html>\n")
                     .arg(html(title), html(text), html(appUrl),
                          QLatin1String(platform::kSaysDoneWhenBackScript) +
                              QLatin1String(platform::kReplacesEarlierTabsScript))
                     .toUtf8();
    return reply;
}

PageReply textPage(int status, const QString& text) {
    PageReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = text.toUtf8() + "\n";
    return reply;
}

IdentityProviders::IdentityProviders(core::Clock& clock, const FloorOptions& options,
                                     QUrl serverUrl)
    : clock_(clock),
      options_(options),
      serverUrl_(std::move(serverUrl)),
      signingKey_(core::RandomSource::secure().nextBytes(32)),
      answered_(options.runSecret) {}

QString IdentityProviders::challengeOf(const QString& verifier) {
    return QString::fromLatin1(
        base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)));
}

QUrl IdentityProviders::appleRedirectUrl() const {
    return serverUrl_.resolved(QUrl(QStringLiteral("auth/apple/callback")));
}

QString IdentityProviders::newCode(Grant grant) {
    // Used-up and stale codes go as new ones come.
    std::erase_if(codes_, [this](const auto& entry) { return entry.second.expiresMs <= now(); });
    grant.expiresMs = now() + kCodeLifetimeMs;
    const QString code = randomCode();
    codes_.emplace(code, std::move(grant));
    return code;
}

std::optional<IdentityProviders::Grant> IdentityProviders::takeCode(
    const QString& provider, const QString& code,
    const std::function<bool(const Grant&)>& rightful) {
    const auto it = codes_.find(code);
    if (it == codes_.end()) {
        return std::nullopt;
    }
    if (it->second.expiresMs <= now()) {
        codes_.erase(it);
        return std::nullopt;
    }
    // Whoever else read the code (a command line shows the app's address) and tries it with a
    // verifier of their own, however often, leaves it to the program that holds the right one: a
    // wrong try neither spends nor marks the code. Nor is its sender slowed: on loopback every
    // sender is 127.0.0.1, the trader's program too, and a 43-character S256 verifier (256
    // random bits) leaves nothing to guess within a code's ten minutes.
    if (it->second.provider != provider || !rightful(it->second)) {
        return std::nullopt;
    }
    Grant grant = std::move(it->second);
    codes_.erase(it);
    return grant;
}

std::optional<PageReply> IdentityProviders::refuseUnvouched(const Fields& query,
                                                            const QString& path) const {
    if (options_.approveAs) {
        return std::nullopt;
    }
    if (options_.runSecret.isEmpty()) {
        return refusedPage(QStringLiteral(
            "This floor server approves no sign-in: it was started without the run's secret "
            "(--secret-file) and without --approve-as. Start it with scripts/run.sh."));
    }
    // The proof covers every parameter of the address but the answer the form adds.
    if (!core::provesRun(options_.runSecret, path, parameterList(query),
                         {QStringLiteral("trader"), QString::fromLatin1(kCancelField)})) {
        return refusedPage(QStringLiteral(
            "This page signs in only for PloverMint of this run, which did not open it. Start "
            "the sign-in again from the PloverMint window."));
    }
    return std::nullopt;
}

bool IdentityProviders::takeAnswer(const Fields& query) {
    if (options_.approveAs) {
        return true;
    }
    return answered_.take(query.value(QLatin1String(core::kRunProofField)));
}

namespace {

// An answer given in a browser ends there on a page that says so: a redirect to the app's own
// scheme becomes the page that hands the address on, which a redirect straight there would not.
PageReply endedInBrowser(PageReply reply, const QString& title, const QString& text) {
    const QString scheme = reply.location ? QUrl(*reply.location).scheme() : QString();
    if (reply.status == 302 && !scheme.isEmpty() && scheme != u"http" && scheme != u"https") {
        return handOffPage(*reply.location, title, text);
    }
    return reply;
}

}  // namespace

PageReply IdentityProviders::approveOrAsk(
    const QString& title, const Fields& query, const QString& path,
    const std::function<PageReply(const QString& trader)>& approve,
    const std::function<PageReply()>& refuse) {
    if (std::optional<PageReply> refused = refuseUnvouched(query, path)) {
        return *refused;
    }
    const PageReply answeredAlready = refusedPage(QStringLiteral(
        "This sign-in was answered already. Start it again from the PloverMint window."));
    // An address answered (by whoever read it first) says so before its form is filled in.
    if (!options_.approveAs &&
        answered_.contains(query.value(QLatin1String(core::kRunProofField)))) {
        return answeredAlready;
    }
    // The trader refused on the page, as on the provider's own: the provider's answer to a
    // refusal goes back, so that nobody has to type an address to say no.
    if (query.contains(QString::fromLatin1(kCancelField))) {
        if (!takeAnswer(query)) {
            return answeredAlready;
        }
        return endedInBrowser(refuse(), QStringLiteral("Not signed in"),
                              QStringLiteral("You did not sign in to PloverMint."));
    }
    const QString given = query.value(QStringLiteral("trader")).trimmed();
    if (!given.isEmpty()) {
        if (given.size() > kMaxTraderNameLength) {
            return textPage(400, QStringLiteral("A trader name has at most 40 characters."));
        }
        if (!takeAnswer(query)) {
            return answeredAlready;
        }
        return endedInBrowser(approve(given), QStringLiteral("Signed in"),
                              QStringLiteral("You are signed in to PloverMint as %1.").arg(given));
    }
    if (options_.approveAs) {
        return approve(*options_.approveAs);
    }
    // A browser: one field to choose who signs in, the request's parameters carried along. The
    // answer replaces this page in the tab's history, so that the last page can close its tab
    // (a browser lets a page close only a tab that holds no other page).
    QString hidden;
    for (auto it = query.begin(); it != query.end(); ++it) {
        hidden += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">\n")
                      .arg(html(it.key()), html(it.value()));
    }
    PageReply reply;
    reply.body = QStringLiteral(
                     "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                     "</head>\n<body><h1>%1</h1>\n<p>Local floor server: choose the trader to "
                     "sign in as.</p>\n<form method=\"get\" action=\"%2\" onsubmit=\"var d = "
                     "new FormData(this); if (event.submitter &amp;&amp; event.submitter.name) "
                     "d.append(event.submitter.name, event.submitter.value); location.replace("
                     "this.action + '?' + new URLSearchParams(d)); return false;\">\n%3"
                     "<label>Trader name <input name=\"trader\" maxlength=\"40\" required "
                     "autofocus></label>\n<button type=\"submit\">Sign in</button>\n"
                     "<button type=\"submit\" name=\"cancel\" value=\"1\" formnovalidate>"
                     "Cancel</button>\n</form>"
                     "%4</body></html>\n")
                     .arg(html(title), html(path), hidden,
                          QLatin1String(platform::kReplacesEarlierTabsScript))
                     .toUtf8();
    return reply;
}

PageReply IdentityProviders::gitHubAuthorize(const Fields& query) {
    if (query.value("client_id") != options_.githubClientId) {
        return textPage(400, QStringLiteral("Unknown client_id."));
    }
    const QString redirectUri = query.value("redirect_uri");
    if (redirectUri != u"plovermint://auth") {
        // Never redirect to an address the client did not register.
        return textPage(400, QStringLiteral("The redirect_uri is not registered for this app."));
    }
    return authorizeWithCode(QStringLiteral("github"), options_.githubClientId,
                             QStringLiteral("Sign in with GitHub (local)"),
                             QStringLiteral("/login/oauth/authorize"), redirectUri, query);
}

std::optional<Identity> IdentityProviders::redeemGitHubCode(const QString& code,
                                                            const QString& verifier,
                                                            const QString& redirectUri) {
    const std::optional<Grant> grant = takeCode("github", code, [&](const Grant& issued) {
        return issued.redirectUri == redirectUri && challengeOf(verifier) == issued.challenge;
    });
    if (!grant) {
        return std::nullopt;
    }
    return Identity{"github", grant->subject, grant->subject + QStringLiteral("@github.local")};
}

PageReply IdentityProviders::googleAuthorize(const Fields& query) {
    if (query.value("client_id") != options_.googleClientId) {
        return textPage(400, QStringLiteral("Unknown client_id."));
    }
    const QString redirectUri = query.value("redirect_uri");
    // Read strictly: an address with a character it does not allow as it is (a line break, a
    // space), or not written as its encoded form is, is no redirect address at all. The code
    // then goes to exactly the address given.
    const QUrl redirect(redirectUri, QUrl::StrictMode);
    if (!redirect.isValid() || redirect.toString(QUrl::FullyEncoded) != redirectUri) {
        return textPage(400, QStringLiteral("The redirect_uri is not an address written as "
                                            "addresses are, encoded."));
    }
    // A redirect address holds no fragment: the answer's query would go before it, in an
    // address no client registered.
    if (redirect.hasFragment()) {
        return textPage(400, QStringLiteral("The redirect_uri must not include a fragment."));
    }
    // The installed app's client has registered the redirects of its own flows: the program's
    // receiver on 127.0.0.1, whatever its port, and the program's own scheme. Any other address
    // (another host behind a user part, "localhost", another app's scheme, a script's) gets no
    // redirect, an error's neither.
    if (const std::optional<QString> refused = tools::appRedirectRefusal(redirectUri)) {
        return textPage(400, QStringLiteral("The redirect_uri %1: this client registered only "
                                            "http://127.0.0.1 (any port) and plovermint:.")
                                 .arg(*refused));
    }
    return authorizeWithCode(QStringLiteral("google"), options_.googleClientId,
                             QStringLiteral("Sign in with Google (local)"),
                             QStringLiteral("/o/oauth2/v2/auth"), redirectUri, query);
}

PageReply IdentityProviders::authorizeWithCode(const QString& provider, const QString& clientId,
                                               const QString& title, const QString& path,
                                               const QString& redirectUri, const Fields& query) {
    // An error goes back to the redirect as a code does: only for the address the run's program
    // opened, so that no page has the trader's browser sent to a port of its choosing.
    if (std::optional<PageReply> refused = refuseUnvouched(query, path)) {
        return *refused;
    }
    const QUrl redirect(redirectUri, QUrl::StrictMode);
    if (query.value("response_type") != u"code") {
        return oauthError(redirect, query, "unsupported_response_type",
                          "response_type must be code");
    }
    if (query.value("code_challenge_method") != u"S256" ||
        !isChallenge(query.value("code_challenge"))) {
        return oauthError(redirect, query, "invalid_request",
                          "PKCE with code_challenge_method S256 is required");
    }
    const QString challenge = query.value("code_challenge");
    const auto approve = [&](const QString& trader) {
        const QString code = newCode(Grant{
            .provider = provider,
            .clientId = clientId,
            .redirectUri = redirectUri,
            .challenge = challenge,
            .subject = trader,
            .scope = query.value("scope"),
        });
        std::vector<std::pair<QString, QString>> fields{{"code", code}};
        if (query.contains("state")) {
            fields.emplace_back("state", query.value("state"));
        }
        return redirectTo(withQuery(redirect, fields));
    };
    // As GitHub and Google answer a trader who denies the app access.
    const auto refuse = [&] {
        return oauthError(redirect, query, "access_denied", "The user denied the request.");
    };
    return approveOrAsk(title, query, path, approve, refuse);
}

PageReply IdentityProviders::googleToken(const Fields& form) {
    const auto invalid = [](const QString& error, const QString& description) {
        return jsonReply(400, QJsonObject{{"error", error}, {"error_description", description}});
    };
    if (form.value("grant_type") != u"authorization_code") {
        return invalid("unsupported_grant_type", "grant_type must be authorization_code");
    }
    if (form.value("client_id") != options_.googleClientId ||
        (!options_.googleClientSecret.isEmpty() &&
         form.value("client_secret") != options_.googleClientSecret)) {
        return invalid("invalid_client", "unknown client or wrong secret");
    }
    const std::optional<Grant> grant =
        takeCode("google", form.value("code"), [&](const Grant& issued) {
            return issued.clientId == form.value("client_id") &&
                   issued.redirectUri == form.value("redirect_uri") &&
                   challengeOf(form.value("code_verifier")) == issued.challenge;
        });
    if (!grant) {
        return invalid("invalid_grant", "the code is unknown, used, expired or not yours");
    }
    const std::int64_t nowSeconds = now() / 1000;
    const QString subject = QStringLiteral("google-") + grant->subject;
    const QString idToken = signedToken(QJsonObject{
        {"iss", serverUrl_.toString()},
        {"aud", options_.googleClientId},
        {"sub", subject},
        {"name", grant->subject},
        {"email", grant->subject + QStringLiteral("@google.local")},
        {"iat", static_cast<qint64>(nowSeconds)},
        {"exp", static_cast<qint64>(nowSeconds + kIdTokenLifetimeSeconds)},
    });
    const QString accessToken = QStringLiteral("ya29.") + randomCode();
    googleAccessTokens_[accessToken] = subject;
    // Granted as asked, named as the authorize address named them.
    const QString scope =
        grant->scope.isEmpty() ? QStringLiteral("openid email profile") : grant->scope;
    return jsonReply(200, QJsonObject{
                              {"access_token", accessToken},
                              {"expires_in", static_cast<qint64>(kIdTokenLifetimeSeconds)},
                              {"id_token", idToken},
                              {"scope", scope},
                              {"token_type", "Bearer"},
                          });
}

std::optional<Identity> IdentityProviders::verifyGoogle(const QString& idToken,
                                                        const QString& accessToken) {
    const std::optional<QJsonObject> claims = verifiedClaims(idToken, options_.googleClientId);
    if (!claims) {
        return std::nullopt;
    }
    const QString subject = claims->value("sub").toString();
    const auto it = googleAccessTokens_.find(accessToken);
    if (it == googleAccessTokens_.end() || it->second != subject) {
        return std::nullopt;
    }
    return Identity{"google", claims->value("name").toString(), claims->value("email").toString()};
}

PageReply IdentityProviders::appleAuthorize(const Fields& query) {
    if (query.value("client_id") != options_.appleClientId) {
        return textPage(400, QStringLiteral("Unknown client_id."));
    }
    if (QUrl(query.value("redirect_uri")) != appleRedirectUrl()) {
        return textPage(400, QStringLiteral("The redirect_uri is not registered for this client."));
    }
    const QStringList responseTypes = query.value("response_type").split(u' ');
    if (!responseTypes.contains("code") || !responseTypes.contains("id_token") ||
        query.value("response_mode") != u"form_post") {
        return textPage(400,
                        QStringLiteral("Apple's web flow needs response_type \"code id_token\" and "
                                       "response_mode form_post."));
    }
    // The code and the id token go to whoever answers the page: only the verifier of this
    // challenge, which the program that opened it holds, makes them a sign-in.
    if (query.value("code_challenge_method") != u"S256" ||
        !isChallenge(query.value("code_challenge"))) {
        return textPage(400, QStringLiteral("PKCE with code_challenge_method S256 is required."));
    }
    const QString challenge = query.value("code_challenge");
    return approveOrAsk(
        QStringLiteral("Sign in with Apple (local)"), query, QStringLiteral("/auth/authorize"),
        [&](const QString& trader) {
            const std::int64_t nowSeconds = now() / 1000;
            const QString subject = QStringLiteral("apple-") + trader;
            const QString idToken = signedToken(QJsonObject{
                {"iss", serverUrl_.toString()},
                {"aud", options_.appleClientId},
                {"sub", subject},
                {"name", trader},
                {"email", trader + QStringLiteral("@privaterelay.apple.local")},
                {"iat", static_cast<qint64>(nowSeconds)},
                {"exp", static_cast<qint64>(nowSeconds + kIdTokenLifetimeSeconds)},
            });
            const QString code = newCode(Grant{.provider = "apple",
                                               .clientId = options_.appleClientId,
                                               .redirectUri = appleRedirectUrl().toString(),
                                               .challenge = challenge,
                                               .subject = trader,
                                               .idToken = idToken});
            // Apple answers with a form that posts itself to the redirect address.
            QString inputs;
            const std::vector<std::pair<QString, QString>> fields{
                {"state", query.value("state")}, {"code", code}, {"id_token", idToken}};
            for (const auto& [name, value] : fields) {
                inputs += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">\n")
                              .arg(html(name), html(value));
            }
            PageReply reply;
            reply.body = QStringLiteral(
                             "<!doctype html>\n<html><body onload=\"document.forms[0].submit()\">"
                             "\n<form method=\"post\" action=\"%1\">\n%2<button type=\"submit\">"
                             "Continue</button>\n</form></body></html>\n")
                             .arg(html(appleRedirectUrl().toString()), inputs)
                             .toUtf8();
            return reply;
        },
        // Apple's answer to a trader who cancels goes to the product's callback page too.
        [&] {
            return redirectTo(withQuery(
                appleRedirectUrl(),
                {{"state", query.value("state")}, {"error", "user_cancelled_authorize"}}));
        });
}

PageReply IdentityProviders::appleCallback(const Fields& fields) {
    std::vector<std::pair<QString, QString>> carried;
    for (const char* name : {"state", "code", "id_token", "error", "error_description"}) {
        if (fields.contains(QLatin1String(name))) {
            carried.emplace_back(QLatin1String(name), fields.value(QLatin1String(name)));
        }
    }
    const QString appUrl =
        withQuery(QUrl(QStringLiteral("plovermint://auth")), carried).toString(QUrl::FullyEncoded);
    if (fields.contains("error")) {
        return handOffPage(appUrl, QStringLiteral("Not signed in"),
                           QStringLiteral("The sign-in with Apple did not finish (%1).")
                               .arg(fields.value("error")));
    }
    return handOffPage(appUrl, QStringLiteral("Signed in"),
                       QStringLiteral("You are signed in to PloverMint with Apple."));
}

std::optional<Identity> IdentityProviders::redeemApple(const QString& identityToken,
                                                       const QString& code,
                                                       const QString& verifier) {
    const std::optional<Grant> grant = takeCode("apple", code, [&](const Grant& issued) {
        return issued.idToken == identityToken && challengeOf(verifier) == issued.challenge &&
               verifiedClaims(identityToken, options_.appleClientId).has_value();
    });
    if (!grant) {
        return std::nullopt;
    }
    return Identity{"apple", grant->subject,
                    grant->subject + QStringLiteral("@privaterelay.apple.local")};
}

QString IdentityProviders::signedToken(const QJsonObject& claims) const {
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signed_ = header + '.' + payload;
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signed_, signingKey_, QCryptographicHash::Sha256);
    return QString::fromLatin1(signed_ + '.' + base64Url(signature));
}

std::optional<QJsonObject> IdentityProviders::verifiedClaims(const QString& token,
                                                             const QString& audience) const {
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const QByteArray expected = base64Url(QMessageAuthenticationCode::hash(
        parts[0] + '.' + parts[1], signingKey_, QCryptographicHash::Sha256));
    if (expected != parts[2]) {
        return std::nullopt;
    }
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding));
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject claims = document.object();
    if (claims.value("aud").toString() != audience ||
        claims.value("exp").toInteger() <= now() / 1000) {
        return std::nullopt;
    }
    return claims;
}

}  // namespace pm::floor
