#include "app/strategy/strategy_controller.h"

#include <algorithm>

#include "api/client_auth_session_manager.h"
#include "app/auth/client_wiring.h"
#include "app/push/push_targets.h"
#include "app/strategy/strategy_rules.h"
#include "core/detach.h"
#include "core/errors.h"

namespace pm::app::strategy {

namespace sl = strategy_language;

std::optional<api::StrategyRefusedException> strategyRefusalOf(const std::exception_ptr& error) {
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const api::StrategyRefusedException& refusal) {
        return refusal;
    } catch (...) {
        return std::nullopt;
    }
}

StrategyController& StrategyController::instance() {
    // A failed first use (no session manager yet) is tried again at the next one.
    static StrategyController* const controller = [] {
        api::Client& client = auth::client();
        auto* manager = dynamic_cast<api::ClientAuthSessionManager*>(&client.auth());
        if (manager == nullptr) {
            throw core::StateError(
                "To access the auth instance, first set a ClientAuthSessionManager as the "
                "client's authSessionManager.");
        }
        auto* made = new StrategyController(Dependencies{.strategy = client.strategy,
                                                         .signIns = manager->authInfo(),
                                                         .clock = core::Clock::system()});
        push::setShowStrategyToday([made] { made->tab.set(BotTab::today); });
        return made;
    }();
    return *controller;
}

StrategyController::StrategyController(Dependencies dependencies)
    : strategy_(dependencies.strategy),
      signIns_(dependencies.signIns),
      clock_(dependencies.clock),
      catalog_(ClientStrategyCatalog::empty()) {
    signInListener_ = signIns_.addListener([this] {
        if (!signIns_.value()) {
            reset();
        }
    });
}

StrategyController::~StrategyController() = default;

// ---- Derived

const api::StrategyVersionWire* StrategyController::current() const {
    if (versions_.empty()) {
        return nullptr;
    }
    if (status_ && status_->version) {
        for (const api::StrategyVersionWire& version : versions_) {
            if (version.version == *status_->version) {
                return &version;
            }
        }
    }
    return &versions_.front();
}

namespace {

QString strategyStateOf(const std::optional<api::StrategyStatusWire>& status) {
    return status ? status->state : QStringLiteral("none");
}

}  // namespace

bool StrategyController::hasBot() const {
    return strategyStateOf(status_) != u"none";
}

bool StrategyController::running() const {
    return strategyStateOf(status_) == u"running";
}

bool StrategyController::paused() const {
    return strategyStateOf(status_) == u"paused";
}

bool StrategyController::closed() const {
    return status_ && !status_->available;
}

std::optional<std::int64_t> StrategyController::pendingVersion() const {
    if (running() && status_->tradingVersion && status_->version &&
        *status_->tradingVersion != *status_->version) {
        return status_->version;
    }
    return std::nullopt;
}

std::optional<std::int64_t> StrategyController::nextRebalance() const {
    if (status_ && status_->nextRebalanceMs) {
        return status_->nextRebalanceMs;
    }
    const api::StrategyVersionWire* version = current();
    if (version == nullptr) {
        return std::nullopt;
    }
    if (scheduleText_ != version->text) {
        scheduleText_ = version->text;
        const sl::StrategyCheck checked = sl::checkStrategy(version->text, *catalog_);
        schedule_ = checked.strategy ? std::optional(checked.strategy->schedule) : std::nullopt;
    }
    if (!schedule_) {
        return std::nullopt;
    }
    return nextRebalanceAfter(*schedule_, clock_.nowMilliseconds());
}

std::optional<api::StrategyEventWire> StrategyController::lastRebalance() const {
    if (!today_) {
        return std::nullopt;
    }
    const api::StrategyEventWire* latest = nullptr;
    for (const api::StrategyEventWire& event : today_->events) {
        if (event.kind == u"rebalance" && (latest == nullptr || event.atMs >= latest->atMs)) {
            latest = &event;
        }
    }
    return latest != nullptr ? std::optional(*latest) : std::nullopt;
}

std::optional<std::int64_t> StrategyController::nextCheck() const {
    return status_ ? status_->nextCheckMs : std::nullopt;
}

std::optional<std::int64_t> StrategyController::lastCheck() const {
    return status_ ? status_->lastCheckMs : std::nullopt;
}

bool StrategyController::dirty() const {
    const api::StrategyVersionWire* version = current();
    const QString saved = version != nullptr ? version->text.trimmed() : QString();
    return text_.trimmed() != saved;
}

std::vector<const sl::InputStatement*> StrategyController::inputs() const {
    std::vector<const sl::InputStatement*> found;
    if (!check_) {
        return found;
    }
    for (const sl::StatementPtr& statement : check_->program.statements) {
        if (statement->kind == sl::StatementKind::input) {
            found.push_back(static_cast<const sl::InputStatement*>(statement.get()));
        }
    }
    return found;
}

const api::BacktestReportWire* StrategyController::backtest() const {
    return lastBacktest_ && backtestText_ == text_ ? &*lastBacktest_ : nullptr;
}

// ---- Views and the draft

void StrategyController::attach() {
    ++attachCount_;
    if (attachCount_ == 1) {
        core::detach(refresh(), QStringLiteral("strategy: refresh failed: "));
        pollTimer_ = clock_.periodic(kPollInterval, [this] {
            core::detach(poll(), QStringLiteral("strategy: poll failed: "));
        });
    }
}

void StrategyController::detach() {
    if (attachCount_ == 0) {
        return;
    }
    --attachCount_;
    if (attachCount_ == 0) {
        pollTimer_.cancel();
    }
}

void StrategyController::localCheck() {
    const bool blank =
        std::all_of(text_.cbegin(), text_.cend(), [](QChar c) { return c.isSpace(); });
    if (blank) {
        check_.reset();
        rules_.clear();
        return;
    }
    check_ = sl::checkStrategy(text_, *catalog_);
    if (check_->errors.empty()) {
        rules_ = rulesOf(check_->program);
    }
}

void StrategyController::adoptCurrent() {
    const api::StrategyVersionWire* version = current();
    if (version == nullptr || adoptedText_ == version->text) {
        return;
    }
    const QString saved = version->text;
    if (text_.isEmpty() || adoptedText_ == text_) {
        text_ = saved;
        localCheck();
    }
    adoptedText_ = saved;
}

void StrategyController::edit(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    localCheck();
    notify();
}

void StrategyController::keepBacktest(const QString& text, const api::BacktestReportWire& report) {
    if (text != text_) {
        return;
    }
    lastBacktest_ = report;
    backtestText_ = text;
    backtestError_ = nullptr;
    notify();
}

void StrategyController::compose() {
    composing_ = true;
    text_.clear();
    localCheck();
    notify();
}

void StrategyController::useTemplate(const api::StrategyTemplateWire& strategyTemplate) {
    composing_ = true;
    text_ = strategyTemplate.text;
    localCheck();
    lastBacktest_ = strategyTemplate.backtest;
    backtestText_ = strategyTemplate.backtest ? std::optional(strategyTemplate.text) : std::nullopt;
    backtestError_ = nullptr;
    tab.set(BotTab::backtest);
    notify();
}

void StrategyController::discardComposing() {
    if (hasBot()) {
        return;
    }
    composing_ = false;
    text_.clear();
    localCheck();
    notify();
}

void StrategyController::setInput(const QString& name, double value) {
    const auto all = inputs();
    const auto input = std::find_if(
        all.begin(), all.end(), [&](const sl::InputStatement* line) { return line->name == name; });
    if (input == all.end()) {
        return;
    }
    const std::optional<QString> spelling = inputSpelling(value);
    if (!spelling) {
        return;
    }
    const std::optional<QString> rewritten = withInputLiteral(text_, **input, *spelling);
    if (!rewritten) {
        return;
    }
    edit(*rewritten);
    inputTimer_ = clock_.singleShot(kInputDelay, [this] { onInputTimer(); });
}

void StrategyController::onInputTimer() {
    if (check_ && check_->errors.empty()) {
        core::detach(backtestQuietly(), QStringLiteral("strategy: input backtest: "));
    }
}

QCoro::Task<void> StrategyController::backtestQuietly() {
    try {
        co_await backtestDraft();
    } catch (...) {
        // Kept in backtestError() when it concerns the draft; nobody else waits for it.
    }
}

void StrategyController::reset() {
    ++generation_;
    status_.reset();
    templates_.reset();
    today_.reset();
    error_ = nullptr;
    adoptedText_.reset();
    check_.reset();
    lastBacktest_.reset();
    backtestText_.reset();
    backtestError_ = nullptr;
    versions_.clear();
    rules_.clear();
    text_.clear();
    composing_ = false;
    inputTimer_.cancel();
    tab.set(BotTab::backtest);
    notify();
}

bool StrategyController::storeStatus(api::StrategyStatusWire status, std::uint64_t ticket) {
    if (ticket <= statusStored_) {
        return false;
    }
    statusStored_ = ticket;
    status_ = std::move(status);
    return true;
}

}  // namespace pm::app::strategy
