#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "core/ordered_map.h"
#include "floor_server/floor_backtests.h"
#include "floor_server/floor_state.h"
#include "server_methods.h"

namespace pm::floor {

class StreamServer;

struct RpcReply {
    int status = 200;
    QByteArray contentType = "application/x-protobuf";
    QByteArray body;
};

struct RpcRequest {
    QString endpoint;
    QString method;
    std::optional<QString> bearerToken;
    std::optional<QString> idempotencyKey;
    QByteArray body;
};

// POST "rpc/<endpoint>/<method>": finds the method in the generated table, checks the bearer
// token, replays the first reply of an idempotency key seen again for the same trader and
// method, runs the method and maps its outcome to the statuses the client knows (200 with the
// encoded reply, 400 with the error envelope, 401, 404 for a method not served).
class RpcService {
  public:
    RpcService(FloorState& state, StreamServer& stream);

    RpcReply handle(const RpcRequest& request);
    // The same, with a reply that may come later (a backtest, run on a worker): `done` is called
    // once, now or later on this thread, and says whether the reply reached the caller (a
    // connection closed meanwhile drops it).
    using Done = std::function<bool(const RpcReply&)>;
    void handleLater(const RpcRequest& request, Done done);
    // Whether a method replies later.
    static bool repliesLater(QStringView endpoint, QStringView method);
    FloorBacktests& backtests() { return backtests_; }

    // How many times a method ran (not replayed), for tests and diagnostics.
    std::int64_t runs(const QString& endpoint, const QString& method) const;

  private:
    struct Remembered {
        QByteArray requestHash;
        RpcReply reply;
        std::int64_t expiresMs = 0;
    };

    RpcReply run(const RpcRequest& request, const api::ServerRoute& route,
                 const std::optional<Grant>& grant);
    // The bot's report, with today's replay from a worker when the bot ran today.
    void reportLater(const Trader& trader, const RpcRequest& request, Done done);
    void forgetStale();

    FloorState& state_;
    StreamServer& stream_;
    std::unordered_map<QString, Remembered, core::KeyHash> remembered_;
    std::unordered_map<QString, std::int64_t, core::KeyHash> runs_;
    // Replies still to come, by idempotency scope: a same-key request meanwhile waits for them.
    std::unordered_map<QString, std::vector<Done>, core::KeyHash> waiting_;
    FloorBacktests backtests_;
};

// The error envelope of a 400 reply.
RpcReply errorReply(int status, const QString& code, const QByteArray& payload,
                    const QString& message);

}  // namespace pm::floor
