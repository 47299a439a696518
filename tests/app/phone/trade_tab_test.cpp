// The Trade tab, its buy/sell strip and the ticket sheet in a real window on the local floor.
#include "app/phone/trade_tab.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/chat/ui/chat_panel.h"
#include "app/chat/ui/chat_row.h"
#include "app/chat/ui/linked_text.h"
#include "app/i18n/fmt.h"
#include "app/phone/phone_bottom_bar.h"
#include "app/phone/phone_header.h"
#include "app/phone/phone_sheet.h"
#include "app/phone/phone_stand_ins.h"
#include "app/phone/ticket_sheet.h"
#include "app/phone/trade_actions.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/chart_controls/indicator_settings_dialog.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/quote_panel.h"
#include "app/terminal/ui/ticket/ticket_panel.h"
#include "chart/indicator_legend.h"
#include "chart/renderer/chart_gestures_view.h"
#include "chart/study_indicator.h"
#include "market/studies/study_registry.h"
#include "phone_fixture.h"
#include "support/run_task.h"
#include "support/widget_probes.h"

namespace trade_tab_test {

using namespace pm;
using namespace pm::app::phone;
using pm::test::drainEvents;
using pm::test::processEventsUntil;
using pm::test::runTask;

// Drives the phone's Trade tab with real clicks and keys in a window connected to a local floor
// server, from the view buttons to orders placed through the ticket sheet. Helpers reach the tab,
// the desk and the open sheet by asking the shell again each time, because a resize across the
// compact width replaces the phone. Three kinds of waiting occur: stepUntil for what the floor
// must deliver, processEventsUntil for what the window does by itself, and drainEvents for work
// already queued. Most tests wait for a price first, as the bid and ask are optional.
class TradeTabTest : public test::PhoneOnTheFloor {
  protected:
    // Also switches to the Trade tab, so a test that wants another tab shown must not call this
    // afterwards. The pointer is null if the page is of another type, and it must be fetched again
    // after the shell is rebuilt.
    TradeTab* trade() {
        phone()->showTab(PhoneTab::trade);
        return qobject_cast<TradeTab*>(phone()->page(PhoneTab::trade));
    }
    app::terminal::SymbolDesk& desk() { return host().desk(); }
    app::terminal::OverlayHost& overlays() {
        return app::terminal::WindowContext::of(&window).overlays();
    }
    // Null when no sheet is open and also when the open sheet holds something other than a ticket,
    // so a comparison with null covers both.
    TicketSheet* ticketSheet() {
        QWidget* sheet = overlays().sheet();
        return sheet != nullptr ? sheet->findChild<TicketSheet*>() : nullptr;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A missing
    // widget is reported with its key, yet the null pointer still goes back to the caller.
    template <class T = QWidget>
    T* find(QWidget* in, const char* key) {
        T* found = in->findChild<T*>(QString::fromLatin1(key));
        EXPECT_NE(found, nullptr) << key;
        return found;
    }
    // Contract, bid and ask arrive separately, and the tests dereference them once this is true.
    bool priced() { return desk().contract() && desk().bid() && desk().ask(); }
    std::optional<broker::Position> position() { return host().feed().positionFor("CLD"); }
    // A market order from the sheet's ticket.
    void submitMarket(TicketSheet* sheet) {
        QTest::mouseClick(find(sheet, "ticket-kind-market"), Qt::LeftButton);
        QTest::mouseClick(find(sheet, "ticket-submit"), Qt::LeftButton);
    }
};

TEST_F(TradeTabTest, ViewsAreBuiltOnFirstUseAndFullScreenEndsByButtonOrBackKey) {
    makeShell(800);
    TradeTab* tab = trade();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->view(), TradeView::chart);
    EXPECT_TRUE(tab->built(TradeView::chart));
    // Showing the chart must not build the other three views, which would cost start-up work for
    // pages that nobody has opened.
    for (TradeView view : {TradeView::book, TradeView::quote, TradeView::chat}) {
        EXPECT_FALSE(tab->built(view)) << tradeViewName(view).toStdString();
    }
    EXPECT_EQ(tab->bar()->height(), TradeBar::kHeight);
    EXPECT_TRUE(tab->bar()->controls()->isVisible()) << "the chart's controls on the chart";
    ViewTab* book = tab->bar()->button(TradeView::book);
    EXPECT_EQ(book->objectName(), QStringLiteral("trade-view-book"));
    EXPECT_EQ(book->width(), ViewTab::kWidth);
    EXPECT_EQ(book->toolTip(), QStringLiteral("Book"));
    QTest::mouseClick(book, Qt::LeftButton);
    EXPECT_EQ(tab->view(), TradeView::book);
    EXPECT_TRUE(tab->built(TradeView::book));
    EXPECT_TRUE(book->isChecked());
    EXPECT_EQ(tab->bar()->label()->accessibleName(), QStringLiteral("Book"));
    // Opening one view builds just that one and not its neighbours.
    EXPECT_FALSE(tab->built(TradeView::quote));
    // The current button draws its accent underline; the others none.
    const QImage drawn = test::rendered(*book);
    const QColor accent =
        app::terminal::argb(app::terminal::WindowContext::themeOf(book).chrome.accent);
    EXPECT_EQ(drawn.pixelColor(book->width() / 2, book->height() - 1).rgb(), accent.rgb());
    const QImage other = test::rendered(*tab->bar()->button(TradeView::chart));
    EXPECT_NE(other.pixelColor(book->width() / 2, book->height() - 1).rgb(), accent.rgb());

    QTest::mouseClick(tab->bar()->button(TradeView::chart), Qt::LeftButton);
    ChartView* chart = tab->chartView();
    ASSERT_NE(chart, nullptr);
    FullScreenButton* full = chart->fullScreenButton();
    EXPECT_EQ(full->size(), QSize(44, 44));
    EXPECT_EQ(full->toolTip(), QStringLiteral("Full-screen chart"));
    // Inside the plot: clear of the price axis and the time axis.
    const auto& theme = desk().chart().theme();
    // The button may cover neither axis, so its right and bottom edges are compared with the
    // chart's size less the axis widths from the theme.
    EXPECT_LE(full->geometry().right(), chart->width() - theme->priceAxisWidth);
    EXPECT_LE(full->geometry().bottom(), chart->height() - theme->timeAxisHeight);

    QTest::mouseClick(full, Qt::LeftButton);
    EXPECT_TRUE(tab->fullScreen());
    EXPECT_EQ(full->toolTip(), QStringLiteral("Exit full screen"));
    EXPECT_FALSE(tab->header()->isVisible());
    EXPECT_FALSE(tab->bar()->isVisible());
    EXPECT_TRUE(tab->actions()->isVisible()) << "the strip stays in full screen";
    EXPECT_FALSE(phone()->bottomBar()->isVisible());
    // The same button toggles. The phone's bottom bar lies outside the tab, so its return shows
    // that the shell was told as well.
    QTest::mouseClick(full, Qt::LeftButton);
    EXPECT_FALSE(tab->fullScreen());
    EXPECT_TRUE(phone()->bottomBar()->isVisible());

    QTest::mouseClick(full, Qt::LeftButton);
    ASSERT_TRUE(tab->fullScreen());
    // Escape plays the back key. It goes to the gesture view inside the chart, so the key also has
    // to find its way from there to the code that ends full screen.
    QTest::keyClick(chart->gestures(), Qt::Key_Escape);
    EXPECT_FALSE(tab->fullScreen()) << "a back key ends full screen";
    EXPECT_EQ(phone()->tab(), PhoneTab::trade) << "and stays on the tab";
    EXPECT_TRUE(tab->bar()->isVisible());
    EXPECT_TRUE(phone()->bottomBar()->isVisible());
    // With no full screen left to end, another press must not leave the Trade tab.
    QTest::keyClick(chart->gestures(), Qt::Key_Escape);
    EXPECT_EQ(phone()->tab(), PhoneTab::trade);
}

TEST_F(TradeTabTest, OnlyTheShownViewOfTheShownTabTicks) {
    makeShell(800);
    TradeTab* tab = trade();
    ASSERT_TRUE(stepUntil([&] { return priced(); }));
    // Visits the views once so that they all exist. A view that was never built has nothing to
    // tick, and the checks on hidden ones would pass without proving anything.
    for (TradeView view : kTradeViews) {
        tab->choose(view);
        drainEvents();
    }
    auto* quote = qobject_cast<app::terminal::QuotePanel*>(tab->viewWidget(TradeView::quote));
    ASSERT_NE(quote, nullptr);
    chart::ChartGestures* chart = tab->chartView()->gestures();
    const auto countdown = [&] { return chart->countdownTimerActive(); };

    tab->choose(TradeView::chart);
    ASSERT_TRUE(stepUntil(countdown)) << "the shown chart counts the bar down";
    EXPECT_FALSE(quote->active()) << "the hidden quote card loads nothing";
    tab->choose(TradeView::quote);
    EXPECT_TRUE(quote->active());
    // The floor is stepped on for a while before looking, so that a countdown that kept running
    // would be noticed.
    step(4);
    EXPECT_FALSE(countdown()) << "the hidden chart's countdown stopped";
    tab->choose(TradeView::chart);
    ASSERT_TRUE(stepUntil(countdown));

    // Another tab: nothing of Trade ticks, and the chart resumes when Trade returns.
    phone()->showTab(PhoneTab::home);
    // Leaving the tab must pause the view that is current inside it too. The chart is still the
    // chosen view, but it is no longer on screen.
    step(4);
    EXPECT_FALSE(countdown());
    EXPECT_FALSE(quote->active());
    phone()->showTab(PhoneTab::trade);
    EXPECT_TRUE(stepUntil(countdown));
}

TEST_F(TradeTabTest, AChatRequestShowsTheChatAndEndsFullScreenAfterTheFrame) {
    makeShell(800);
    // The chat is requested before the Trade tab was ever shown, so the request itself has to
    // create the page. The page is then read directly, since the trade helper would show the tab
    // and hide a failure.
    phone()->openChat();
    auto* tab = qobject_cast<TradeTab*>(phone()->page(PhoneTab::trade));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->view(), TradeView::chat) << "made with a chat request";
    EXPECT_TRUE(tab->built(TradeView::chart)) << "the chart is built as well";
    EXPECT_FALSE(tab->actions()->isVisible()) << "no buy/sell strip under the chat";
    EXPECT_TRUE(tab->chatStrip()->isVisible());
    EXPECT_EQ(tab->chatStrip()->height(), tab->bottomInset());
    auto* chat = qobject_cast<app::chat::ChatPanel*>(tab->viewWidget(TradeView::chat));
    ASSERT_NE(chat, nullptr) << "the floor's chat";

    tab->choose(TradeView::chart);
    tab->setFullScreen(true);
    EXPECT_FALSE(phone()->bottomBar()->isVisible());
    phone()->openChat();
    EXPECT_EQ(tab->view(), TradeView::chat);
    EXPECT_TRUE(tab->fullScreen()) << "until the frame is drawn";
    // Full screen ends in queued work, so the flag is still set right after the request and clears
    // once the events have run.
    drainEvents();
    EXPECT_FALSE(tab->fullScreen());
    EXPECT_TRUE(tab->bar()->isVisible());
    EXPECT_TRUE(phone()->bottomBar()->isVisible());

    // A ticker in a message opens that symbol's chart.
    ASSERT_TRUE(stepUntil([&] { return desk().contract().has_value(); }));
    tab->choose(TradeView::chat);
    // The send returns the stored item, and its id finds the right row. The row itself reaches the
    // panel later, hence the wait before at() is called.
    const api::ChatItemWire sent = runTask(chat->chat().send(QStringLiteral("watch $GLD")));
    ASSERT_TRUE(stepUntil([&] { return chat->rows().contains(sent.id); }));
    app::chat::LinkedText* text = chat->rows().at(sent.id)->text();
    // Only "$GLD" may become a link, not the word before it. The size is asserted because front()
    // on an empty list is undefined.
    ASSERT_EQ(text->ranges().size(), 1u) << "the ticker links";
    text->activate(text->ranges().front());
    // The view changes at once, whereas the desk's symbol follows later and has to be waited for.
    EXPECT_EQ(tab->view(), TradeView::chart);
    ASSERT_TRUE(stepUntil([&] { return desk().activeSymbol.value() == QStringLiteral("GLD"); }));
    EXPECT_EQ(router.symbol(), QStringLiteral("GLD"));
}

TEST_F(TradeTabTest, StudySettingsOpenOnlyWhileTradeIsShown) {
    makeShell(800);
    TradeTab* tab = trade();
    ASSERT_NE(tab, nullptr);
    // The controller belongs to the desk and not to the tab, so a legend tap can arrive while
    // Trade is hidden. The tab has to ignore it then.
    chart::ChartController& chart = desk().chart();
    chart.addIndicator(std::make_shared<chart::StudyIndicator>(market::studyById("bb"), false,
                                                               QStringLiteral("bb#1")));
    // The tap carries the uid under which the indicator was added, which ties it to that study.
    // The events are drained before the search, so a dialog opened from the queue is found too.
    const auto ask = [&] {
        chart.indicatorLegendTap(
            chart::IndicatorLegendHit{.rect = {},
                                      .uid = QStringLiteral("bb#1"),
                                      .action = chart::IndicatorLegendAction::settings});
        drainEvents();
        return window.findChild<app::terminal::ui::IndicatorSettingsDialog*>();
    };
    // The hidden case comes first: with no dialog opened so far, the search cannot find a leftover
    // one.
    phone()->showTab(PhoneTab::home);
    EXPECT_EQ(ask(), nullptr) << "Trade is not shown";
    phone()->showTab(PhoneTab::trade);
    auto* dialog = ask();
    ASSERT_NE(dialog, nullptr);
    // Closed before the fixture is torn down, so that no dialog is left on the window.
    dialog->reject();
    drainEvents();
}

TEST_F(TradeTabTest, TheStripShowsThePositionAndTheTouchAndTheBotsBanner) {
    makeShell(800);
    TradeTab* tab = trade();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(stepUntil([&] { return priced(); }));
    SideButtons* buttons = tab->actions()->sideButtons();
    SideButton* sell = buttons->sell();
    SideButton* buy = buttons->buy();
    EXPECT_EQ(sell->objectName(), QStringLiteral("phone-sell"));
    EXPECT_LT(sell->x(), buy->x()) << "Sell on the start side";
    // QRect::right() is x + width - 1, so one more must be taken off. A sell button covering 0 to
    // 99 with buy at 108 gives 108 - 99 - 1 = 8.
    EXPECT_EQ(buy->x() - sell->geometry().right() - 1, SideButtons::kGap);
    EXPECT_GE(sell->height(), SideButton::kMinHeight);
    EXPECT_EQ(sell->label(), QStringLiteral("Sell"));
    const int decimals = desk().contract()->decimals;
    // The bid and ask are read again on each try, because stepping the floor can move them.
    // Selling meets the bid and buying meets the ask.
    ASSERT_TRUE(stepUntil([&] {
        return sell->price() == app::i18n::Fmt::current().number(*desk().bid(), decimals) &&
               buy->price() == app::i18n::Fmt::current().number(*desk().ask(), decimals);
    }));
    const auto theme = app::terminal::WindowContext::themeOf(buy);
    EXPECT_EQ(buy->fill(), theme.ask());
    EXPECT_EQ(sell->fill(), theme.bid());
    const QImage drawn = test::rendered(*buy);
    // Sampled 3 pixels in from the left edge at half height, to read the fill and not the text.
    EXPECT_EQ(drawn.pixelColor(3, buy->height() / 2).rgb(), app::terminal::argb(theme.ask()).rgb());
    EXPECT_TRUE(tab->actions()->positionLine()->isHidden()) << "no position: no line";

    // A position: the line tells its side, size and average.
    runTask(client.exchange.place(
        api::ExchangePlaceRequest{.symbol = "CLD", .side = "buy", .kind = "market", .qty = 3}));
    ASSERT_TRUE(stepUntil([&] { return position().has_value(); }));
    // The feed learns of the position first and the line catches up after it, so the two are
    // awaited separately.
    ASSERT_TRUE(stepUntil([&] { return !tab->actions()->positionLine()->spans().empty(); }));
    EXPECT_TRUE(tab->actions()->positionLine()->text().startsWith(QStringLiteral("Long 3  avg ")));
    drainEvents();
    EXPECT_TRUE(tab->actions()->positionLine()->isVisible());
    EXPECT_GT(tab->actions()->positionLine()->height(), 0);

    // A bot's order on the symbol locks it: the banner takes the buttons' place.
    const QUuid me = server.state().auth.traders().keys().front();
    // Five below the bid, so the buy limit does not fill at once and stays working, which the lock
    // depends on.
    const double low = *desk().bid() - 5;
    // Placed straight into the server's accounts, past the phone's own interface. The strategy tag
    // is what sets this order apart from one the trader placed.
    const QString botOrder = server.state().accounts.place(me,
                                                           {.symbol = "CLD",
                                                            .side = "buy",
                                                            .kind = "limit",
                                                            .qty = 1,
                                                            .price = low,
                                                            .tag = QStringLiteral("strategy:v1")},
                                                           server.clock().nowMilliseconds());
    ASSERT_TRUE(stepUntil([&] { return buttons->locked(); }));
    EXPECT_EQ(buttons->banner()->objectName(), QStringLiteral("bot-lock-banner"));
    EXPECT_TRUE(buttons->banner()->isVisible());
    EXPECT_FALSE(buy->isVisible());
    // The bot lets go and its order is cancelled: the buttons come back.
    server.state().accounts.handOver(me);
    server.state().accounts.cancel(me, botOrder);
    // Both the hand-over and the cancel come before this wait, as the lock should end once the bot
    // holds neither the symbol nor an order on it.
    ASSERT_TRUE(stepUntil([&] { return !buttons->locked(); }));
    EXPECT_TRUE(buy->isVisible());
}

TEST_F(TradeTabTest, SideButtonsShowDashesWithoutABookAndStayEnabled) {
    makeShell(800);
    auto made = services();
    // A separate feed and desk that are never stepped here, so no contract and no book arrive. The
    // desk is built on the feed, so the feed must outlive it.
    std::unique_ptr<app::terminal::AccountFeed> feed = made.makeFeed();
    std::unique_ptr<app::terminal::SymbolDesk> lost = made.makeDesk(*feed, "CLD");
    ASSERT_FALSE(lost->contract());
    auto* buttons = new SideButtons(*lost, &window);
    buttons->setGeometry(0, 0, 390, 48);
    buttons->show();
    EXPECT_EQ(buttons->sell()->price(), QStringLiteral("—"));
    EXPECT_EQ(buttons->buy()->price(), QStringLiteral("—"));
    // Missing prices must not disable the buttons; a dash tells the trader that the price is
    // unknown.
    EXPECT_TRUE(buttons->buy()->isEnabled());
    EXPECT_TRUE(buttons->sell()->isEnabled());
    // Torn down in reverse order of creation: the widget refers to the desk and the desk to the
    // feed. Left to the window, the buttons would outlive the desk they point to.
    delete buttons;
    lost->dispose();
    feed->dispose();
}

TEST_F(TradeTabTest, TheTicketSheetPlacesAMarketOrderAndCloses) {
    makeShell(800);
    TradeTab* tab = trade();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(stepUntil([&] { return priced(); }));
    QTest::mouseClick(tab->actions()->sideButtons()->buy(), Qt::LeftButton);
    TicketSheet* sheet = ticketSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->ticket()->model().side(), broker::OrderSide::buy);
    EXPECT_EQ(sheet->ticket()->model().fit(), app::terminal::trading::TicketFit::sheet);
    // With no keyboard and no inset the cap is 80 percent of the window's height, so a window of
    // 800 would allow 640.
    EXPECT_LE(sheet->height(), ticketSheetCap(window.height(), 0, 0));
    submitMarket(sheet);
    // The fill comes from the floor, so it needs stepping, while the sheet closes through the
    // window's own events.
    ASSERT_TRUE(stepUntil([&] { return position().has_value(); }));
    ASSERT_TRUE(processEventsUntil([&] { return overlays().sheet() == nullptr; }));
    // Nothing was typed into the quantity field, so the ticket's starting quantity of 1 is what
    // got filled.
    EXPECT_EQ(position()->qty, 1);

    // Beyond the margin: refused, the toast tells why and the sheet stays.
    QTest::mouseClick(tab->actions()->sideButtons()->sell(), Qt::LeftButton);
    sheet = ticketSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->ticket()->model().side(), broker::OrderSide::sell);
    auto* qty = find<QLineEdit>(sheet, "ticket-qty");
    qty->setFocus();
    // Selecting everything lets the typed digits replace the starting quantity instead of being
    // added to it.
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("90000000"));
    submitMarket(sheet);
    // There may be no toast yet, or one of another kind, so both the pointer and the kind are
    // tested on each pass.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto* toast = overlays().currentToast();
        return toast != nullptr && toast->kind() == app::terminal::ToastKind::error;
    }));
    // Gives a close that is still queued the chance to run; otherwise the next check could pass
    // too early.
    drainEvents();
    EXPECT_EQ(ticketSheet(), sheet) << "a refused order leaves the sheet open";
    overlays().closeSheet();

    // The menu's Buy opens the sheet on buy.
    host().window().asks()->ask(broker::OrderSide::buy);
    ASSERT_NE(ticketSheet(), nullptr);
    EXPECT_EQ(ticketSheet()->ticket()->model().side(), broker::OrderSide::buy);
    overlays().closeSheet();
}

TEST_F(TradeTabTest, AcrossTheCompactWidthTheSheetStaysAndFullScreenIsForgotten) {
    makeShell(800);
    TradeTab* tab = trade();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(stepUntil([&] { return priced(); }));
    QTest::mouseClick(tab->actions()->sideButtons()->buy(), Qt::LeftButton);
    // A QPointer turns null when its widget is deleted, so it can be tested after the resize,
    // where a plain pointer would dangle.
    QPointer<TicketSheet> sheet = ticketSheet();
    ASSERT_TRUE(sheet);
    resizeTo(1200);
    // At 1200 the window has no phone shell, so the tab pointer from before must not be used until
    // it is fetched again.
    EXPECT_EQ(phone(), nullptr);
    ASSERT_TRUE(sheet) << "the sheet is the window's";
    // Compares addresses: the ticket must still work on the window's own desk and not on one that
    // went away with the phone.
    EXPECT_EQ(&sheet->ticket()->model().desk(), &desk());
    // The order goes out from the wide layout, showing that the surviving sheet still works and
    // still closes itself.
    submitMarket(sheet);
    ASSERT_TRUE(stepUntil([&] { return position().has_value(); }));
    ASSERT_TRUE(processEventsUntil([&] { return overlays().sheet() == nullptr; }));

    resizeTo(800);
    tab = trade();
    ASSERT_NE(tab, nullptr);
    tab->setFullScreen(true);
    EXPECT_FALSE(phone()->bottomBar()->isVisible());
    // Going wide and back builds a new phone. Full screen belonged to the old tab, so the bars
    // must be visible again instead of staying hidden with no sign of why.
    resizeTo(1200);
    resizeTo(800);
    tab = trade();
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->fullScreen());
    EXPECT_TRUE(phone()->bottomBar()->isVisible());
    EXPECT_TRUE(tab->bar()->isVisible());
}

}  // namespace trade_tab_test
