#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (a random free port) for tests of network code. Each
// route (a path) answers with a scripted reply: status, reason phrase, headers, body, an
// optional delay, or no reply at all (the connection is held, or closed). Every request that
// arrives is recorded. Runs on the test's event loop; no threads.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>

class QTcpSocket;

namespace pm::test {

struct HttpRequest {
    QByteArray method;
    QByteArray path;                               // with the query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased, in order
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    // The first value of a header (name in any case), or an empty array.
    QByteArray header(const QByteArray& name) const;
};

struct HttpReply {
    int status = 200;
    QByteArray reason = "OK";  // may be empty: "HTTP/1.1 204 \r\n"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds delay{0};  // real time; keep it short
    // sendThenClose: the reply as given (headers may announce more body), then the connection
    // closes.
    enum class Action { reply, hold, close, sendThenClose } action = Action::reply;

    static HttpReply ok(QByteArray body = {});
    static HttpReply withStatus(int code, QByteArray reason, QByteArray body = {});
    static HttpReply held();    // never answers; the connection stays open
    static HttpReply closed();  // closes the connection without a reply
    // Status 200 announcing `announced` body bytes, sending `body` and closing.
    static HttpReply cutShort(QByteArray body, qsizetype announced);
};

class HttpTestServer : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    HttpTestServer();
    ~HttpTestServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString& path = QStringLiteral("/")) const;

    // The same reply to every request of the path.
    void route(const QByteArray& path, HttpReply reply);
    // Replies in turn; the last one repeats.
    void routeSequence(const QByteArray& path, QList<HttpReply> replies);
    void route(const QByteArray& path, Handler handler);
    // Paths without a route get 404 "Not Found".

    const QList<HttpRequest>& requests() const { return requests_; }
    QList<HttpRequest> requestsTo(const QByteArray& path) const;
    // Turns the event loop until `count` requests arrived in all; false after the timeout.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Closes every held connection.
    void releaseHeld();

  private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const HttpRequest& request);
    static void send(QTcpSocket* socket, const HttpReply& reply);

    QTcpServer server_;
    QHash<QByteArray, Handler> routes_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<QPointer<QTcpSocket>> held_;
    QList<HttpRequest> requests_;
};

}  // namespace pm::test
