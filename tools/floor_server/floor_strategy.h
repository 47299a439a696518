#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "core/json.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_state_file.h"
#include "strategy_language/checker.h"

namespace pm::floor {

struct CompiledStrategy;
class FloorMinuteHistory;

// The contracts and categories a strategy may name: the floor's listed ones.
class FloorStrategyCatalog final : public strategy_language::StrategyCatalog {
  public:
    explicit FloorStrategyCatalog(const CatalogStore& catalog) : catalog_(catalog) {}
    bool isSymbol(const QString& symbol) const override { return catalog_.isListed(symbol); }
    bool isCategory(const QString& id) const override { return catalog_.hasCategory(id); }

  private:
    const CatalogStore& catalog_;
};

// One trader's bot as the floor keeps it: the saved versions, the bot's state and what it did.
struct TraderBot {
    struct Version {
        int version = 0;
        QString name;
        QString text;
        std::optional<QString> note;
        std::int64_t createdAtMs = 0;
    };
    // One contract of the bot's current picks, with what the status shows of it.
    struct Pick {
        QString symbol;
        QString state;  // "held", "waiting", "skipped", "exiting"
        std::optional<int> rank;
        std::optional<double> score;
        std::optional<double> units;
        std::optional<core::Json> reason;  // a pick reason's JSON form
        // The exit rules that apply to a held pick, each a pick reason's JSON form.
        std::vector<core::Json> exits;
    };
    // What the bot holds of one contract: its own levels and the rebalance that opened it.
    struct Holding {
        std::int64_t qty = 0;       // signed
        std::int64_t entryQty = 0;  // signed, as entered: target shares are of it
        double entryPrice = 0;
        std::int64_t enteredAtMs = 0;
        std::int64_t enteredBarMs = 0;  // the line timeframe's bar of the entry
        std::optional<double> stop;
        std::vector<double> targets;   // levels not yet reached, in their lines' order
        std::vector<int> targetLines;  // the target line (0-based) of each level; -1 unknown
        int adds = 0;
        int version = 0;
        std::optional<std::int64_t> rebalanceAtMs;
        // While the entry's order still fills (a backtest's, minute by minute): the distances
        // its stop and targets keep from the average of its fills. The floor's fill at once.
        bool filling = false;
        std::optional<double> stopDistance;
        std::vector<std::optional<double>> targetDistances;  // per target line
    };
    // One rebalance: every contract weighed, kept for explanations.
    struct Candidate {
        QString symbol;
        std::optional<double> score;
        std::optional<int> rank;
        std::optional<QString> skip;
    };
    struct Rebalance {
        std::int64_t atMs = 0;
        int version = 0;
        std::vector<Candidate> candidates;
    };
    // A stretch the bot traded one version: from a start, a resume or the version's takeover to
    // a pause, a stop, the kill switch or the next version (open while it still runs).
    struct Run {
        int version = 0;
        std::int64_t fromMs = 0;
        std::optional<std::int64_t> toMs;
    };
    // The bot as the UTC day began (or as its first run of the day began): what today's replay
    // starts from.
    struct DayStart {
        std::int64_t atMs = 0;
        double equity = 0;
        std::optional<double> peakEquity;
        std::map<QString, Holding> holdings;
        std::map<QString, int> waitLeft;
    };

    std::vector<Version> versions;  // oldest first; numbered from 1
    QString state = QStringLiteral("none");
    std::optional<int> version;         // the version the bot is set to
    std::optional<int> tradingVersion;  // the version it trades now
    std::optional<std::int64_t> startedAtMs;
    std::optional<double> startEquity, peakEquity;
    std::optional<std::int64_t> lastRebalanceMs, lastCheckMs;
    std::vector<Pick> picks;
    std::map<QString, Holding> holdings;
    std::map<QString, int> waitLeft;  // contract -> rebalances it still sits out after an exit
    std::deque<api::StrategyEventWire> events;       // oldest first
    std::deque<Rebalance> rebalances;                // oldest first
    std::map<QString, std::int64_t> tradeRebalance;  // trade id -> rebalance time
    std::deque<std::int64_t> manualRebalances;       // times, oldest first
    std::deque<std::int64_t> backtests;              // times, oldest first
    std::deque<Run> runs;                            // oldest first, kept 30 days
    std::optional<DayStart> dayStart;
    // How many events were ever added (not kept): the newest ones since a count are the last
    // ones of `events`, which drops only old ones.
    std::uint64_t eventsAdded = 0;

    const Version* find(int number) const;
    const Version* newest() const { return versions.empty() ? nullptr : &versions.back(); }
    bool active() const { return state == u"running" || state == u"paused"; }
};

// The strategy endpoint's store: every trader's bot and the launch state of the feature.
class FloorStrategy final : public StateSection {
  public:
    static constexpr std::int64_t kKeptMs = 30LL * 24 * 3600 * 1000;  // events and rebalances
    static constexpr std::int64_t kRateWindowMs = 3600LL * 1000;
    static constexpr int kManualRebalancesPerHour = 3;
    static constexpr int kBacktestsPerHour = 30;
    static constexpr int kMaxNoteUnits = 200;

    struct Launch {
        bool launched = true;
        std::optional<QString> changedBy;
        std::optional<std::int64_t> changedAtMs;
    };

    explicit FloorStrategy(bool launched) { launch_.launched = launched; }

    // The minute the bots last ran (not kept: a restarted floor runs the minute it starts in).
    std::optional<std::int64_t> lastRunMinute;
    // Texts checked against the catalog of an epoch, ready to run (a cache, not kept).
    mutable std::map<std::pair<QString, std::int64_t>, std::shared_ptr<const CompiledStrategy>>
        compiled;
    // The minute bars the bots and backtests read, in shared day chunks (a cache, not kept).
    mutable std::shared_ptr<FloorMinuteHistory> minuteHistory;

    TraderBot& bot(const QUuid& trader) { return bots_[trader]; }
    const TraderBot* find(const QUuid& trader) const;
    const QHash<QUuid, TraderBot>& bots() const { return bots_; }
    QHash<QUuid, TraderBot>& bots() { return bots_; }

    const Launch& launch() const { return launch_; }
    // A template's daily sample backtest; none until one has run.
    std::optional<api::BacktestReportWire> templateBacktest(const QString& id) const {
        const auto it = templateBacktests_.constFind(id);
        return it == templateBacktests_.constEnd() ? std::nullopt : std::optional(*it);
    }
    void setLaunched(bool launched, const QString& by, std::int64_t nowMs);
    void setTemplateBacktest(const QString& id, api::BacktestReportWire report) {
        templateBacktests_.insert(id, std::move(report));
    }
    // The UTC day whose template samples were asked for (not kept: a restarted floor runs them
    // again).
    std::optional<std::int64_t> templateSamplesDay;

    // Stores a new version of a checked text; the note is cut at kMaxNoteUnits.
    const TraderBot::Version& addVersion(const QUuid& trader, const QString& name,
                                         const QString& text, std::optional<QString> note,
                                         std::int64_t nowMs);
    static void addEvent(TraderBot& bot, std::int64_t atMs, int version, const QString& kind,
                         const core::Json& detail);
    // Drops events and rebalances older than kKeptMs and rate entries past their window.
    static void forgetStale(TraderBot& bot, std::int64_t nowMs);
    // How long until one more entry fits a window of `limit` an hour; none when it fits now.
    static std::optional<std::int64_t> waitFor(std::deque<std::int64_t>& window, int limit,
                                               std::int64_t nowMs);

    core::Json save() const override;
    void restore(const core::Json& json) override;

  private:
    QHash<QUuid, TraderBot> bots_;
    Launch launch_;
    QHash<QString, api::BacktestReportWire> templateBacktests_;
};

// The refusal of a strategy action.
api::StrategyRefusedException strategyRefusal(api::StrategyRefusal code);

}  // namespace pm::floor
