#pragma once

// A loopback relay in front of a server that makes its answers late, as a busy machine does:
// every connection is piped to the server byte for byte (but for the Host of its requests, which
// names the server as a reverse proxy's does), and while holding, once a request whose first
// line names `marker` has gone through, the server's answers on that connection wait until
// release(). The server has done the work by then; only the client has not heard of it.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <utility>
#include <vector>

namespace pm::test {

class LateAnswerRelay : public QObject {
  public:
    LateAnswerRelay(quint16 upstreamPort, QByteArray marker)
        : upstreamPort_(upstreamPort), marker_(std::move(marker)) {
        connect(&server_, &QTcpServer::newConnection, this, &LateAnswerRelay::onConnection);
        server_.listen(QHostAddress::LocalHost, 0);
    }

    // "http://127.0.0.1:<port>/".
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()));
    }
    void hold() { holding_ = true; }
    // Requests naming the marker that went through while holding.
    int held() const { return held_; }
    // Answers waiting, in bytes.
    qsizetype waiting() const {
        qsizetype bytes = 0;
        for (const Pipe& pipe : pipes_) {
            bytes += pipe.late.size();
        }
        return bytes;
    }
    // Sends every answer that waits and holds nothing more.
    void release() {
        holding_ = false;
        for (Pipe& pipe : pipes_) {
            pipe.holding = false;
            if (pipe.down && !pipe.late.isEmpty()) {
                pipe.down->write(std::exchange(pipe.late, {}));
            }
        }
    }

  private:
    struct Pipe {
        QPointer<QTcpSocket> down;
        QPointer<QTcpSocket> up;
        bool holding = false;
        QByteArray late;
    };

    void onConnection() {
        while (QTcpSocket* down = server_.nextPendingConnection()) {
            auto* up = new QTcpSocket(down);
            up->connectToHost(QHostAddress::LocalHost, upstreamPort_);
            const std::size_t index = pipes_.size();
            pipes_.push_back(Pipe{down, up});
            connect(down, &QTcpSocket::readyRead, this, [this, index] { fromClient(index); });
            connect(up, &QTcpSocket::readyRead, this, [this, index] { fromServer(index); });
            connect(down, &QTcpSocket::disconnected, down, &QObject::deleteLater);
            connect(up, &QTcpSocket::disconnected, down, [this, index] {
                // A connection the server closed ends once its late answer went out.
                if (pipes_[index].late.isEmpty() && pipes_[index].down) {
                    pipes_[index].down->disconnectFromHost();
                }
            });
        }
    }

    void fromClient(std::size_t index) {
        Pipe& pipe = pipes_[index];
        QByteArray data = pipe.down->readAll();
        data.replace("Host: 127.0.0.1:" + QByteArray::number(server_.serverPort()) + "\r\n",
                     "Host: 127.0.0.1:" + QByteArray::number(upstreamPort_) + "\r\n");
        if (holding_ && data.left(data.indexOf('\r')).contains(marker_)) {
            ++held_;
            pipe.holding = true;
        }
        pipe.up->write(data);  // buffered until the connection to the server is up
    }

    void fromServer(std::size_t index) {
        Pipe& pipe = pipes_[index];
        const QByteArray data = pipe.up->readAll();
        if (pipe.holding) {
            pipe.late += data;
        } else if (pipe.down) {
            pipe.down->write(data);
        }
    }

    QTcpServer server_;
    quint16 upstreamPort_;
    QByteArray marker_;
    bool holding_ = false;
    int held_ = 0;
    std::vector<Pipe> pipes_;  // by connection, never shrinking: the slots index it
};

}  // namespace pm::test
