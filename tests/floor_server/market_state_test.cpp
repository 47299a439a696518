// The market in the state file, through the running server: a restart goes on from every last
// price and bar (the day and the newest prints too) on a path of its own, and so do the simulated
// traders; a fresh state starts the market afresh, as does a clock set back before its last step;
// a state at the most starts the market counts reads at every start after; a market section that
// does not read is set aside with the whole file, as any section is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "floor_server/floor_bounds.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_state.h"
#include "floor_test_http.h"

namespace market_state_test {

using namespace pm;
using namespace pm::api;

constexpr std::int64_t kDownMs = 3'600'000;  // an hour with the floor down

// What a trader can see of one contract.
struct Seen {
    PbQuote quote;
    std::vector<MinuteBarWire> minutes;  // the bar in progress included
    PbSymbolSnapshot snapshot;
};

class FloorMarketState : public ::testing::Test {
  protected:
    FloorMarketState() : path(dir.filePath("floor-state.json")) {}

    floor::FloorOptions optionsAt(std::int64_t startMs) const {
        floor::FloorOptions options = test::floorOptions();
        options.startTimeMs = startMs;
        options.stateFile = path;
        return options;
    }

    static void advance(floor::FloorServer& server, std::int64_t ms) {
        server.steppedClock()->advance(std::chrono::milliseconds(ms));
    }

    static std::map<QString, Seen> seen(const floor::FloorServer& server) {
        std::map<QString, Seen> out;
        const floor::FloorMarket& market = server.state().market;
        for (const floor::ContractTerms& terms : server.state().catalog.contracts()) {
            const QString& symbol = terms.wire.symbol;
            out[symbol] = Seen{.quote = market.quote(symbol),
                               .minutes = market.history(symbol, 1, std::nullopt, 5000),
                               .snapshot = market.snapshot(symbol)};
        }
        return out;
    }

    // Each contract's moves over the steps, in ticks.
    static std::map<QString, std::vector<std::int64_t>> moves(floor::FloorServer& server,
                                                              int steps) {
        std::map<QString, std::vector<std::int64_t>> out;
        for (int i = 0; i < steps; ++i) {
            std::map<QString, std::int64_t> before;
            for (const floor::ContractTerms& terms : server.state().catalog.contracts()) {
                before[terms.wire.symbol] = server.state().market.lastTicks(terms.wire.symbol);
            }
            advance(server, floor::FloorMarket::kStepMs);
            for (const auto& [symbol, last] : before) {
                out[symbol].push_back(server.state().market.lastTicks(symbol) - last);
            }
        }
        return out;
    }

    core::Json sections() const {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return core::parseJson(file.readAll()).at("sections");
    }

    void write(const core::Json& state) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(state.dump()));
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(FloorMarketState, ARestartGoesOnFromEveryLastPriceAndBarOnAPathOfItsOwn) {
    std::map<QString, Seen> before;
    std::map<QString, std::vector<std::int64_t>> firstPath;
    {
        floor::FloorServer server(optionsAt(test::kFloorStartMs));
        // Ten minutes and a half of the floor: bars completed and one in progress.
        advance(server, 10 * 60'000 + 30'000);
        before = seen(server);
        ASSERT_TRUE(server.shutdown());
    }
    const core::Json saved = sections();
    {
        // An hour later: nothing moved while the floor was down.
        floor::FloorServer server(optionsAt(test::kFloorStartMs + kDownMs));
        const std::map<QString, Seen> after = seen(server);
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [symbol, was] : before) {
            SCOPED_TRACE(symbol.toStdString());
            const Seen& now = after.at(symbol);
            EXPECT_EQ(now.quote.last, was.quote.last);
            EXPECT_EQ(now.quote.dayOpen, was.quote.dayOpen);
            EXPECT_EQ(now.snapshot.stats, was.snapshot.stats);
            EXPECT_EQ(now.snapshot.prints, was.snapshot.prints);
            ASSERT_EQ(now.minutes.size(), was.minutes.size());
            for (std::size_t i = 0; i < was.minutes.size(); ++i) {
                EXPECT_EQ(now.minutes[i].toJson(), was.minutes[i].toJson()) << "bar " << i;
            }
        }
        // The state reads back as it was written: the market (one start more, stepped to this
        // start) and the simulated traders.
        ASSERT_TRUE(server.saveState());
        const core::Json again = sections();
        EXPECT_EQ(again["market"]["contracts"], saved["market"]["contracts"]);
        EXPECT_EQ(again["market"]["starts"], 2);
        EXPECT_EQ(again["simulated"], saved["simulated"]);

        // The bars go on after the kept ones, from the last price.
        firstPath = moves(server, 240);
        for (const auto& [symbol, was] : before) {
            SCOPED_TRACE(symbol.toStdString());
            const std::vector<MinuteBarWire> minutes =
                server.state().market.history(symbol, 1, std::nullopt, 5000);
            ASSERT_GT(minutes.size(), was.minutes.size()) << "a minute of new bars";
            const MinuteBarWire& newBar = minutes[was.minutes.size()];
            EXPECT_GE(newBar.timeMs, test::kFloorStartMs + kDownMs - 60'000);
            const double tick = server.state().catalog.find(symbol)->wire.tickSize;
            const double close = was.minutes.back().close;
            EXPECT_LE(std::abs(newBar.open - close), std::max(20 * tick, 0.002 * close))
                << "the first print of the restart is near the last price";
        }
        ASSERT_TRUE(server.shutdown());
    }
    // The next start draws another path from the same seed.
    floor::FloorServer third(optionsAt(test::kFloorStartMs + 2 * kDownMs));
    EXPECT_NE(moves(third, 240), firstPath);
}

TEST_F(FloorMarketState, AFreshStateStartsTheMarketAfreshAndSoDoesAClockSetBack) {
    {
        floor::FloorServer server(optionsAt(test::kFloorStartMs));
        advance(server, 5 * 60'000);
        ASSERT_TRUE(server.state().auth.traders().empty());
        server.state().auth.traderFor("github", "ann", "ann@github.local");
    }
    const auto atStartPrices = [](const floor::FloorServer& server) {
        for (const floor::ContractTerms& terms : server.state().catalog.contracts()) {
            const auto start =
                static_cast<std::int64_t>(std::llround(terms.startPrice / terms.wire.tickSize));
            if (server.state().market.lastTicks(terms.wire.symbol) != start) {
                return false;
            }
        }
        return true;
    };
    {
        // A clock before the market's last step cannot go on from it: the market is fresh, what
        // traders made stays.
        floor::FloorServer server(optionsAt(test::kFloorStartMs - kDownMs));
        EXPECT_TRUE(atStartPrices(server));
        EXPECT_EQ(server.state().auth.traders().size(), 1u);
    }
    // The file moved away (PLOVERMINT_FRESH=1): everything starts afresh.
    ASSERT_TRUE(QFile::rename(path, path + ".previous"));
    floor::FloorServer server(optionsAt(test::kFloorStartMs + kDownMs));
    EXPECT_TRUE(atStartPrices(server));
    EXPECT_TRUE(server.state().auth.traders().empty());
    ASSERT_TRUE(server.saveState());
    EXPECT_EQ(sections()["market"]["starts"], 1);
}

TEST_F(FloorMarketState, AStateAtTheMostStartsTheMarketCountsReadsAtEveryStartAfter) {
    {
        floor::FloorServer server(optionsAt(test::kFloorStartMs));
        server.state().auth.traderFor("github", "ann", "ann@github.local");
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    core::Json state = core::parseJson(file.readAll());
    file.close();
    constexpr std::int64_t kMostStarts = 1'000'000'000'000;
    state["sections"]["market"]["starts"] = kMostStarts;
    write(state);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        floor::FloorServer server(optionsAt(test::kFloorStartMs + start * kDownMs));
        EXPECT_EQ(server.state().auth.traders().size(), 1u) << "the state reads";
        ASSERT_TRUE(server.saveState());
        EXPECT_EQ(sections()["market"]["starts"], kMostStarts) << "the count stops at the most";
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({"floor-state.json.corrupt-*"}, QDir::Files).isEmpty());
}

TEST_F(FloorMarketState, AMarketSectionThatDoesNotReadIsSetAsideWithTheFile) {
    {
        floor::FloorServer server(optionsAt(test::kFloorStartMs));
        advance(server, 3 * 60'000 + 10'000);
        server.state().auth.traderFor("github", "ann", "ann@github.local");
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const core::Json good = core::parseJson(file.readAll());
    file.close();
    const auto with = [&](const std::function<void(core::Json&)>& change) {
        core::Json state = good;
        change(state["sections"]["market"]["contracts"]["CLD"]);
        return state;
    };
    const std::vector<std::pair<const char*, core::Json>> cases = {
        {"bars that are not base64", with([](core::Json& c) { c["bars"][0] = "**"; })},
        {"bars cut short", with([](core::Json& c) { c["bars"][0] = "gA=="; })},
        {"bars that claim to unpack to more than a chunk",
         with([](core::Json& c) { c["bars"][0] = "f////3icAwAAAAAB"; })},
        {"bars out of time order", with([](core::Json& c) { c["bars"].push_back(c["bars"][0]); })},
        {"an ask below the bid", with([](core::Json& c) { c["ask"] = c["bid"].get<int>() - 1; })},
        {"a price of nothing", with([](core::Json& c) { c["last"] = 0; })},
        {"a bar in progress past the last step",
         with([](core::Json& c) { c["bar"] = {test::kFloorStartMs + kDownMs, 1, 1, 1, 1, 1}; })},
        {"a day whose low is above its high",
         with([](core::Json& c) { c["day"]["low"] = c["day"]["high"].get<int>() + 1; })},
        {"a contract without its prints", with([](core::Json& c) { c.erase("prints"); })},
        {"a price past the floor's highest",
         with([](core::Json& c) { c["last"] = floor::kMaxPriceTicks + 1; })},
        {"a day that traded more than a day can",
         with([](core::Json& c) { c["day"]["volume"] = floor::kMaxDayContracts + 1; })},
        {"a day's turnover past its volume at its high", with([](core::Json& c) {
             c["day"]["turnover"] =
                 c["day"]["volume"].get<std::int64_t>() * c["day"]["high"].get<std::int64_t>() + 1;
         })},
    };
    for (const auto& [name, state] : cases) {
        SCOPED_TRACE(name);
        write(state);
        floor::FloorServer server(optionsAt(test::kFloorStartMs + kDownMs));
        EXPECT_TRUE(server.state().auth.traders().empty()) << "the floor starts empty";
        EXPECT_EQ(server.state().market.lastTicks("CLD"), 7450) << "at its start price";
        EXPECT_FALSE(
            QDir(dir.path()).entryList({"floor-state.json.corrupt-*"}, QDir::Files).isEmpty());
    }
}

}  // namespace market_state_test
