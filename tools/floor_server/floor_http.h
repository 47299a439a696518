#pragma once

#include <QObject>
#include <QWebSocketServer>

#include "floor_server/identity_providers.h"
#include "tool_support/http_listener.h"

class QTcpSocket;

namespace pm::floor {

class FloorServer;

// A page's reply as it goes out: its status, type and body, with its Location and Refresh.
tools::HttpReply toHttp(const PageReply& page);

// The HTTP side of the floor server on its port of 127.0.0.1: every request meets the checks of
// a local server first (its Host and Origin, the run's secret for the control endpoint, the
// limits of its head and body), then goes to one handler that routes by path; a WebSocket
// handshake at "v2/stream" is handed on to the stream.
class FloorHttp final : public QObject {
    Q_OBJECT

  public:
    FloorHttp(FloorServer& server, const tools::ServerLimits& limits = {});
    ~FloorHttp() override;

    // Listens on 127.0.0.1 (0: a free port); the port, or 0 when it cannot.
    quint16 listen(quint16 port);
    tools::ConnectionGate& gate() { return listener_.gate(); }

    // What becomes of a request once its head is in: refused, handed on to the stream, or read
    // on with the body its route needs at most.
    tools::HttpConnection::Screening screen(const tools::HttpRequest& head) const;
    // The control endpoint's action ("/control/<action>"), with the request's method and query.
    PageReply control(const QString& action, bool post, const Fields& query);
    // The reply to a whole request that screen() let through, by its path: what every request
    // gets but those whose reply comes later (a backtest, a report: RpcService::repliesLater).
    PageReply route(const tools::HttpRequest& request);

  private:
    void handle(tools::HttpConnection& connection, const tools::HttpRequest& request);
    bool replyLater(tools::HttpConnection& connection, const tools::HttpRequest& request);
    void upgrade(QTcpSocket* socket);
    PageReply versions() const;

    FloorServer& server_;
    tools::HttpListener listener_;
    QWebSocketServer webSockets_;
};

}  // namespace pm::floor
