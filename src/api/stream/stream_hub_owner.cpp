/*
 * A dynamic_cast looks for the StreamHubOwner side of a caller; a caller without one ends in
 * StateError.
 */
#include "api/stream/stream_hub_owner.h"

#include "api/endpoint_caller.h"
#include "core/errors.h"

namespace pm::api {

LegacyStreamHub& streamHubOf(EndpointCaller& caller) {
    if (auto* owner = dynamic_cast<StreamHubOwner*>(&caller)) {
        return owner->streams();
    }
    throw core::StateError("the endpoint's caller has no live stream hub");
}

}  // namespace pm::api
