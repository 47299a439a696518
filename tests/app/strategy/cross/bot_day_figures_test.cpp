// The bot's day figures beside trades of the trader's own: whatever the trader does by hand, the
// Today tab's P&L, Open, Fees and Winning trades and the day line are the bot's alone, while the
// account's own day moves with the trader's trades.
#include "bot_floor_fixture.h"

namespace pm::test {
namespace bot_day_figures_test {

constexpr std::int64_t kMinute = 60'000;

const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {100, 104}},   {"VSC", {100, 103}}, {"PYC", {100, 102.5}},
    {"RST", {100, 101.5}}, {"RCT", {100, 98}},  {"GOL", {100, 96}},
};

const QString kCross = QStringLiteral(
    "strategy \"Cross\"\nuniverse LNX, VSC, PYC, RST, RCT, GOL\ncap 10000\nskip if close < 97\n"
    "score close - close[1]\npick top 4\nenter only if close > 102 on 5m\n"
    "exit if close < 100 on 5m\nstop 5\nrebalance hourly\n");

class BotBesideManualTrades;

struct ManualTrades {
    const char* name;
    // What the trader does by hand before the bot starts, and after its first rebalance.
    std::function<void(BotBesideManualTrades&)> before, after;
    double manualFees;  // the day's fees of the trader's own trades

    friend void PrintTo(const ManualTrades& trades, std::ostream* out) { *out << trades.name; }
};

class BotBesideManualTrades : public BotOnTheFloor,
                              public ::testing::WithParamInterface<ManualTrades> {
  public:
    BotBesideManualTrades() : BotOnTheFloor(kCloses) {}
    using BotOnTheFloor::advanceTo;
    using BotOnTheFloor::byHand;
    using BotOnTheFloor::print;
};

const ManualTrades kManual[] = {
    {"nothing", [](auto&) {}, [](auto&) {}, 0},
    {"a buy before the bot starts, still held", [](auto& t) { t.byHand("RCT", "buy", 3); },
     [](auto&) {}, 3 * 0.2},
    {"a round trip at a loss while it runs", [](auto&) {},
     [](auto& t) {
         t.byHand("RCT", "buy", 10);
         t.advanceTo(kTenMs + 2 * kMinute);
         t.print("RCT", 95);
         t.byHand("RCT", "sell", 10);
     },
     20 * 0.2},
    {"a contract the bot waits for, bought and held", [](auto&) {},
     [](auto& t) { t.byHand("RST", "buy", 5); }, 5 * 0.2},
};

TEST_P(BotBesideManualTrades, TheDayIsTheBotsOwn) {
    const ManualTrades& manual = GetParam();
    manual.before(*this);
    startBot(kCross);
    advanceTo(kTenMs + 1000);
    advanceTo(kTenMs + kMinute);
    manual.after(*this);
    // VSC closes its 10:05 five minutes under 100: it exits at 10:10.
    advanceTo(kTenMs + 6 * kMinute);
    print("VSC", 99.5);
    advanceTo(kTenMs + 10 * kMinute + 1000);
    look();
    // VSC's round trip and the opening fills of LNX and PYC: P&L less Fees and Open is Today.
    EXPECT_EQ(day(), (BotDayTexts{.pnl = "-85.41 ZLD",
                                  .open = "-1.68 ZLD",
                                  .fees = "19.20 ZLD",
                                  .wins = "0 / 1",
                                  .today = "Today -106.29 ZLD · open -1.68 ZLD"}));
    ASSERT_TRUE(controller->today()->replay);
    EXPECT_EQ(app::strategy::replayRows(texts, fmt, *controller->today()->replay).table[1].live,
              "19.20 ZLD")
        << "live against replay counts the same fills";
    // The account's own day has the trader's trades too.
    EXPECT_NEAR(feed->account.value()->dayFees, 19.20 + manual.manualFees, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Manual, BotBesideManualTrades, ::testing::ValuesIn(kManual),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace bot_day_figures_test
}  // namespace pm::test
