#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QWebSocket>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "api/generated/records.h"
#include "floor_server/floor_state.h"

namespace pm::floor {

// A fault the control endpoint asks for once, on the next delta of a channel, for every socket.
enum class OneShotFault { drop, reorder, close, stall };

// The live stream at "v2/stream": one WebSocket per client, binary Protocol Buffers frames.
// A socket says hello with its access token and is welcomed (or closed with tokenExpired or
// tokenInvalid); it then subscribes channels and gets a snapshot of each, followed by deltas
// ("market", "symbol/<S>") or whole snapshots ("account"). Sequence numbers are per channel and
// shared by every socket, so that a delta is encoded once however many sockets hold the channel;
// a snapshot carries the channel's current number and the next delta that number + 1.
// A socket's frames and messages are at most the limits' largest WebSocket message, and a socket
// that has not said hello within the hello timeout is closed.
class StreamServer : public QObject {
    Q_OBJECT

  public:
    explicit StreamServer(FloorState& state, QObject* parent = nullptr);
    ~StreamServer() override;

    void accept(std::unique_ptr<QWebSocket> socket);
    // Called when a socket is welcomed (its hello held a valid token).
    void setOnWelcomed(std::function<void(const QWebSocket&)> onWelcomed) {
        onWelcomed_ = std::move(onWelcomed);
    }

    // One market step: deltas to every subscriber, then the token check of every socket.
    void publish(const std::vector<ContractStep>& steps);
    // A contract left or joined the catalog (the epoch has already moved).
    void delisted(const QString& symbol, std::int64_t finalTicks);
    void listed(const QString& symbol);
    // Closes every socket of the trader with the reason.
    void closeTrader(const QUuid& traderId, api::PbCloseReason reason, const QString& message);
    // Closes every socket with the reason, e.g. serverRestart at shutdown.
    void closeAll(api::PbCloseReason reason, const QString& message);
    void injectFault(OneShotFault fault, const QString& channel);
    // Sends the chat frames the room queued, and an "online" frame when the number of welcomed
    // sockets changed since the last chat frame.
    void flushChat();

    int socketCount() const;
    int welcomedCount() const;
    std::int64_t framesSent() const { return framesSent_; }

  private:
    struct Client;

    void onMessage(Client& client, const QByteArray& bytes);
    void onHello(Client& client, const api::PbHello& hello);
    void onRefresh(Client& client, const api::PbRefresh& refresh);
    void onSubscribe(Client& client, const QString& channel);
    void refuse(Client& client, const QString& channel, api::PbSubscribeRefusal reason);
    void closeWith(Client& client, api::PbCloseReason reason, const QString& message);
    void checkToken(Client& client);
    void sendAccount(Client& client);
    QByteArray deltaFrame(const QString& channel, const std::vector<ContractStep>& steps,
                          QHash<QString, const ContractStep*>& bySymbol);
    QByteArray marketSnapshot() const;
    void sendDelta(Client& client, const QString& channel, const QByteArray& frame);
    void send(Client& client, const QByteArray& frame);
    void sweep();

    FloorState& state_;
    std::vector<std::unique_ptr<Client>> clients_;
    QHash<QString, std::int64_t> channelSeq_;
    QHash<QString, OneShotFault> oneShotFaults_;
    std::vector<QString> removedSymbols_;  // for the next market delta
    bool epochMoved_ = false;
    std::int64_t framesSent_ = 0;
    bool sweepQueued_ = false;
    int chatOnline_ = -1;  // the online count of the last chat frame
    std::function<void(const QWebSocket&)> onWelcomed_;
};

}  // namespace pm::floor
