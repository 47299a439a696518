// The simulated floor on its own: the same seed gives the same floor, history is built from the
// same bars as the live stream, and the day's statistics come from the bars since 00:00 UTC.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <optional>

#include "floor_server/catalog_store.h"
#include "floor_server/floor_market.h"

using namespace pm;
using namespace pm::floor;

namespace {

constexpr std::int64_t kMarketStart = 1767607230000;  // 2026-01-05 10:00:30 UTC

const CatalogStore& catalog() {
    static const CatalogStore store =
        CatalogStore::load(QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR "/contracts.json"));
    return store;
}

FloorMarket market(std::uint32_t seed) {
    return FloorMarket(catalog(), FloorMarket::Options{.seed = seed, .historyDays = 2},
                       kMarketStart);
}

std::vector<ContractStep> run(FloorMarket& m, int steps) {
    std::vector<ContractStep> all;
    for (int i = 1; i <= steps; ++i) {
        auto step = m.step(kMarketStart + i * FloorMarket::kStepMs);
        all.insert(all.end(), step.begin(), step.end());
    }
    return all;
}

TEST(FloorMarket, TheSameSeedGivesTheSameFloorAndAnotherSeedAnother) {
    FloorMarket a = market(7);
    FloorMarket b = market(7);
    FloorMarket c = market(8);
    EXPECT_EQ(a.history("CLD", 1, std::nullopt, 500), b.history("CLD", 1, std::nullopt, 500));
    EXPECT_NE(a.history("CLD", 1, std::nullopt, 500), c.history("CLD", 1, std::nullopt, 500));
    const auto stepsA = run(a, 40);
    const auto stepsB = run(b, 40);
    ASSERT_EQ(stepsA.size(), stepsB.size());
    for (std::size_t i = 0; i < stepsA.size(); ++i) {
        EXPECT_EQ(stepsA[i].delta, stepsB[i].delta) << i;
    }
    EXPECT_EQ(a.snapshot("BTC"), b.snapshot("BTC"));
}

TEST(FloorMarket, HistoryHasThirtyDaysOfMinutesEndingWhereTheLiveBarsBegin) {
    const CatalogStore& store = catalog();
    FloorMarket m(store, FloorMarket::Options{.seed = 1}, kMarketStart);
    const auto minutes = m.history("GLD", 1, std::nullopt, 5000);
    ASSERT_EQ(minutes.size(), 5000u);
    EXPECT_EQ(minutes.back().timeMs, kMarketStart - 30'000 - 60'000);
    const auto days = m.history("GLD", 1440, std::nullopt, 100);
    EXPECT_EQ(days.size(), 31u) << "30 whole days and today's morning";
    EXPECT_EQ(days.front().timeMs % 86'400'000, 0);
}

TEST(FloorMarket, LongerBarsAggregateTheMinutesTheyHold) {
    FloorMarket m = market(3);
    const auto minutes = m.history("EUR", 1, std::nullopt, 60);
    const auto hour = m.history("EUR", 60, std::nullopt, 2);
    ASSERT_EQ(hour.size(), 2u);
    // The last whole hour, 09:00-10:00, from its 60 minutes.
    const api::MinuteBarWire& bar = hour.front();
    double high = 0;
    double low = 1e9;
    std::int64_t volume = 0;
    for (const auto& minute : m.history("EUR", 1, bar.timeMs + 3'600'000, 60)) {
        EXPECT_GE(minute.timeMs, bar.timeMs);
        high = std::max(high, minute.high);
        low = std::min(low, minute.low);
        volume += minute.volume;
    }
    EXPECT_DOUBLE_EQ(bar.high, high);
    EXPECT_DOUBLE_EQ(bar.low, low);
    EXPECT_EQ(bar.volume, volume);
    EXPECT_EQ(minutes.size(), 60u);
}

TEST(FloorMarket, TheDayStatisticsComeFromTheBarsSinceMidnight) {
    FloorMarket m = market(5);
    const api::PbSymbolSnapshot snap = m.snapshot("CLD");
    ASSERT_TRUE(snap.stats.has_value());
    ASSERT_EQ(snap.bars.size(), 600u) << "00:00 to 10:00";
    std::int64_t high = 0;
    std::int64_t low = INT64_MAX;
    std::int64_t volume = 0;
    for (const api::PbBar& bar : snap.bars) {
        high = std::max(high, bar.high);
        low = std::min(low, bar.low);
        volume += bar.volume;
    }
    EXPECT_EQ(snap.stats->high, high);
    EXPECT_EQ(snap.stats->low, low);
    EXPECT_EQ(snap.stats->volume, volume);
    EXPECT_EQ(m.quote("CLD").dayOpen, snap.bars.front().open);
    EXPECT_EQ(snap.bids.size(), 50u);
    EXPECT_EQ(snap.asks.size(), 50u);
    EXPECT_GT(snap.asks.front().price, snap.bids.front().price);
}

TEST(FloorMarket, TheTradingDayStartsAgainAtMidnightUtc) {
    constexpr std::int64_t lateEvening = 1767657570000;  // 2026-01-05 23:59:30 UTC
    FloorMarket m(catalog(), FloorMarket::Options{.seed = 2, .historyDays = 1}, lateEvening);
    const std::int64_t midnight = 1767657600000;
    std::optional<api::PbDayStats> statsAfter;
    std::int64_t lastBeforeMidnight = 0;
    for (int i = 1; i <= 200; ++i) {
        const std::int64_t now = lateEvening + i * FloorMarket::kStepMs;
        for (const ContractStep& step : m.step(now)) {
            if (step.symbol != "CLD") {
                continue;
            }
            if (now < midnight) {
                lastBeforeMidnight = step.delta.last;
            } else if (!statsAfter) {
                statsAfter = step.delta.stats;
                EXPECT_EQ(step.quote.dayOpen, lastBeforeMidnight);
                ASSERT_EQ(step.delta.bars.size(), 1u) << "23:59 closes";
                EXPECT_EQ(step.delta.bars.front().timeMs, midnight - 60'000);
            }
        }
    }
    ASSERT_TRUE(statsAfter.has_value());
    const api::PbSymbolSnapshot snap = m.snapshot("CLD");
    for (const api::PbBar& bar : snap.bars) {
        EXPECT_GE(bar.timeMs, midnight) << "only the new day's bars";
    }
    EXPECT_LT(snap.stats->volume, 1000);
}

TEST(FloorMarket, BookDeltasTurnTheOldBookIntoTheNewOne) {
    FloorMarket m = market(9);
    api::PbSymbolSnapshot before = m.snapshot("NDQ");
    std::map<std::int64_t, std::int64_t> bids;
    for (const auto& level : before.bids) {
        bids[level.price] = level.size;
    }
    for (int i = 1; i <= 20; ++i) {
        for (const ContractStep& step : m.step(kMarketStart + i * FloorMarket::kStepMs)) {
            if (step.symbol != "NDQ") {
                continue;
            }
            for (const auto& level : step.delta.bids) {
                if (level.size == 0) {
                    bids.erase(level.price);
                } else {
                    bids[level.price] = level.size;
                }
            }
        }
    }
    std::map<std::int64_t, std::int64_t> expected;
    for (const auto& level : m.snapshot("NDQ").bids) {
        expected[level.price] = level.size;
    }
    EXPECT_EQ(bids, expected);
}

// A history file that cannot be bars is refused with its reason, whatever is wrong with it.
TEST(FloorMarket, AHistoryFileOfBarsThatCannotBePricesIsRefusedWithItsReason) {
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {R"({"LNX":[[1767603600000,100,99,101,100,1]]})", "high and low"},
        {R"({"LNX":[[1767603600000,1e300,1e300,1e300,1e300,1]]})", "not a positive price"},
        {R"({"LNX":[[1767603600000,-5,1,-6,1,1]]})", "not a positive price"},
        {R"({"LNX":[[1767603600000,1,1,1,1,-4]]})", "volume"},
        {R"({"LNX":[[1767603660000,1,1,1,1,1],[1767603600000,1,1,1,1,1]]})", "time order"},
        {R"({"LNX":[[1767603600000,1,1,1,1,1],[1767603600030,1,1,1,1,1]]})", "time order"},
        {R"({"LNX":[[1767603600000,1,1,1]]})", "[time, o, h, l, c, v]"},
        {R"({"NOPE":[]})", "no contract NOPE"},
        {R"({"LNX":[[-9223372036854775808,1,1,1,1,1]]})", "outside 1970 to 3000"},
        {R"([1,2,3])", "not an object"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath("history.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        file.close();
        try {
            readHistoryFile(path, catalog());
            ADD_FAILURE() << "read: " << c.file;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.file << ": " << e.what();
        }
    }
    // Good bars read, in ticks of the contract.
    const QString path = dir.filePath("good.json");
    QFile good(path);
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(R"({"LNX":[[1767603600000,100,101,99,100.5,10]]})");
    good.close();
    const auto bars = readHistoryFile(path, catalog());
    const double tick = catalog().find("LNX")->wire.tickSize;
    ASSERT_EQ(bars.at("LNX").size(), 1u);
    EXPECT_EQ(bars.at("LNX")[0].close, std::llround(100.5 / tick));
    EXPECT_EQ(bars.at("LNX")[0].volume, 10);
}

}  // namespace
