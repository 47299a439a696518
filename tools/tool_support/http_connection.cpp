#include "tool_support/http_connection.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include "tool_support/connection_gate.h"

namespace pm::tools {

namespace {

// What the socket holds unread at most: a whole head and a little more. A client that keeps
// sending while its request is handled waits on its own connection.
constexpr qint64 kReadBufferBytes = 2 * RequestReader::kMaxHeadBytes;

}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, Options options, Handlers handlers,
                               QObject* parent)
    : QObject(parent), socket_(socket), options_(options), handlers_(std::move(handlers)) {
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setReadBufferSize(kReadBufferBytes);
    // Until the head is seen, what is read can go back: a WebSocket handshake is handed on
    // unread.
    socket_->startTransaction();
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
    // Queued: the socket does not signal a write made inside its own bytesWritten, so a piece
    // written there would be the last.
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::pump, Qt::QueuedConnection);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        pending_.clear();
        emit closed();
    });
    if (options_.requestTimeout.count() > 0) {
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] {
            if (!handled_) {
                abort();
            }
        });
        deadline_.start(options_.requestTimeout);
    }
    linger_.setSingleShot(true);
    connect(&linger_, &QTimer::timeout, this, &HttpConnection::abort);
    // Bytes that came before the signals were connected.
    QMetaObject::invokeMethod(this, &HttpConnection::readMore, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::isOpen() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::readWaiting() {
    // Only a head may wait whole: a body that waits changes nothing of what the gate may close.
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState || handled_ ||
        reader_.headRead()) {
        return;
    }
    int queued = 0;
    const qintptr descriptor = socket_->socketDescriptor();
    if (descriptor < 0 || ::ioctl(static_cast<int>(descriptor), FIONREAD, &queued) != 0 ||
        queued <= 0) {
        return;  // nothing waits: a wait for it would only time out
    }
    // Takes what waits into the socket's buffer and signals it, which reads it (readMore).
    socket_->waitForReadyRead(0);
}

void HttpConnection::readMore() {
    // A socket closed meanwhile (made room for a newer one, timed out, aborted) reads nothing:
    // a read still queued for it finds it closed.
    if (!socket_ || !socket_->isOpen()) {
        return;
    }
    if (lingering_) {
        socket_->skip(socket_->bytesAvailable());
        return;
    }
    if (handled_) {
        return;
    }
    const RequestReader::State before = reader_.state();
    const QByteArray bytes = socket_->readAll();
    if (options_.gate) {
        options_.gate->received(socket_, bytes.size());
    }
    RequestReader::State state = reader_.feed(bytes);
    if (state == RequestReader::State::head && before != RequestReader::State::head) {
        screenHead();
        if (handled_) {
            return;
        }
        state = reader_.state();
    }
    if (state == RequestReader::State::reading || state == RequestReader::State::head) {
        return;
    }
    if (socket_->isTransactionStarted()) {
        socket_->commitTransaction();
    }
    if (state == RequestReader::State::bad) {
        refuse(HttpReply{.status = reader_.badStatus(), .body = reader_.badReason() + '\n'});
        return;
    }
    handled_ = true;
    deadline_.stop();
    if (options_.gate) {
        options_.gate->settle(socket_);
    }
    handlers_.handle(*this, reader_.request());
}

void HttpConnection::screenHead() {
    const Screening screening =
        handlers_.screen ? handlers_.screen(reader_.request()) : Screening{};
    if (screening.refusal) {
        socket_->commitTransaction();
        refuse(*screening.refusal);
        return;
    }
    if (screening.upgrade && handlers_.upgrade) {
        handOn();
        return;
    }
    socket_->commitTransaction();
    reader_.acceptBody(screening.bodyLimit);
}

void HttpConnection::refuse(const HttpReply& reply) {
    handled_ = true;
    lingering_ = true;
    deadline_.stop();
    sendReply(reply);
    finish();
}

void HttpConnection::handOn() {
    handled_ = true;
    deadline_.stop();
    QTcpSocket* socket = socket_;
    socket->rollbackTransaction();
    socket->disconnect(this);
    socket->setParent(nullptr);
    socket_ = nullptr;
    handlers_.upgrade(socket);
    emit closed();
}

void HttpConnection::send(const QByteArray& bytes) {
    if (!isOpen() || finishing_) {
        return;
    }
    pending_.append(bytes);
    pump();
}

void HttpConnection::sendReply(const HttpReply& reply) {
    send(encodeReply(reply));
}

void HttpConnection::pump() {
    if (!isOpen()) {
        return;
    }
    if (!pending_.isEmpty() && socket_->bytesToWrite() == 0) {
        const qsizetype size = options_.writeBytes > 0
                                   ? std::min<qsizetype>(options_.writeBytes, pending_.size())
                                   : pending_.size();
        socket_->write(pending_.left(size));
        pending_.remove(0, size);
        socket_->flush();
    }
    if (!finishing_ || !pending_.isEmpty() || socket_->bytesToWrite() != 0) {
        return;
    }
    if (!lingering_) {
        socket_->disconnectFromHost();
    } else if (!shutDown_) {
        shutDown_ = true;
        ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
        socket_->skip(socket_->bytesAvailable());
        linger_.start(kLinger);
    }
}

void HttpConnection::finish() {
    finishing_ = true;
    pump();
}

void HttpConnection::abort() {
    pending_.clear();
    if (socket_) {
        socket_->abort();
    }
}

}  // namespace pm::tools
