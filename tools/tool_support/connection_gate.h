#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <deque>

namespace pm::tools {

// Keeps a server's open connections within its limit, so that clients that only hold
// connections open (a request head that never ends, a stream socket that never says hello)
// cannot lock the others out: when every place is taken, a new connection closes the oldest one
// that has not settled (sent a whole request, or been welcomed on the stream); only when all
// have settled is the new one refused.
class ConnectionGate {
  public:
    explicit ConnectionGate(int limit) : limit_(limit) {}

    // A connection just accepted: whether it may stay (the caller closes it otherwise).
    bool admit(QTcpSocket* socket);
    // The connection on `socket` is doing what it came for: it is never closed to make room.
    void settle(const QTcpSocket* socket);
    // The same for the socket of this peer: a socket handed on to the WebSocket server, which
    // keeps it out of sight.
    void settlePeer(const QHostAddress& address, quint16 port);
    // Connections open now.
    int open();

  private:
    struct Entry {
        QPointer<QTcpSocket> socket;
        bool settled = false;
    };
    void prune();

    int limit_;
    std::deque<Entry> entries_;  // oldest first
};

}  // namespace pm::tools
