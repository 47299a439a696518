// The workers of backtests: a trader's backtest runs on workers of its own, not behind today's
// replays or the templates' samples, and its budget runs from the moment the request arrived.
#include <gtest/gtest.h>

#include "floor_server/floor_backtests.h"
#include "floor_server/strategy_templates.h"
#include "support/run_task.h"
#include "synthetic_backtest.h"

using namespace pm;
using namespace pm::floor;

namespace backtest_workers_test {

namespace {

constexpr std::int64_t kEndMs = 1767607200000;  // 2026-01-05 10:00 UTC

BacktestJob jobOf(int contracts, std::int64_t days) {
    const QString text = QStringLiteral(
        "strategy \"Work\"\nuniverse all\nscore ta.rsi(close, 14) on 1h\npick top 2\n"
        "rebalance hourly\nstop 2 * ta.atr(14) on 1h\n");
    BacktestJob job;
    job.trader = QUuid::createUuid();
    job.budgetMs = 60'000;
    test::SyntheticMarket market;
    market.contracts = contracts;
    job.plain =
        test::syntheticSnapshot(test::compileSynthetic(text, contracts), market, kEndMs, days);
    return job;
}

TEST(FloorBacktestWorkers, ABacktestRunsWhileReplaysAndSamplesHoldTheOtherWorkers) {
    auto backtests = std::make_unique<FloorBacktests>();
    // Two long runs of samples take the workers that replays and samples share.
    TemplateSamples samples;
    const BacktestJob heavy = jobOf(20, 10);
    for (int i = 0; i < 40; ++i) {
        samples.jobs.emplace_back(QStringLiteral("heavy"), heavy);
    }
    int samplesDone = 0;
    const auto shared = std::make_shared<const TemplateSamples>(samples);
    for (int i = 0; i < 2; ++i) {
        backtests->startTemplateSamples(shared, [&](const auto&) { ++samplesDone; });
    }
    BacktestJob quick = jobOf(1, 1);
    quick.receivedAt = std::chrono::steady_clock::now();
    std::optional<bool> answered;
    backtests->start(std::make_shared<const BacktestJob>(quick),
                     [&](const BacktestResult& result) { answered = result.ok; });
    ASSERT_TRUE(
        test::processEventsUntil([&] { return answered.has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(*answered);
    EXPECT_EQ(samplesDone, 0);  // still running: the backtest did not wait for them
    backtests.reset();          // the samples stop at the floor's shutdown
}

TEST(FloorBacktestWorkers, TheBudgetRunsFromTheRequestsArrival) {
    BacktestJob job = jobOf(1, 1);
    job.budgetMs = 15'000;
    job.receivedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(runBacktestJob(job).ok);
    // A request that waited longer than its budget for a worker is out of time at once.
    job.receivedAt = std::chrono::steady_clock::now() - std::chrono::seconds(16);
    const BacktestResult late = runBacktestJob(job);
    ASSERT_FALSE(late.ok);
    const api::StrategyRefusedException refused =
        api::StrategyRefusedException::fromBuffer(late.body);
    EXPECT_EQ(refused.code, api::StrategyRefusal::tooLong);
    EXPECT_EQ(refused.limit, 15'000);
}

}  // namespace

}  // namespace backtest_workers_test
