#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/google_sign_in.h"

// What comes back to the loopback Google sign-in from outside (the browser's request to the
// receiver, Google's answer in it, the token endpoint's reply and its ID token), read apart
// from the sockets so that each reader is fuzzed on its own.
namespace pm::platform::google_loopback {

// A receiver that has read more than this without a whole request drops the connection.
inline constexpr qsizetype kMaxRequest = 8 * 1024;

// What the one-request receiver has read so far: not yet a whole request head; too much; a
// request that is not the redirect (a favicon: answered "404 Not Found"); or the redirect, a GET
// of "/" with Google's answer as its query.
struct ReceivedRequest {
    enum class Kind { incomplete, tooLarge, stray, redirect };
    Kind kind = Kind::incomplete;
    QByteArray target;  // the redirect's path and query, as sent
};
ReceivedRequest readRequest(const QByteArray& received);

// The code of Google's answer (the redirect's address) to the sign-in of `state`. Throws
// PlatformError: GoogleSignIn::kDenied when the user refused, a GoogleRefusal for another error,
// "state_mismatch" for an answer to another sign-in, "sign_in_failed" for no code.
QString codeOf(const QUrl& answer, const QString& state);

// The scopes a grant names, the short aliases "email" and "profile" by their addresses, so that
// a grant of either form covers a request of the other.
QStringList grantedScopes(const QStringList& named);

// The token endpoint's reply (`status`, and whether the transport failed) to the exchange of a
// code asked for `scopes`: the access token, the granted scopes (those asked for when it names
// none) and the account its ID token names. Throws PlatformError "token_exchange" for a failure
// or a reply without an access token.
GoogleGrant grantOf(int status, bool transportFailed, const QByteArray& body,
                    const QStringList& scopes);

// The claims of an ID token, as Google sent it over TLS (not verified here: the server that
// takes the token checks its signature); empty for a text that is no JWT.
QJsonObject idTokenClaims(const QString& token);

}  // namespace pm::platform::google_loopback
