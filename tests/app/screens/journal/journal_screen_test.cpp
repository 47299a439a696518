// The journal screen over a loopback server (failures, late replies, refreshes, the bot's days)
// and over the local floor (the trader's own trades of today and yesterday).

#include "app/screens/journal/journal_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/screens/journal/journal_calendar.h"
#include "app/screens/journal/journal_figures.h"
#include "app/screens/journal/journal_trades.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "floor_server/floor_fixture.h"
#include "support/signed_in_client.h"
#include "support/widget_probes.h"

namespace journal_screen_test {
namespace {

using namespace pm;
using namespace std::chrono_literals;
using app::screens::JournalScreen;
using app::screens::JournalSource;
using app::screens::journal::kDayMs;

std::int64_t utc(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc()).toMSecsSinceEpoch();
}

api::JournalDayWire dayOf(std::int64_t key, double net, std::optional<double> bot = std::nullopt) {
    return {.dayStartMs = key,
            .trades = 2,
            .wins = 1,
            .gross = net + 1,
            .fees = 1,
            .net = net,
            .best = net,
            .worst = -1,
            .strategyPnl = bot};
}

api::TradeWire tradeOf(std::int64_t id, std::int64_t closedAt, std::optional<QString> tag = {},
                       int fills = 0) {
    api::TradeWire trade{.id = id,
                         .symbol = "CLD",
                         .side = "long",
                         .qty = 2,
                         .entryPrice = 10,
                         .exitPrice = 11,
                         .pnl = 2,
                         .fees = 0.5,
                         .openedAtMs = closedAt - 60'000,
                         .closedAtMs = closedAt,
                         .tag = std::move(tag)};
    trade.fills = std::vector<api::TradeFillWire>();
    for (int i = 0; i < fills; ++i) {
        trade.fills->push_back({.qty = 1,
                                .entryPrice = 10,
                                .exitPrice = 11,
                                .pnl = 1,
                                .fees = 0.25,
                                .openedAtMs = closedAt - 60'000,
                                .closedAtMs = closedAt});
    }
    return trade;
}

QByteArray daysReply(std::vector<api::JournalDayWire> days) {
    return api::ExchangeJournalResponse{.value = std::move(days)}.writeToBuffer();
}
QByteArray tradesReply(std::vector<api::TradeWire> trades) {
    return api::ExchangeTradesResponse{.value = std::move(trades)}.writeToBuffer();
}

// Wednesday 16 December 2026, 10:00 UTC.
const std::int64_t kNow = utc(2026, 12, 16, 10);
const std::int64_t kToday = utc(2026, 12, 16);

class JournalLoopback : public ::testing::Test {
  protected:
    JournalLoopback() {
        remote.signIn(test::kTraderA);
        window.resize(1100, 900);
        app::terminal::WindowContext::install(&window, {.styleWindow = false});
        layout = new QVBoxLayout(&window);
    }
    JournalScreen* make(bool show = true) {
        auto* screen = new JournalScreen(JournalSource{.client = &remote.client},
                                         {.clock = &clock,
                                          .zone = QTimeZone::utc(),
                                          .showExplain =
                                              [this](QWidget*, app::screens::ExplainLoader loader,
                                                     const QString& symbol, std::int64_t id) {
                                                  explained.emplace_back(symbol, id);
                                                  loaders.push_back(std::move(loader));
                                              }},
                                         &window);
        layout->addWidget(screen);
        if (show) {
            window.show();
        }
        return screen;
    }
    std::size_t requests(const char* path) const {
        return static_cast<std::size_t>(remote.server.requestsTo(path).size());
    }
    static std::int64_t sinceOf(const test::HttpRequest& request) {
        return api::ExchangeTradesRequest::fromBuffer(request.body).sinceMs.value_or(-1);
    }
    // Trades of the day asked for: one per day, closed at its noon, id = day number.
    void routeTrades(std::chrono::milliseconds lateFor = 0ms, std::int64_t lateDay = -1) {
        remote.server.route("/rpc/exchange/trades", [=](const test::HttpRequest& request) {
            const std::int64_t day = sinceOf(request);
            test::HttpReply reply =
                test::HttpReply::ok(tradesReply({tradeOf(day / kDayMs, day + kDayMs / 2)}));
            if (day == lateDay) {
                reply.delay = lateFor;
            }
            return reply;
        });
    }

    test::SignedInClient remote;
    core::FakeClock clock{kNow};
    QWidget window;
    QVBoxLayout* layout = nullptr;
    std::vector<std::pair<QString, std::int64_t>> explained;
    std::vector<app::screens::ExplainLoader> loaders;
};

TEST_F(JournalLoopback, AFailedFirstLoadOffersRetryAndAFailedRefreshKeepsTheJournal) {
    remote.server.routeSequence("/rpc/exchange/journal",
                                {test::HttpReply::withStatus(500, "Internal Server Error"),
                                 test::HttpReply::ok(daysReply({dayOf(kToday, 5)})),
                                 test::HttpReply::withStatus(500, "Internal Server Error")});
    routeTrades();
    JournalScreen* screen = make();
    EXPECT_EQ(screen->message()->text(), "Loading…");
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->failed(); }));
    EXPECT_EQ(screen->message()->text(), "The journal could not be loaded.");
    ASSERT_TRUE(screen->retryButton()->isVisible());
    EXPECT_FALSE(screen->botFilter()->isVisible());
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->trades().has_value(); }));
    EXPECT_FALSE(screen->message()->isVisible());
    EXPECT_EQ(screen->selected(), kToday);
    EXPECT_EQ(screen->dayNet()->text(), "Net +5.00");
    // The refresh fails: nothing is said, the journal stays.
    const auto before = requests("/rpc/exchange/journal");
    clock.advance(JournalScreen::kPollInterval);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return requests("/rpc/exchange/journal") == before + 1; }));
    test::SignedInClient::idle(200ms);
    ASSERT_TRUE(screen->days().has_value());
    EXPECT_FALSE(screen->failed());
    EXPECT_FALSE(screen->message()->isVisible());
    EXPECT_TRUE(screen->trades().has_value());
}

TEST_F(JournalLoopback, OnlyTheLastSelectedDaysTradesShowAndARefreshKeepsTheView) {
    const std::int64_t a = kToday - 2 * kDayMs;
    const std::int64_t b = kToday - 3 * kDayMs;
    const std::int64_t november = utc(2026, 11, 20);
    remote.server.route(
        "/rpc/exchange/journal",
        test::HttpReply::ok(daysReply({dayOf(a, 1), dayOf(b, 2), dayOf(november, 3)})));
    routeTrades(400ms, b);
    JournalScreen* screen = make();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->trades().has_value(); }));
    EXPECT_EQ(screen->selected(), a) << "without today, the reply's first day";
    EXPECT_EQ(screen->month(), utc(2026, 12, 1));
    // B, whose reply is held, then today: B's reply is dropped.
    QTest::mouseClick(screen->calendar(), Qt::LeftButton, {},
                      screen->calendar()->cellRect(b).center());
    EXPECT_EQ(screen->selected(), b);
    EXPECT_FALSE(screen->trades().has_value()) << "another day: its trades load";
    EXPECT_EQ(screen->dayMessage()->text(), "Loading…");
    QTest::mouseClick(screen->todayButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->trades().has_value(); }));
    test::SignedInClient::idle(600ms);
    ASSERT_EQ(screen->trades()->size(), 1u);
    EXPECT_EQ(screen->trades()->front().id, kToday / kDayMs);
    EXPECT_FALSE(screen->dayTotals()->isVisible()) << "today has no record";
    EXPECT_FALSE(screen->dayNet()->isVisible());
    ASSERT_NE(screen->table(), nullptr);
    // A refresh with another month shown keeps the selection and the month.
    screen->shiftMonth(-1);
    EXPECT_EQ(screen->month(), utc(2026, 11, 1));
    EXPECT_TRUE(screen->nextButton()->isEnabled());
    const auto* table = screen->table();
    const auto before = requests("/rpc/exchange/trades");
    clock.advance(JournalScreen::kPollInterval);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return requests("/rpc/exchange/trades") == before + 1; }));
    test::SignedInClient::idle(200ms);
    EXPECT_EQ(screen->selected(), kToday);
    EXPECT_EQ(screen->month(), utc(2026, 11, 1));
    EXPECT_EQ(screen->table(), table) << "the same day's view stays";
    EXPECT_EQ(screen->table()->linesMade(), 1);
    // The day's request: fills, 1,000 trades, the day's window.
    const auto asked = api::ExchangeTradesRequest::fromBuffer(
        remote.server.requestsTo("/rpc/exchange/trades").back().body);
    EXPECT_TRUE(asked.fills);
    EXPECT_EQ(asked.limit, 1000);
    EXPECT_EQ(asked.sinceMs, kToday);
    EXPECT_EQ(asked.beforeMs, kToday + kDayMs);
    // A tap on November's day moves the month to it; the next month is off in December.
    screen->shiftMonth(1);
    EXPECT_FALSE(screen->nextButton()->isEnabled());
}

TEST_F(JournalLoopback, BotDaysShowTheFilterWhyAndTheSplit) {
    remote.server.route(
        "/rpc/exchange/journal",
        test::HttpReply::ok(daysReply({dayOf(kToday, 10, 4), dayOf(kToday - kDayMs, -3)})));
    remote.server.route("/rpc/exchange/trades", [](const test::HttpRequest& request) {
        const std::int64_t day = sinceOf(request);
        if (day == kToday) {
            return test::HttpReply::ok(
                tradesReply({tradeOf(1, kNow - 1000, QStringLiteral("strategy:v3"), 2),
                             tradeOf(2, kNow - 2000)}));
        }
        return test::HttpReply::ok(tradesReply({tradeOf(3, day + 1000)}));
    });
    JournalScreen* screen = make();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->table() != nullptr; }));
    test::settle();
    ASSERT_TRUE(screen->botFilter()->isVisible());
    EXPECT_EQ(screen->botFilter()->text(), "Bot");
    ASSERT_TRUE(screen->daySplit()->isVisible());
    EXPECT_EQ(screen->daySplit()->text(), "Yours +6.00  ·  Bot +4.00");
    const QString totals = screen->dayTotals()->text();
    auto* bot = screen->table()->findChild<QWidget*>("journal-trade-bot");
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(screen->table()->findChildren<QWidget*>("journal-trade-bot").size(), 1);
    auto* why = screen->table()->findChild<QPushButton*>("journal-why");
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(why->text(), "Why?");
    EXPECT_GE(why->height(), 32);
    QTest::mouseClick(why, Qt::LeftButton);
    ASSERT_EQ(explained.size(), 1u);
    EXPECT_EQ(explained[0], std::make_pair(QString("CLD"), std::int64_t{1}));
    // The loader asks the strategy endpoint for that trade.
    remote.server.route("/rpc/strategy/explain", [](const test::HttpRequest& request) {
        const auto asked = api::StrategyExplainRequest::fromBuffer(request.body);
        return test::HttpReply::ok(
            api::StrategyExplainWire{.tradeId = asked.tradeId, .symbol = "CLD"}.writeToBuffer());
    });
    EXPECT_EQ(test::runTask(loaders[0](1)).tradeId, 1);
    // The desktop's day cell carries the bot's part.
    auto* dayBot = screen->calendar()->findChild<QLabel*>(QStringLiteral("journal-day-bot-") +
                                                          QString::number(kToday));
    ASSERT_NE(dayBot, nullptr);
    EXPECT_EQ(dayBot->text(), "Bot +4.00");
    // The filter: only the bot's trade; the totals still describe the day.
    QTest::mouseClick(screen->botFilter(), Qt::LeftButton);
    EXPECT_TRUE(screen->botOnly());
    ASSERT_NE(screen->table(), nullptr);
    EXPECT_NE(screen->table()->line(1), nullptr);
    EXPECT_EQ(screen->table()->line(2), nullptr);
    EXPECT_EQ(screen->dayTotals()->text(), totals);
    // Yesterday under the filter: no bot trades.
    QTest::mouseClick(screen->calendar(), Qt::LeftButton, {},
                      screen->calendar()->cellRect(kToday - kDayMs).center());
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->trades().has_value(); }));
    EXPECT_EQ(screen->dayMessage()->text(), "Your bot closed no trades on this day.");
    EXPECT_TRUE(screen->dayNet()->isVisible());
}

TEST_F(JournalLoopback, TheBotFilterStaysWhileOnAndHiddenScreensAskNothing) {
    std::vector<api::JournalDayWire> days{dayOf(kToday, 10, 4.0)};
    remote.server.route("/rpc/exchange/journal", [&](const test::HttpRequest&) {
        return test::HttpReply::ok(daysReply(days));
    });
    routeTrades();
    JournalScreen* screen = make(false);
    test::SignedInClient::idle(200ms);
    clock.advance(3 * JournalScreen::kPollInterval);
    test::SignedInClient::idle(100ms);
    EXPECT_EQ(requests("/rpc/exchange/journal"), 0u) << "a hidden screen loads nothing";
    EXPECT_FALSE(screen->ticking());
    window.show();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->trades().has_value(); }));
    test::settle();
    auto* dayBot = screen->calendar()->findChild<QLabel*>(QStringLiteral("journal-day-bot-") +
                                                          QString::number(kToday));
    ASSERT_NE(dayBot, nullptr);
    EXPECT_EQ(dayBot->text(), "Bot +4.00");
    QTest::mouseClick(screen->botFilter(), Qt::LeftButton);
    days = {dayOf(kToday, 10)};
    clock.advance(JournalScreen::kPollInterval);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return !screen->days()->inOrder().front().strategyPnl.has_value(); }));
    EXPECT_TRUE(screen->botFilter()->isVisible()) << "on, the filter stays";
    QTest::mouseClick(screen->botFilter(), Qt::LeftButton);
    EXPECT_FALSE(screen->botFilter()->isVisible());
    window.hide();
    const auto before = requests("/rpc/exchange/journal");
    clock.advance(3 * JournalScreen::kPollInterval);
    test::SignedInClient::idle(100ms);
    EXPECT_EQ(requests("/rpc/exchange/journal"), before);
}

// Over the local floor: trades yesterday and today.
constexpr std::int64_t kBeforeMidnightMs = (test::kFloorStartMs / kDayMs + 1) * kDayMs - 20'000;

floor::FloorOptions beforeMidnight() {
    floor::FloorOptions options = test::floorOptions();
    options.startTimeMs = kBeforeMidnightMs;
    return options;
}

class JournalOnTheFloor : public test::FloorTest {
  protected:
    JournalOnTheFloor() : FloorTest(beforeMidnight()) {}
    void market(const QString& symbol, const QString& side, int qty) {
        test::runTask(client.exchange.place(api::ExchangePlaceRequest{
            .symbol = symbol, .side = side, .kind = "market", .qty = qty}));
    }
    void run(int steps) {
        for (int i = 0; i < steps; ++i) {
            server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
        }
        test::drainEvents();
    }
    JournalScreen* make(core::FakeClock& clock) {
        window.resize(1100, 900);
        app::terminal::WindowContext::install(&window, {.styleWindow = false});
        auto* layout = new QVBoxLayout(&window);
        auto* screen = new JournalScreen(JournalSource{.client = &client},
                                         {.clock = &clock, .zone = QTimeZone::utc()}, &window);
        layout->addWidget(screen);
        window.show();
        return screen;
    }
    QWidget window;
};

TEST_F(JournalOnTheFloor, TodayOpensWithItsTradesAndFillsOpenAndClose) {
    signIn();
    market("CLD", "buy", 2);
    step(3);
    market("CLD", "sell", 2);  // yesterday's trade
    step(2);
    run(100);  // past midnight
    market("GLD", "buy", 2);
    step(3);
    market("GLD", "buy", 1);
    step(3);
    market("GLD", "sell", 3);  // one trade of several fills
    step(2);
    market("CLD", "sell", 1);
    step(2);
    market("CLD", "buy", 1);  // and another
    step(2);
    core::FakeClock clock(server.clock().nowMilliseconds());
    const std::int64_t today = app::screens::journal::dayKeyOf(clock.nowMilliseconds());
    JournalScreen* screen = make(clock);
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->table() != nullptr; }));
    test::settle();
    ASSERT_EQ(screen->days()->inOrder().size(), 2u);
    EXPECT_EQ(screen->days()->inOrder().front().dayStartMs, today) << "newest first";
    EXPECT_EQ(screen->selected(), today);
    ASSERT_EQ(screen->trades()->size(), 2u);
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    EXPECT_FALSE(screen->botFilter()->isVisible());
    auto* table = screen->table();
    const auto& trades = *screen->trades();
    const auto twoFills = std::ranges::find_if(
        trades, [](const api::TradeWire& t) { return t.fills && t.fills->size() >= 2; });
    ASSERT_NE(twoFills, trades.end()) << trades.front().toString().toStdString() << "\n"
                                      << trades.back().toString().toStdString();
    const auto other = trades.front().id == twoFills->id ? trades.back() : trades.front();
    auto* line = table->findChild<app::screens::journal::TradeLine*>(
        QStringLiteral("journal-trade-") + QString::number(twoFills->id));
    ASSERT_NE(line, nullptr);
    const int closed = line->height();
    EXPECT_EQ(closed, app::screens::journal::TradesTable::kLineHeight);
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(40, 10));
    const int fills = static_cast<int>(twoFills->fills->size());
    EXPECT_EQ(line->height(), closed + fills * app::screens::journal::TradesTable::kFillHeight);
    // The second trade opens too; the first stays open.
    auto* second = table->line(other.id);
    ASSERT_TRUE(app::screens::journal::hasFills(other));
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(table->expanded().contains(other.id));
    EXPECT_TRUE(table->expanded().contains(twoFills->id));
    // The fill lines sit on the sunken colour.
    const QImage image = test::rendered(*line);
    const auto theme = app::terminal::WindowContext::themeOf(line);
    EXPECT_EQ(image.pixelColor(4, closed + 4).rgb(),
              QColor(app::terminal::argb(theme.chrome.sunken)).rgb());
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(line->height(), closed);
    // An earlier month, then Today.
    QTest::mouseClick(screen->previousButton(), Qt::LeftButton);
    QTest::mouseClick(screen->previousButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->nextButton()->isEnabled());
    QTest::mouseClick(screen->todayButton(), Qt::LeftButton);
    EXPECT_EQ(screen->month(), app::screens::journal::monthOf(today));
    EXPECT_EQ(screen->selected(), today);
}

TEST_F(JournalOnTheFloor, AnEmptyJournal) {
    signIn();
    core::FakeClock clock(server.clock().nowMilliseconds());
    JournalScreen* screen = make(clock);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return screen->trades().has_value() && screen->dayMessage()->isVisible(); }));
    test::settle();
    EXPECT_TRUE(screen->days()->empty());
    EXPECT_EQ(screen->selected(), app::screens::journal::dayKeyOf(clock.nowMilliseconds()));
    EXPECT_EQ(screen->month(), app::screens::journal::monthOf(clock.nowMilliseconds()));
    EXPECT_FALSE(screen->botFilter()->isVisible());
    EXPECT_EQ(screen->dayMessage()->text(), "No trades closed on this day.");
    const auto& values = screen->summary()->values();
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[0]->text(), "0.00");
    EXPECT_EQ(values[1]->text(), "0");
    EXPECT_EQ(values[2]->text(), "—");
    EXPECT_EQ(values[3]->text(), "—");
    EXPECT_EQ(values[5]->text(), "0.00");
    EXPECT_EQ(screen->subtitle()->text(), "Your closed trades by trading day: 00:00 to 24:00 UTC.");
}

}  // namespace
}  // namespace journal_screen_test
