/*
 * Holds an entry for each admitted socket and picks which to give up when a newcomer finds no
 * place. admit() drops dead entries, lets toClose() rank the unsettled ones, and appends the
 * newcomer, which keeps the deque oldest first. received(), settle() and settlePeer() only update
 * what that choice reads.
 */
#include "tool_support/connection_gate.h"

#include <algorithm>

namespace pm::tools {

void ConnectionGate::prune() {
    std::erase_if(entries_, [](const Entry& entry) {
        return !entry.socket || entry.socket->state() != QAbstractSocket::ConnectedState;
    });
}

bool ConnectionGate::full() {
    // Without this, connections that ended by themselves would still take up places.
    prune();
    return static_cast<int>(entries_.size()) >= limit_;
}

std::deque<ConnectionGate::Entry>::iterator ConnectionGate::toClose(Clock::time_point now) {
    auto least = entries_.end();
    auto oldestSilent = entries_.end();
    // Bytes read a microsecond, compared crosswise: a's rate is below b's when
    // a.read * b.age < b.read * a.age. Each counts one byte more, so that of those that sent
    // nothing the older ranks lower. Of equal ones, the older goes.
    qint64 leastRead = 0;
    qint64 leastAge = 1;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->settled) {
            continue;
        }
        const auto open = now - it->openedAt;
        if (it->received == 0 && open < kSilentGrace) {
            if (oldestSilent == entries_.end()) {
                oldestSilent = it;  // entries are oldest first
            }
            continue;
        }
        const qint64 read = it->received + 1;
        const qint64 age = std::max<qint64>(
            1, std::chrono::duration_cast<std::chrono::microseconds>(open).count());
        // With 99 bytes in 2 s against 9 bytes in 1 s, 10 * 2000000 is below 100 * 1000000, so the
        // second is chosen. The strict comparison keeps the earlier entry on a tie.
        if (least == entries_.end() || read * leastAge < leastRead * age) {
            least = it;
            leastRead = read;
            leastAge = age;
        }
    }
    return least != entries_.end() ? least : oldestSilent;
}

bool ConnectionGate::admit(QTcpSocket* socket) {
    const Clock::time_point now = Clock::now();
    if (full()) {
        const auto chosen = toClose(now);
        if (chosen == entries_.end()) {
            return false;
        }
        // Copied out because erase() destroys the entry. It is not null, since full() has just
        // pruned, and what abort() signals runs with the entry already gone.
        const QPointer<QTcpSocket> evicted = chosen->socket;
        entries_.erase(chosen);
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
        // Nothing is pruned here, so an entry's socket may already be deleted.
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
