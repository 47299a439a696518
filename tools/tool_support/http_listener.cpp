#include "tool_support/http_listener.h"

#include <QPointer>
#include <QTcpSocket>

namespace pm::tools {

HttpListener::HttpListener(const ServerLimits& limits, HttpConnection::Handlers handlers,
                           int writeBytes, QObject* parent)
    : QObject(parent),
      limits_(limits),
      handlers_(std::move(handlers)),
      writeBytes_(writeBytes),
      gate_(limits.maxConnections) {
    server_.setMaxPendingConnections(limits_.maxConnections);
    // Connections wait in the system's queue while the event loop is busy; a burst of them that
    // overflowed it would leave a newcomer waiting a second for its retry.
    server_.setListenBacklogSize(limits_.maxConnections);
    connect(&server_, &QTcpServer::newConnection, this, &HttpListener::acceptSoon);
}

void HttpListener::acceptSoon() {
    if (!acceptQueued_) {
        acceptQueued_ = true;
        QMetaObject::invokeMethod(this, &HttpListener::accept, Qt::QueuedConnection);
    }
}

bool HttpListener::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

void HttpListener::readWaiting() {
    const QList<HttpConnection*> connections =
        findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly);
    for (const QPointer<HttpConnection> connection : connections) {
        if (connection) {
            connection->readWaiting();
        }
    }
}

void HttpListener::accept() {
    acceptQueued_ = false;
    for (int taken = 0; taken < kAcceptBatch; ++taken) {
        QTcpSocket* socket = server_.nextPendingConnection();
        if (socket == nullptr) {
            return;
        }
        // Before a place is made: a client whose request waits whole is read and settled, out
        // of the choice.
        if (gate_.full()) {
            readWaiting();
        }
        if (!gate_.admit(socket)) {
            // Every place is held by a client doing what it came for: refused at once.
            socket->abort();
            delete socket;
            continue;
        }
        auto* connection = new HttpConnection(
            socket,
            {.writeBytes = writeBytes_, .requestTimeout = limits_.requestTimeout, .gate = &gate_},
            handlers_, this);
        connect(connection, &HttpConnection::closed, connection, &QObject::deleteLater);
    }
    if (server_.hasPendingConnections()) {
        acceptSoon();
    }
}

}  // namespace pm::tools
