#pragma once

// The hand-written halves of the exchange and chat endpoints: their live streams, which make no
// RPC call but come from the client's stream hub. Each call gives a new single-listener stream;
// listening takes the channels it needs and cancelling releases them.

#include <QString>

#include "api/endpoint_caller.h"
#include "api/generated/records.h"
#include "core/stream.h"

namespace pm::api {

class ExchangeStreams : public EndpointBase {
  public:
    explicit ExchangeStreams(EndpointCaller& caller) : EndpointBase(caller) {}

    // A contract's MarketFrameWire frames, from its "symbol/<SYMBOL>" channel and "market".
    core::Stream<MarketFrameWire> floor(const QString& symbol) const;
    // AccountFrameWire frames, from "account" and "market".
    core::Stream<AccountFrameWire> account() const;
};

class ChatStreams : public EndpointBase {
  public:
    explicit ChatStreams(EndpointCaller& caller) : EndpointBase(caller) {}

    // The floor chat's frames: one snapshot, then each server frame as it comes.
    core::Stream<ChatFrameWire> room() const;
};

}  // namespace pm::api
