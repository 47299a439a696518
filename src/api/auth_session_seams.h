#pragma once

#include <QString>

#include <optional>

#include <qcorotask.h>

namespace pm::api {

class EndpointJwtRefresh;
class EndpointStatus;

// The outcome of one token refresh.
enum class RefreshResult {
    success,             // new tokens stored
    skipped,             // nothing to do: no refresh token, or not forced and not expiring soon
    failedUnauthorized,  // the server refused the refresh token; the session was cleared
    failedOther,         // any other failure; the session is kept
};

// "RefreshResult.success", ...
QString toString(RefreshResult result);

// What the RPC transport and the live stream need of the sign-in session: the access token for
// the next request, and the one shared refresh after the server rejected a token.
class AuthTokenSource {
  public:
    virtual ~AuthTokenSource() = default;

    // The current access token, refreshed first when it is about to expire; none when signed
    // out or the token is empty.
    virtual QCoro::Task<std::optional<QString>> accessToken() = 0;
    // Joins the refresh in flight, whatever started it, or starts a forced one.
    virtual QCoro::Task<RefreshResult> refreshShared() = 0;
    // Whether a session is held now.
    virtual bool hasSession() const = 0;
};

// What the session needs of the client it is attached to: the refresh and status endpoints,
// and closing every live channel when the user or sign-in method changes.
class AuthSessionHost {
  public:
    virtual ~AuthSessionHost() = default;

    virtual EndpointJwtRefresh& jwtRefresh() = 0;
    virtual EndpointStatus& authStatus() = 0;
    virtual QCoro::Task<void> closeStreams() = 0;
};

}  // namespace pm::api
