/*
 * Finds the stream hub through the endpoint's caller on each call and returns the hub's stream;
 * nothing is kept here.
 */
#include "api/stream/exchange_streams.h"

#include "api/stream/legacy_stream_hub.h"
#include "api/stream/stream_hub_owner.h"

namespace pm::api {

core::Stream<MarketFrameWire> ExchangeStreams::floor(const QString& symbol) const {
    return streamHubOf(caller()).exchangeFloor(symbol);
}

core::Stream<AccountFrameWire> ExchangeStreams::account() const {
    return streamHubOf(caller()).exchangeAccount();
}

core::Stream<ChatFrameWire> ChatStreams::room() const {
    return streamHubOf(caller()).chatRoom();
}

}  // namespace pm::api
