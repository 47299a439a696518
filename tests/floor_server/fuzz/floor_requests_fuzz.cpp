// The floor server's readers of outside input: RPC requests through the whole call path (with and
// without a signed-in trader), form and query fields, refresh tokens, ID tokens and stream
// frames. The first byte picks the reader. For RPC the rest is a run of requests, each naming its
// route ("exchange/place"), as floor_requests_floor.h reads it; the requests meet a floor that
// goes on between them and between inputs, as a trader's requests do. The other readers take
// what follows the second byte.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "api/generated/records.h"
#include "floor_requests_floor.h"
#include "floor_server/floor_errors.h"
#include "floor_server/identity_providers.h"

namespace floor_requests_fuzz {

// RPC requests a floor takes before it starts afresh: resting orders, sessions and remembered
// replies grow with them, and every step goes over the orders.
constexpr int kRequestsPerFloor = 2000;

std::unique_ptr<Floor>& floorServer() {
    static std::unique_ptr<Floor> floor = std::make_unique<Floor>();
    if (floor->requests >= kRequestsPerFloor) {
        floor = std::make_unique<Floor>();
    }
    return floor;
}

}  // namespace floor_requests_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace floor_requests_fuzz;
    if (size < 2) {
        return 0;
    }
    Floor& floor = *floorServer();
    const QByteArray rest(reinterpret_cast<const char*>(data) + 2,
                          static_cast<qsizetype>(size - 2));
    switch (data[0] % 5) {
        case 0:
            for (const Request& request :
                 readRequests(QByteArrayView(data + 1, static_cast<qsizetype>(size - 1)))) {
                floor.send(request);
            }
            break;
        case 1:
            pm::floor::parseFields(rest);
            break;
        case 2:
            try {
                floor.state.auth.refresh(QString::fromUtf8(rest));
            } catch (const pm::floor::Refusal&) {
            }
            break;
        case 3:
            floor.state.identity.verifyGoogle(QString::fromUtf8(rest), QString::fromUtf8(rest));
            floor.state.identity.redeemApple(QString::fromUtf8(rest), QString::fromUtf8(rest),
                                             QString::fromUtf8(rest));
            break;
        default:
            try {
                pm::api::PbClientFrame::fromBuffer(rest);
            } catch (const std::exception&) {
            }
            break;
    }
    return 0;
}
