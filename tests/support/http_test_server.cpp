#include "http_test_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace pm::test {

bool HttpRequest::hasHeader(const QByteArray& name) const {
    const QByteArray lower = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key == lower) {
            return true;
        }
    }
    return false;
}

QByteArray HttpRequest::header(const QByteArray& name) const {
    const QByteArray lower = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key == lower) {
            return value;
        }
    }
    return {};
}

HttpReply HttpReply::ok(QByteArray body) {
    HttpReply reply;
    reply.body = std::move(body);
    return reply;
}

HttpReply HttpReply::withStatus(int code, QByteArray reason, QByteArray body) {
    HttpReply reply;
    reply.status = code;
    reply.reason = std::move(reason);
    reply.body = std::move(body);
    return reply;
}

HttpReply HttpReply::held() {
    HttpReply reply;
    reply.action = Action::hold;
    return reply;
}

HttpReply HttpReply::closed() {
    HttpReply reply;
    reply.action = Action::close;
    return reply;
}

HttpReply HttpReply::cutShort(QByteArray body, qsizetype announced) {
    HttpReply reply = ok(std::move(body));
    reply.headers.append({"Content-Length", QByteArray::number(announced)});
    reply.action = Action::sendThenClose;
    return reply;
}

HttpTestServer::HttpTestServer() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("HttpTestServer: cannot listen on 127.0.0.1");
    }
    connect(&server_, &QTcpServer::newConnection, this, &HttpTestServer::onNewConnection);
}

HttpTestServer::~HttpTestServer() = default;

quint16 HttpTestServer::port() const {
    return server_.serverPort();
}

QUrl HttpTestServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpTestServer::route(const QByteArray& path, HttpReply reply) {
    routes_.insert(path, [reply](const HttpRequest&) { return reply; });
}

void HttpTestServer::routeSequence(const QByteArray& path, QList<HttpReply> replies) {
    auto queue = std::make_shared<QList<HttpReply>>(std::move(replies));
    routes_.insert(path, [queue](const HttpRequest&) {
        return queue->size() > 1 ? queue->takeFirst() : queue->first();
    });
}

void HttpTestServer::route(const QByteArray& path, Handler handler) {
    routes_.insert(path, std::move(handler));
}

QList<HttpRequest> HttpTestServer::requestsTo(const QByteArray& path) const {
    QList<HttpRequest> out;
    for (const HttpRequest& request : requests_) {
        if (request.path == path) {
            out.append(request);
        }
    }
    return out;
}

bool HttpTestServer::waitForRequests(int count, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (requests_.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return requests_.size() >= count;
}

void HttpTestServer::releaseHeld() {
    for (const QPointer<QTcpSocket>& socket : std::as_const(held_)) {
        if (socket) {
            socket->close();
        }
    }
    held_.clear();
}

void HttpTestServer::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpTestServer::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        HttpRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length") {
                length = value.toLongLong();
            }
        }
        if (buffer.size() < headEnd + 4 + length) {
            return;  // the body is still coming
        }
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        requests_.append(request);
        answer(socket, request);
        if (!buffers_.contains(socket)) {
            return;
        }
    }
}

void HttpTestServer::answer(QTcpSocket* socket, const HttpRequest& request) {
    QByteArray path = request.path;
    const qsizetype query = path.indexOf('?');
    if (query >= 0) {
        path.truncate(query);
    }
    const auto it = routes_.constFind(path);
    const HttpReply reply =
        it == routes_.constEnd() ? HttpReply::withStatus(404, "Not Found") : (*it)(request);
    switch (reply.action) {
        case HttpReply::Action::hold:
            held_.append(socket);
            return;
        case HttpReply::Action::close:
            buffers_.remove(socket);
            socket->abort();
            return;
        case HttpReply::Action::sendThenClose:
            send(socket, reply);
            buffers_.remove(socket);
            socket->disconnectFromHost();  // after the bytes written so far
            return;
        case HttpReply::Action::reply:
            break;
    }
    if (reply.delay.count() > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delay, this, [guard, reply] {
            if (guard) {
                send(guard, reply);
            }
        });
        return;
    }
    send(socket, reply);
}

void HttpTestServer::send(QTcpSocket* socket, const HttpReply& reply) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
        hasLength = hasLength || name.toLower() == "content-length";
    }
    if (!hasLength) {
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    }
    out += "\r\n" + reply.body;
    socket->write(out);
}

}  // namespace pm::test
