/*
 * Carries one request and its reply over a socket. Incoming bytes go to the reader until it has a
 * whole request or a bad one; then the handler is called, or an error reply is sent. Replies queue
 * in pending_, and pump moves them to the socket, driven by send, by finish and by the socket's
 * bytesWritten signal. finish has to come after the last send, because later ones are dropped.
 */
#include "model_server/model_connection.h"

namespace pm::models {

Connection::Connection(QTcpSocket* socket, int writeBytes, Handler handler, QObject* parent)
    : QObject(parent), socket_(socket), writeBytes_(writeBytes), handler_(std::move(handler)) {
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::readMore);
    // Queued: the socket does not signal a write made inside its own bytesWritten, so a piece
    // written there would be the last.
    connect(socket_, &QTcpSocket::bytesWritten, this, &Connection::pump, Qt::QueuedConnection);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        pending_.clear();
        emit closed();
    });
    // Bytes that came before the signals were connected.
    QMetaObject::invokeMethod(this, &Connection::readMore, Qt::QueuedConnection);
}

Connection::~Connection() = default;

bool Connection::isOpen() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void Connection::readMore() {
    // One request per connection: once it is handled, further bytes are left unread.
    if (!socket_ || handled_) {
        return;
    }
    const RequestReader::State state = reader_.feed(socket_->readAll());
    if (state == RequestReader::State::reading) {
        return;
    }
    handled_ = true;
    if (state == RequestReader::State::bad) {
        sendReply(HttpReply{.status = reader_.badStatus(), .body = reader_.badReason() + '\n'});
        finish();
        return;
    }
    handler_(*this, reader_.request());
}

void Connection::send(const QByteArray& bytes) {
    if (!isOpen() || finishing_) {
        return;
    }
    pending_.append(bytes);
    pump();
}

void Connection::sendReply(const HttpReply& reply) {
    send(encodeReply(reply));
}

void Connection::pump() {
    if (!isOpen()) {
        return;
    }
    // The next piece waits until the socket has passed on the one before. With writeBytes_ 4, ten
    // queued bytes leave as 4, 4 and 2.
    if (!pending_.isEmpty() && socket_->bytesToWrite() == 0) {
        const qsizetype size =
            writeBytes_ > 0 ? std::min<qsizetype>(writeBytes_, pending_.size()) : pending_.size();
        socket_->write(pending_.left(size));
        pending_.remove(0, size);
        socket_->flush();
    }
    // Both buffers must be empty before closing; until then the next bytesWritten leads back here.
    if (finishing_ && pending_.isEmpty() && socket_->bytesToWrite() == 0) {
        socket_->disconnectFromHost();
    }
}

void Connection::finish() {
    finishing_ = true;
    pump();
}

void Connection::abort() {
    pending_.clear();
    if (socket_) {
        socket_->abort();
    }
}

}  // namespace pm::models
