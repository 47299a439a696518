#include "floor_server/floor_server.h"

#include <QHostAddress>
#include <QWebSocket>

#include <stdexcept>

#include "floor_server/floor_http.h"
#include "floor_server/floor_state.h"
#include "floor_server/rpc_service.h"
#include "floor_server/stream_server.h"

namespace pm::floor {

FloorServer::FloorServer(FloorOptions options, QObject* parent) : QObject(parent) {
    if (options.steppedClock) {
        const std::int64_t start = options.startTimeMs != 0
                                       ? options.startTimeMs
                                       : core::Clock::system().nowMilliseconds();
        stepped_ = std::make_unique<core::FakeClock>(start);
        clock_ = stepped_.get();
    } else {
        clock_ = &core::Clock::system();
    }
    http_ = std::make_unique<FloorHttp>(*this);
    // Loopback only: the server hands out tokens over plain http and ws.
    port_ = http_->listen(QHostAddress::LocalHost, options.port);
    if (port_ == 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    }
    state_ = std::make_unique<FloorState>(std::move(options), *clock_, url());
    stream_ = std::make_unique<StreamServer>(*state_);
    rpc_ = std::make_unique<RpcService>(*state_, *stream_);
    connect(http_.get(), &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (http_->hasPendingWebSocketConnections()) {
            stream_->accept(http_->nextPendingWebSocketConnection());
        }
    });
    stepTimer_ =
        clock_->periodic(std::chrono::milliseconds(FloorMarket::kStepMs), [this] { step(); });
}

FloorServer::~FloorServer() {
    stepTimer_.cancel();
}

QUrl FloorServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_));
}

void FloorServer::step() {
    const std::int64_t now = clock_->nowMilliseconds();
    const std::vector<ContractStep> steps = state_->market.step(now);
    // Fills happen on the step's prices, before the frames go out.
    state_->accounts.step(now);
    state_->chat.step(now);
    stream_->publish(steps);
}

void FloorServer::shutdown() {
    stepTimer_.cancel();
    stream_->closeAll(api::PbCloseReason::serverRestart, QStringLiteral("server stopping"));
}

}  // namespace pm::floor
