#include "floor_server/floor_server.h"
#include "floor_server/strategy_live.h"

#include <QWebSocket>

#include <cstdio>
#include <stdexcept>

#include "floor_server/floor_http.h"
#include "floor_server/floor_state.h"
#include "floor_server/floor_state_file.h"
#include "floor_server/rpc_service.h"
#include "floor_server/stream_server.h"
#include "tool_support/state_saves.h"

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
    http_ = std::make_unique<FloorHttp>(*this, options.limits);
    // Loopback only: the server hands out tokens over plain http and ws.
    port_ = http_->listen(options.port);
    if (port_ == 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    }
    state_ = std::make_unique<FloorState>(std::move(options), *clock_, url());
    if (!state_->options.stateFile.isEmpty()) {
        restoreState();
    }
    state_->noteRankMoves(clock_->nowMilliseconds());
    stream_ = std::make_unique<StreamServer>(*state_);
    rpc_ = std::make_unique<RpcService>(*state_, *stream_);
    // A welcomed stream socket has what it came for: never closed to make room for another.
    stream_->setOnWelcomed([this](const QWebSocket& socket) {
        http_->gate().settlePeer(socket.peerAddress(), socket.peerPort());
    });
    stepTimer_ =
        clock_->periodic(std::chrono::milliseconds(FloorMarket::kStepMs), [this] { step(); });
    if (stateFile_) {
        saves_ = std::make_unique<tools::StateSaves>(
            *clock_, std::chrono::seconds(state_->options.stateSaveSeconds),
            [this] { return saveState(); });
        state_->setChangeListener([this] { saves_->changed(); });
    }
}

FloorServer::~FloorServer() {
    stepTimer_.cancel();
    state_->setChangeListener({});
    if (!stopped_ && saves_) {
        saves_->saveNow();
    }
}

void FloorServer::restoreState() {
    stateFile_ = std::make_unique<StateFile>(state_->options.stateFile);
    state_->addStateSections(*stateFile_);
    const StateFile::LoadResult loaded = stateFile_->load(clock_->nowMilliseconds());
    if (loaded.outcome == StateFile::Loaded::restored) {
        state_->restored();
    }
    if (loaded.outcome != StateFile::Loaded::setAside) {
        return;
    }
    std::fprintf(stderr,
                 "plovermint-floor: the state file %s does not read (%s); it was set aside as %s "
                 "and the floor starts empty\n",
                 qPrintable(stateFile_->path()), qPrintable(loaded.reason),
                 qPrintable(loaded.setAsideAs));
    // Sections restored before the fault may hold part of the file: start from nothing.
    FloorOptions options = state_->options;
    state_ = std::make_unique<FloorState>(std::move(options), *clock_, url());
    stateFile_ = std::make_unique<StateFile>(state_->options.stateFile);
    state_->addStateSections(*stateFile_);
}

bool FloorServer::saveState() {
    if (!stateFile_) {
        return false;
    }
    QString error;
    if (!stateFile_->save(clock_->nowMilliseconds(), &error)) {
        std::fprintf(stderr, "plovermint-floor: cannot save the state file %s: %s\n",
                     qPrintable(stateFile_->path()), qPrintable(error));
        return false;
    }
    return true;
}

QUrl FloorServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_));
}

void FloorServer::step() {
    const std::int64_t now = clock_->nowMilliseconds();
    const std::vector<ContractStep> steps = state_->market.step(now);
    // Fills happen on the step's prices, before the frames go out.
    state_->accounts.step(now);
    runBots(*state_, now);
    state_->standings.step(now);
    state_->chat.step(now);
    stream_->publish(steps);
}

bool FloorServer::shutdown() {
    stepTimer_.cancel();
    const bool saved = !saves_ || saves_->saveNow();
    stopped_ = true;
    stream_->closeAll(api::PbCloseReason::serverRestart, QStringLiteral("server stopping"));
    return saved;
}

}  // namespace pm::floor
