#pragma once

// The trader's bot on the real floor, read through the client's own code: a still market moved
// by prints, on the floor's stepped clock, with the hourly closes of a history file; the
// account feed over the floor's stream and the strategy controller over its strategy endpoint;
// and the texts the bot views show, made by the client's text functions from what those hold.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_activity.h"
#include "app/strategy/bot_day.h"
#include "app/strategy/bot_events.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/today_rows.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/account_feed_fixture.h"
#include "app/terminal/bot_marks.h"
#include "broker/broker_records.h"
#include "core/clock.h"
#include "floor_server/strategy_bot_fixture.h"
#include "strategy_language/qstring_printer.h"  // texts read as texts in the failures

namespace pm::test {

// The Today tab's four figures and the day line above the page, as the trader reads them.
struct BotDayTexts {
    QString pnl;
    QString open;
    QString fees;
    QString wins;
    QString today;  // "Today -14.40 ZLD · open -0.72 ZLD"

    friend bool operator==(const BotDayTexts&, const BotDayTexts&) = default;
    friend std::ostream& operator<<(std::ostream& out, const BotDayTexts& t) {
        return out << "{P&L " << t.pnl.toStdString() << ", Open " << t.open.toStdString()
                   << ", Fees " << t.fees.toStdString() << ", Wins " << t.wins.toStdString() << ", "
                   << t.today.toStdString() << "}";
    }
};

class BotOnTheFloor : public BotFloorTest {
  protected:
    explicit BotOnTheFloor(const std::map<QString, std::vector<double>>& closes)
        : BotFloorTest(closes) {}
    ~BotOnTheFloor() override {
        controller.reset();
        if (feed) {
            feed->dispose();
        }
        feed.reset();
        drainEvents();
    }

    void SetUp() override {
        signIn();
        const app::terminal::SignInState signIn{.signingOut = &signingOut, .session = &manager};
        feed = std::make_unique<app::terminal::AccountFeed>(app::terminal::AccountFeed::servicesOf(
            client, prefs, parts.catalog, signIn, parts.clock, *parts.random));
        ASSERT_TRUE(stepUntil([&] { return feed->account.value() != nullptr; }));
        ASSERT_TRUE(stepUntil([&] { return parts.catalog[QStringLiteral("LNX")] != nullptr; }));
    }

    // The bot of the text, saved as its first version and started.
    void startBot(const QString& text) {
        controller->edit(text);
        runTask(controller->save(QStringLiteral("first")));
        runTask(controller->start());
    }

    // An order by the trader's own hand, as the ticket sends it.
    void byHand(const QString& symbol, const char* side, std::int64_t qty) {
        runTask(client.exchange.place(api::ExchangePlaceRequest{
            .symbol = symbol, .side = side, .kind = "market", .qty = qty}));
    }

    // Lets the feed catch up with the floor (the account and the bot's fills) and the
    // controller load the bot as a bot view would, at the floor's time.
    void look() {
        const QUuid trader = me();
        ASSERT_TRUE(stepUntil([&] { return feedHasTheFloor(trader); }))
            << "the feed did not catch up with the floor";
        controllerClock.shiftWallClock(std::chrono::milliseconds(
            server.clock().nowMilliseconds() - controllerClock.nowMilliseconds()));
        runTask(controller->refresh());
        ASSERT_FALSE(controller->error());
    }

    std::int64_t now() { return server.clock().nowMilliseconds(); }
    const api::StrategyStatusWire& status() { return *controller->status(); }

    // The state label's word.
    QString stateWord() { return app::strategy::botStateWord(texts, status().state); }

    // Each pick as its row reads: the symbol, then its sentence.
    QStringList picks() {
        QStringList rows;
        for (const api::StrategyPickWire& pick :
             status().picks.value_or(std::vector<api::StrategyPickWire>{})) {
            rows << pick.symbol + QStringLiteral(": ") +
                        app::strategy::pickSentence(texts, fmt, pick, parts.catalog, now());
        }
        return rows;
    }

    // Today's events and the bot's fills as the day feed lists them, newest first; those at or
    // after `sinceMs`.
    QStringList feedRows(std::int64_t sinceMs = 0) {
        const std::vector<app::strategy::BotFill> fills =
            app::strategy::fillsToday(fillsNow(), now());
        const std::vector<api::StrategyEventWire> events =
            controller->today() ? controller->today()->events
                                : std::vector<api::StrategyEventWire>{};
        QStringList rows;
        for (const app::strategy::BotEventRow& row : app::strategy::eventRows({.texts = texts,
                                                     .fmt = fmt,
                                                     .theme = theme,
                                                     .catalog = parts.catalog,
                                                     .events = events,
                                                     .fills = fills,
                                                     .limit = std::nullopt})) {
            if (row.atMs >= sinceMs)
                rows << row.text;
        }
        return rows;
    }

    app::strategy::LastRebalanceText lastRebalance() {
        const std::optional<api::StrategyEventWire> event = controller->lastRebalance();
        EXPECT_TRUE(event.has_value());
        return event ? app::strategy::lastRebalanceText(texts, fmt, parts.catalog, *event, now())
                     : app::strategy::LastRebalanceText{};
    }

    QStringList heartbeat() {
        return app::strategy::heartbeatParts(texts, fmt,
                                             app::strategy::heartbeatTimesOf(*controller), now());
    }

    std::optional<double> openPnl() {
        return app::strategy::botOpenPnl(&status(), feed->account.value().get());
    }

    BotDayTexts day() {
        const api::StrategyReportWire& report = *controller->today();
        const std::optional<double> open = openPnl();
        const auto signedZld = [&](double v) {
            return fmt.zld(v, {.decimals = 2, .signed_ = true});
        };
        QString today = texts.strategy.todayPnl(
            {.amount = signedZld(app::strategy::botTodayPnl(status(), &report, open))});
        if (open) {
            today +=
                QStringLiteral(" · ") + texts.strategyTrading.openPnl({.amount = signedZld(*open)});
        }
        return BotDayTexts{.pnl = signedZld(report.pnl),
                           .open = open ? signedZld(*open) : QStringLiteral("—"),
                           .fees = fmt.zld(report.fees),
                           .wins = fmt.number(static_cast<double>(report.wins), 0) +
                                   QStringLiteral(" / ") +
                                   fmt.number(static_cast<double>(report.trades.size()), 0),
                           .today = today};
    }

    // What an action's failure tells the trader (the bot buttons' transient message).
    template <typename Action>
    QString actionMessage(Action action) {
        try {
            runTask(action());
        } catch (...) {
            return app::strategy::botRefusalText(texts, fmt, std::current_exception())
                .value_or(texts.strategy.actionFailed());
        }
        return QString();
    }

    std::optional<api::PositionWire> positionOf(const QString& symbol) { return position(symbol); }

    // A control call of the floor ("delist?symbol=GOL").
    void control(const QString& call) {
        ASSERT_EQ(
            fetch(http, server.url().resolved(QUrl(QStringLiteral("control/") + call)), {}, true)
                .status,
            200)
            << call.toStdString();
    }

    const app::i18n::Translations texts;
    const app::i18n::Fmt& fmt = app::i18n::Fmt::forLocale(app::i18n::AppLocale::en);
    const app::terminal::TerminalTheme& theme = app::terminal::TerminalTheme::builtInDark();
    FloorFeedParts parts{client, server.clock().nowMilliseconds()};
    FakePrefs prefs;
    core::Observable<bool> signingOut{false};
    std::unique_ptr<app::terminal::AccountFeed> feed;
    core::FakeClock controllerClock{server.clock().nowMilliseconds()};
    std::unique_ptr<app::strategy::StrategyController> controller =
        std::make_unique<app::strategy::StrategyController>(
            app::strategy::StrategyController::Dependencies{.strategy = client.strategy,
                                                            .signIns = manager.authInfo(),
                                                            .clock = controllerClock});

  private:
    // The feed's bot fills (none before the first).
    std::vector<app::strategy::BotFill> fillsNow() const {
        const auto fills = feed->botFills.value();
        return fills ? *fills : std::vector<app::strategy::BotFill>{};
    }

    // The feed's account holds the floor's positions and its fills are the bot's fills of the
    // floor's trades and positions.
    bool feedHasTheFloor(const QUuid& trader) {
        const std::shared_ptr<const broker::AccountState> account = feed->account.value();
        if (!account) {
            return false;
        }
        const api::AccountStateWire floor = server.state().accounts.state(trader);
        std::map<QString, std::pair<double, double>> expected, shown;
        for (const api::PositionWire& p : floor.positions) {
            if (p.netQty != 0)
                expected[p.symbol] = {p.netQty, p.unrealizedPnl};
        }
        for (const broker::Position& p : account->positions) {
            shown[p.symbol] = {p.qty, p.unrealizedPnl};
        }
        if (expected != shown || feed->tradesVersion.value() != floor.tradesVersion) {
            return false;
        }
        const std::vector<api::TradeWire> trades = server.state().accounts.ledger().trades(
            trader, api::ExchangeTradesRequest{.limit = 200});
        return fillsNow() == app::strategy::botFillsOf(trades, floor.positions);
    }
};

}  // namespace pm::test
