#pragma once

#include <qcorotask.h>
#include <QByteArray>
#include <QString>

#include <optional>

namespace pm::api {

// What a caller may add to one endpoint call.
struct CallOptions {
    // The key the server recognises a repeated change by; the transport makes one when none is
    // given. A caller that may ask for the same change again after an unknown outcome keeps it.
    std::optional<QString> idempotencyKey;
};

// What every endpoint object sends its calls through: the client's shared caller. The reply is
// the body of a 200 reply; every failure is an exception (client exception or remote error).
class EndpointCaller {
  public:
    virtual ~EndpointCaller() = default;

    virtual QCoro::Task<QByteArray> call(QString endpoint, QString method, QByteArray body,
                                         bool sendBearer, bool sendIdempotencyKey,
                                         CallOptions options = {}) = 0;
};

// Base of the endpoint objects: holds the shared caller. A hand-written base of an endpoint
// (for methods that make no RPC call) derives from this and takes the caller the same way.
class EndpointBase {
  public:
    explicit EndpointBase(EndpointCaller& caller) : caller_(&caller) {}

    EndpointCaller& caller() const { return *caller_; }

  private:
    EndpointCaller* caller_;
};

}  // namespace pm::api
