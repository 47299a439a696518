/*
 * Accepts WebSocket clients on the loopback address and keeps one record per connection, which
 * stays after its socket has gone, so a test can still read what a closed client sent. The
 * socket's signals, wired as each connection is accepted, fill the record and clear its open flag;
 * the queries and senders look it up by index. Nothing is accepted or recorded unless the event
 * loop runs, and the wait functions run it while they poll their condition.
 */
#include "support/ws_test_server.h"

#include <QHostAddress>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace pm::test {

WsTestServer::WsTestServer(QObject* parent)
    : QObject(parent),
      server_(new QWebSocketServer(QStringLiteral("ws-test-server"),
                                   QWebSocketServer::NonSecureMode, this)) {
    // Port 0 lets the system pick a free port, so parallel test processes don't collide; port()
    // reports the one chosen.
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        qFatal("ws test server: cannot listen on 127.0.0.1: %s",
               qPrintable(server_->errorString()));
    }
    connect(server_, &QWebSocketServer::newConnection, this, &WsTestServer::onNewConnection);
}

WsTestServer::~WsTestServer() {
    for (auto& connection : connections_) {
        if (connection->socket) {
            // abort() can emit disconnected, so the handlers are cut off first and no
            // connectionClosed goes out during destruction.
            connection->socket->disconnect(this);
            connection->socket->abort();
        }
    }
    server_->close();
}

quint16 WsTestServer::port() const {
    return server_->serverPort();
}

QUrl WsTestServer::url(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(path);
    return url;
}

void WsTestServer::setBinaryHandler(BinaryHandler handler) {
    handler_ = std::move(handler);
}

void WsTestServer::setRejectConnections(bool reject) {
    reject_ = reject;
}

int WsTestServer::openConnectionCount() const {
    int count = 0;
    for (const auto& connection : connections_) {
        count += connection->open ? 1 : 0;
    }
    return count;
}

// False both for a closed connection and for an index that was never accepted; waitForClosed tells
// the two apart.
bool WsTestServer::isOpen(int connection) const {
    const Connection* c = at(connection);
    return c != nullptr && c->open;
}

QUrl WsTestServer::requestUrl(int connection) const {
    const Connection* c = at(connection);
    return c ? c->requestUrl : QUrl();
}

QList<QByteArray> WsTestServer::binaryMessages(int connection) const {
    const Connection* c = at(connection);
    return c ? c->binary : QList<QByteArray>();
}

QList<QString> WsTestServer::textMessages(int connection) const {
    const Connection* c = at(connection);
    return c ? c->text : QList<QString>();
}

void WsTestServer::sendBinary(const QByteArray& message, int connection) {
    Connection* c = at(connection);
    if (c != nullptr && c->open && c->socket) {
        c->socket->sendBinaryMessage(message);
        // flush() hands the frame to the system as far as it can now, without waiting for the
        // event loop's next turn.
        c->socket->flush();
    }
}

void WsTestServer::sendText(const QString& message, int connection) {
    Connection* c = at(connection);
    if (c != nullptr && c->open && c->socket) {
        c->socket->sendTextMessage(message);
        c->socket->flush();
    }
}

// Only starts the closing: the record counts as open until the socket reports disconnected, so a
// test waits with waitForClosed before it checks.
void WsTestServer::close(int connection, QWebSocketProtocol::CloseCode code,
                         const QString& reason) {
    Connection* c = at(connection);
    if (c != nullptr && c->open && c->socket) {
        c->socket->close(code, reason);
    }
}

void WsTestServer::abort(int connection) {
    Connection* c = at(connection);
    if (c != nullptr && c->open && c->socket) {
        c->socket->abort();
    }
}

bool WsTestServer::waitForConnections(int count, int timeoutMs) {
    return waitUntil([&] { return connectionCount() >= count; }, timeoutMs);
}

bool WsTestServer::waitForBinaryMessages(int count, int connection, int timeoutMs) {
    // The index is resolved anew at each poll, so with -1 a client that connects during the wait
    // becomes the one whose messages are counted.
    return waitUntil([&] { return binaryMessages(connection).size() >= count; }, timeoutMs);
}

bool WsTestServer::waitForClosed(int connection, int timeoutMs) {
    // The null check keeps a wait that starts before any client has connected from taking "no
    // connection" for "closed".
    return waitUntil([&] { return at(connection) != nullptr && !isOpen(connection); }, timeoutMs);
}

bool WsTestServer::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

void WsTestServer::onNewConnection() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        // Records are only ever appended, so this index stays valid for the server's whole life,
        // and the handlers below capture it and use at(index) without a null check.
        const int index = static_cast<int>(connections_.size());
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->requestUrl = socket->requestUrl();
        connections_.push_back(std::move(connection));
        socket->setParent(this);

        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, index](const QByteArray& message) {
                    Connection* c = at(index);
                    c->binary.append(message);
                    allBinary_.append(message);
                    emit binaryReceived(index, message);
                    // Runs last, so a handler that reads binaryMessages() finds this message
                    // already there.
                    if (handler_) {
                        handler_(*this, index, message);
                    }
                });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, index](const QString& message) { at(index)->text.append(message); });
        connect(socket, &QWebSocket::disconnected, this, [this, index] {
            Connection* c = at(index);
            if (c->open) {
                c->open = false;
                emit connectionClosed(index);
            }
            if (c->socket) {
                // The socket is still emitting its signal here, so it is deleted later from the
                // event loop; the record's QPointer then becomes null.
                c->socket->deleteLater();
            }
        });

        emit connectionOpened(index);
        // A refused client still gets a record and a connectionOpened, and sees its handshake
        // succeed before the close.
        if (reject_) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        }
    }
}

// Any negative index means the latest connection: with three accepted, -1 gives 2. With none it
// gives -1, which at() turns into a null pointer.
int WsTestServer::resolve(int connection) const {
    return connection < 0 ? static_cast<int>(connections_.size()) - 1 : connection;
}

WsTestServer::Connection* WsTestServer::at(int connection) {
    const int index = resolve(connection);
    if (index < 0 || index >= static_cast<int>(connections_.size())) {
        return nullptr;
    }
    return connections_[static_cast<size_t>(index)].get();
}

const WsTestServer::Connection* WsTestServer::at(int connection) const {
    return const_cast<WsTestServer*>(this)->at(connection);
}

}  // namespace pm::test
