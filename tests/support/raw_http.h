#pragma once

// A client of a local server that writes a request's bytes as given (a Host, an Origin or a size
// that no well-behaved client sends) and reads what comes back.

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <chrono>
#include <memory>
#include <optional>

#include "support/run_task.h"

namespace pm::test {

struct RawAnswer {
    int status = 0;    // 0: no status line came
    QByteArray bytes;  // head and body as they came
    bool closed = false;
    qint64 elapsedMs = 0;

    QByteArray body() const { return bytes.mid(bytes.indexOf("\r\n\r\n") + 4); }
};

// A request head to 127.0.0.1:<port>, "Host: 127.0.0.1:<port>" unless `host` says otherwise
// (empty: none), with the extra header lines given.
inline QByteArray requestHead(const QByteArray& requestLine, quint16 port,
                              const QByteArray& extraHeaders = {},
                              std::optional<QByteArray> host = std::nullopt) {
    QByteArray head = requestLine + "\r\n";
    const QByteArray hostValue = host.value_or("127.0.0.1:" + QByteArray::number(port));
    if (!hostValue.isEmpty()) {
        head += "Host: " + hostValue + "\r\n";
    }
    return head + extraHeaders + "\r\n";
}

// Connects, writes `bytes`, then `padding` more bytes in pieces (a body or a header that goes
// on), and reads until the server closes or `wait` passes. The client never holds more
// than a few pieces of the padding.
inline RawAnswer rawExchange(quint16 port, const QByteArray& bytes, qint64 padding = 0,
                             std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    constexpr qint64 kPiece = 256 * 1024;
    const QByteArray zeros(kPiece, 'x');
    RawAnswer answer;
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) {
        return answer;
    }
    socket.write(bytes);
    qint64 left = padding;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                     [&] { answer.bytes += socket.readAll(); });
    const auto topUp = [&] {
        while (left > 0 && socket.state() == QAbstractSocket::ConnectedState &&
               socket.bytesToWrite() < 2 * kPiece) {
            const qint64 piece = std::min(left, kPiece);
            socket.write(zeros.constData(), piece);
            left -= piece;
        }
    };
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, topUp);
    topUp();
    // The servers close a connection after its one answer.
    processEventsUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, wait);
    answer.bytes += socket.readAll();
    answer.closed = socket.state() == QAbstractSocket::UnconnectedState;
    answer.elapsedMs = clock.elapsed();
    if (answer.bytes.startsWith("HTTP/1.")) {
        answer.status = answer.bytes.mid(9, 3).toInt();
    }
    return answer;
}

}  // namespace pm::test
