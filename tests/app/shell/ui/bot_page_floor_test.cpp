// The bot page end to end in the shell on the local floor, on the floor's stepped clock: a first
// visit takes a starter, saves it, starts it, watches it trade, pauses it and stops it handing its
// positions to the trader.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/backtest_views.h"
#include "app/strategy/ui/bot_actions.h"
#include "app/strategy/ui/bot_activity_views.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/bot_page.h"
#include "app/strategy/ui/bot_panel.h"
#include "app/strategy/ui/bot_route_page.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/first_visit.h"
#include "app/strategy/ui/strategy_panel.h"
#include "app/strategy/ui/today_tabs.h"
#include "app/terminal/ui/ticket/ticket_submit_block.h"
#include "shell_window_fixture.h"
#include "support/widget_probes.h"

namespace pm::app::strategy {
namespace bot_page_floor_test {

using namespace std::chrono_literals;
using A = BotBarAction;
using test::processEventsUntil;
using test::runTask;
using test::settle;

constexpr int kBotBranch = 6;

class BotPageInTheShell : public test::ShellInAWindow {
  protected:
    void SetUp() override {
        ShellInAWindow::SetUp();
        grantBots = true;
        runTask(identity.reload());
        ASSERT_TRUE(identity.hasStrategyAccess());
    }
    void TearDown() override {
        window.hide();
        for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            delete child;
        }
        controller.reset();
        ShellInAWindow::TearDown();
    }

    void launch(bool launched) {
        server.state().strategy.setLaunched(launched, QStringLiteral("admin"),
                                            server.clock().nowMilliseconds());
    }

    // The app's own pages over the test's controller.
    app::shell::AppShell* showBotShell() {
        app::shell::AppShell::Options options = shellOptions({});
        options.strategy = controller.get();
        shell = showShell(std::move(options));
        settle();
        return shell;
    }

    BotPage* openBotPage() {
        router.go(QStringLiteral("/bot"));
        settle();
        auto* route = qobject_cast<BotRoutePage*>(shell->page(kBotBranch));
        return route ? route->botPage() : nullptr;
    }

    // The floor and the controller's clock move together, five minutes at a time with a call
    // between, so that the session refreshes its token before it expires.
    void moveTo(std::int64_t ms) {
        constexpr std::int64_t kStepMs = 5 * 60'000;
        while (server.clock().nowMilliseconds() < ms) {
            const std::int64_t step = std::min(kStepMs, ms - server.clock().nowMilliseconds());
            server.steppedClock()->advance(std::chrono::milliseconds(step));
            deskClock.advance(std::chrono::milliseconds(step));
            runTask(client.strategy.status());
            settle();
        }
    }

    terminal::ui::TicketSubmitBlock* ticketFoot() {
        return window.findChild<terminal::ui::TicketSubmitBlock*>();
    }

    std::vector<api::PositionWire> botPositions() {
        std::vector<api::PositionWire> out;
        const QUuid me = server.state().auth.traders().keys().front();
        for (const api::PositionWire& p : server.state().accounts.state(me).positions) {
            if (p.tag && p.tag->startsWith(u"strategy:"))
                out.push_back(p);
        }
        return out;
    }

    std::unique_ptr<StrategyController> controller =
        std::make_unique<StrategyController>(StrategyController::Dependencies{
            .strategy = client.strategy, .signIns = manager.authInfo(), .clock = deskClock});
    app::shell::AppShell* shell = nullptr;
};

TEST_F(BotPageInTheShell, AStarterSavedStartedWatchedPausedAndStoppedByHand) {
    launch(true);
    showBotShell();
    BotPage* page = openBotPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return page->shows() == BotPageShows::firstVisit; }));
    auto* visit = qobject_cast<FirstVisit*>(page->content());
    ASSERT_NE(visit, nullptr);

    // The starters' samples run on the floor's first look at them; the next look has them.
    ASSERT_TRUE(processEventsUntil(
        [&] { return server.state().strategy.templateBacktest("momentum").has_value(); }, 60s));
    runTask(controller->loadTemplates());
    settle();
    ASSERT_FALSE(visit->cards().empty());
    TemplateCard* card = visit->cards().front();
    const api::StrategyTemplateWire starter = card->strategyTemplate();
    ASSERT_TRUE(starter.backtest);
    EXPECT_EQ(card->noBacktestLabel(), nullptr);

    // Use this: the working layout on the Backtest tab with the starter's sample.
    controller->tab.set(BotTab::today);
    QTest::mouseClick(card->useButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(page->shows(), BotPageShows::working);
    EXPECT_EQ(page->topBar()->shownActions(), std::vector<A>{A::starters});
    EXPECT_EQ(page->tabs()->bar()->currentIndex(), 0);
    EXPECT_EQ(page->tabs()->views()->currentWidget(), page->tabs()->backtest());
    ASSERT_NE(controller->backtest(), nullptr);
    EXPECT_EQ(*controller->backtest(), *starter.backtest);
    EXPECT_TRUE(page->tabs()->backtest()->figures()->isVisible());

    // Save v1.
    StrategyPanel* strategyPanel = page->panel();
    EXPECT_EQ(strategyPanel->saveButton()->text(), "Save v1");
    QTest::mouseClick(strategyPanel->saveButton(), Qt::LeftButton);
    SaveDialog* dialog = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        dialog = window.findChild<SaveDialog*>();
        return dialog && dialog->isVisible();
    }));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return controller->status()->version == 1; }, 20s));
    settle();
    const auto bar = [&page] { return page->topBar(); };
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->shownActions(), (std::vector<A>{A::start, A::history}));
    EXPECT_EQ(bar()->button(A::start)->text(), "Start");
    EXPECT_EQ(bar()->nameLabel()->fullText(), starter.name);

    // Start; past the next hour's rebalance the bot holds its picks.
    QTest::mouseClick(bar()->button(A::start), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return controller->running(); }, 20s));
    moveTo(test::kFloorStartMs + 3'600'000);
    ASSERT_TRUE(processEventsUntil([&] { return !botPositions().empty(); }, 60s));
    runTask(controller->refresh());
    settle();
    const QString held = botPositions().front().symbol;
    ASSERT_EQ(page->shows(), BotPageShows::working) << "the page stays through the hour";
    EXPECT_EQ(bar()->shownActions(),
              (std::vector<A>{A::rebalanceNow, A::pause, A::stop, A::history}));
    EXPECT_TRUE(bar()->heartbeat()->isVisible());
    EXPECT_FALSE(bar()->heartbeat()->phrases().isEmpty());
    EXPECT_LT(bar()->heartbeat()->height(), 2 * bar()->heartbeat()->fontMetrics().height())
        << "one line beside the day";
    ASSERT_TRUE(controller->lastRebalance().has_value());

    // Today shows the picks; a tap on one opens its contract on the floor, whose ticket the bot
    // has locked.
    QTabBar* tabs = page->tabs()->bar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(controller->tab.value(), BotTab::today);
    settle();
    TodayTab* today = page->tabs()->today();
    EXPECT_TRUE(today->picksSlot()->isVisible());
    auto* picks = today->picksSlot()->findChild<BotPickList*>();
    ASSERT_NE(picks, nullptr);

    // The floor's bot panel lists what the bot holds.
    auto* panel = window.findChild<BotPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const auto rows = panel->rows();
            return std::any_of(rows.begin(), rows.end(),
                               [&](BotHoldingRow* row) { return row->holding().symbol == held; });
        },
        20s))
        << held.toStdString();
    QTest::mouseClick(bar()->button(A::history), Qt::LeftButton);
    settle();
    ASSERT_NE(page->historyView(), nullptr);
    const QPointer<BotPage> left = page;
    router.go(QStringLiteral("/floor?symbol=") + held);
    settle();
    ASSERT_NE(ticketFoot(), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return ticketFoot()->view().locked; }, 20s))
        << held.toStdString();
    // Leaving the page disposed it: its views detached, and the page back is a new one with the
    // history closed.
    EXPECT_EQ(shell->page(kBotBranch), nullptr);
    EXPECT_TRUE(left.isNull());
    EXPECT_EQ(controller->attachCount(), 1) << "the floor's bot panel only";
    page = openBotPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(controller->attachCount(), 2);
    EXPECT_EQ(page->historyView(), nullptr);

    // Pause shows Resume.
    QTest::mouseClick(bar()->button(A::pause), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return controller->paused(); }, 20s));
    settle();
    EXPECT_EQ(bar()->shownActions(), (std::vector<A>{A::start, A::stop, A::history}));
    EXPECT_EQ(bar()->button(A::start)->text(), "Resume");

    // Stop, handing the positions to the trader: still held, untagged, and the ticket unlocked.
    QTest::mouseClick(bar()->button(A::stop), Qt::LeftButton);
    StopBotDialog* stop = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        stop = window.findChild<StopBotDialog*>();
        return stop && stop->isVisible();
    }));
    EXPECT_EQ(stop->handOverChoice()->accessibleName(), "Hand them to me");
    QTest::mouseClick(stop->handOverChoice(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return controller->status()->state == u"stopped"; }, 20s));
    EXPECT_TRUE(botPositions().empty());
    const QUuid me = server.state().auth.traders().keys().front();
    bool stillHeld = false;
    for (const api::PositionWire& p : server.state().accounts.state(me).positions)
        stillHeld = stillHeld || p.symbol == held;
    EXPECT_TRUE(stillHeld) << "the trader's now";
    // The account's next frame tells the feed the positions are the trader's.
    moveTo(server.clock().nowMilliseconds() + 60'000);
    ASSERT_TRUE(processEventsUntil([&] { return !ticketFoot()->view().locked; }, 20s));
    settle();
    EXPECT_EQ(bar()->shownActions(), (std::vector<A>{A::start, A::history}));

    // History twice returns to the panel and the tabs.
    QTest::mouseClick(bar()->button(A::history), Qt::LeftButton);
    settle();
    EXPECT_NE(page->historyView(), nullptr);
    EXPECT_FALSE(page->panel()->isVisible());
    QTest::mouseClick(bar()->button(A::history), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->historyView(), nullptr);
    EXPECT_TRUE(page->panel()->isVisible());
    EXPECT_TRUE(page->tabs()->isVisible());
}

// An amount as a figure's text shows it, in cents: "Today -1,234.50 ZLD" gives -123450.
qint64 centsOf(const QString& text) {
    static const QRegularExpression amount(
        QStringLiteral("([+\\-\\x{2212}]?)([\\d,]+)\\.(\\d\\d)"));
    const QRegularExpressionMatch m = amount.match(text);
    EXPECT_TRUE(m.hasMatch()) << text.toStdString();
    const qint64 value =
        QString(m.captured(2)).remove(u',').toLongLong() * 100 + m.captured(3).toLongLong();
    return m.captured(1).isEmpty() || m.captured(1) == u"+" ? value : -value;
}

// The day line above the page reads the Today tab's figures of the same moment: "Today" is the
// tab's P&L less its fees plus its open P&L, and "open" is the tab's Open. So it adds up with the
// tab when the bot's rebalance has filled, as the open P&L moves with the market between two
// checks (the day line with it), and after the next minute's check has brought a new status and
// report.
TEST_F(BotPageInTheShell, TheDayLineIsTheTodayTabsFiguresAtAFillAndAtTheMinuteCheck) {
    launch(true);
    runTask(client.strategy.save(api::StrategySaveRequest{
        .text = QStringLiteral("strategy \"Day\"\nuniverse GLD, SLV, CLD, WHT\n"
                               "score close - close[1]\npick top 2\nrebalance hourly\n"),
        .note = std::nullopt,
        .applyNow = false}));
    runTask(client.strategy.start());
    showBotShell();
    BotPage* page = openBotPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return page->shows() == BotPageShows::working; }));
    controller->tab.set(BotTab::today);
    const QUuid me = server.state().auth.traders().keys().front();
    // The floor's open P&L of the bot, as the account feed brings it.
    const auto floorOpen = [&] {
        double sum = 0;
        for (const api::PositionWire& p : botPositions())
            sum += p.unrealizedPnl;
        return sum;
    };
    const auto addsUp = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(processEventsUntil(
            [&] {
                const auto* open = page->tabs()->today()->open()->figure();
                return open->isVisibleTo(page) &&
                       std::abs(static_cast<double>(centsOf(open->text())) - floorOpen() * 100) <=
                           1;
            },
            20s))
            << "the feed brings the floor's open P&L";
        settle();
        BotDayPnl* day = page->topBar()->dayPnl();
        ASSERT_NE(day, nullptr);
        TodayTab* today = page->tabs()->today();
        ASSERT_TRUE(day->open()->isVisibleTo(page));
        const qint64 open = centsOf(day->open()->text());
        EXPECT_EQ(open, centsOf(today->open()->figure()->text()));
        EXPECT_EQ(centsOf(day->today()->text()),
                  centsOf(today->pnl()->text()) - centsOf(today->fees()->text()) + open)
            << day->today()->text().toStdString() << " against P&L "
            << today->pnl()->text().toStdString() << ", Fees "
            << today->fees()->text().toStdString() << ", Open " << open;
    };

    // The 11:00 rebalance fills.
    moveTo(test::kFloorStartMs + 3'600'000);
    ASSERT_TRUE(processEventsUntil([&] { return !botPositions().empty(); }, 60s));
    runTask(controller->refresh());
    ASSERT_TRUE(controller->today().has_value());
    ASSERT_GT(controller->today()->fees, 0);
    addsUp("at the fill");

    // The market moves the open P&L; the status and the report stay as they were.
    const double before = floorOpen();
    for (int i = 0; i < 40 && floorOpen() == before; ++i) {
        step(4);
    }
    ASSERT_NE(floorOpen(), before) << "the market moved";
    addsUp("between two checks");

    // The next minute's check, and the poll after it.
    moveTo(server.clock().nowMilliseconds() + 60'000);
    runTask(controller->refresh());
    addsUp("at the minute check");
    EXPECT_EQ(server.state().strategy.bot(me).lastCheckMs.value_or(0) % 60'000, 0);
}

TEST_F(BotPageInTheShell, WithTheLaunchSwitchedOffARunningBotShowsTheBannerAndNoChat) {
    launch(true);
    runTask(client.strategy.save(api::StrategySaveRequest{
        .text = QStringLiteral("strategy \"Mine\"\nuniverse GLD, SLV\nscore close - close[1]\n"
                               "pick top 1\nrebalance hourly\n"),
        .note = std::nullopt,
        .applyNow = false}));
    runTask(client.strategy.start());
    launch(false);

    showBotShell();
    BotPage* page = openBotPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return page->shows() == BotPageShows::working; }));
    settle();
    ASSERT_TRUE(controller->closed());
    EXPECT_TRUE(page->closedBanner()->isVisible());
    EXPECT_TRUE(page->chatColumn() == nullptr || !page->chatColumn()->isVisible());
    EXPECT_EQ(page->topBar()->shownActions(), (std::vector<A>{A::pause, A::stop, A::history}));
    EXPECT_EQ(page->panel()->x(), page->tabs()->x()) << "the main area takes the whole row";
    EXPECT_EQ(page->panel()->mapTo(page, QPoint(0, 0)).x(), 0);
}

}  // namespace bot_page_floor_test
}  // namespace pm::app::strategy
