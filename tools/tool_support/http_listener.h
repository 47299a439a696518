#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>

#include "tool_support/connection_gate.h"
#include "tool_support/http_connection.h"
#include "tool_support/server_guard.h"

namespace pm::tools {

// A local server's HTTP port on 127.0.0.1: every connection accepted through the gate of its
// limits, each an HttpConnection with the server's handlers.
class HttpListener : public QObject {
    Q_OBJECT

  public:
    HttpListener(const ServerLimits& limits, HttpConnection::Handlers handlers, int writeBytes = 0,
                 QObject* parent = nullptr);

    // Listens on 127.0.0.1 (0: a free port); false when it cannot (errorString() says why).
    bool listen(quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }
    ConnectionGate& gate() { return gate_; }

  private:
    // Connections are taken a few at a time, each batch after the reads that came meanwhile:
    // a client whose whole request has come is read, and settled, before a crowd that keeps
    // connecting could make it the one to close for room.
    static constexpr int kAcceptBatch = 16;
    void acceptSoon();
    void accept();
    // Every connection reads what waits for it, so that the gate sees what each has sent.
    void readWaiting();

    ServerLimits limits_;
    HttpConnection::Handlers handlers_;
    int writeBytes_ = 0;
    ConnectionGate gate_;
    QTcpServer server_;
    bool acceptQueued_ = false;
};

}  // namespace pm::tools
