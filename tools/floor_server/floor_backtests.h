#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "floor_server/strategy_backtest.h"
#include "floor_server/strategy_replay.h"

namespace pm::floor {

struct FloorState;
struct Trader;

// One backtest request, checked and snapshotted on the server thread: the plain run and one run
// per combination of the sweep, in the request's key order.
struct BacktestJob {
    QUuid trader;
    BacktestSnapshot plain;
    core::InsertionOrderedMap<QString, double> inputs;  // the plain run's input values
    struct Combination {
        core::InsertionOrderedMap<QString, double> inputs;
        BacktestSnapshot snapshot;
    };
    std::vector<Combination> sweep;
    std::int64_t budgetMs = 0;
    // When the trader's request arrived: its budget runs from then, a wait for a worker
    // included, so that the reply comes while the trader still waits for it. None for the
    // templates' samples, whose budgets run from their own starts.
    std::optional<std::chrono::steady_clock::time_point> receivedAt;
    std::int64_t countedAtMs = 0;  // its place in the trader's backtests of the hour
};

inline constexpr int kMaxSweepCombinations = 64;

// The inputs a checked program declares, with their default values, in declaration order.
core::InsertionOrderedMap<QString, double> defaultInputs(
    const strategy_language::StrategyProgram& program);

struct TemplateSamples;

// Checks a backtest request and takes the snapshot; throws the refusal (doesNotCheck, badSweep,
// lookbackTooLong, tooMany, unavailable) when it cannot run. Counts toward the trader's hour.
BacktestJob prepareBacktest(FloorState& state, const Trader& trader,
                            const api::StrategyBacktestRequest& request, bool available);

// Runs a job and gives the report, or the refusal (tooLong) as an error reply body.
struct BacktestResult {
    bool ok = false;
    QByteArray body;  // the encoded report, or the encoded refusal
    QString message;
};
BacktestResult runBacktestJob(const BacktestJob& job, const std::atomic<bool>* stop = nullptr);

// The backtests in flight: each on a worker over its immutable snapshot, the reply given later
// on the server thread; the market steps meanwhile. One at a time per trader (`busy`). Held
// (the control endpoint's hold) they finish but reply only when let go. Backtests have workers
// of their own: today's replays (which every report poll of a running bot may start) and the
// templates' samples run on others and never hold a trader's backtest back.
class FloorBacktests : public QObject {
    Q_OBJECT

  public:
    explicit FloorBacktests(QObject* parent = nullptr);
    ~FloorBacktests() override;

    using Done = std::function<void(const BacktestResult&)>;
    bool busy(const QUuid& trader) const { return running_.contains(trader); }
    void start(std::shared_ptr<const BacktestJob> job, Done done);
    void setHeld(bool held);

    // Today's replays, on the other workers; one at a time per trader, never held.
    using ReplayOutcome = std::variant<api::StrategyReplayWire, api::StrategyRefusal>;
    using ReplayDone = std::function<void(const ReplayOutcome&)>;
    bool replaying(const QUuid& trader) const { return replaying_.contains(trader); }
    void startReplay(std::shared_ptr<const ReplayJob> job, ReplayDone done);

    // The templates' daily samples, on the other workers; `done` gets the reports on this
    // thread.
    using SamplesDone =
        std::function<void(const std::vector<std::pair<QString, api::BacktestReportWire>>&)>;
    void startTemplateSamples(std::shared_ptr<const TemplateSamples> samples, SamplesDone done);

  private:
    void finished(const QUuid& trader, const BacktestResult& result);
    void replayed(const QUuid& trader, const ReplayOutcome& outcome);

    QThreadPool pool_;        // backtests
    QThreadPool background_;  // replays and samples
    QHash<QUuid, Done> running_;
    std::vector<std::pair<QUuid, BacktestResult>> parked_;
    bool held_ = false;
    QHash<QUuid, ReplayDone> replaying_;
    std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace pm::floor
