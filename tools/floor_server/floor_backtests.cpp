/*
 * Takes a backtest request from its check to its reply. The preparation turns the strategy's text
 * and its sweep into compiled variants over one snapshot of the bars, and refuses by exception.
 * The resulting job is then run on a worker thread, which touches only the job and a stop flag,
 * and the result is queued back to the thread of the owning object. There it is matched by trader
 * to the callback stored at the start, or parked while replies are held. Replays and template
 * samples take a similar way through a second pool, without being held.
 */
#include "floor_server/floor_backtests.h"

#include <QMetaObject>
#include <QRunnable>

#include <array>
#include <charconv>

#include "floor_server/floor_errors.h"
#include "floor_server/floor_shared.h"
#include "floor_server/floor_state.h"
#include "floor_server/floor_strategy_status.h"
#include "floor_server/strategy_live.h"
#include "floor_server/strategy_templates.h"
#include "strategy_language/tokens.h"

namespace pm::floor {

namespace sl = strategy_language;

namespace {

// Declared as not returning, so the checks that call it need no return of their own after it.
[[noreturn]] void refuse(api::StrategyRefusedException refused) {
    throw refusal(refused);
}

api::StrategyRefusedException refusedWith(api::StrategyRefusal code) {
    return strategyRefusal(code);
}

// Where an input's value is written in its line: from its first character (the minus sign of a
// signed one) to the end of its number, as written ("1.50", "- 2"), which its canonical text
// ("1.5", "-2") need not be as long as.
std::optional<std::pair<qsizetype, qsizetype>> writtenSpan(QStringView line,
                                                           const sl::NumberExpr& value) {
    // Text with Windows line ends keeps a carriage return after the split at line feeds. Only the
    // view is shortened: the line itself keeps the character, and the columns do not move.
    if (line.endsWith(u'\r')) {
        line.chop(1);
    }
    const std::vector<sl::StrategyToken> tokens = sl::lexLine(line, value.pos.line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].column != value.pos.column) {
            continue;
        }
        // A minus is a token of its own, so a signed value spans two tokens. For "- 2" with the
        // minus at column 11, from is 10 and the number stands at column 13, giving a length of 13
        // - 1 + 1 - 10 = 3. An unsigned "1.50" at column 11 gives 4.
        const std::size_t last = tokens[i].isOp(u"-") && i + 1 < tokens.size() ? i + 1 : i;
        // Without a number at the expected place there is no span, and withInputs leaves the line
        // as it is.
        if (tokens[last].kind != sl::StrategyTokenKind::number) {
            return std::nullopt;
        }
        const qsizetype from = tokens[i].column - 1;
        return std::pair(from, tokens[last].column - 1 + tokens[last].text.size() - from);
    }
    return std::nullopt;
}

// A value as the language writes numbers: digits and a point, never an exponent, as short as
// reads back the same double.
QString numberText(double value) {
    // Room for any finite double in fixed form: the greatest has 309 digits before the point, and
    // the smallest need fewer than 340 characters.
    std::array<char, 400> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    return error == std::errc{} ? QString::fromLatin1(buffer.data(), end - buffer.data())
                                : QString::number(value, 'f', 15);
}

// The text with the inputs' values written in place of their defaults.
QString withInputs(const QString& text, const sl::StrategyProgram& program,
                   const core::InsertionOrderedMap<QString, double>& values) {
    // The text must be the one the program was parsed from, because the positions in its
    // statements are used as they stand. A replacement adds no line break, so later line numbers
    // stay valid.
    QStringList lines = text.split(u'\n');
    for (const sl::StatementPtr& statement : program.statements) {
        if (statement->kind != sl::StatementKind::input)
            continue;
        const auto& input = sl::as<sl::InputStatement>(*statement);
        // An input without an entry in values keeps its default as written. The search for a
        // refused sweep value relies on this when it passes a single input.
        const double* value = values.find(input.name);
        if (value == nullptr)
            continue;
        QString& line = lines[input.value->pos.line - 1];
        if (const auto span = writtenSpan(line, *input.value)) {
            line.replace(span->first, span->second, numberText(*value));
        }
    }
    return lines.join(u'\n');
}

}  // namespace

core::InsertionOrderedMap<QString, double> defaultInputs(const sl::StrategyProgram& program) {
    core::InsertionOrderedMap<QString, double> inputs;
    for (const sl::StatementPtr& statement : program.statements) {
        if (statement->kind == sl::StatementKind::input) {
            const auto& input = sl::as<sl::InputStatement>(*statement);
            inputs.insertOrAssign(input.name, input.value->value);
        }
    }
    return inputs;
}

// The checks run before the request is counted, so one refused for its text, sweep or look-back
// does not use up a place in the trader's hour. Without a sweep the job holds only the plain run.
BacktestJob prepareBacktest(FloorState& state, const Trader& trader,
                            const api::StrategyBacktestRequest& request, bool available) {
    // Taken before anything else, so that checking and compiling also count against the budget.
    const auto receivedAt = std::chrono::steady_clock::now();
    if (!available) {
        refuse(refusedWith(api::StrategyRefusal::unavailable));
    }
    const std::int64_t now = state.clock.nowMilliseconds();
    const sl::StrategyCheck check = checkStrategyText(state, request.text);
    if (!check.strategy) {
        api::StrategyRefusedException refused = refusedWith(api::StrategyRefusal::doesNotCheck);
        refused.errors = strategyErrors(check);
        refuse(refused);
    }
    BacktestJob job;
    job.trader = trader.id;
    job.budgetMs = state.options.backtestBudgetMs;
    job.receivedAt = receivedAt;
    job.inputs = defaultInputs(check.program);
    // The sweep: every input named must be the strategy's, with values; at most 64 runs.
    std::size_t combinations = request.sweep.empty() ? 0 : 1;
    for (const auto& [name, values] : request.sweep) {
        if (!job.inputs.contains(name) || values.empty()) {
            api::StrategyRefusedException refused = refusedWith(api::StrategyRefusal::badSweep);
            refused.input = name;
            refuse(refused);
        }
        // The product is tested after each factor, which stops it before it can grow far. Two
        // inputs with 8 values each make 64 and pass; a third with 2 values makes 128 and is
        // refused.
        combinations *= values.size();
        if (combinations > kMaxSweepCombinations) {
            api::StrategyRefusedException refused = refusedWith(api::StrategyRefusal::badSweep);
            refused.limit = kMaxSweepCombinations;
            refuse(refused);
        }
    }
    const auto compiled = compileStrategy(state, 0, request.text);
    // The plain strategy is tested before the sweep is built, so one that looks back too far is
    // refused without compiling any variant.
    if (warmupOf(*compiled) > kMaxWarmupDays * kDayMs) {
        api::StrategyRefusedException refused = refusedWith(api::StrategyRefusal::lookbackTooLong);
        refused.limit = kMaxWarmupDays;
        refuse(refused);
    }
    // Every combination in the request's key order, the last key turning fastest.
    std::vector<std::pair<QString, std::vector<double>>> keys;
    for (const auto& [name, values] : request.sweep)
        keys.emplace_back(name, values);
    std::vector<std::pair<core::InsertionOrderedMap<QString, double>,
                          std::shared_ptr<const CompiledStrategy>>>
        variants;
    std::int64_t longestWarmup = warmupOf(*compiled);
    // Reads n as a number whose digits pick the values, the last key being the lowest digit. With
    // 2 values for the first key and 3 for the second, n = 4 gives index 4 % 3 = 1 for the second,
    // leaves 4 / 3 = 1, and so index 1 for the first.
    for (std::size_t n = 0; n < combinations; ++n) {
        core::InsertionOrderedMap<QString, double> values = job.inputs;
        std::size_t rest = n;
        core::InsertionOrderedMap<QString, double> chosen;
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            const double v = it->second[rest % it->second.size()];
            rest /= it->second.size();
            values.insertOrAssign(it->first, v);
        }
        // The loop above goes through the keys backwards, so the chosen values are collected again
        // forwards to keep the request's order. They hold only the swept inputs, while values
        // holds all of them.
        for (const auto& [name, v] : keys)
            chosen.insertOrAssign(name, *values.find(name));
        const QString text = withInputs(request.text, check.program, values);
        const sl::StrategyCheck variant = checkStrategyText(state, text);
        if (!variant.strategy) {
            // A value outside the input's range.
            api::StrategyRefusedException refused = refusedWith(api::StrategyRefusal::badSweep);
            // To name the input at fault, each swept value is tried alone with the other inputs at
            // their defaults. If several fail, the last one is named; if none fails by itself, the
            // first key stands.
            refused.input = keys.front().first;
            for (const auto& [name, v] : keys) {
                if (!checkStrategyText(state, withInputs(request.text, check.program,
                                                         {{name, *values.find(name)}}))
                         .strategy) {
                    refused.input = name;
                }
            }
            refuse(refused);
        }
        // Each variant is compiled and measured on its own, because an input may change how far
        // the strategy looks back. The longest warm-up decides how many bars the shared snapshot
        // needs.
        auto variantStrategy = compileStrategy(state, 0, text);
        const std::int64_t warmup = warmupOf(*variantStrategy);
        if (warmup > kMaxWarmupDays * kDayMs) {
            api::StrategyRefusedException refused =
                refusedWith(api::StrategyRefusal::lookbackTooLong);
            refused.limit = kMaxWarmupDays;
            refuse(refused);
        }
        longestWarmup = std::max(longestWarmup, warmup);
        variants.emplace_back(std::move(chosen), std::move(variantStrategy));
    }
    TraderBot& bot = state.strategy.bot(trader.id);
    if (FloorStrategy::waitFor(bot.backtests, FloorStrategy::kBacktestsPerHour, now)) {
        api::StrategyRefusedException refused = refusedWith(api::StrategyRefusal::tooMany);
        refused.limit = FloorStrategy::kBacktestsPerHour;
        refuse(refused);
    }
    // Counted only now that nothing is left to refuse. The job keeps the same time as its place in
    // the hour.
    bot.backtests.push_back(now);
    job.countedAtMs = now;
    // One copy of the bars, long enough for every run's warm-up, shared by all of them.
    job.plain = backtestSnapshot(state, compiled, now, longestWarmup);
    for (auto& [inputs, variantStrategy] : variants) {
        job.sweep.push_back(
            BacktestJob::Combination{std::move(inputs), withStrategy(job.plain, variantStrategy)});
    }
    return job;
}

// One deadline covers the plain run and the whole sweep together. If any run fails, the whole job
// is answered with the refusal, and the reports finished before it are dropped.
BacktestResult runBacktestJob(const BacktestJob& job, const std::atomic<bool>* stop) {
    const auto deadline = job.receivedAt.value_or(std::chrono::steady_clock::now()) +
                          std::chrono::milliseconds(job.budgetMs);
    const auto failed = [&](BacktestFailure failure) {
        api::StrategyRefusedException refused = refusedWith(
            failure == BacktestFailure::tooLong ? api::StrategyRefusal::tooLong
                                                : api::StrategyRefusal::lookbackTooLong);
        // The unit of the limit depends on the refusal: milliseconds of budget when the run took
        // too long, days of warm-up when it looked back too far.
        refused.limit = failure == BacktestFailure::tooLong ? job.budgetMs : kMaxWarmupDays;
        return BacktestResult{false, refused.writeToBuffer(), refused.toString()};
    };
    if (job.budgetMs <= 0) {
        return failed(BacktestFailure::tooLong);
    }
    // The made-up history once, shared by every run of the sweep.
    BacktestSnapshot bars = job.plain;
    makeUpHistory(bars);
    BacktestOutcome plain = runBacktest(bars, deadline, stop);
    if (plain.failure) {
        return failed(*plain.failure);
    }
    api::BacktestReportWire report = std::move(*plain.report);
    report.inputs = job.inputs;
    for (const BacktestJob::Combination& c : job.sweep) {
        // The job is immutable, so each run works on a copy. The copy takes over the minutes
        // already completed for the plain run, and its list of what to simulate is emptied so that
        // the history is not made up again.
        BacktestSnapshot combination = c.snapshot;
        combination.minutes = bars.minutes;
        combination.toSimulate.clear();
        BacktestOutcome run = runBacktest(combination, deadline, stop);
        if (run.failure) {
            return failed(*run.failure);
        }
        api::BacktestSweepWire wire;
        wire.inputs = c.inputs;
        wire.earlier = run.report->earlier;
        wire.heldBack = run.report->heldBack;
        report.sweep.push_back(std::move(wire));
    }
    return BacktestResult{true, report.writeToBuffer(), {}};
}

FloorBacktests::FloorBacktests(QObject* parent) : QObject(parent) {
    // With both workers taken, a further job waits in the pool's queue while its budget already
    // runs from the time it was received.
    pool_.setMaxThreadCount(2);
    background_.setMaxThreadCount(2);
}

// The flag asks running backtests and samples to stop, and then both pools are waited for, since
// the workers hold a plain pointer to this object. Replays are not given the flag, so a running
// one is waited for until it ends. Replies still queued are dropped with the object.
FloorBacktests::~FloorBacktests() {
    *closing_ = true;
    pool_.waitForDone();
    background_.waitForDone();
}

void FloorBacktests::start(std::shared_ptr<const BacktestJob> job, Done done) {
    const QUuid trader = job->trader;
    // Stored before the worker starts, so that the result finds its callback. An insert for a
    // trader already present would replace the earlier callback, so busy has to be asked first.
    running_.insert(trader, std::move(done));
    FloorBacktests* owner = this;
    // The captured shared pointers keep the job and the stop flag alive for as long as the worker
    // uses them.
    pool_.start([owner, job, trader, closing = closing_] {
        BacktestResult result = runBacktestJob(*job, closing.get());
        // The pool is waited for before the owner goes, so the queued call finds it alive; the
        // reply goes out on the server's thread.
        QMetaObject::invokeMethod(
            owner, [owner, trader, result] { owner->finished(trader, result); },
            Qt::QueuedConnection);
    });
}

void FloorBacktests::startReplay(std::shared_ptr<const ReplayJob> job, ReplayDone done) {
    const QUuid trader = job->trader;
    replaying_.insert(trader, std::move(done));
    FloorBacktests* owner = this;
    background_.start([owner, job, trader] {
        ReplayOutcome outcome = runReplayJob(*job);
        QMetaObject::invokeMethod(
            owner, [owner, trader, outcome] { owner->replayed(trader, outcome); },
            Qt::QueuedConnection);
    });
}

void FloorBacktests::replayed(const QUuid& trader, const ReplayOutcome& outcome) {
    const auto it = replaying_.find(trader);
    if (it == replaying_.end()) {
        return;
    }
    // The entry is removed before the callback runs, so the callback already sees the trader as
    // free and may start another replay.
    ReplayDone done = std::move(*it);
    replaying_.erase(it);
    done(outcome);
}

void FloorBacktests::startTemplateSamples(std::shared_ptr<const TemplateSamples> samples,
                                          SamplesDone done) {
    FloorBacktests* owner = this;
    // The callback is shared between the worker's task and the queued call instead of being kept
    // in a member. Samples belong to no trader, so there is no entry to look up or to mark as
    // busy.
    auto finished = std::make_shared<SamplesDone>(std::move(done));
    background_.start([owner, samples, finished, closing = closing_] {
        auto reports = runTemplateSamples(*samples, *closing);
        QMetaObject::invokeMethod(
            owner, [finished, reports] { (*finished)(reports); }, Qt::QueuedConnection);
    });
}

void FloorBacktests::setHeld(bool held) {
    held_ = held;
    if (!held_) {
        // The parked results are moved to a local first. If a callback sets the hold again,
        // finished parks the remaining results in the member, which would otherwise change under
        // this loop.
        std::vector<std::pair<QUuid, BacktestResult>> parked = std::move(parked_);
        parked_.clear();
        for (const auto& [trader, result] : parked) {
            finished(trader, result);
        }
    }
}

void FloorBacktests::finished(const QUuid& trader, const BacktestResult& result) {
    // A parked result leaves its entry in running_, so the trader stays busy until the reply has
    // gone out.
    if (held_) {
        parked_.emplace_back(trader, result);
        return;
    }
    const auto it = running_.find(trader);
    if (it == running_.end()) {
        return;
    }
    // As with replays, the entry goes first, so that a callback which starts the trader's next
    // backtest does not have its new entry erased afterwards.
    Done done = std::move(*it);
    running_.erase(it);
    done(result);
}

}  // namespace pm::floor
