// The floor server's readers of outside input: RPC bodies through the whole call path (with and
// without a signed-in trader), form and query fields, refresh tokens, ID tokens and stream
// frames. The first byte picks the reader.
//
// For RPC the second byte picks the route (its top bit: with the trader's token) and the third
// moves the floor on before the request, as a trader's requests meet a floor that goes on between
// them: its low four bits are market steps (a quarter of a second each; the market moves and the
// accounts fill what the touch reached), its bit 0x40 lets a day pass first (the idempotency
// window, the day's roll). Each request has an idempotency key of its own, as the terminal gives
// every request, so that order entry, the risk check and fills run each time; bit 0x80 of the
// third byte sends the last request's key again instead (the remembered reply, or the refusal of
// a key used for another request). The rest is the body.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "api/generated/records.h"
#include "core/clock.h"
#include "floor_server/floor_errors.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_state.h"
#include "floor_server/identity_providers.h"
#include "floor_server/rpc_service.h"
#include "floor_server/stream_server.h"

namespace floor_requests_fuzz {

// RPC requests a floor takes before it starts afresh: resting orders, sessions and remembered
// replies grow with them, and every step goes over the orders.
constexpr int kRequestsPerFloor = 2000;

struct Floor {
    Floor()
        : clock(1767607230000),
          state(options(), clock, QUrl("http://127.0.0.1:1/")),
          stream(state),
          rpc(state, stream) {
        trader = &state.auth.traderFor("github", "fuzz", "fuzz@github.local");
    }
    static pm::floor::FloorOptions options() {
        pm::floor::FloorOptions o;
        o.historyDays = 0;
        o.dataDir = QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR);
        return o;
    }
    // The trader's access token, signed in again once it no longer holds (it lasts minutes of
    // the floor's clock) or the trader deleted the account.
    QString token() {
        if (state.auth.trader(trader->id) == nullptr) {
            trader = &state.auth.traderFor("github", "fuzz", "fuzz@github.local");
            accessToken.clear();
        }
        if (accessToken.isEmpty() ||
            state.auth.check(accessToken) != pm::floor::TokenCheck::valid) {
            accessToken = state.auth.signIn(*trader).token;
        }
        return accessToken;
    }
    // The floor a quarter of a second on per step, as its timer steps it.
    void step(int steps) {
        for (int i = 0; i < steps; ++i) {
            clock.advance(std::chrono::milliseconds(pm::floor::FloorMarket::kStepMs));
            const std::int64_t now = clock.nowMilliseconds();
            state.market.step(now);
            state.accounts.step(now);
        }
    }

    pm::core::FakeClock clock;
    pm::floor::FloorState state;
    pm::floor::StreamServer stream;
    pm::floor::RpcService rpc;
    pm::floor::Trader* trader = nullptr;
    QString accessToken;
    int requests = 0;
    long keys = 0;  // the idempotency keys given
};

std::unique_ptr<Floor>& floorServer() {
    static std::unique_ptr<Floor> floor = std::make_unique<Floor>();
    if (floor->requests >= kRequestsPerFloor) {
        floor = std::make_unique<Floor>();
    }
    return floor;
}

void rpcRequest(Floor& floor, std::uint8_t route, std::uint8_t moves, const QByteArray& body) {
    if ((moves & 0x40) != 0) {
        floor.clock.advance(std::chrono::hours(24));
    }
    floor.step(moves & 0x0f);
    if ((moves & 0x80) == 0 || floor.keys == 0) {
        ++floor.keys;
    }
    const auto routes = pm::api::serverRoutes();
    const pm::api::ServerRoute& chosen = routes[(route & 0x7f) % routes.size()];
    ++floor.requests;
    floor.rpc.handle(pm::floor::RpcRequest{
        .endpoint = QString::fromLatin1(chosen.endpoint),
        .method = QString::fromLatin1(chosen.method),
        .bearerToken = (route & 0x80) ? std::optional<QString>(floor.token()) : std::nullopt,
        .idempotencyKey = QStringLiteral("key-%1").arg(floor.keys),
        .body = body,
    });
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
            if (size >= 3) {
                rpcRequest(floor, data[1], data[2], rest.mid(1));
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
