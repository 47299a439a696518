#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <chrono>
#include <deque>

namespace pm::tools {

// Keeps a server's open connections within its limit, so that clients that only hold
// connections open (a request head that never ends, a stream socket that never says hello, a
// crowd of them opened again as each closes) cannot lock the others out. When every place is
// taken, a new connection closes the one that has sent the least for the longest among those
// that have not settled (sent a whole request, or been welcomed on the stream): the fewest bytes
// for each second it has been open, what waits unread on the socket counted, each counted one
// byte more so that one just opened and not yet read ranks above a stale one. A client that
// sends its whole request at once is read and settled before it could rank last. Only when all
// have settled is the new one refused.
class ConnectionGate {
  public:
    explicit ConnectionGate(int limit) : limit_(limit) {}

    // A connection just accepted: whether it may stay (the caller closes it otherwise).
    bool admit(QTcpSocket* socket);
    // The connection on `socket` has read `bytes` more of its request.
    void received(const QTcpSocket* socket, qint64 bytes);
    // The connection on `socket` is doing what it came for: it is never closed to make room.
    void settle(const QTcpSocket* socket);
    // The same for the socket of this peer: a socket handed on to the WebSocket server, which
    // keeps it out of sight.
    void settlePeer(const QHostAddress& address, quint16 port);
    // Connections open now.
    int open();

  private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        QPointer<QTcpSocket> socket;
        Clock::time_point openedAt;
        qint64 received = 0;
        bool settled = false;
    };
    void prune();
    // The unsettled entry that has sent the least for the longest; end() when all settled.
    std::deque<Entry>::iterator leastSending(Clock::time_point now);

    int limit_;
    std::deque<Entry> entries_;  // oldest first
};

}  // namespace pm::tools
