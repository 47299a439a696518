#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

#include "model_server/http_wire.h"

namespace pm::models {

// One client connection: reads one request, then writes the reply, in pieces of `writeBytes`
// (each waiting for the one before to leave) when that is set, and closes after it.
class Connection : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<void(Connection&, const HttpRequest&)>;

    Connection(QTcpSocket* socket, int writeBytes, Handler handler, QObject* parent = nullptr);
    ~Connection() override;

    void send(const QByteArray& bytes);
    void sendReply(const HttpReply& reply);
    // Closes once everything queued has gone out.
    void finish();
    // Closes at once, dropping what is queued.
    void abort();
    bool isOpen() const;

  signals:
    void closed();

  private:
    void readMore();
    void pump();

    QPointer<QTcpSocket> socket_;
    int writeBytes_ = 0;
    Handler handler_;
    RequestReader reader_;
    QByteArray pending_;
    bool finishing_ = false;
    bool handled_ = false;
};

}  // namespace pm::models
