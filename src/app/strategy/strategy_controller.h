#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/generated/endpoints.h"
#include "api/generated/records.h"
#include "app/strategy/strategy_catalog.h"
#include "core/clock.h"
#include "core/life_token.h"
#include "core/observable.h"
#include "core/ordered_map.h"
#include "strategy_language/checker.h"

namespace pm::api {
class AuthInfoListenable;
}

namespace pm::app::strategy {

// The bot page's tabs, in order.
enum class BotTab { backtest, today, trades };

struct StrategySaveOptions {
    std::optional<QString> text;  // the draft when none
    bool applyNow = false;
};

// The strategy refusal inside a failure, when the server refused the call with one.
std::optional<api::StrategyRefusedException> strategyRefusalOf(const std::exception_ptr& error);

// The one owner of the trader's bot in the process: what the server last said about it (status,
// saved versions, today's report, templates, contracts), the draft text with its local check and
// rules, the last backtest of the draft and the selected tab. Every bot action goes through here
// to the "strategy" endpoint; every bot view and the assistant read it. Main thread only.
//
// Late answers never undo newer ones: every call that writes the status takes a number when it
// sends, and its answer is kept only when no call sent after it has stored one. Sign-out starts a
// new generation: answers to calls of an older one change nothing.
class StrategyController : public core::ChangeNotifier {
  public:
    struct Dependencies {
        api::EndpointStrategy& strategy;
        api::AuthInfoListenable& signIns;  // reset on every change to signed out
        core::Clock& clock;
    };

    using Sweep = core::InsertionOrderedMap<QString, std::vector<double>>;

    static constexpr std::chrono::seconds kPollInterval{15};
    static constexpr std::chrono::milliseconds kInputDelay{600};

    explicit StrategyController(Dependencies dependencies);
    ~StrategyController() override;
    StrategyController(const StrategyController&) = delete;
    StrategyController& operator=(const StrategyController&) = delete;

    // The process-wide controller over the process's client, made on first use; it also lets a
    // strategy notification open the bot page on today's tab. Throws the client's state error
    // while the client has no sign-in session manager.
    static StrategyController& instance();

    // --- What the server said
    const std::optional<api::StrategyStatusWire>& status() const { return status_; }
    // Newest first.
    const std::vector<api::StrategyVersionWire>& versions() const { return versions_; }
    // None until loaded.
    const std::optional<std::vector<api::StrategyTemplateWire>>& templates() const {
        return templates_;
    }
    const ClientStrategyCatalog& catalog() const { return *catalog_; }
    // From 00:00 UTC of the day it was loaded to the time of loading.
    const std::optional<api::StrategyReportWire>& today() const { return today_; }
    // The failure of the last refresh or action; none after a success.
    const std::exception_ptr& error() const { return error_; }
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    int attachCount() const { return attachCount_; }
    bool polling() const { return pollTimer_.isActive(); }
    // The clock the controller polls and stamps by; the bot views read their present from it.
    core::Clock& clock() const { return clock_; }

    // --- The draft
    const QString& text() const { return text_; }
    // The last saved text taken over as the draft.
    const std::optional<QString>& adoptedText() const { return adoptedText_; }
    // None for a blank draft.
    const std::optional<strategy_language::StrategyCheck>& check() const { return check_; }
    // The rules of the last draft that checked without errors.
    const std::vector<api::StrategyRuleWire>& rules() const { return rules_; }
    bool composing() const { return composing_; }
    const std::optional<api::BacktestReportWire>& lastBacktest() const { return lastBacktest_; }
    const std::optional<QString>& backtestText() const { return backtestText_; }
    bool backtesting() const { return backtesting_; }
    const std::exception_ptr& backtestError() const { return backtestError_; }
    // A backtest of the draft is due after the last input change.
    bool inputPending() const { return inputTimer_.isActive(); }

    core::Observable<BotTab> tab{BotTab::backtest};

    // --- Derived
    // The saved version shown as the bot's: the one the status names, else the newest.
    const api::StrategyVersionWire* current() const;
    bool hasBot() const;
    bool running() const;
    bool paused() const;
    // The server has closed bots for now. False before the first status.
    bool closed() const;
    // While running: the saved version that takes over at the next rebalance.
    std::optional<std::int64_t> pendingVersion() const;
    // Epoch milliseconds (UTC): the server's next rebalance, else the next due minute of the
    // current version's schedule.
    std::optional<std::int64_t> nextRebalance() const;
    // The latest "rebalance" event of today (the later one on equal times).
    std::optional<api::StrategyEventWire> lastRebalance() const;
    std::optional<std::int64_t> nextCheck() const;
    std::optional<std::int64_t> lastCheck() const;
    // The draft differs from the current version's text, surrounding white space aside.
    bool dirty() const;
    // The draft's input lines in source order.
    std::vector<const strategy_language::InputStatement*> inputs() const;
    // The stored backtest while the draft is the text it ran on.
    const api::BacktestReportWire* backtest() const;

    // --- Views and the draft
    // Bot views attach while shown; the first starts a refresh and the status poll, the last to
    // detach stops the poll.
    void attach();
    void detach();
    // Reloads from the server; a failure is kept in error(), never thrown.
    QCoro::Task<void> refresh();
    // Reloads today's report; failures reach the caller.
    QCoro::Task<void> refreshToday();
    void edit(const QString& text);
    // Keeps a report run elsewhere (a proposal's backtest) as the draft's, when the draft is the
    // text it ran on; the Backtest tab then shows it as current.
    void keepBacktest(const QString& text, const api::BacktestReportWire& report);
    void compose();
    void useTemplate(const api::StrategyTemplateWire& strategyTemplate);
    // Only without a bot.
    void discardComposing();
    // Rewrites the input's value in the draft and backtests the draft 600 ms after the last
    // change, when it checks without errors.
    void setInput(const QString& name, double value);
    // Forgets the trader's state (sign-out); the catalog, the views and the poll stay.
    void reset();

    // --- Server calls
    using SaveOptions = StrategySaveOptions;
    // Sends the formatted text (the text as typed when it does not parse) as a new version,
    // with the note as given (none sends none).
    QCoro::Task<api::StrategyVersionWire> save(std::optional<QString> note,
                                               SaveOptions options = {});
    QCoro::Task<void> start();
    QCoro::Task<void> pause();
    QCoro::Task<void> stop(bool closePositions);
    QCoro::Task<void> rebalanceNow();
    // The report is kept only when `text` is the draft when it arrives.
    QCoro::Task<api::BacktestReportWire> runBacktest(QString text, Sweep sweep = {});
    QCoro::Task<api::BacktestReportWire> backtestDraft();
    QCoro::Task<api::StrategyCheckWire> checkOnServer(QString text);
    QCoro::Task<std::vector<api::StrategyContractWire>> loadContracts();
    QCoro::Task<void> loadTemplates();
    QCoro::Task<api::StrategyReportWire> report(std::int64_t fromMs, std::int64_t toMs);
    QCoro::Task<api::StrategyExplainWire> explain(std::int64_t tradeId);

  private:
    enum class Action { start, pause, stop, stopClosing, rebalanceNow };

    void localCheck();
    void adoptCurrent();
    void notify() { notifyListeners(); }
    // A number for a call about to send a status request.
    std::uint64_t nextStatusTicket() { return ++statusTicket_; }
    // Stores the answer of the call with `ticket` unless a later one has; true when stored.
    bool storeStatus(api::StrategyStatusWire status, std::uint64_t ticket);
    QCoro::Task<void> poll();
    QCoro::Task<void> refreshSteps(std::uint64_t generation);
    // The work of an action, started with the generation it belongs to; a save gives its version.
    using ActionWork =
        std::function<QCoro::Task<std::optional<api::StrategyVersionWire>>(std::uint64_t)>;
    // Busy while the work runs; its failure is kept in error() and thrown on.
    QCoro::Task<std::optional<api::StrategyVersionWire>> asAction(ActionWork work);
    QCoro::Task<void> act(Action action);
    QCoro::Task<std::optional<api::StrategyVersionWire>> actionWork(Action action,
                                                                    std::uint64_t generation);
    QCoro::Task<std::optional<api::StrategyVersionWire>> saveWork(std::optional<QString> note,
                                                                  SaveOptions options,
                                                                  std::uint64_t generation);
    QCoro::Task<void> backtestQuietly();
    void onInputTimer();

    api::EndpointStrategy& strategy_;
    api::AuthInfoListenable& signIns_;
    core::Clock& clock_;

    std::optional<api::StrategyStatusWire> status_;
    std::vector<api::StrategyVersionWire> versions_;
    std::optional<std::vector<api::StrategyTemplateWire>> templates_;
    std::shared_ptr<const ClientStrategyCatalog> catalog_;
    std::optional<api::StrategyReportWire> today_;
    std::exception_ptr error_;
    bool loading_ = false;
    bool busy_ = false;
    int attachCount_ = 0;
    core::Timer pollTimer_;
    bool pollFailing_ = false;  // the polls fail in a row; the first said why
    QString text_;
    std::optional<QString> adoptedText_;
    std::optional<strategy_language::StrategyCheck> check_;
    std::vector<api::StrategyRuleWire> rules_;
    bool composing_ = false;
    std::optional<api::BacktestReportWire> lastBacktest_;
    std::optional<QString> backtestText_;
    bool backtesting_ = false;
    std::exception_ptr backtestError_;
    core::Timer inputTimer_;
    // The schedule of the last saved text asked about; kept by text alone.
    mutable std::optional<QString> scheduleText_;
    mutable std::optional<strategy_language::RebalanceSchedule> schedule_;

    std::uint64_t statusTicket_ = 0;  // the last number handed out
    std::uint64_t statusStored_ = 0;  // the number of the answer stored last
    std::uint64_t generation_ = 0;    // one more at every reset
    core::ListenerList<>::Handle signInListener_;
    core::LifeToken life_;  // last: coroutines that resume after the controller died stop
};

}  // namespace pm::app::strategy
