#pragma once

#include <qcorotask.h>

namespace pm::api {

class EndpointJwtRefresh;
class EndpointStatus;

// What the sign-in session needs of the client it is attached to: the refresh and status
// endpoints, and closing every live channel when the user or sign-in method changes. The client
// serves it; tests may serve it with scripted endpoints.
class AuthSessionHost {
  public:
    virtual ~AuthSessionHost() = default;

    virtual EndpointJwtRefresh& jwtRefresh() = 0;
    virtual EndpointStatus& authStatus() = 0;
    virtual QCoro::Task<void> closeStreams() = 0;
};

}  // namespace pm::api
