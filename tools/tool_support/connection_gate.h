#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <chrono>
#include <deque>

namespace pm::tools {

// Keeps a server's open connections within its limit, so that clients that only hold
// connections open (a request head that never ends, a body that keeps coming, a stream socket
// that never says hello, a crowd of them opened again as each closes) cannot lock the others
// out. When every place is taken, a new connection closes one that has not settled (sent a whole
// request, or been welcomed on the stream): never a settled one, and a connection that has sent
// nothing yet only while it is new (kSilentGrace) and there is another to close, since its whole
// request may be on its way. Of the others it closes the one the server has read the least of
// for each second it has been open (its head so far, or its head and as much of its body as was
// read): what waits unread counts for nothing, so that a crowd that sends fast gains no place
// by it. The server reads what waits before it asks (HttpListener), so that a client whose
// request came whole is settled first. Only when all have settled is the new one refused.
class ConnectionGate {
  public:
    // How long a connection that has sent nothing is taken for one whose request is on its way.
    static constexpr std::chrono::milliseconds kSilentGrace{1000};

    explicit ConnectionGate(int limit) : limit_(limit) {}

    // Whether every place is taken: the next connection closes one (or is refused).
    bool full();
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
    // The unsettled entry to close for room; end() when all settled.
    std::deque<Entry>::iterator toClose(Clock::time_point now);

    int limit_;
    std::deque<Entry> entries_;  // oldest first
};

}  // namespace pm::tools
