#include "api/stream/stream_connection.h"

#include <QPointer>
#include <QWebSocket>

#include <chrono>
#include <stdexcept>

#include "api/server_address.h"
#include "core/clock.h"
#include "core/shared_task.h"

namespace pm::api {

namespace {

class WebSocketConnection final : public StreamConnection {
  public:
    explicit WebSocketConnection(std::unique_ptr<QWebSocket> socket) : socket_(std::move(socket)) {
        // Made first, so that it has run before any listener hears of the error.
        broken_ = QObject::connect(
            socket_.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
            socket_.get(), [this](QAbstractSocket::SocketError) { failed_ = true; });
    }

    ~WebSocketConnection() override {
        cancelListen();
        QObject::disconnect(broken_);
        shut();
        // The owner may drop the connection from inside one of the socket's own signals, so the
        // socket goes later, once the event loop is back.
        socket_.release()->deleteLater();
    }

    void listen(Listener listener) override {
        cancelListen();
        listener_ = std::move(listener);
        done_ = false;
        QWebSocket* socket = socket_.get();
        connections_.push_back(QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                                                [this](const QByteArray& message) {
                                                    if (!done_ && listener_.onMessage) {
                                                        listener_.onMessage(message);
                                                    }
                                                }));
        connections_.push_back(QObject::connect(socket, &QWebSocket::disconnected, socket,
                                                [this] { finish(std::nullopt); }));
        connections_.push_back(QObject::connect(
            socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
            [this](QAbstractSocket::SocketError) { finish(socket_->errorString()); }));
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            // Closed between the handshake and this call: the frames are already over.
            QMetaObject::invokeMethod(
                socket, [this] { finish(std::nullopt); }, Qt::QueuedConnection);
        }
    }

    void cancelListen() override {
        for (const auto& connection : connections_) {
            QObject::disconnect(connection);
        }
        connections_.clear();
        listener_ = {};
        done_ = true;
    }

    void send(const QByteArray& message) override {
        if (socket_->state() == QAbstractSocket::ConnectedState) {
            socket_->sendBinaryMessage(message);
        }
    }

    void close() override { shut(); }

  private:
    // A socket that failed (the peer gone, a reset) has closed its descriptor while its state
    // still reads connected: a close frame written there would leave a notifier on the closed
    // descriptor. It is only let go.
    void shut() {
        if (socket_->state() == QAbstractSocket::UnconnectedState) {
            return;
        }
        if (failed_) {
            socket_->abort();
        } else {
            socket_->close();
        }
    }

    void finish(std::optional<QString> error) {
        if (done_) {
            return;
        }
        done_ = true;
        // The listener may destroy this connection: take the callback out first.
        auto onDone = std::move(listener_.onDone);
        listener_ = {};
        if (onDone) {
            onDone(std::move(error));
        }
    }

    std::unique_ptr<QWebSocket> socket_;
    Listener listener_;
    std::vector<QMetaObject::Connection> connections_;
    QMetaObject::Connection broken_;
    bool done_ = true;
    bool failed_ = false;
};

}  // namespace

bool isAllowedStreamUrl(const QUrl& url) {
    return isAllowedServerUrl(url, u"wss", u"ws");
}

namespace {

// Opens the socket and waits for its handshake, an error or the time-out, whichever comes first.
// (The coroutine helpers' own wait says each failure on the terminal; a refused retry is the
// stream session's to report.)
QCoro::Task<bool> openSocket(QWebSocket& socket, const QUrl& url,
                             std::chrono::milliseconds timeout) {
    core::Completer<bool> outcome;
    const QMetaObject::Connection opened =
        QObject::connect(&socket, &QWebSocket::connected, &socket,
                         [outcome]() mutable { outcome.tryComplete(true); });
    const QMetaObject::Connection failed = QObject::connect(
        &socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &socket,
        [outcome](QAbstractSocket::SocketError) mutable { outcome.tryComplete(false); });
    const core::Timer timer = core::Clock::system().singleShot(
        timeout, [outcome]() mutable { outcome.tryComplete(false); });
    socket.open(url);
    const core::SharedTask<bool> done = outcome.future();
    const bool result = co_await done;
    QObject::disconnect(opened);
    QObject::disconnect(failed);
    co_return result;
}

}  // namespace

QCoro::Task<std::unique_ptr<StreamConnection>> webSocketConnector(QUrl url, int timeoutMs) {
    if (!isAllowedStreamUrl(url)) {
        throw std::runtime_error("stream: refusing an unencrypted socket to a remote host");
    }
    auto socket = std::make_unique<QWebSocket>();
    const bool opened = co_await openSocket(*socket, url, std::chrono::milliseconds(timeoutMs));
    if (!opened || socket->state() != QAbstractSocket::ConnectedState) {
        const QString reason = socket->state() == QAbstractSocket::ConnectedState ||
                                       socket->error() == QAbstractSocket::UnknownSocketError
                                   ? QStringLiteral("no answer within %1 ms").arg(timeoutMs)
                                   : socket->errorString();
        socket->abort();
        throw std::runtime_error(("cannot open the socket: " + reason).toStdString());
    }
    co_return std::make_unique<WebSocketConnection>(std::move(socket));
}

}  // namespace pm::api
