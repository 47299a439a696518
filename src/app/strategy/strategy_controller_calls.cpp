// The strategy controller's server calls: refresh, poll, actions, save and backtests.

#include <QString>

#include "app/strategy/strategy_controller.h"
#include "core/failures.h"
#include "core/int_math.h"
#include "core/log.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"

namespace pm::app::strategy {

namespace sl = strategy_language;

namespace strategy_controller_calls {

constexpr std::int64_t kDayMs = 86'400'000;

void logSwallowed(const QString& prefix) {
    core::logFailure(prefix, std::current_exception());
}

}  // namespace strategy_controller_calls

// ---- Refresh and poll

QCoro::Task<void> StrategyController::refresh() {
    const core::LifeGuard guard = life_.guard();
    const std::uint64_t generation = generation_;
    loading_ = true;
    notify();
    std::exception_ptr failure;
    try {
        co_await refreshSteps(generation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    if (failure && generation == generation_) {
        error_ = failure;
    }
    loading_ = false;
    notify();
}

QCoro::Task<void> StrategyController::refreshSteps(std::uint64_t generation) {
    const core::LifeGuard guard = life_.guard();

    const std::uint64_t ticket = nextStatusTicket();
    auto statusCall = strategy_.status();
    auto versionsCall = strategy_.versions();
    api::StrategyStatusWire status = co_await std::move(statusCall);
    std::vector<api::StrategyVersionWire> versions = co_await std::move(versionsCall);
    if (!(guard && generation == generation_)) {
        co_return;
    }
    storeStatus(std::move(status), ticket);
    versions_ = std::move(versions);
    // The status stored may be a newer one than this refresh's own: it holds from here on.

    if (status_->available && catalog_->contracts().empty()) {
        std::vector<api::StrategyContractWire> contracts = co_await strategy_.contracts();
        if (!(guard && generation == generation_)) {
            co_return;
        }
        catalog_ = std::make_shared<const ClientStrategyCatalog>(std::move(contracts));
    }
    error_ = nullptr;

    if (status_->available && !hasBot() && !templates_) {
        std::vector<api::StrategyTemplateWire> templates = co_await strategy_.templates();
        if (!(guard && generation == generation_)) {
            co_return;
        }
        templates_ = std::move(templates);
    }
    if (!status_->available && tab.value() == BotTab::backtest) {
        tab.set(BotTab::today);
    }
    if (status_->startedAtMs) {
        co_await refreshToday();
        if (!(guard && generation == generation_)) {
            co_return;
        }
    }
    adoptCurrent();
}

QCoro::Task<void> StrategyController::poll() {
    const core::LifeGuard guard = life_.guard();
    const std::uint64_t generation = generation_;
    try {
        const std::uint64_t ticket = nextStatusTicket();
        api::StrategyStatusWire status = co_await strategy_.status();
        if (!guard) {
            co_return;
        }
        pollFailing_ = false;
        if (generation != generation_ || !storeStatus(std::move(status), ticket)) {
            co_return;
        }
        if (status_->startedAtMs) {
            co_await refreshToday();
            if (!guard) {
                co_return;
            }
        }
        notify();
    } catch (...) {
        // The next poll, or a refresh, tries again; a run of failures says why once.
        if (guard && !std::exchange(pollFailing_, true)) {
            core::logDebug(QStringLiteral("strategy: poll failed: ") +
                           core::errorMessage(std::current_exception()));
        }
    }
}

QCoro::Task<void> StrategyController::refreshToday() {
    const core::LifeGuard guard = life_.guard();
    const std::uint64_t generation = generation_;
    const std::int64_t now = clock_.nowMilliseconds();
    const std::int64_t midnight =
        core::floorDiv(now, strategy_controller_calls::kDayMs) * strategy_controller_calls::kDayMs;
    const api::StrategyReportRequest span{.fromMs = midnight, .toMs = now};
    api::StrategyReportWire report = co_await strategy_.report(span);
    if (!guard || generation != generation_) {
        co_return;
    }
    today_ = std::move(report);
    notify();
}

// ---- Actions

QCoro::Task<void> StrategyController::start() {
    co_await act(Action::start);
}

QCoro::Task<void> StrategyController::pause() {
    co_await act(Action::pause);
}

QCoro::Task<void> StrategyController::stop(bool closePositions) {
    co_await act(closePositions ? Action::stopClosing : Action::stop);
}

QCoro::Task<void> StrategyController::rebalanceNow() {
    co_await act(Action::rebalanceNow);
}

QCoro::Task<void> StrategyController::act(Action action) {
    ActionWork work = [this, action](std::uint64_t generation) {
        return actionWork(action, generation);
    };
    co_await asAction(std::move(work));
}

QCoro::Task<std::optional<api::StrategyVersionWire>> StrategyController::asAction(ActionWork work) {
    const core::LifeGuard guard = life_.guard();
    const std::uint64_t generation = generation_;
    busy_ = true;
    notify();
    std::exception_ptr failure;
    std::optional<api::StrategyVersionWire> result;
    try {
        result = co_await work(generation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard) {
        if (generation == generation_) {
            error_ = failure;
        }
        busy_ = false;
        notify();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<std::optional<api::StrategyVersionWire>> StrategyController::actionWork(
    Action action, std::uint64_t generation) {
    const core::LifeGuard guard = life_.guard();
    const std::uint64_t ticket = nextStatusTicket();
    api::StrategyStatusWire status;
    switch (action) {
        case Action::start:
            status = co_await strategy_.start();
            break;
        case Action::pause:
            status = co_await strategy_.pause();
            break;
        case Action::stop:
        case Action::stopClosing:
            status = co_await strategy_.stop(action == Action::stopClosing);
            break;
        case Action::rebalanceNow:
            status = co_await strategy_.rebalanceNow();
            break;
    }
    if (!guard || generation != generation_) {
        co_return std::nullopt;
    }
    storeStatus(std::move(status), ticket);
    if (action == Action::rebalanceNow) {
        // The rebalance happened (and counts toward the hourly limit) whatever the report says.
        try {
            co_await refreshToday();
        } catch (...) {
            strategy_controller_calls::logSwallowed(
                QStringLiteral("strategy: today's report after a rebalance: "));
        }
    }
    co_return std::nullopt;
}

// ---- Save

QCoro::Task<api::StrategyVersionWire> StrategyController::save(std::optional<QString> note,
                                                               SaveOptions options) {
    // A named work: g++ 12 destroys a temporary made inside a co_await expression twice, and
    // with it the note this closure holds.
    ActionWork work = [this, note = std::move(note),
                       options = std::move(options)](std::uint64_t generation) mutable {
        return saveWork(std::move(note), std::move(options), generation);
    };
    std::optional<api::StrategyVersionWire> saved = co_await asAction(std::move(work));
    co_return std::move(*saved);
}

QCoro::Task<std::optional<api::StrategyVersionWire>> StrategyController::saveWork(
    std::optional<QString> note, SaveOptions options, std::uint64_t generation) {
    const core::LifeGuard guard = life_.guard();
    const QString source = options.text ? *options.text : text_;
    const sl::StrategyProgram parsed = sl::parseStrategy(source);
    const QString sent = parsed.errors.empty() ? sl::formatStrategy(parsed) : source;
    // A named request: g++ 12 destroys a braced temporary inside a co_await expression twice.
    api::StrategySaveRequest request{
        .text = sent, .note = std::move(note), .applyNow = options.applyNow};
    api::StrategyVersionWire version = co_await strategy_.save(std::move(request));
    if (!(guard && generation == generation_)) {
        co_return version;
    }
    const bool stillDraft = source == text_;
    std::vector<api::StrategyVersionWire> versions{version};
    versions.insert(versions.end(), versions_.begin(), versions_.end());
    versions_ = std::move(versions);

    // The version exists from here on: a failure to learn what followed is logged, not thrown,
    // so that nobody saves it a second time.
    try {
        const std::uint64_t ticket = nextStatusTicket();
        api::StrategyStatusWire status = co_await strategy_.status();
        if (!(guard && generation == generation_)) {
            co_return version;
        }
        storeStatus(std::move(status), ticket);
        if (options.applyNow && status_ && status_->startedAtMs) {
            co_await refreshToday();
        }
    } catch (...) {
        strategy_controller_calls::logSwallowed(QStringLiteral("strategy: after saving: "));
    }
    if (!(guard && generation == generation_)) {
        co_return version;
    }
    adoptedText_ = version.text;
    if (stillDraft) {
        if (backtestText_ == text_) {
            backtestText_ = version.text;
        }
        text_ = version.text;
        localCheck();
    }
    composing_ = false;
    co_return version;
}

// ---- Backtests and reads

QCoro::Task<api::BacktestReportWire> StrategyController::runBacktest(QString text, Sweep sweep) {
    const core::LifeGuard guard = life_.guard();
    const std::uint64_t generation = generation_;
    const bool own = text == text_;
    if (own) {
        backtesting_ = true;
        notify();
    }
    std::exception_ptr failure;
    std::optional<api::BacktestReportWire> report;
    try {
        report = co_await strategy_.backtest(text, std::move(sweep));
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard) {
        if (generation == generation_ && text == text_) {
            if (failure) {
                backtestError_ = failure;
            } else {
                lastBacktest_ = *report;
                backtestText_ = text;
                backtestError_ = nullptr;
            }
        }
        if (own) {
            backtesting_ = false;
            notify();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*report);
}

QCoro::Task<api::BacktestReportWire> StrategyController::backtestDraft() {
    return runBacktest(text_);
}

QCoro::Task<api::StrategyCheckWire> StrategyController::checkOnServer(QString text) {
    return strategy_.check(std::move(text));
}

QCoro::Task<std::vector<api::StrategyContractWire>> StrategyController::loadContracts() {
    const core::LifeGuard guard = life_.guard();
    std::vector<api::StrategyContractWire> contracts = co_await strategy_.contracts();
    if (guard) {
        catalog_ = std::make_shared<const ClientStrategyCatalog>(contracts);
        localCheck();
        notify();
    }
    co_return contracts;
}

QCoro::Task<void> StrategyController::loadTemplates() {
    const core::LifeGuard guard = life_.guard();
    const std::uint64_t generation = generation_;
    std::vector<api::StrategyTemplateWire> templates = co_await strategy_.templates();
    if (guard && generation == generation_) {
        templates_ = std::move(templates);
        notify();
    }
}

QCoro::Task<api::StrategyReportWire> StrategyController::report(std::int64_t fromMs,
                                                                std::int64_t toMs) {
    return strategy_.report(api::StrategyReportRequest{.fromMs = fromMs, .toMs = toMs});
}

QCoro::Task<api::StrategyExplainWire> StrategyController::explain(std::int64_t tradeId) {
    return strategy_.explain(tradeId);
}

}  // namespace pm::app::strategy
