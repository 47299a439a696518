#pragma once

// A WebSocket server of our own for tests: it listens on 127.0.0.1 on a free port, records every
// message each connection sends, and lets the test answer frame by frame (directly, or from a
// handler that runs for every binary message as it arrives).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebSocketProtocol>

#include <functional>
#include <memory>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace pm::test {

class WsTestServer : public QObject {
    Q_OBJECT

  public:
    // Runs for every binary message a client sends, after it was recorded. `connection` is the
    // index of the connection (0 for the first one accepted).
    using BinaryHandler =
        std::function<void(WsTestServer& server, int connection, const QByteArray& message)>;

    explicit WsTestServer(QObject* parent = nullptr);
    ~WsTestServer() override;

    quint16 port() const;
    // ws://127.0.0.1:<port><path>
    QUrl url(const QString& path = QStringLiteral("/")) const;

    void setBinaryHandler(BinaryHandler handler);
    // New connections are accepted and closed at once (with the given close code), as a server
    // that refuses the client would.
    void setRejectConnections(bool reject);

    // Connections: every one ever accepted, by index; the open ones are a subset.
    int connectionCount() const { return static_cast<int>(connections_.size()); }
    int openConnectionCount() const;
    bool isOpen(int connection) const;
    // The path and query the client asked for in its handshake.
    QUrl requestUrl(int connection) const;

    // What a connection sent, in order. `connection` -1 means the latest connection.
    QList<QByteArray> binaryMessages(int connection = -1) const;
    QList<QString> textMessages(int connection = -1) const;
    // All binary messages of every connection, in the order they arrived.
    QList<QByteArray> allBinaryMessages() const { return allBinary_; }

    // Sending to a connection (-1: the latest). Messages to a closed connection are dropped.
    void sendBinary(const QByteArray& message, int connection = -1);
    void sendText(const QString& message, int connection = -1);
    // A proper close handshake with a close code.
    void close(int connection = -1,
               QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
               const QString& reason = {});
    // Drops the TCP connection without a close handshake.
    void abort(int connection = -1);

    // Run the event loop until the condition holds or the timeout passes; true when it holds.
    bool waitForConnections(int count, int timeoutMs = 5000);
    bool waitForBinaryMessages(int count, int connection = -1, int timeoutMs = 5000);
    bool waitForClosed(int connection = -1, int timeoutMs = 5000);
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

  signals:
    void connectionOpened(int connection);
    void binaryReceived(int connection, const QByteArray& message);
    void connectionClosed(int connection);

  private:
    struct Connection {
        QPointer<QWebSocket> socket;
        QUrl requestUrl;
        QList<QByteArray> binary;
        QList<QString> text;
        bool open = true;
    };

    void onNewConnection();
    int resolve(int connection) const;
    Connection* at(int connection);
    const Connection* at(int connection) const;

    QWebSocketServer* server_;
    std::vector<std::unique_ptr<Connection>> connections_;
    QList<QByteArray> allBinary_;
    BinaryHandler handler_;
    bool reject_ = false;
};

}  // namespace pm::test
