#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "broker/broker_records.h"
#include "core/clock.h"
#include "core/life_token.h"
#include "core/observable.h"

namespace pm::app::terminal {

// The closed trades behind the trades tables: loads once at creation and again whenever the
// version moves, starting at most one load per gap (500 ms unless given) and never two at a time; a
// request that meets a running load is carried over to one follow-up. Notifies when the list or the
// error changes. A failed load keeps the previous list.
class TradesLoader : public core::ChangeNotifier {
    Q_OBJECT

  public:
    using Trades = std::vector<broker::TradeRecord>;
    using Load = std::function<QCoro::Task<Trades>()>;
    static constexpr std::chrono::milliseconds kMinGap{500};

    struct Options {
        Load load;
        core::Observable<std::int64_t>& version;
        core::Clock& clock;
        // The least time between the starts of two loads.
        std::chrono::milliseconds minGap = kMinGap;
    };

    explicit TradesLoader(Options options, QObject* parent = nullptr);
    TradesLoader(Load load, core::Observable<std::int64_t>& version, core::Clock& clock,
                 QObject* parent = nullptr)
        : TradesLoader(Options{.load = std::move(load), .version = version, .clock = clock},
                       parent) {}
    ~TradesLoader() override;

    // The last successfully loaded list in the server's order; none before the first success.
    const std::shared_ptr<const Trades>& trades() const { return trades_; }
    // The failure's message of the last load; none after a success.
    const std::optional<QString>& error() const { return error_; }
    bool loading() const { return loading_; }
    int loadsStarted() const { return loadsStarted_; }

    // Asks for a load: at once when the last one started a gap ago or more, else when that
    // time is up; while one runs, right after it ends (and not before the gap).
    void requestLoad();

  private:
    QCoro::Task<void> load();
    void loadNow();

    Load load_;
    core::Clock& clock_;
    std::chrono::milliseconds minGap_;
    std::shared_ptr<const Trades> trades_;
    std::optional<QString> error_;
    bool loading_ = false;
    bool pending_ = false;  // a request met the running load
    int loadsStarted_ = 0;
    std::optional<std::chrono::milliseconds> lastLoad_;
    core::Timer timer_;
    core::ListenerList<>::Handle versionListener_;
    core::LifeToken life_;  // last: dies first
};

}  // namespace pm::app::terminal
