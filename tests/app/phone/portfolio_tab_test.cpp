// The Portfolio tab, its strip, summary, position and order cards and trades in a real window on
// the local floor.
#include "app/phone/portfolio_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include "app/i18n/fmt.h"
#include "app/phone/card_rows.h"
#include "app/phone/order_cards.h"
#include "app/phone/order_sheets.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/portfolio_trades.h"
#include "app/phone/position_cards.h"
#include "app/phone/underline_tabs.h"
#include "app/screens/community_screens.h"
#include "app/shell/ui/language_tour.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/trail/trail_plan_dialog.h"
#include "core/observable.h"
#include "phone_fixture.h"
#include "support/widget_probes.h"

namespace portfolio_tab_test {

// Whether some pixel is near the colour (anti-aliased text keeps a few exact ones).
bool hasColour(const QImage& image, const QColor& colour) {
    // Compares by the sum of the three channel differences, so a pixel 7 off in each channel (21)
    // counts and one 8 off in each (24) does not. Alpha is ignored, and the scan ends at the first
    // match.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            if (std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green()) +
                    std::abs(seen.blue() - colour.blue()) <
                24) {
                return true;
            }
        }
    }
    return false;
}

using namespace pm;
using namespace pm::app::phone;
using pm::test::drainEvents;
using pm::test::processEventsUntil;
using pm::test::runTask;

// Every test calls makeShell() before these helpers, because portfolio() goes through phone(),
// which is null while the window is wide.
class PortfolioTabTest : public test::PhoneOnTheFloor {
  protected:
    // Shows the tab before asking for its page, as page() gives null for a tab not yet visited in
    // this shell. The cast also gives null for a page of another type, so callers assert the
    // result before using it.
    PortfolioTab* portfolio() {
        phone()->showTab(PhoneTab::portfolio);
        return qobject_cast<PortfolioTab*>(phone()->page(PhoneTab::portfolio));
    }
    app::terminal::SymbolDesk& desk() { return host().desk(); }
    app::terminal::AccountFeed& feed() { return host().feed(); }
    // Waits for the contract and both quotes, then for the first account frame. The tick can only
    // be read after the first wait, and the tests dereference bid and ask freely once this has
    // passed. It returns void because gtest's ASSERT macros need that.
    void ready() {
        ASSERT_TRUE(stepUntil([&] { return desk().contract() && desk().bid() && desk().ask(); }));
        ASSERT_TRUE(stepUntil([&] { return feed().account.value() != nullptr; }));
        tick = desk().contract()->tickSize;
    }
    // Runs the request to its end on the test's client; a price, take profit or stop loss left out
    // goes as an empty optional. The answer does not mean the feed shows the result yet, so
    // callers follow with stepUntil on the account.
    void place(const char* symbol, const char* side, const char* kind, std::int64_t qty,
               std::optional<double> price = {}, std::optional<double> tp = {},
               std::optional<double> sl = {}) {
        runTask(client.exchange.place(api::ExchangePlaceRequest{.symbol = symbol,
                                                                .side = side,
                                                                .kind = kind,
                                                                .qty = qty,
                                                                .price = price,
                                                                .takeProfit = tp,
                                                                .stopLoss = sl}));
    }
    // Counts what the account lists, bracket legs included: a market buy with a stop loss gives 1
    // once filled. Before the first account frame it is 0, so a wait for a positive count also
    // waits for the account.
    int ordersOnClient() {
        const auto& state = feed().account.value();
        return state ? static_cast<int>(state->orders.size()) : 0;
    }
    // Searches all descendants by object name. A miss is recorded with the key but still returns
    // null and does not end the test, so a caller that goes on using the pointer needs its own
    // ASSERT.
    template <class T = QWidget>
    static T* find(QWidget* in, const QString& key) {
        T* found = in->findChild<T*>(key);
        EXPECT_NE(found, nullptr) << key.toStdString();
        return found;
    }
    // The trail plan editor while it is open.
    static app::terminal::ui::TrailPlanDialog* trailEditor() {
        // The editor is a top-level window, so it is sought in the application and not below the
        // test's window. The visibility check passes over one that was rejected but still exists.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* found = qobject_cast<app::terminal::ui::TrailPlanDialog*>(top);
            if (found != nullptr && found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }
    // A placeholder until ready() replaces it with the contract's own tick size; distances such as
    // 40 * tick are meant to be worked out after that.
    double tick = 0.01;
};

// Walks through both ways of choosing a view, a tap on the strip and a request through the shell.
// Strip indexes follow the views: 0 positions, 1 orders, 2 trades, 3 journal.
TEST_F(PortfolioTabTest, OpensOnPositionsAndRequestsWinOverTheTradersChoiceOnlyOnce) {
    makeShell(800);
    PortfolioTab* tab = portfolio();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->view(), PortfolioView::positions) << "no request: positions";
    EXPECT_NE(qobject_cast<PositionCards*>(tab->body()), nullptr);
    tab->strip()->tap(1);
    EXPECT_EQ(tab->view(), PortfolioView::orders);
    EXPECT_NE(qobject_cast<OrderCards*>(tab->body()), nullptr) << "only the chosen view exists";
    // Widgets dropped with deleteLater() live until a DeferredDelete event reaches them, and the
    // test has not gone back to an event loop. Without this line the old cards could still be
    // found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tab->findChildren<PositionCards*>().isEmpty()) << "switching away disposes it";

    phone()->showPortfolio(PortfolioView::journal);
    EXPECT_EQ(tab->view(), PortfolioView::journal);
    EXPECT_EQ(tab->strip()->selected(), 3);
    EXPECT_NE(qobject_cast<app::screens::JournalScreen*>(tab->body()), nullptr)
        << "the request shows the journal itself, not only its tab";
    // The tap makes the trader's choice differ from the last request. Leaving and coming back
    // would then show the journal if the tab applied the stored request a second time.
    tab->strip()->tap(1);
    phone()->showTab(PhoneTab::home);
    phone()->showTab(PhoneTab::portfolio);
    EXPECT_EQ(tab->view(), PortfolioView::orders) << "the same request is not obeyed again";
}

TEST_F(PortfolioTabTest, SummaryAndCountsFollowTheAccount) {
    makeShell(800);
    PortfolioTab* tab = portfolio();
    ASSERT_NE(tab, nullptr);
    // Reads the figures anew at each call and in their display order, so the result can be
    // compared with a plain list.
    const auto values = [&] {
        QStringList shown;
        for (PortfolioFigure* figure : tab->summary()->figures()) {
            shown.push_back(figure->value());
        }
        return shown;
    };
    // The first account frame may already have arrived while the shell was built, so the empty
    // state is checked only if it is still there. QStringList(4, "—") is a list of four dashes,
    // one for each figure.
    if (feed().account.value() == nullptr) {
        EXPECT_EQ(values(), QStringList(4, QStringLiteral("—"))) << "before the first frame";
        EXPECT_FALSE(tab->strip()->badge(0));
        EXPECT_FALSE(tab->strip()->badge(1));
    }
    ready();
    // Two positions, one with two legs, and one plain order: 2 at Positions and 3 at Orders.
    place("CLD", "buy", "market", 1, {}, *desk().ask() + 40 * tick, *desk().bid() - 40 * tick);
    // Takes the first contract that is not CLD, since a second position needs a second symbol. The
    // result is an empty string if the feed lists nothing else.
    const QString other = [&] {
        for (const market::SymbolInfo& info : feed().contracts()) {
            if (info.symbol != "CLD") {
                return info.symbol;
            }
        }
        return QString();
    }();
    place(other.toUtf8().constData(), "sell", "market", 1);
    // A buy limit 80 ticks under the bid rests instead of filling, which keeps it among the
    // orders. With a tick of 0.01 that is 0.80 below.
    place("CLD", "buy", "limit", 1, *desk().bid() - 80 * tick);
    // Waits for positions and orders together, because fills and legs need not reach the client in
    // the same frame. The three orders are the two legs on CLD and this limit.
    ASSERT_TRUE(stepUntil([&] {
        const auto& state = feed().account.value();
        return state && state->positions.size() == 2 && state->orders.size() == 3;
    }));
    EXPECT_EQ(tab->strip()->badge(0), 2);
    EXPECT_EQ(tab->strip()->badge(1), 3);
    EXPECT_FALSE(tab->strip()->badge(2)) << "trades carry no count";

    // Edits a copy and sets it as a new pointer, so that observers are told of a new state and
    // whoever holds the old one sees no change under it. The checks follow with no floor step
    // between, which could bring a frame that replaces these numbers.
    auto state = std::make_shared<broker::AccountState>(*feed().account.value());
    state->dayRealized = 120;
    state->dayFees = 4.5;
    feed().account.set(state);
    // The second figure is the day's result after fees: 120 realised less 4.5 in fees is 115.5.
    PortfolioFigure* day = tab->summary()->figures()[1];
    // The first check ties the text to the app's formatter, the second to literal digits and sign,
    // so a change in the formatter cannot pass unnoticed by altering both sides alike.
    EXPECT_EQ(day->value(), app::i18n::Fmt::current().zld(115.5, {.signed_ = true}));
    EXPECT_TRUE(day->value().contains("+115.50")) << day->value().toStdString();
    const QImage drawn = test::rendered(*day);
    const QColor up = app::terminal::argb(app::terminal::WindowContext::themeOf(day).chart->up);
    EXPECT_TRUE(hasColour(drawn, up)) << "tinted up";
}

// Follows one position card through its whole life: figures, trail, bracket sheet and close. The
// steps build on each other, as the editor checks need the trail armed by the tap and the close
// must come last.
TEST_F(PortfolioTabTest, APositionCardClosesAndTrails) {
    makeShell(800);
    ready();
    // The stop of a long lies below the market; 50 ticks leave room for the price to move during
    // the test without ending the position early.
    const double stop = *desk().bid() - 50 * tick;
    place("CLD", "buy", "market", 2, {}, {}, stop);
    // Both the fill and its stop leg must be on the client before the card is read, or the stop
    // figure could still be a dash.
    ASSERT_TRUE(stepUntil([&] {
        const auto p = feed().positionFor("CLD");
        return p && p->qty == 2 && ordersOnClient() == 1;
    }));
    PortfolioTab* tab = portfolio();
    auto* cards = qobject_cast<PositionCards*>(tab->body());
    ASSERT_NE(cards, nullptr);
    QWidget* card = cards->card("CLD");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->objectName(), "position:CLD");
    QStringList figures;
    // Joins label and value, so one contains() checks the pair and a failure can print all the
    // figures of the card.
    for (PortfolioFigure* figure : card->findChildren<PortfolioFigure*>()) {
        figures.push_back(figure->label() + "=" + figure->value());
    }
    EXPECT_TRUE(figures.contains("Stop loss=" + QString::number(stop, 'f', 2)))
        << figures.join(", ").toStdString();
    EXPECT_TRUE(figures.contains("Take profit=—"));
    auto* side = card->findChild<FitText*>("card-side");
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->text(), "Long 2");

    // Trail: enabled by the stop, armed by a tap, tinted and relabelled.
    auto* trail = find<PortfolioButton>(card, "position-trail:CLD");
    ASSERT_NE(trail, nullptr);
    EXPECT_TRUE(trail->isEnabled());
    EXPECT_EQ(trail->text(), "Trail");
    QTest::mouseClick(trail, Qt::LeftButton);
    ASSERT_TRUE(stepUntil([&] { return desk().trailFor("CLD").has_value(); }));
    // Lets the card take up the new trail state. Card and button are then looked up again, because
    // an update may have replaced the widgets behind the old pointers.
    drainEvents();
    card = cards->card("CLD");
    trail = find<PortfolioButton>(card, "position-trail:CLD");
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->text(), "Trail on");
    EXPECT_TRUE(trail->background().has_value()) << "tinted with a status";
    auto* line = find<FitText>(card, "position-trail-line:CLD");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().startsWith("Auto trail · ")) << line->text().toStdString();

    // A right click opens the editor on the running plan.
    const broker::TrailPlan running = desk().trailFor("CLD")->plan;
    QTest::mouseClick(trail, Qt::RightButton);
    drainEvents();
    app::terminal::ui::TrailPlanDialog* editor = trailEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->plan(), running);
    // Rejecting leaves the running plan as it was, which the hold below relies on when it compares
    // against the same copy.
    editor->reject();
    drainEvents();
    // So does a hold.
    QTest::mousePress(trail, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return trailEditor() != nullptr; })) << "held 500 ms";
    // The release comes only after the editor is open. Released sooner, the press would be an
    // ordinary click like the one that armed the trail.
    QTest::mouseRelease(trail, Qt::LeftButton);
    EXPECT_EQ(trailEditor()->plan(), running);
    trailEditor()->reject();
    drainEvents();

    // TP/SL opens the bracket sheet of the position.
    QTest::mouseClick(find<PortfolioButton>(card, "position-brackets:CLD"), Qt::LeftButton);
    app::terminal::OverlayHost& overlays = app::terminal::WindowContext::of(&window).overlays();
    ASSERT_NE(overlays.sheet(), nullptr);
    EXPECT_NE(overlays.sheet()->findChild<BracketSheet*>(), nullptr);
    overlays.closeSheet();
    // The sheet may outlast closeSheet() by some rounds of events, so the test waits for it to be
    // gone before it uses the card again.
    ASSERT_TRUE(processEventsUntil([&] { return overlays.sheet() == nullptr; }));

    // Close: "Closing" with a spinner, Reverse disabled, until the account shows it gone.
    auto* close = find<PortfolioButton>(card, "position-close:CLD");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // Runs the window's events but does not step the floor, so the position is still in the
    // account and the card can be caught in its closing state. The stepUntil further down is what
    // lets the close arrive.
    drainEvents();
    QWidget* closing = cards->card("CLD");
    ASSERT_NE(closing, nullptr) << "the account has not moved yet";
    {
        auto* busy = find<PortfolioButton>(closing, "position-close:CLD");
        auto* reverse = find<PortfolioButton>(closing, "position-reverse:CLD");
        ASSERT_NE(busy, nullptr);
        EXPECT_EQ(busy->text(), "Closing");
        EXPECT_TRUE(busy->busy());
        EXPECT_FALSE(busy->isEnabled());
        EXPECT_FALSE(reverse->isEnabled());
    }
    ASSERT_TRUE(stepUntil([&] { return !feed().positionFor("CLD"); }));
    drainEvents();
    EXPECT_EQ(cards->card("CLD"), nullptr);
}

TEST_F(PortfolioTabTest, OrderCardsOfferMoveCancelAndCancelAll) {
    makeShell(800);
    ready();
    const double far = *desk().bid() - 80 * tick;
    // With only a take profit the buy brings one leg, so the total waited for is 3: that leg and
    // the two resting limits.
    place("CLD", "buy", "market", 1, {}, *desk().ask() + 40 * tick, {});
    place("CLD", "buy", "limit", 1, far);
    place("CLD", "buy", "limit", 2, far - tick);
    ASSERT_TRUE(stepUntil([&] { return ordersOnClient() == 3; }));
    PortfolioTab* tab = portfolio();
    tab->choose(PortfolioView::orders);
    auto* cards = qobject_cast<OrderCards*>(tab->body());
    ASSERT_NE(cards, nullptr);
    // The leg is listed with the others but is not cancellable here, as it belongs to its
    // position. That gives 3 against 2, and the header counts the 3.
    EXPECT_EQ(cards->shown().listed.size(), 3u);
    EXPECT_EQ(cards->shown().cancellable.size(), 2u);
    auto* working = find<FitText>(cards, "orders-working");
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(working->text(), "3 working");

    // Picks the bracket leg by its flag and not by its place in the list, so the test does not
    // depend on the order of the cards. It is a copy, so its id stays usable after the list is
    // rebuilt.
    const broker::WorkingOrder leg = [&] {
        for (const auto& order : cards->shown().listed) {
            if (order.bracket) {
                return order;
            }
        }
        return broker::WorkingOrder{};
    }();
    QWidget* legCard = cards->card(leg.id);
    ASSERT_NE(legCard, nullptr);
    EXPECT_EQ(find<PortfolioButton>(legCard, "order-cancel:" + leg.id)->text(), "Remove");
    EXPECT_EQ(find<FitText>(legCard, "order-leg:" + leg.id)->text(), "Bracket on your long 1");

    // Cancel all: the dialog's texts, and yes cancels the two plain orders only.
    auto* cancelAll = find<QPushButton>(cards, "orders-cancel-all");
    ASSERT_NE(cancelAll, nullptr);
    QTest::mouseClick(cancelAll, Qt::LeftButton);
    auto* dialog = window.findChild<QDialog*>("orders-cancel-all-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(find<QLabel>(dialog, "orders-cancel-all-title")->text(), "Cancel 2 working orders?");
    // The number after the symbol counts orders, not contracts: the two limits have quantities 1
    // and 2, which would add up to 3.
    EXPECT_EQ(find<QLabel>(dialog, "orders-cancel-all-body")->text(),
              "CLD: 2\n\nStop losses and take profits stay on their positions.");
    QTest::mouseClick(find<QPushButton>(dialog, "orders-cancel-all-confirm"), Qt::LeftButton);
    // One order left on the client is the take profit leg. A count of 0 would mean that the leg
    // had been cancelled too.
    ASSERT_TRUE(stepUntil([&] { return ordersOnClient() == 1; }));
    drainEvents();
    EXPECT_EQ(cards->shown().listed.size(), 1u);
    EXPECT_TRUE(cards->shown().listed.front().bracket) << "the leg stays";
    // The list drops an old header with deleteLater, which runs only where the rebuild ran
    // inside an event; here it may have run in the step itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cards->findChild<QPushButton*>("orders-cancel-all"), nullptr)
        << "no Cancel all with only legs";
    EXPECT_NE(cards->card(leg.id), nullptr);
}

// A second stop on a position of one warns above the cards: the orange triangle at the start
// side and the text beside it, mirrored in Hebrew as the window is.
TEST_F(PortfolioTabTest, ASurplusStopWarnsWithItsIconAtTheStartSide) {
    makeShell(800);
    ready();
    const double stop = *desk().bid() - 50 * tick;
    place("CLD", "buy", "market", 1, {}, {}, stop);
    // The bracket stop already covers the whole position of 1. This separate sell stop, a tick
    // lower, brings the stops to 2 against 1 held, which is the surplus the warning is about.
    place("CLD", "sell", "stop", 1, stop - tick);
    ASSERT_TRUE(stepUntil([&] { return ordersOnClient() == 2; }));
    PortfolioTab* tab = portfolio();
    tab->choose(PortfolioView::orders);
    auto* cards = qobject_cast<OrderCards*>(tab->body());
    ASSERT_NE(cards, nullptr);
    ASSERT_EQ(cards->warningCount(), 1);
    // Puts the window back to English in its destructor, so this also happens when an ASSERT in
    // the loop returns early. It holds a reference to the fixture's window, which outlives the
    // test body.
    struct English {
        ~English() {
            test::useLanguage(window, app::i18n::AppLocale::en, [](const QString&) {});
        }
        QWidget& window;
    } back{window};
    const QColor orange = app::terminal::argb(kExitWarningColour);
    // Wider than hasColour, since the small icon is blended at its edges: 19 off in each channel
    // (57) still counts, 20 (60) does not. Nearly transparent pixels are left out whatever their
    // colour.
    const auto isOrange = [&](QColor seen) {
        return seen.alpha() > 200 && std::abs(seen.red() - orange.red()) +
                                             std::abs(seen.green() - orange.green()) +
                                             std::abs(seen.blue() - orange.blue()) <
                                         60;
    };
    for (const app::i18n::AppLocale locale : {app::i18n::AppLocale::en, app::i18n::AppLocale::he}) {
        test::useLanguage(window, locale, [](const QString&) {});
        // Changing the language can leave a replaced warning waiting for deletion under the same
        // object name, and findChild might return that one. It is removed first, and the warning
        // is looked up anew for each language.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool rtl = locale == app::i18n::AppLocale::he;
        const char* name = rtl ? "he" : "en";
        QWidget* warning = cards->findChild<QWidget*>("orders-warning");
        ASSERT_NE(warning, nullptr) << name;
        EXPECT_TRUE(warning->accessibleName().contains("CLD")) << name;
        const QImage image = test::rendered(*warning);
        // The icon's 16-point square, 10 inside the box, at either side.
        const int w = warning->width();
        // Covers x from 10 to 25, since QRect::right() is left + width - 1. The mirrored square
        // starts at w - 26, which leaves the same 10 pixels to the right edge.
        const QRect left(10, 10, 16, 16);
        const QRect right(w - 26, 10, 16, 16);
        const auto orangeIn = [&](const QRect& box) {
            int count = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    count += isOrange(image.pixelColor(x, y)) ? 1 : 0;
            return count;
        };
        // A triangle fills only part of the 256 pixels and its edges are blended, so more than 10
        // is enough to show it is there. On the other side not a single one may be found.
        EXPECT_GT(orangeIn(rtl ? right : left), 10) << name << ": the icon at the start side";
        EXPECT_EQ(orangeIn(rtl ? left : right), 0) << name;
        // The text's ink, inside the border: all of it beside the icon, towards the end.
        int inkLeft = w;
        // Starting from w and -1 makes the range empty: if no ink is seen, inkLeft stays above
        // inkRight and the ASSERT below fails instead of comparing meaningless edges.
        int inkRight = -1;
        for (int y = 2; y < image.height() - 10; ++y) {
            for (int x = 2; x < w - 2; ++x) {
                const QColor seen = image.pixelColor(x, y);
                // Ink is whatever is nearly opaque and not orange, so the measure works only while
                // the box's own fill stays at or below that alpha. An opaque fill would put
                // inkLeft at 2.
                if (seen.alpha() > 200 && !isOrange(seen)) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
            }
        }
        ASSERT_LE(inkLeft, inkRight) << name << ": the text is drawn";
        // In Hebrew the icon starts at w - 26, so the text's right edge must fall between w - 65
        // and w - 31. In English the icon ends at 25, and the text must begin between 30 and 64.
        // The upper bounds catch text that is drawn but pushed away from the icon.
        if (rtl) {
            EXPECT_LT(inkRight, right.left() - 4) << name;
            EXPECT_GT(inkRight, right.left() - 40) << name << ": beside the icon";
        } else {
            EXPECT_GT(inkLeft, left.right() + 4) << name;
            EXPECT_LT(inkLeft, left.right() + 40) << name << ": beside the icon";
        }
    }
}

// The sheet is opened from a card of the phone shell and used after that shell is gone, so it must
// not depend on the card or the tab that opened it.
TEST_F(PortfolioTabTest, AMoveSheetFromAnOrderCardSurvivesTheWidthChange) {
    makeShell(800);
    ready();
    const double far = *desk().bid() - 80 * tick;
    place("CLD", "buy", "limit", 1, far);
    ASSERT_TRUE(stepUntil([&] { return ordersOnClient() == 1; }));
    // Visits Markets so that its page exists in this shell. The check at the end that it is null
    // then proves a new shell and not just a tab never opened.
    phone()->showTab(PhoneTab::markets);
    PortfolioTab* tab = portfolio();
    tab->choose(PortfolioView::orders);
    auto* cards = qobject_cast<OrderCards*>(tab->body());
    ASSERT_NE(cards, nullptr);
    const broker::WorkingOrder order = cards->shown().listed.front();
    QTest::mouseClick(find<PortfolioButton>(cards->card(order.id), "order-move:" + order.id),
                      Qt::LeftButton);
    app::terminal::OverlayHost& overlays = app::terminal::WindowContext::of(&window).overlays();
    auto* sheet = overlays.sheet() ? overlays.sheet()->findChild<MoveOrderSheet*>() : nullptr;
    ASSERT_NE(sheet, nullptr);
    resizeTo(1300);
    EXPECT_EQ(phone(), nullptr) << "wide: no phone shell";
    // Asks the overlay host again instead of trusting the old pointer, which would dangle if the
    // sheet had gone with the shell.
    sheet = overlays.sheet() ? overlays.sheet()->findChild<MoveOrderSheet*>() : nullptr;
    ASSERT_NE(sheet, nullptr) << "the sheet is the window's";
    // It still moves the order, a tick up.
    QTest::mouseClick(sheet->price()->plus(), Qt::LeftButton);
    QTest::mouseClick(sheet->frame()->action(), Qt::LeftButton);
    // Prices are doubles, so the match is within half a tick. With a tick of 0.01 the new price
    // may be off by less than 0.005, while the old one is a full tick away and cannot pass.
    ASSERT_TRUE(stepUntil([&] {
        const auto& state = feed().account.value();
        return state && state->orders.size() == 1 &&
               std::abs(state->orders.front().price - (far + tick)) < tick / 2;
    }));
    ASSERT_TRUE(processEventsUntil([&] { return overlays.sheet() == nullptr; }));
    resizeTo(800);
    ASSERT_NE(phone(), nullptr);
    // Going back to 800 builds a new shell, which opens on Home and remembers neither the view nor
    // the visited tabs. Calling page() does not create a page, so the null checks leave the state
    // alone.
    EXPECT_EQ(phone()->tab(), PhoneTab::home);
    EXPECT_EQ(router.path(), "/floor");
    EXPECT_EQ(phone()->page(PhoneTab::markets), nullptr) << "its tabs are fresh";
    EXPECT_EQ(phone()->page(PhoneTab::portfolio), nullptr);
}

// The loads are held by hand, so the test decides when each one ends and with what result. `fail`
// is read when a load goes on, not when it starts, which lets one flag settle a load already
// waiting.
TEST_F(PortfolioTabTest, TradesLoadOnceMoreAfterChangesDuringALoadAndRetryAFirstFailure) {
    makeShell(800);
    ready();
    // The held load goes on at the timer's next timeout, counted by `released`: QCoro's awaiter of
    // a signal would bind the timeout's private tag argument to nothing.
    QTimer release;
    // One start(0) gives one release at the next pass of the event loop, so a load started
    // afterwards waits for another.
    release.setSingleShot(true);
    core::Observable<int> released;
    QObject::connect(&release, &QTimer::timeout, [&] { released.set(released.value() + 1); });
    bool fail = true;
    // Given oldest first, so the later check for 5000 in front proves the view sorts them. Only
    // the second trade has a bot tag and a liquidation, which puts both marks on one row. Both
    // times lie within seconds of the epoch, so neither trade is from today.
    const std::vector<broker::TradeRecord> trades{{.symbol = "CLD",
                                                   .long_ = true,
                                                   .qty = 2,
                                                   .entryPrice = 100,
                                                   .closedAtMs = 1000,
                                                   .exitPrice = 101,
                                                   .pnl = 2,
                                                   .fees = 0.1},
                                                  {.symbol = "CLD",
                                                   .long_ = false,
                                                   .qty = 0.5,
                                                   .entryPrice = 100,
                                                   .closedAtMs = 5000,
                                                   .exitPrice = 99,
                                                   .pnl = 0.5,
                                                   .fees = 0.1,
                                                   .tag = "strategy:abc",
                                                   .liquidation = true}};
    // Captures this test's locals by reference, so they must outlive every load that is still
    // held. Each load waits for the next change of `released`, then throws or returns the trades.
    PortfolioTrades::Options options{.load = [&]() -> QCoro::Task<PortfolioTrades::Trades> {
        co_await qCoro(&released, &core::ChangeNotifier::changed);
        if (fail) {
            throw std::runtime_error("held load failed");
        }
        co_return trades;
    }};
    auto* view = new PortfolioTrades(desk(), feed(), options, &window);
    view->resize(390, 600);
    view->show();
    EXPECT_EQ(view->loadsStarted(), 1);
    EXPECT_TRUE(view->loading());
    auto* note = view->findChild<PortfolioNote*>();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "Loading trades…");

    const std::int64_t version = feed().tradesVersion.value();
    feed().tradesVersion.set(version + 101);
    feed().tradesVersion.set(version + 102);
    feed().tradesVersion.set(version + 103);
    // The three changes fall into a load that is still held. They are remembered as a single
    // follow-up, so the count goes from 1 to 2 once that load ends, not to 4.
    EXPECT_EQ(view->loadsStarted(), 1) << "never two loads at once";
    release.start(0);
    ASSERT_TRUE(processEventsUntil([&] { return view->loadsStarted() == 2; }));
    // The first load has failed and the follow-up is already held, yet the failure and its Retry
    // button stay visible meanwhile.
    EXPECT_TRUE(view->failed());
    auto* retry = view->findChild<QPushButton*>("trades-retry");
    ASSERT_NE(retry, nullptr) << "a first failure offers Retry";
    release.start(0);
    // The second load fails as well, as `fail` is still set. No change came in during it, so
    // nothing starts a third.
    ASSERT_TRUE(processEventsUntil([&] { return !view->loading(); }));
    EXPECT_EQ(view->loadsStarted(), 2) << "three changes made one more load";
    drainEvents();
    retry = view->findChild<QPushButton*>("trades-retry");
    ASSERT_NE(retry, nullptr);
    // Cleared before the click, so the load that Retry starts will succeed once it is released.
    fail = false;
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return view->loading(); }));
    drainEvents();
    EXPECT_EQ(view->findChild<QPushButton*>("trades-retry") != nullptr, true)
        << "no loading note again meanwhile";
    // The condition also does the work: it releases whichever load is waiting, as news from the
    // floor may have added one. The isActive() check keeps a pending timeout from being started
    // over on each pass.
    ASSERT_TRUE(processEventsUntil([&] {
        if (view->loading() && !release.isActive()) {
            release.start(0);
        }
        return view->trades().has_value();
    }));
    drainEvents();
    ASSERT_EQ(view->trades()->size(), 2u);
    EXPECT_EQ(view->trades()->front().closedAtMs, 5000) << "newest first";
    // Two tags in all for two trades: the plain one has none, and the other has both, in this
    // order.
    QStringList tags;
    for (QWidget* tag : view->findChildren<app::terminal::RowTag*>()) {
        tags.push_back(tag->objectName());
    }
    EXPECT_EQ(tags, (QStringList{"trade-liquidated", "trade-bot"})) << "the tag before the badge";
    // Both closed long ago: no trade today, a neutral zero.
    auto* count = view->findChild<PortfolioFigure*>("trades-tally-count");
    auto* sum = view->findChild<FitText*>("trades-tally-net");
    ASSERT_NE(count, nullptr);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(count->value(), "0 trades · 0 W / 0 L");
    EXPECT_EQ(sum->text(), app::i18n::Fmt::current().zld(0, {.signed_ = true}));
    const app::terminal::TerminalTheme theme = app::terminal::WindowContext::themeOf(view);
    // The colour is optional, so these two checks accept an unset colour or any neutral one, and
    // reject only the tints for gain and loss.
    EXPECT_NE(sum->colour(), std::optional<std::uint32_t>(theme.chart->up));
    EXPECT_NE(sum->colour(), std::optional<std::uint32_t>(theme.chart->down));

    // A later failure keeps the list.
    fail = true;
    // Taken before the change, so the wait below cannot mistake an earlier load for the one this
    // change causes.
    const int started = view->loadsStarted();
    feed().tradesVersion.set(version + 104);
    // The load starts at the loader's timer, perhaps after one the floor's own news started:
    // each is released as it waits, until the one for this change has ended.
    ASSERT_TRUE(processEventsUntil([&] {
        if (view->loading() && !release.isActive()) {
            release.start(0);
        }
        return view->loadsStarted() > started && !view->loading();
    }));
    drainEvents();
    // Once a list has been loaded, a failed reload changes nothing the trader sees: both cards
    // stay and failed() remains false, unlike after the first failure above.
    EXPECT_EQ(view->trades()->size(), 2u);
    EXPECT_FALSE(view->failed());
    EXPECT_EQ(view->findChildren<PortfolioCard*>().size(), 2);
    // Deleting the view takes it out of its parent's children, so the window does not delete it
    // again later.
    delete view;
    // A load still held (the floor's news may start one at any time) goes on and drops what it
    // read: the table is gone.
    released.set(released.value() + 1);
    // Lets a load resumed by the last release run to its end while `fail`, `trades` and `released`
    // still exist.
    drainEvents();
}

}  // namespace portfolio_tab_test
