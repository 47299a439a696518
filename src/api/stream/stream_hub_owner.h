#pragma once

namespace pm::api {

class LegacyStreamHub;
class EndpointCaller;

// Implemented by the client's shared caller, which owns the stream session and the hub: the
// endpoints' stream methods reach the hub through it.
class StreamHubOwner {
  public:
    virtual ~StreamHubOwner() = default;
    virtual LegacyStreamHub& streams() = 0;
};

// The hub of the caller's client; throws core::StateError when the caller has none.
LegacyStreamHub& streamHubOf(EndpointCaller& caller);

}  // namespace pm::api
