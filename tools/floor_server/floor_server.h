#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

#include "core/clock.h"
#include "floor_server/floor_options.h"

namespace pm::floor {

class FloorHttp;
struct FloorState;
class RpcService;
class StateFile;
class StreamServer;
}  // namespace pm::floor

namespace pm::tools {
class StateSaves;
}  // namespace pm::tools

namespace pm::floor {

// The local floor server: HTTP (RPC, the provider pages, the versions feed, the control
// endpoint) and the live stream on one port of 127.0.0.1, and the market stepping four times a
// second on the real clock or on a stepped one.
class FloorServer : public QObject {
    Q_OBJECT

  public:
    // Listens at once (throws std::runtime_error when it cannot, or when the data does not read).
    explicit FloorServer(FloorOptions options, QObject* parent = nullptr);
    ~FloorServer() override;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>/".
    QUrl url() const;

    core::Clock& clock() const { return *clock_; }
    // The stepped clock, or null on the real clock.
    core::FakeClock* steppedClock() const { return stepped_.get(); }
    FloorState& state() const { return *state_; }
    StreamServer& stream() const { return *stream_; }
    RpcService& rpc() const { return *rpc_; }
    FloorHttp& http() const { return *http_; }

    // One market step now (the timer's work).
    void step();
    // Saves the state file (when there is one) for the last time and says serverRestart to every
    // socket. Whether the state file, when there is one, was written.
    bool shutdown();
    // Writes the state file now (also every --state-save-seconds, and within a second of a
    // trader's change); false when there is none or it could not be written (said on stderr).
    bool saveState();

  private:
    // Restores the state file, or sets a corrupt one aside and starts empty.
    void restoreState();

    std::unique_ptr<core::FakeClock> stepped_;
    core::Clock* clock_ = nullptr;
    std::unique_ptr<FloorHttp> http_;
    quint16 port_ = 0;
    std::unique_ptr<FloorState> state_;
    std::unique_ptr<StreamServer> stream_;
    std::unique_ptr<RpcService> rpc_;
    core::Timer stepTimer_;
    std::unique_ptr<StateFile> stateFile_;
    std::unique_ptr<tools::StateSaves> saves_;
    bool stopped_ = false;
};

}  // namespace pm::floor
