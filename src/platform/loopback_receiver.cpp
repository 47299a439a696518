#include "platform/loopback_receiver.h"

#include <QTimer>

#include <algorithm>

#include <sys/ioctl.h>

namespace pm::platform {

namespace {

// Pauses after the system refused a connection (no descriptor free at that moment) before the
// server accepts again: a server that stopped for good would leave the browser waiting.
constexpr std::chrono::milliseconds kAcceptRetry{100};

bool hasWaiting(QTcpSocket& socket) {
    int queued = 0;
    const qintptr descriptor = socket.socketDescriptor();
    return descriptor >= 0 && ::ioctl(static_cast<int>(descriptor), FIONREAD, &queued) == 0 &&
           queued > 0;
}

}  // namespace

LoopbackReceiver::LoopbackReceiver(Reader reader, core::TimerFactory& timers)
    : reader_(std::move(reader)), timers_(timers) {
    // Few taken off the system's queue at a time, so that what came on those already held is
    // read between them. The queue itself is long: a crowd that keeps it full would have the
    // system drop the browser's connection (to try again a second or more later) rather than
    // queue it behind them.
    server_.setMaxPendingConnections(kAcceptBatch);
    server_.setListenBacklogSize(kListenBacklog);
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackReceiver::acceptSoon);
    connect(&server_, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(kAcceptRetry, this, [this] { server_.resumeAccepting(); });
    });
}

LoopbackReceiver::~LoopbackReceiver() {
    // The server's sockets close with it, after this receiver's list is gone: their signals
    // must not reach it.
    server_.disconnect(this);
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
        QObject::disconnect(socket, nullptr, this, nullptr);
    }
}

bool LoopbackReceiver::listen() {
    return server_.listen(QHostAddress::LocalHost, 0);
}

void LoopbackReceiver::acceptSoon() {
    if (!acceptQueued_) {
        acceptQueued_ = true;
        QMetaObject::invokeMethod(this, &LoopbackReceiver::accept, Qt::QueuedConnection);
    }
}

void LoopbackReceiver::accept() {
    acceptQueued_ = false;
    for (int taken = 0; taken < kAcceptBatch; ++taken) {
        QTcpSocket* socket = server_.nextPendingConnection();
        if (socket == nullptr) {
            return;
        }
        if (static_cast<int>(unfinished_.size()) >= kMaxUnfinished) {
            readWaiting();
        }
        if (static_cast<int>(unfinished_.size()) >= kMaxUnfinished) {
            makeRoom();
        }
        hold(socket);
    }
    if (server_.hasPendingConnections()) {
        acceptSoon();
    }
}

void LoopbackReceiver::hold(QTcpSocket* socket) {
    const QPointer<QTcpSocket> guarded(socket);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    watch(socket);
    // Closed from the event loop, when it is still unfinished then: the timer's own callback
    // must not end the timer.
    core::Timer deadline = timers_.singleShot(kHeadTimeout, [this, guarded] {
        QMetaObject::invokeMethod(
            this,
            [this, guarded] {
                if (guarded && find(guarded) != unfinished_.end()) {
                    guarded->abort();
                }
            },
            Qt::QueuedConnection);
    });
    unfinished_.push_back(Unfinished{.socket = guarded,
                                     .received = {},
                                     .openedAt = Clock::now(),
                                     .deadline = std::move(deadline)});
    // Its request may have come with it.
    if (hasWaiting(*socket)) {
        socket->waitForReadyRead(0);
    }
}

std::list<LoopbackReceiver::Unfinished>::iterator LoopbackReceiver::find(const QTcpSocket* socket) {
    return std::find_if(unfinished_.begin(), unfinished_.end(),
                        [socket](const Unfinished& entry) { return entry.socket == socket; });
}

void LoopbackReceiver::readMore(QTcpSocket* socket) {
    const auto entry = find(socket);
    if (entry == unfinished_.end()) {
        return;
    }
    entry->received.append(socket->readAll());
    if (entry->received.size() > kMaxHeadBytes) {
        unfinished_.erase(entry);
        socket->abort();
        return;
    }
    const QByteArray received = entry->received;
    // The reader may answer, keep or close the socket; what it does is not this receiver's
    // business.
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (reader_(*socket, received)) {
        forget(socket);
        return;
    }
    watch(socket);
}

void LoopbackReceiver::watch(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readMore(socket); });
}

void LoopbackReceiver::forget(const QTcpSocket* socket) {
    const auto entry = find(socket);
    if (entry != unfinished_.end()) {
        unfinished_.erase(entry);
    }
}

void LoopbackReceiver::readWaiting() {
    QList<QPointer<QTcpSocket>> held;
    for (const Unfinished& entry : unfinished_) {
        held.append(entry.socket);
    }
    for (const QPointer<QTcpSocket>& socket : held) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState && hasWaiting(*socket)) {
            socket->waitForReadyRead(0);
        }
    }
}

void LoopbackReceiver::makeRoom() {
    const Clock::time_point now = Clock::now();
    auto chosen = std::find_if(unfinished_.begin(), unfinished_.end(), [&](const Unfinished& e) {
        return !e.received.isEmpty() || now - e.openedAt >= kSilentGrace;
    });
    if (chosen == unfinished_.end()) {
        chosen = unfinished_.begin();
    }
    const QPointer<QTcpSocket> socket = chosen->socket;
    unfinished_.erase(chosen);
    if (socket) {
        socket->abort();
    }
}

}  // namespace pm::platform
