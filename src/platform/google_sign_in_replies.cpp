/*
 * Turns untrusted text from the browser and the token endpoint into typed results, without
 * touching sockets or stored state. The input passes through in stages: readRequest picks the
 * redirect out of raw bytes, codeOf takes the code from its address, and grantOf builds the grant
 * from the token reply with the help of grantedScopes and idTokenClaims. Bytes that are incomplete
 * or no redirect are reported as a kind, while a failed sign-in is thrown as a PlatformError.
 */
#include "platform/google_sign_in_replies.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include "platform/platform_error.h"
#include "platform/web_auth_session.h"

namespace pm::platform {

GoogleRefusal::GoogleRefusal(const QString& reason)
    : PlatformError(GoogleSignIn::kRefused, reason), reason_(reason) {}

}  // namespace pm::platform

namespace pm::platform::google_loopback {

QStringList grantedScopes(const QStringList& named) {
    // Order and duplicates are kept: "openid email" gives "openid" and the address of the email
    // scope.
    QStringList scopes;
    for (const QString& scope : named) {
        // Google names the user-info scopes by their short aliases as well as by address.
        if (scope == u"email") {
            scopes << GoogleSignIn::kEmailScope;
        } else if (scope == u"profile") {
            scopes << GoogleSignIn::kProfileScope;
        } else {
            scopes << scope;
        }
    }
    return scopes;
}

ReceivedRequest readRequest(const QByteArray& received) {
    // Size is tested before completeness, so 8193 bytes are too large even with a whole head,
    // while 8192 are still read.
    if (received.size() > kMaxRequest) {
        return {.kind = ReceivedRequest::Kind::tooLarge, .target = {}};
    }
    // The blank line ends the head; until it arrives the default kind, incomplete, is returned.
    if (received.indexOf("\r\n\r\n") < 0) {
        return {};
    }
    const QList<QByteArray> line = received.left(received.indexOf("\r\n")).split(' ');
    // Only the redirect itself counts; a stray request (a favicon) is no answer.
    if (line.size() == 3 && line[0] == "GET" && (line[1] == "/" || line[1].startsWith("/?"))) {
        return {.kind = ReceivedRequest::Kind::redirect, .target = line[1]};
    }
    return {.kind = ReceivedRequest::Kind::stray, .target = {}};
}

QString codeOf(const QUrl& answer, const QString& state) {
    const QUrlQuery answerQuery(answer);
    const QString error = answerQuery.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    // Errors are read before the state and code, since an answer with an error has no code to
    // find.
    if (error == GoogleSignIn::kDenied) {
        throw PlatformError(GoogleSignIn::kDenied, QStringLiteral("the user refused"));
    }
    if (!error.isEmpty()) {
        const QString description = answerText(answerQuery, QStringLiteral("error_description"));
        throw GoogleRefusal(description.isEmpty() ? error : description);
    }
    if (answerQuery.queryItemValue(QStringLiteral("state")) != state) {
        throw PlatformError(QStringLiteral("state_mismatch"),
                            QStringLiteral("the answer does not belong to this sign-in"));
    }
    // Fully decoded, so "4%2Fab" becomes "4/ab"; the exchange encodes it again, and a code left
    // encoded would be encoded twice.
    const QString code = answerQuery.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        throw PlatformError(QStringLiteral("sign_in_failed"),
                            QStringLiteral("Google sent no code"));
    }
    return code;
}

GoogleGrant grantOf(int status, bool transportFailed, const QByteArray& body,
                    const QStringList& scopes) {
    // A body that is not a JSON object gives an empty one, so each lookup below yields an empty
    // string rather than failing.
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    if (transportFailed || status != 200) {
        // The body's "error" names the fault; nothing else of it (it may echo the request).
        throw PlatformError(QStringLiteral("token_exchange"),
                            QStringLiteral("the token endpoint answered %1 %2")
                                .arg(status)
                                .arg(reply.value(QStringLiteral("error")).toString()));
    }
    const QString accessToken = reply.value(QStringLiteral("access_token")).toString();
    if (accessToken.isEmpty()) {
        throw PlatformError(QStringLiteral("token_exchange"), QStringLiteral("no access token"));
    }
    GoogleGrant grant;
    grant.authorization.accessToken = accessToken;
    const QString granted = reply.value(QStringLiteral("scope")).toString();
    // An absent scope field means the access is as requested, as OAuth defines it.
    grant.authorization.scopes =
        granted.isEmpty() ? scopes
                          : grantedScopes(granted.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    const QString idToken = reply.value(QStringLiteral("id_token")).toString();
    // Without an ID token the account stays empty and idToken unset, which callers use to tell the
    // two cases apart.
    if (!idToken.isEmpty()) {
        grant.account.idToken = idToken;
        const QJsonObject claims = idTokenClaims(idToken);
        grant.account.id = claims.value(QStringLiteral("sub")).toString();
        grant.account.email = claims.value(QStringLiteral("email")).toString();
        grant.account.displayName = claims.value(QStringLiteral("name")).toString();
    }
    return grant;
}

QJsonObject idTokenClaims(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    // A signed token has a header, claims and a signature, joined by dots. Just the middle part is
    // decoded.
    if (parts.size() != 3) {
        return {};
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return decoded ? QJsonDocument::fromJson(*decoded).object() : QJsonObject{};
}

}  // namespace pm::platform::google_loopback
