#include "tool_support/connection_gate.h"

#include <sys/ioctl.h>

#include <algorithm>

namespace pm::tools {

namespace {

// What the client has sent that the server has not read yet: the socket's own buffer and the
// system's queue.
qint64 unread(QTcpSocket& socket) {
    int queued = 0;
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0 || ::ioctl(static_cast<int>(descriptor), FIONREAD, &queued) != 0) {
        queued = 0;
    }
    return socket.bytesAvailable() + queued;
}

}  // namespace

void ConnectionGate::prune() {
    std::erase_if(entries_, [](const Entry& entry) {
        return !entry.socket || entry.socket->state() != QAbstractSocket::ConnectedState;
    });
}

std::deque<ConnectionGate::Entry>::iterator ConnectionGate::leastSending(Clock::time_point now) {
    auto least = entries_.end();
    // Bytes a microsecond, compared crosswise: a's rate is below b's when
    // a.sent * b.age < b.sent * a.age. Of equal ones, the older goes.
    qint64 leastSent = 0;
    qint64 leastAge = 1;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->settled) {
            continue;
        }
        const qint64 sent = it->received + unread(*it->socket) + 1;
        const qint64 age = std::max<qint64>(
            1, std::chrono::duration_cast<std::chrono::microseconds>(now - it->openedAt).count());
        if (least == entries_.end() || sent * leastAge < leastSent * age) {
            least = it;
            leastSent = sent;
            leastAge = age;
        }
    }
    return least;
}

bool ConnectionGate::admit(QTcpSocket* socket) {
    prune();
    const Clock::time_point now = Clock::now();
    if (static_cast<int>(entries_.size()) >= limit_) {
        const auto least = leastSending(now);
        if (least == entries_.end()) {
            return false;
        }
        const QPointer<QTcpSocket> evicted = least->socket;
        entries_.erase(least);
        evicted->abort();
    }
    entries_.push_back(Entry{.socket = socket, .openedAt = now});
    return true;
}

void ConnectionGate::received(const QTcpSocket* socket, qint64 bytes) {
    for (Entry& entry : entries_) {
        if (entry.socket == socket) {
            entry.received += bytes;
        }
    }
}

void ConnectionGate::settle(const QTcpSocket* socket) {
    for (Entry& entry : entries_) {
        if (entry.socket == socket) {
            entry.settled = true;
        }
    }
}

void ConnectionGate::settlePeer(const QHostAddress& address, quint16 port) {
    for (Entry& entry : entries_) {
        if (entry.socket && entry.socket->peerPort() == port &&
            entry.socket->peerAddress() == address) {
            entry.settled = true;
        }
    }
}

int ConnectionGate::open() {
    prune();
    return static_cast<int>(entries_.size());
}

}  // namespace pm::tools
