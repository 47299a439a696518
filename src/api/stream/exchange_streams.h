#pragma once

// The hand-written half of the exchange endpoint: its two live streams, which make no RPC call
// but come from the client's stream hub.

#include <QString>

#include "api/endpoint_caller.h"
#include "api/stream/stream_hub_owner.h"

namespace pm::api {

class ExchangeStreams : public EndpointBase {
  public:
    explicit ExchangeStreams(EndpointCaller& caller) : EndpointBase(caller) {}
};

}  // namespace pm::api
