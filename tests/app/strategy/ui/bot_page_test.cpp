// The bot page over the strategy controller on the local floor server: its layouts, its top bar
// and its tabs bound to the controller's tab.

#include "app/strategy/ui/bot_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/backtest_views.h"
#include "app/strategy/ui/bot_activity_views.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/first_visit.h"
#include "app/strategy/ui/strategy_panel.h"
#include "app/strategy/ui/today_tabs.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/window_context.h"
#include "controller_views_fixture.h"
#include "support/widget_probes.h"

namespace pm::app::strategy {
namespace bot_page_test {

using namespace std::chrono_literals;
using A = BotBarAction;

const QString kMomentum = QStringLiteral(
    "strategy \"Momentum\"\nuniverse LNX, RST, VSC, RCT\ncap 10000\nscore close - close[1]\n"
    "pick top 2\nrebalance hourly\n");

class BotPageOnTheFloor : public test::ControllerViewsTest<test::FloorTest> {
  protected:
    explicit BotPageOnTheFloor(floor::FloorOptions options = test::floorOptions())
        : ControllerViewsTest(std::move(options)) {}

    BotPage* showPage(StrategyController& over) {
        auto* page =
            new BotPage(over, {.onSymbol = [this](const QString& s) { opened = s; }}, window.get());
        page->resize(window->size());
        window->show();
        test::settle();
        return page;
    }
    BotPage* showPage() { return showPage(*controller); }

    // Saves the momentum text as v1 and starts it, through the controller.
    void startBot() {
        controller->edit(kMomentum);
        test::runTask(controller->save(QStringLiteral("first")));
        test::runTask(controller->start());
        test::settle();
        ASSERT_TRUE(controller->running());
    }

    QColor accent() const {
        return terminal::argb(terminal::WindowContext::themeOf(window.get()).chrome.accent);
    }
    // The colour of the icon's most opaque pixel, its drawing colour.
    static QColor iconColour(QAbstractButton* button) {
        const QImage image = button->icon().pixmap(button->iconSize()).toImage();
        QColor most(Qt::transparent);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() > most.alpha())
                    most = image.pixelColor(x, y);
            }
        }
        return most;
    }
    static bool near(const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    }

    QString opened;
};

TEST_F(BotPageOnTheFloor, AFirstVisitComposesAndTheStartersButtonGoesBack) {
    BotPage* page = showPage();
    ASSERT_EQ(page->shows(), BotPageShows::firstVisit);
    EXPECT_EQ(page->topBar(), nullptr);
    EXPECT_EQ(controller->attachCount(), 1);
    auto* visit = qobject_cast<FirstVisit*>(page->content());
    ASSERT_NE(visit, nullptr);
    EXPECT_FALSE(visit->compact());

    // Without a chat to connect, Build with AI changes nothing.
    QTest::mouseClick(visit->buildWithAiCard(), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(controller->composing());
    EXPECT_EQ(page->shows(), BotPageShows::firstVisit);

    QTest::mouseClick(visit->writeOwnCard(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(controller->composing());
    ASSERT_EQ(page->shows(), BotPageShows::working);
    BotTopBar* bar = page->topBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->shownActions(), std::vector<A>{A::starters});
    EXPECT_EQ(bar->button(A::starters)->text(), "Starters");
    EXPECT_FALSE(bar->secondLine()->isVisible()) << "no bot yet";
    EXPECT_EQ(bar->nameLabel()->fullText(), "Bot");
    EXPECT_FALSE(page->closedBanner()->isVisible());
    ASSERT_NE(page->chatColumn(), nullptr);
    EXPECT_TRUE(page->chatColumn()->isVisible());
    EXPECT_EQ(page->chatColumn()->width(), BotPage::kChatWidth);
    EXPECT_NE(page->chatColumn()->findChild<QWidget*>(QStringLiteral("strategy-chat")), nullptr);

    // The panel takes three parts of the height to the tabs' two.
    const double share = static_cast<double>(page->panel()->height()) /
                         (page->panel()->height() + page->tabs()->height());
    EXPECT_NEAR(share, 0.6, 0.02);

    controller->edit(kMomentum);
    test::settle();
    EXPECT_EQ(bar->nameLabel()->fullText(), "Momentum") << "the draft's strategy names the bot";

    QTest::mouseClick(bar->button(A::starters), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(controller->composing());
    EXPECT_EQ(page->shows(), BotPageShows::firstVisit);
}

TEST_F(BotPageOnTheFloor, ARunningBotShowsItsDayAndItsButtonsAndHistoryToggles) {
    startBot();
    BotPage* page = showPage();
    ASSERT_EQ(page->shows(), BotPageShows::working);
    BotTopBar* bar = page->topBar();
    EXPECT_EQ(bar->shownActions(),
              (std::vector<A>{A::rebalanceNow, A::pause, A::stop, A::history}));
    EXPECT_EQ(bar->nameLabel()->fullText(), "Momentum");
    EXPECT_EQ(bar->stateLabel()->state(), "running");
    EXPECT_TRUE(bar->versionLabel()->isVisible());
    EXPECT_FALSE(bar->refusalIcon()->isVisible());
    EXPECT_TRUE(bar->secondLine()->isVisible());
    ASSERT_NE(bar->dayPnl(), nullptr);
    EXPECT_TRUE(bar->heartbeat()->isVisible());
    EXPECT_EQ(bar->nameLabel()->textFormat(), Qt::PlainText);
    // The version keeps its gap on the name's side, left to right and right to left.
    for (const bool rtl : {false, true}) {
        terminal::WindowContext::followDirection(*page->window(), rtl);
        test::settle();
        const QRect name = bar->nameLabel()->geometry();
        const QRect version =
            bar->versionLabel()->geometry() - bar->versionLabel()->contentsMargins();
        EXPECT_EQ(rtl ? name.left() - version.right() - 1 : version.left() - name.right() - 1, 8)
            << (rtl ? "right to left" : "left to right");
    }
    terminal::WindowContext::followDirection(*page->window(), false);
    test::settle();

    // The last refusal's warning tells it in a tooltip that shows the server's text as it is.
    const QUuid me = server.state().auth.traders().keys().front();
    server.state().strategy.bot(me).events.push_back(
        {.atMs = server.clock().nowMilliseconds(),
         .version = 1,
         .kind = QStringLiteral("refusal"),
         .detail = QStringLiteral(R"({"symbol":"<b>LNX</b>"})")});
    test::runTask(controller->refresh());
    EXPECT_TRUE(bar->refusalIcon()->isVisible());
    EXPECT_EQ(bar->refusalIcon()->toolTip(),
              terminal::plainToolTip(QStringLiteral("Order refused in <b>LNX</b>")));

    EXPECT_FALSE(near(iconColour(bar->button(A::history)), accent()))
        << qPrintable(iconColour(bar->button(A::history)).name());
    QTest::mouseClick(bar->button(A::history), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(page->historyShown());
    EXPECT_TRUE(bar->history());
    EXPECT_TRUE(near(iconColour(bar->button(A::history)), accent()))
        << qPrintable(iconColour(bar->button(A::history)).name()) << " while shown";
    ASSERT_NE(page->historyView(), nullptr);
    EXPECT_TRUE(page->historyView()->isVisible());
    EXPECT_FALSE(page->panel()->isVisible());

    QTest::mouseClick(bar->button(A::history), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(page->historyShown());
    EXPECT_EQ(page->historyView(), nullptr);
    EXPECT_TRUE(page->panel()->isVisible());
    EXPECT_TRUE(page->tabs()->isVisible());

    // The history's own back button returns too, and a new opening starts afresh.
    QTest::mouseClick(bar->button(A::history), Qt::LeftButton);
    test::settle();
    ASSERT_NE(page->historyView(), nullptr);
    QTest::mouseClick(page->historyView()->backButton(), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(page->historyShown());
    EXPECT_EQ(page->historyView(), nullptr);
    EXPECT_TRUE(page->panel()->isVisible());

    QTest::mouseClick(bar->button(A::pause), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return controller->paused(); }));
    test::settle();
    EXPECT_EQ(bar->shownActions(), (std::vector<A>{A::start, A::stop, A::history}));
    EXPECT_EQ(bar->button(A::start)->text(), "Resume");
    EXPECT_FALSE(bar->heartbeat()->isVisible());
}

TEST_F(BotPageOnTheFloor, TheTabsFollowTheControllerAndTellItOfATap) {
    controller->compose();
    BotPage* page = showPage();
    BotTabs* tabs = page->tabs();
    ASSERT_NE(tabs, nullptr);
    QTabBar* bar = tabs->bar();
    ASSERT_EQ(bar->count(), 3);
    EXPECT_EQ(bar->tabText(0), "Backtest");
    EXPECT_EQ(bar->tabText(1), "Today");
    EXPECT_EQ(bar->tabText(2), "Trades");
    EXPECT_EQ(bar->tabRect(0).height(), BotTabs::kTabHeight);
    EXPECT_EQ(bar->currentIndex(), 0);
    EXPECT_EQ(tabs->views()->currentWidget(), tabs->backtest());

    controller->tab.set(BotTab::today);
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_EQ(tabs->views()->currentWidget(), tabs->today());

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(controller->tab.value(), BotTab::trades);
    EXPECT_EQ(tabs->views()->currentWidget(), tabs->trades());
    // The new tab slides in from the end and comes to rest in place.
    EXPECT_GT(tabs->trades()->x(), 0);
    EXPECT_TRUE(test::processEventsUntil([&] { return tabs->trades()->pos() == QPoint(0, 0); }));

    // A later tabs view starts on the controller's tab.
    BotTabs later(*controller, {});
    EXPECT_EQ(later.bar()->currentIndex(), 2);
}

TEST_F(BotPageOnTheFloor, OfTwoAttachedPagesOneClosesAndThePollRunsOn) {
    BotPage* first = showPage();
    auto second = std::unique_ptr<BotPage>(showPage());
    EXPECT_EQ(controller->attachCount(), 2);
    second.reset();
    EXPECT_EQ(controller->attachCount(), 1);
    ASSERT_TRUE(controller->polling());

    // The floor starts a bot behind the page's back; the next poll brings it.
    test::runTask(client.strategy.save(
        api::StrategySaveRequest{.text = kMomentum, .note = std::nullopt, .applyNow = false}));
    test::runTask(client.strategy.start());
    EXPECT_FALSE(controller->running());
    clock.advance(StrategyController::kPollInterval);
    ASSERT_TRUE(test::processEventsUntil([&] { return first->shows() == BotPageShows::working; }));
    EXPECT_TRUE(controller->running());

    delete first;
    EXPECT_EQ(controller->attachCount(), 0);
    EXPECT_FALSE(controller->polling());
}

TEST_F(BotPageOnTheFloor, LoadingThenAFailureWithRetry) {
    // A client of a port nobody listens on.
    api::Client nowhere(QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("test/1"));
    nowhere.setAuthSessionManager(&manager);
    StrategyController unreachable(StrategyController::Dependencies{
        .strategy = nowhere.strategy, .signIns = manager.authInfo(), .clock = clock});
    auto* page = new BotPage(unreachable, {}, window.get());
    ASSERT_EQ(page->shows(), BotPageShows::loading);
    auto* loading = qobject_cast<BotLoading*>(page->content());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->text()->text(), "Loading your bot…");
    EXPECT_FALSE(loading->bar()->isHidden());
    EXPECT_EQ(loading->bar()->width(), BotLoading::kBarWidth);
    EXPECT_TRUE(loading->retryButton()->isHidden());

    ASSERT_TRUE(test::processEventsUntil([&] { return loading->failed(); }, 10s));
    EXPECT_EQ(loading->text()->text(), "Your bot could not be loaded.");
    EXPECT_TRUE(loading->bar()->isHidden());
    EXPECT_FALSE(loading->retryButton()->isHidden());
    EXPECT_EQ(loading->retryButton()->text(), "Retry");

    window->show();
    test::settle();
    EXPECT_EQ(loading->retryButton()->y() - loading->text()->geometry().bottom() - 1,
              BotLoading::kGap);
    QTest::mouseClick(loading->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(unreachable.loading());
    EXPECT_EQ(loading->text()->text(), "Loading your bot…");
    ASSERT_TRUE(test::processEventsUntil([&] { return loading->failed(); }, 10s));
    delete page;
}

class ClosedBotPage : public BotPageOnTheFloor {
  protected:
    ClosedBotPage() : BotPageOnTheFloor(test::closedBotFloor()) {}
};

TEST_F(ClosedBotPage, ShowsOnlyTheClosedNoticeWithoutABot) {
    BotPage* page = showPage();
    EXPECT_EQ(page->shows(), BotPageShows::closedNotice);
    auto* notice = qobject_cast<BotClosedNotice*>(page->content());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "The Bot is closed for now.");
    controller->compose();
    test::settle();
    EXPECT_EQ(page->shows(), BotPageShows::closedNotice) << "not even while composing";
}

}  // namespace bot_page_test
}  // namespace pm::app::strategy
