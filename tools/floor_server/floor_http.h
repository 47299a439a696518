#pragma once

#include <QAbstractHttpServer>

#include <functional>

#include "floor_server/identity_providers.h"

namespace pm::floor {

class FloorServer;

// The HTTP side of the floor server: every request goes to one handler that routes by path.
class FloorHttp final : public QAbstractHttpServer {
    Q_OBJECT

  public:
    explicit FloorHttp(FloorServer& server);

    // The control endpoint's action ("/control/<action>"), with the request's method and query.
    PageReply control(const QString& action, bool post, const Fields& query);

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    PageReply route(const QHttpServerRequest& request);
    PageReply versions() const;

    FloorServer& server_;
};

}  // namespace pm::floor
