#pragma once

// The floor of the floor_requests fuzz target, and how it reads a run of RPC requests: shared by
// the harness and the test that holds its corpus to order entry (floor_requests_corpus_test.cpp).
//
// A run is request after request, each
//   [moves] [name length] [name] [body length, 2 bytes little-endian] [body]
// The name is the route's, "<endpoint>/<method>" ("exchange/place"), looked up by name in the
// route table, so that a route added anywhere in the table leaves every other where it was; a name
// the table does not hold goes to the floor as it is, which answers that it serves no such method.
// The moves byte: its low four bits are market steps before the request (a quarter of a second
// each: the market moves and the accounts fill what the touch reached), 0x20 sends the trader's
// access token, 0x40 lets a day pass first (the idempotency window, the day's roll), and 0x80
// sends the last request's idempotency key again instead of a key of its own (the remembered
// reply, or the refusal of a key used for another request). A body longer than what is left takes
// what is left. In a body, a string field "$order" stands for the id of the trader's newest
// working order, so that a run places an order and then modifies or cancels it on any floor.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "api/generated/records.h"
#include "core/clock.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_state.h"
#include "floor_server/rpc_service.h"
#include "floor_server/stream_server.h"
#include "server_methods.h"
#include "support/fuzz_check.h"

namespace floor_requests_fuzz {

// One request of a run.
struct Request {
    std::uint8_t moves = 0;
    QByteArray name;  // "<endpoint>/<method>"
    QByteArray body;
};

// The requests of one input: enough for an order and what follows it (a fill, a change, a
// cancel), few enough that an input stays quick.
constexpr std::size_t kMostRequests = 16;

inline std::vector<Request> readRequests(QByteArrayView run) {
    std::vector<Request> requests;
    qsizetype at = 0;
    while (at + 2 <= run.size() && requests.size() < kMostRequests) {
        Request request;
        request.moves = static_cast<std::uint8_t>(run[at]);
        const qsizetype nameLength = static_cast<std::uint8_t>(run[at + 1]);
        at += 2;
        request.name = run.sliced(at, std::min(nameLength, run.size() - at)).toByteArray();
        at += request.name.size();
        qsizetype bodyLength = 0;
        if (at + 2 <= run.size()) {
            bodyLength = static_cast<std::uint8_t>(run[at]) |
                         (static_cast<qsizetype>(static_cast<std::uint8_t>(run[at + 1])) << 8);
            at += 2;
        } else {
            at = run.size();
        }
        request.body = run.sliced(at, std::min(bodyLength, run.size() - at)).toByteArray();
        at += request.body.size();
        requests.push_back(std::move(request));
    }
    return requests;
}

// The route of a name in `routes`, else none.
inline const pm::api::ServerRoute* routeNamed(std::span<const pm::api::ServerRoute> routes,
                                              const QByteArray& name) {
    for (const pm::api::ServerRoute& route : routes) {
        if (name == QByteArray(route.endpoint) + '/' + route.method) {
            return &route;
        }
    }
    return nullptr;
}

struct Floor {
    Floor()
        : clock(1767607230000),
          state(options(), clock, QUrl("http://127.0.0.1:1/")),
          stream(state),
          rpc(state, stream) {
        trader = signUp();
    }
    static pm::floor::FloorOptions options() {
        pm::floor::FloorOptions o;
        o.historyDays = 0;
        o.dataDir = QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR);
        return o;
    }
    QUuid signUp() { return state.auth.traderFor("github", "fuzz", "fuzz@github.local").id; }
    // The trader's access token, signed in again once it no longer holds (it lasts minutes of
    // the floor's clock) or the trader deleted the account, who then signs up again.
    QString token() {
        if (state.auth.trader(trader) == nullptr) {
            trader = signUp();
            accessToken.clear();
        }
        if (accessToken.isEmpty() ||
            state.auth.check(accessToken) != pm::floor::TokenCheck::valid) {
            accessToken = state.auth.signIn(*state.auth.trader(trader)).token;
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

    // The body with "$order" standing for the trader's newest working order.
    QByteArray withOrder(QByteArray body) const {
        static const QByteArray placeholder = QByteArray("\x06$order", 7);
        if (!body.contains(placeholder)) {
            return body;
        }
        const auto orders = state.accounts.state(trader).orders;
        if (orders.empty()) {
            return body;
        }
        const QByteArray id = orders.back().id.toUtf8().left(127);
        return body.replace(placeholder, char(id.size()) + id);
    }

    using Routes = std::span<const pm::api::ServerRoute>;

    // Sends the request as the terminal does (an idempotency key of its own unless it says the
    // last again), to the route the name finds in `routes`.
    pm::floor::RpcReply send(const Request& request, Routes routes = pm::api::serverRoutes()) {
        const bool dayPasses = (request.moves & 0x40) != 0;
        if (dayPasses) {
            clock.advance(std::chrono::hours(24));
        }
        step(request.moves & 0x0f);
        const bool sameKey = (request.moves & 0x80) != 0 && keys > 0;
        if (!sameKey) {
            ++keys;
        }
        const pm::api::ServerRoute* route = routeNamed(routes, request.name);
        const qsizetype slash = request.name.lastIndexOf('/');
        const bool signedIn = (request.moves & 0x20) != 0;
        const QByteArray body = withOrder(request.body);
        ++requests;
        const pm::floor::RpcReply reply = rpc.handle(pm::floor::RpcRequest{
            .endpoint = route != nullptr ? QString::fromLatin1(route->endpoint)
                                         : QString::fromUtf8(request.name.left(slash)),
            .method = route != nullptr ? QString::fromLatin1(route->method)
                                       : QString::fromUtf8(request.name.mid(slash + 1)),
            .bearerToken = signedIn ? std::optional<QString>(token()) : std::nullopt,
            .idempotencyKey = QStringLiteral("key-%1").arg(keys),
            .body = body,
        });
        Sent sent{.name = request.name,
                  .body = body,
                  .signedIn = signedIn,
                  .trader = trader,
                  .reply = reply};
        const bool again = sameKey && !dayPasses && route != nullptr && route->change;
        checkPromises(sent, again);
        last = std::move(sent);
        return reply;
    }

    // What the last request was and got.
    struct Sent {
        QByteArray name;
        QByteArray body;
        bool signedIn = false;
        QUuid trader;
        pm::floor::RpcReply reply;
        // The floor keeps a reply of work that ran, not a refusal of the token.
        bool repeatable() const { return reply.status == 200 || reply.status == 400; }
        bool sameAs(const Sent& other) const {
            return name == other.name && body == other.body && signedIn == other.signedIn &&
                   trader == other.trader;
        }
    };

    // The floor answers what it cannot take with a refusal, never an internal error, and a
    // request sent `again` with its key within the day gets the first reply.
    void checkPromises(const Sent& sent, bool again) const {
        if (again && last && last->repeatable() && last->sameAs(sent)) {
            pm::test::fuzzCheck(
                sent.reply.status == last->reply.status && sent.reply.body == last->reply.body,
                "a request sent again with its idempotency key gets the first reply");
        }
        pm::test::fuzzCheck(sent.reply.status != 500,
                            "the floor answers a request with a refusal, not an internal error");
    }

    pm::core::FakeClock clock;
    pm::floor::FloorState state;
    pm::floor::StreamServer stream;
    pm::floor::RpcService rpc;
    QUuid trader;  // the trader the harness signs in as
    QString accessToken;
    int requests = 0;
    long keys = 0;  // the idempotency keys given
    std::optional<Sent> last;
};

}  // namespace floor_requests_fuzz
