#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include "tool_support/http_wire.h"

namespace pm::tools {

class ConnectionGate;

// One client connection: reads one request within its limits, then writes the reply, in pieces
// of `writeBytes` (each waiting for the one before to leave) when that is set, and closes after
// it. A request that has not arrived whole within the request timeout is closed unanswered. A
// refused request's connection stops sending after the refusal and drops what the client still
// sends for a moment (kLinger), so that the client reads the refusal rather than a reset.
class HttpConnection : public QObject {
    Q_OBJECT

  public:
    // What becomes of a request once its head is in: refused with a reply before its body is
    // read; handed on as a WebSocket handshake (the socket goes to `Handlers::upgrade` with the
    // handshake unread in it); or read on, with a body of at most `bodyLimit` bytes.
    struct Screening {
        std::optional<HttpReply> refusal;
        bool upgrade = false;
        qsizetype bodyLimit = 0;
    };
    struct Handlers {
        std::function<Screening(const HttpRequest& head)> screen;
        std::function<void(HttpConnection&, const HttpRequest&)> handle;
        std::function<void(QTcpSocket*)> upgrade;
    };
    static constexpr std::chrono::milliseconds kLinger{2000};

    struct Options {
        int writeBytes = 0;                           // 0: a reply goes out in one write
        std::chrono::milliseconds requestTimeout{0};  // 0: no timeout
        ConnectionGate* gate = nullptr;  // told what the request sent, and when it is whole
    };

    HttpConnection(QTcpSocket* socket, Options options, Handlers handlers,
                   QObject* parent = nullptr);
    ~HttpConnection() override;

    void send(const QByteArray& bytes);
    void sendReply(const HttpReply& reply);
    // Closes once everything queued has gone out.
    void finish();
    // Closes at once, dropping what is queued.
    void abort();
    bool isOpen() const;
    // Reads at once what the client has sent that waits unread (in the system's queue), as its
    // next read would, while its head has not come: a request that came whole is handled now.
    void readWaiting();

  signals:
    void closed();

  private:
    void readMore();
    void screenHead();
    void refuse(const HttpReply& reply);
    void handOn();
    void pump();

    QPointer<QTcpSocket> socket_;
    Options options_;
    Handlers handlers_;
    RequestReader reader_;
    QTimer deadline_;
    QTimer linger_;
    QByteArray pending_;
    bool finishing_ = false;
    bool handled_ = false;
    bool lingering_ = false;  // refused: what comes is dropped
    bool shutDown_ = false;   // this side sends no more
};

}  // namespace pm::tools
