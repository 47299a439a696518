#pragma once

#include <QAbstractHttpServer>

#include <functional>

namespace pm::floor {

struct PageReply;
class FloorServer;

// The HTTP side of the floor server: every request goes to one handler that routes by path.
class FloorHttp final : public QAbstractHttpServer {
    Q_OBJECT

  public:
    explicit FloorHttp(FloorServer& server);

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    PageReply route(const QHttpServerRequest& request);
    PageReply control(const QString& action, const QHttpServerRequest& request);
    PageReply versions() const;

    FloorServer& server_;
};

}  // namespace pm::floor
