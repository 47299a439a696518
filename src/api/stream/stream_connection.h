#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace pm::api {

// One open socket of the live stream. Incoming binary messages go to the listener until the first
// close event or error, after which `onDone` runs once (with a text when it was an error). Text
// messages are ignored.
class StreamConnection {
  public:
    struct Listener {
        std::function<void(const QByteArray& message)> onMessage;
        std::function<void(std::optional<QString> error)> onDone;
    };

    virtual ~StreamConnection() = default;

    // Only one listener; a second call replaces the first.
    virtual void listen(Listener listener) = 0;
    // No callback runs after this.
    virtual void cancelListen() = 0;
    // One binary message; dropped when the socket is not open.
    virtual void send(const QByteArray& message) = 0;
    // Closes without waiting; closing a closed socket is not an error.
    virtual void close() = 0;
};

using StreamConnector = std::function<QCoro::Task<std::unique_ptr<StreamConnection>>(QUrl url)>;

// Opens a QWebSocket to the URL and gives it once the handshake is done; fails with a
// std::runtime_error when the socket cannot be opened within `timeoutMs`. Plain ws is refused for
// any host but a loopback one, so that tokens never travel in the clear.
QCoro::Task<std::unique_ptr<StreamConnection>> webSocketConnector(QUrl url, int timeoutMs = 10000);

// True when the URL may be used: wss anywhere, ws only on a loopback host.
bool isAllowedStreamUrl(const QUrl& url);

}  // namespace pm::api
