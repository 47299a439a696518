// The floor server's readers of outside input: RPC bodies through the whole call path (with and
// without a signed-in trader), form and query fields, refresh tokens, ID tokens and stream
// frames. The first byte picks the reader; for RPC the second picks the route.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "api/generated/records.h"
#include "core/clock.h"
#include "floor_server/floor_errors.h"
#include "floor_server/floor_state.h"
#include "floor_server/identity_providers.h"
#include "floor_server/rpc_service.h"
#include "floor_server/stream_server.h"

namespace {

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
    QString token() {
        if (state.auth.trader(trader->id) == nullptr) {
            trader = &state.auth.traderFor("github", "fuzz", "fuzz@github.local");
        }
        return state.auth.signIn(*trader).token;
    }

    pm::core::FakeClock clock;
    pm::floor::FloorState state;
    pm::floor::StreamServer stream;
    pm::floor::RpcService rpc;
    pm::floor::Trader* trader = nullptr;
};

Floor& floorServer() {
    static Floor floor;
    return floor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    Floor& floor = floorServer();
    const QByteArray rest(reinterpret_cast<const char*>(data) + 2,
                          static_cast<qsizetype>(size - 2));
    switch (data[0] % 5) {
        case 0: {
            const auto routes = pm::api::serverRoutes();
            const pm::api::ServerRoute& route = routes[data[1] % routes.size()];
            floor.rpc.handle(pm::floor::RpcRequest{
                .endpoint = QString::fromLatin1(route.endpoint),
                .method = QString::fromLatin1(route.method),
                .bearerToken =
                    (data[1] & 0x80) ? std::optional<QString>(floor.token()) : std::nullopt,
                .idempotencyKey = QStringLiteral("key"),
                .body = rest,
            });
            break;
        }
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
