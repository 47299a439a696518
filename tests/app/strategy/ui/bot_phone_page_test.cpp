// The phone's bot page over a real controller whose server is a scripted loopback HTTP server,
// alone in a window without a floor: its forms, its rows of buttons and its full-height sheets.
#include "app/strategy/ui/bot_phone_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/backtest_views.h"
#include "app/strategy/ui/bot_activity_views.h"
#include "app/strategy/ui/bot_page.h"
#include "app/strategy/ui/bot_panel.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/first_visit.h"
#include "app/strategy/ui/history_view.h"
#include "app/strategy/ui/strategy_panel.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "strategy_over_http.h"
#include "support/run_task.h"
#include "support/widget_probes.h"

namespace pm::app::strategy::bot_phone_page_test {

using pm::test::settle;

// The tests change the scripted status and reload it, mostly with the page already open, so they
// check how the page follows the controller as well as what it shows at first.
class PhonePage : public pm::test::StrategyOverHttp {
  protected:
    PhonePage() { window.resize(390, 760); }

    BotPhonePage* open() {
        page = place(new BotPhonePage(*controller, {}));
        return page;
    }
    // Makes the server report a bot in the given state and loads it. Fields it does not touch,
    // such as locked and picks, keep what the test set before. A test may call it repeatedly with
    // one open page.
    void bot(const char* state, bool available = true) {
        status.state = QString::fromLatin1(state);
        status.available = available;
        status.version = 3;
        status.name = QStringLiteral("Momentum");
        load();
    }
    // Marks a disabled button, as in "Start (off)", so that comparing one list checks the order,
    // the texts and the enabled state together. It says nothing of visibility, which the tests
    // check on the row itself.
    QStringList actionLabels() const {
        QStringList labels;
        for (QPushButton* button : page->actionButtons())
            labels << button->text() + (button->isEnabled() ? "" : " (off)");
        return labels;
    }
    // Sheets belong to the window's context and not to the page, so the tests look for them here.
    terminal::OverlayHost& overlays() const {
        return terminal::WindowContext::of(&window).overlays();
    }

    BotPhonePage* page = nullptr;
};

TEST_F(PhonePage, ItHoldsTheControllerWhileItLives) {
    EXPECT_EQ(controller->attachCount(), 0);
    open();
    EXPECT_EQ(controller->attachCount(), 1);
    delete page;
    EXPECT_EQ(controller->attachCount(), 0);
}

TEST_F(PhonePage, ItShowsLoadingClosedFirstVisitOrTheList) {
    // With the status request failing from the start, the controller has nothing to show. The page
    // first waits, and after load() the same view reports the failure.
    failing.insert(path("status"));
    open();
    EXPECT_EQ(page->shown(), page->loadingView()) << "no status yet";
    load();
    EXPECT_EQ(page->shown(), page->loadingView());
    EXPECT_TRUE(page->loadingView()->failed()) << "a failure without a status, with Retry";
    EXPECT_TRUE(page->loadingView()->retryButton()->isVisible());
    // From here one open page is led through the remaining views: closed without a bot, then the
    // first visit once the Bot is available, then the list once composing begins.
    failing.remove(path("status"));

    status.available = false;
    load();
    EXPECT_EQ(page->shown(), page->closedNotice());

    status.available = true;
    load();
    EXPECT_EQ(page->shown(), page->firstVisit());
    EXPECT_TRUE(page->firstVisit()->compact());

    // Composing is a state of the controller alone, so the page has to change at once, without
    // another load.
    controller->compose();
    EXPECT_EQ(page->shown(), page->workingView());
    settle();
    const QImage drawn = page->grab().toImage();
    // A pixel close to the bottom right corner, where the page's own ground is expected to show
    // rather than a widget.
    EXPECT_EQ(drawn.pixelColor(drawn.width() - 2, drawn.height() - 2),
              terminal::argb(theme().chart->background))
        << "the page lies on the chart's background";
}

TEST_F(PhonePage, ComposingShowsStartersAndNoActionRow) {
    load();
    open();
    controller->compose();
    settle();
    EXPECT_TRUE(page->startersButton()->isVisible());
    EXPECT_EQ(page->startersButton()->text(), "Starters");
    EXPECT_FALSE(page->historyButton()->isVisible());
    EXPECT_FALSE(page->actionRow()->isVisible());
    // No bot has been saved, so there is no name to show and the general title stands in.
    EXPECT_EQ(page->nameLabel()->text(), "Bot");
    for (QPushButton* button : {page->strategyButton(), page->backtestButton(), page->chatButton()})
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();

    // Going back to the starters ends composing, and as there is still no bot the page returns to
    // the first visit.
    QTest::mouseClick(page->startersButton(), Qt::LeftButton);
    EXPECT_FALSE(controller->composing());
    EXPECT_EQ(page->shown(), page->firstVisit());
}

TEST_F(PhonePage, TheActionRowFollowsTheBotsState) {
    struct Case {
        const char* state;
        bool available;
        QStringList labels;
    };
    // Closing takes away the actions that set a bot going, Start and Resume, and keeps those that
    // halt it. A paused bot goes from Resume and Stop to Stop alone, a running one keeps both of
    // its buttons, and a stopped one has none left, so its row disappears.
    const std::vector<Case> cases = {
        {"stopped", true, {"Start"}},         {"paused", true, {"Resume", "Stop"}},
        {"running", true, {"Pause", "Stop"}}, {"stopped", false, {}},
        {"paused", false, {"Stop"}},          {"running", false, {"Pause", "Stop"}},
    };
    // Opened once for all cases, so each case also tests the change from the one before it,
    // including the row coming back after it was hidden.
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.available ? "" : " closed"));
        bot(c.state, c.available);
        EXPECT_EQ(page->shown(), page->workingView());
        EXPECT_EQ(actionLabels(), c.labels);
        EXPECT_EQ(page->actionRow()->isVisible(), !c.labels.isEmpty());
        EXPECT_TRUE(page->historyButton()->isVisible());
        EXPECT_FALSE(page->startersButton()->isVisible());
        EXPECT_EQ(page->nameLabel()->text(), "Momentum");
    }
}

// A Latin name in a right-to-left page starts at the right, where the page's lines start: a
// label aligns a text by its own script unless told otherwise.
TEST_F(PhonePage, RightToLeftTheBotsNameStartsAtTheRight) {
    open();
    bot("running");
    // Turned round after the page is open, so the label has to follow a change and not just start
    // out right.
    window.setLayoutDirection(Qt::RightToLeft);
    settle();
    QLabel* name = page->nameLabel();
    ASSERT_EQ(name->text(), "Momentum");
    const QImage drawn = pm::test::rendered(*name);
    // Looks for the leftmost column with any ink. The drawn width stands for "none found yet", and
    // the outer loop needs that test because the break leaves only the inner one. In a label 200
    // px wide, a 70 px name at the right starts near column 130, past the middle at 100; at the
    // left it would start near 0.
    int firstInk = drawn.width();
    for (int x = 0; x < drawn.width() && firstInk == drawn.width(); ++x)
        for (int y = 0; y < drawn.height(); ++y)
            if (qAlpha(drawn.pixel(x, y)) > 0) {
                firstInk = x;
                break;
            }
    EXPECT_GT(firstInk, name->width() / 2) << "the name stands at the right";
    window.setLayoutDirection(Qt::LeftToRight);
    settle();
    EXPECT_TRUE(name->alignment() & Qt::AlignLeft) << "back at the left";
}

// Icon and label stand together in the middle of their button, side by side or one under another
// at full width, in either direction.
TEST_F(PhonePage, EachOpenButtonsIconStandsBesideItsLabelInTheMiddle) {
    // Applied before the page is created, so the buttons are laid out and drawn in the app's own
    // style when their icons are measured.
    terminal::applyAppStyle(window, terminal::toMaterialTheme(theme()));
    open();
    bot("running");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The wide window has room for the buttons beside each other; the narrow one makes them stack.
    for (const int width : {390, 200}) {
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            terminal::WindowContext::followDirection(window, direction == Qt::RightToLeft);
            window.resize(width, 760);
            settle();
            for (QPushButton* button :
                 {page->strategyButton(), page->backtestButton(), page->chatButton()}) {
                if (width == 200) {
                    // Buttons sharing a line cannot each be wider than half the window, so more
                    // than 100 px for every one of them shows that they are stacked.
                    ASSERT_GT(button->width(), width / 2) << "one under another";
                }
                EXPECT_TRUE(pm::test::iconBesideLabelInTheMiddle(*button))
                    << button->objectName().toStdString() << " at " << width << " px, "
                    << (direction == Qt::RightToLeft ? "right to left" : "left to right");
            }
        }
    }
    terminal::WindowContext::followDirection(window, false);
}

// One page goes from closed to available, so the banner has to leave and both hidden buttons have
// to return without the page being rebuilt.
TEST_F(PhonePage, ClosedHidesBacktestAndChatAndShowsTheBanner) {
    open();
    bot("stopped", false);
    EXPECT_TRUE(page->closedBanner()->isVisible());
    EXPECT_TRUE(page->strategyButton()->isVisible());
    EXPECT_FALSE(page->backtestButton()->isVisible());
    EXPECT_FALSE(page->chatButton()->isVisible());

    bot("stopped", true);
    EXPECT_FALSE(page->closedBanner()->isVisible());
    EXPECT_TRUE(page->backtestButton()->isVisible());
    EXPECT_TRUE(page->chatButton()->isVisible());
}

TEST_F(PhonePage, ASheetIsAsTallAsTheWindowAndHoldsItsView) {
    open();
    bot("stopped");
    struct Case {
        QPushButton* button;
        // Each sheet is recognised in its own way: the strategy and the backtest by the type of
        // their view, the chat by an object name.
        std::function<bool(QWidget*)> holds;
    };
    const std::vector<Case> cases = {
        {page->strategyButton(),
         [](QWidget* sheet) {
             auto* panel = sheet->findChild<StrategyPanel*>();
             // The strategy button opens the plain English view; writing a strategy oneself opens
             // the text view instead.
             return panel && panel->view() == StrategyView::english;
         }},
        {page->backtestButton(),
         [](QWidget* sheet) { return sheet->findChild<BacktestTab*>() != nullptr; }},
        {page->chatButton(),
         [](QWidget* sheet) {
             return sheet->findChild<QWidget*>(QStringLiteral("strategy-chat")) != nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        QTest::mouseClick(c.button, Qt::LeftButton);
        settle();
        QWidget* sheet = overlays().sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->height(), window.height());
        EXPECT_TRUE(c.holds(sheet));
        // Closed and settled before the next case, so that the sheet found there is the one its
        // own button opened.
        overlays().closeSheet();
        settle();
        EXPECT_EQ(overlays().sheet(), nullptr);
    }
}

TEST_F(PhonePage, WithoutFloorServicesItListsOnlyPicksAndTheirTapsOpenTheContract) {
    status.locked = {QStringLiteral("AAA")};
    // Waiting and exiting picks are listed from the status alone. A held pick, like a locked
    // symbol, needs a position to show, and without floor services there is none, so AAA and CCC
    // stay out.
    status.picks = std::vector<api::StrategyPickWire>{
        {.symbol = QStringLiteral("BBB"), .state = QStringLiteral("waiting")},
        {.symbol = QStringLiteral("CCC"), .state = QStringLiteral("held")},
        {.symbol = QStringLiteral("DDD"), .state = QStringLiteral("exiting")},
    };
    QStringList opened;
    // Built here and not through open(), which passes no callbacks, because this test needs to see
    // which symbol a tap reports.
    page = place(new BotPhonePage(*controller,
                                  {.onSymbol = [&](const QString& symbol) { opened << symbol; }}));
    bot("running");
    QStringList symbols;
    for (BotHoldingRow* row : page->holdingRows())
        symbols << row->holding().symbol;
    EXPECT_EQ(symbols, (QStringList{"BBB", "DDD"})) << "no position: no locked row, no held pick";
    EXPECT_FALSE(page->noHoldingsLabel()->isVisible());
    // The second row is tapped so that a page reporting just its first symbol would be caught.
    QTest::mouseClick(page->holdingRows()[1], Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"DDD"});

    // The picks are now absent altogether, while AAA is still locked. The list ends up empty and
    // its label takes over.
    status.picks.reset();
    load();
    EXPECT_TRUE(page->holdingRows().empty());
    EXPECT_TRUE(page->noHoldingsLabel()->isVisible());
    EXPECT_EQ(page->noHoldingsLabel()->text(), "Holding nothing");
}

// The back button sits inside the sheet's view, yet it has to reach the overlay that holds it. The
// page underneath must keep its working view throughout.
TEST_F(PhonePage, TheHistorysBackClosesItsSheet) {
    open();
    bot("stopped");
    QTest::mouseClick(page->historyButton(), Qt::LeftButton);
    settle();
    QWidget* sheet = overlays().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->height(), window.height());
    auto* history = sheet->findChild<HistoryView*>();
    ASSERT_NE(history, nullptr);
    QTest::mouseClick(history->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(overlays().sheet(), nullptr);
    EXPECT_EQ(page->shown(), page->workingView()) << "the page stays as it was";
}

TEST_F(PhonePage, UsingAStarterReplacesTheFirstVisitByTheList) {
    // The starters are loaded with the rest, so they are set before load() for the first visit to
    // have a card.
    templates = {{.id = QStringLiteral("momentum"),
                  .name = QStringLiteral("Momentum"),
                  .text = QStringLiteral("universe ABC\n")}};
    load();
    open();
    ASSERT_EQ(page->shown(), page->firstVisit());
    // Asserted, since the next step takes the first card and would read past the end of an empty
    // list.
    ASSERT_EQ(page->firstVisit()->cards().size(), 1u);
    QTest::mouseClick(page->firstVisit()->cards()[0]->useButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(controller->composing());
    EXPECT_EQ(page->shown(), page->workingView());
    EXPECT_EQ(overlays().sheet(), nullptr) << "no sheet opens for a starter";
}

// Differs from using a starter, which only begins composing: here the sheet opens as well, and
// directly on the text, since there is nothing written yet to read in English.
TEST_F(PhonePage, WriteItYourselfComposesAndOpensTheStrategyAsText) {
    load();
    open();
    ASSERT_EQ(page->shown(), page->firstVisit());
    QTest::mouseClick(page->firstVisit()->writeOwnCard(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(controller->composing());
    EXPECT_EQ(page->shown(), page->workingView());
    QWidget* sheet = overlays().sheet();
    ASSERT_NE(sheet, nullptr);
    auto* panel = sheet->findChild<StrategyPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->view(), StrategyView::text);
}

TEST_F(PhonePage, AnActionUnderWayDisablesTheRowAndTheHeartbeatShowsOnlyWhileRunning) {
    open();
    bot("stopped");
    EXPECT_FALSE(page->findChild<BotHeartbeat*>()->isVisible());
    EXPECT_TRUE(page->findChild<BotVersionLabel*>()->isVisible());
    // The server takes the start request but keeps its answer back, which holds the controller in
    // its busy state long enough for the disabled row to be seen.
    net.server.route(path("start"), pm::test::HttpReply::held());
    QTest::mouseClick(page->actionButtons().front(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(controller->busy());
    EXPECT_EQ(actionLabels(), QStringList{"Start (off)"});

    // The new state and a working route are in place before the held request is let go. The route
    // writes out the status when it is asked, so it answers with "running".
    status.state = QStringLiteral("running");
    route("start", [this] { return status.writeToBuffer(); });
    net.server.releaseHeld();
    // Waits at most about a second, 100 rounds of 10 ms, and stops as soon as the action is over.
    for (int i = 0; i < 100 && controller->busy(); ++i)
        QTest::qWait(10);
    // Fetches the status once more, so the row and the heartbeat are checked against what the
    // server now reports.
    load();
    EXPECT_EQ(actionLabels(), (QStringList{"Pause", "Stop"}));
    EXPECT_TRUE(page->findChild<BotHeartbeat*>()->isVisible());
}

}  // namespace pm::app::strategy::bot_phone_page_test
