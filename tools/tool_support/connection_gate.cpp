#include "tool_support/connection_gate.h"

#include <algorithm>

namespace pm::tools {

void ConnectionGate::prune() {
    std::erase_if(entries_, [](const Entry& entry) {
        return !entry.socket || entry.socket->state() != QAbstractSocket::ConnectedState;
    });
}

bool ConnectionGate::admit(QTcpSocket* socket) {
    prune();
    if (static_cast<int>(entries_.size()) >= limit_) {
        const auto oldest = std::find_if(entries_.begin(), entries_.end(),
                                         [](const Entry& entry) { return !entry.settled; });
        if (oldest == entries_.end()) {
            return false;
        }
        const QPointer<QTcpSocket> evicted = oldest->socket;
        entries_.erase(oldest);
        evicted->abort();
    }
    entries_.push_back(Entry{.socket = socket});
    return true;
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
