#pragma once

#include <qcorotask.h>
#include <QString>

#include <optional>

namespace pm::api {

class Client;

// The outcome of a token refresh.
enum class RefreshResult {
    success,             // new tokens stored
    skipped,             // nothing to do: no refresh token, or not forced and not expiring
    failedUnauthorized,  // the server no longer accepts the refresh token; signed out
    failedOther,         // any other failure; the session is kept
};

// The sign-in session as the client, its RPC transport and its live stream use it. The session
// manager implements it; the client reaches the attached one at every call, so none is needed
// for calls without a bearer token.
class AuthSession {
  public:
    virtual ~AuthSession() = default;

    // The access token to send, after a refresh when it expires soon; none when there is no
    // session or its token is empty.
    virtual QCoro::Task<std::optional<QString>> accessToken() = 0;

    // The one shared refresh: the refresh under way whatever started it, or else a new one
    // with `force`, recorded as under way until it completes. Every caller that meets a 401
    // awaits the same one.
    virtual QCoro::Task<RefreshResult> refresh(bool force) = 0;

    // Whether a session is held now.
    virtual bool hasSession() const = 0;

    // Called by Client::setAuthSessionManager: the client whose endpoints the session uses for
    // its refresh, validation and sign-out, and whose live channels it closes.
    virtual void attachHost(Client* client) = 0;
};

}  // namespace pm::api
