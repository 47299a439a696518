/*
 * Drives a book panel offscreen over a symbol desk: market frames go in, buttons are found by
 * object name and clicked, and the resulting layout, state and pixels are checked. A test calls
 * show() first, because it opens the desk and creates the panel the other helpers use. The helpers
 * process pending events after a frame or click, so the widgets have caught up before the next
 * check.
 */
#include "app/terminal/ui/book_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QListView>
#include <QMenu>
#include <QTest>

#include "../symbol_desk_fixture.h"
#include "app/terminal/ui/window_context.h"

namespace pm::test {
namespace {

using app::terminal::BookPanel;
using app::terminal::BookSides;

class BookPanelTest : public SymbolDeskTest {
  protected:
    // The size matters beyond looks, since a narrow window gets larger buttons. The context is
    // installed before the panel is created, and the window owns the panel.
    BookPanel& show(int width = 320, int height = 480) {
        auto& d = open();
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
        panel = new BookPanel(d, window.get());
        panel->resize(width, height);
        window->show();
        QCoreApplication::processEvents();
        return *panel;
    }
    // Bid and ask are placed 0.1 either side of the last price. Without a book argument the frame
    // carries a price change alone.
    void frame(double last, std::optional<api::BookWire> book = std::nullopt,
               std::vector<api::PrintWire> prints = {}, QString symbol = QStringLiteral("CLD")) {
        auto wire = marketFrame(QStringLiteral("update"), last, last - 0.1, last + 0.1, symbol);
        wire.book = std::move(book);
        wire.prints = std::move(prints);
        sendMarket(wire);
        QCoreApplication::processEvents();
    }
    // Bid sizes add up to 10 and ask sizes to 30, which gives the 25 % share. The best prices 99.9
    // and 100.1 give the spread of 0.20.
    static api::BookWire bookWire() {
        return api::BookWire{.bidPrices = {99.9, 99.8, 99.7},
                             .bidSizes = {4, 3, 3},
                             .askPrices = {100.1, 100.2},
                             .askSizes = {10, 20}};
    }
    // Gives null when no child has that name and type, so callers that dereference the result rely
    // on the button being there.
    template <typename T = QAbstractButton>
    T* find(const char* name) const {
        return panel->findChild<T*>(QString::fromLatin1(name));
    }
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its next line.
    void click(const char* name) {
        auto* button = find(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    BookPanel* panel = nullptr;
};

TEST_F(BookPanelTest, WaitsForTheBookThenFollowsIt) {
    auto& p = show();
    EXPECT_FALSE(p.ladderLayout()) << "no book yet";
    frame(100.0, bookWire());
    const auto layout = p.ladderLayout();
    ASSERT_TRUE(layout);
    // Three bids and two asks, all of which fit the panel's height.
    EXPECT_EQ(layout->rows.size(), 5u);
    EXPECT_EQ(layout->bidsShareText, "Bids 25.00%");
    EXPECT_EQ(layout->spreadText, "0.20");
    EXPECT_EQ(p.pricing().decimals, 2);
    for (const char* key : {"book-tab-book", "book-tab-trades", "book-sides-both",
                            "book-sides-bids", "book-sides-asks", "book-grouping"}) {
        EXPECT_NE(find(key), nullptr) << key;
    }
    EXPECT_EQ(find("book-sides-bids")->toolTip(), "Bids only");
    EXPECT_EQ(find("book-grouping")->toolTip(), "Group prices into steps");

    // Choosing one side must uncheck the other button, drop the two ask rows and recount the share
    // from the bids alone.
    click("book-sides-bids");
    EXPECT_EQ(p.sides(), BookSides::bids);
    EXPECT_TRUE(find("book-sides-bids")->isChecked());
    EXPECT_FALSE(find("book-sides-both")->isChecked());
    EXPECT_EQ(p.ladderLayout()->rows.size(), 3u);
    EXPECT_EQ(p.ladderLayout()->bidsShareText, "Bids 100.00%");
}

TEST_F(BookPanelTest, LastPriceDirectionAndGroupingResetOnAnotherContract) {
    auto& p = show();
    frame(100.0, bookWire());
    // These frames bring no book, yet the ladder must keep a layout to colour. The repeated 100.25
    // holds the up direction.
    for (const auto& [last, up] : {std::pair{100.25, true}, {100.25, true}, {100.0, false}}) {
        frame(last);
        EXPECT_EQ(p.upTick(), up) << last;
        EXPECT_EQ(p.ladderLayout()->lastColor, QColor::fromRgba(up ? 0xFF089981 : 0xFFF23645));
    }

    // Sides and tab are moved off their defaults first, so the end of the test can show that they
    // outlive a change of contract while the grouping doesn't.
    click("book-sides-asks");
    click("book-tab-trades");
    auto* menu = p.groupingMenu();
    click("book-grouping");
    QStringList steps;
    QAction* five = nullptr;
    // An action's data holds the multiplier and its text the price step, so 5 with a tick of 0.01
    // reads "0.05".
    for (QAction* action : menu->actions()) {
        steps << action->text();
        if (action->data().toInt() == 5) {
            five = action;
        }
    }
    // Closes the popup that the click opened before the action is triggered directly.
    menu->hide();
    EXPECT_EQ(steps, (QStringList{"0.01", "0.02", "0.05", "0.10", "0.25"}));
    ASSERT_NE(five, nullptr);
    five->trigger();
    EXPECT_EQ(p.group(), 5);
    EXPECT_EQ(find("book-grouping")->text(), "0.05");

    // The multiplier returns to 1, so the button shows one tick of the new contract.
    runTask(desk->selectSymbol("SLV"));
    QCoreApplication::processEvents();
    EXPECT_EQ(p.group(), 1) << "another contract starts ungrouped";
    EXPECT_EQ(find("book-grouping")->text(), "0.25") << "in its own tick";
    EXPECT_EQ(p.sides(), BookSides::asks);
    EXPECT_TRUE(p.showsTrades());
}

TEST_F(BookPanelTest, TradesTabListsThePrints) {
    auto& p = show();
    click("book-tab-trades");
    EXPECT_TRUE(p.showsTrades());
    auto* empty = p.findChild<QWidget*>("book-no-trades");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(find("book-tab-trades")->isChecked());

    std::vector<api::PrintWire> prints;
    for (int i = 0; i < 50; ++i) {
        prints.push_back({.timeMs = 1'000 * i, .price = 100.0 + i, .qty = 1, .buy = i % 2 == 0});
    }
    // The prints arrive with a snapshot, which must replace the empty notice by the list.
    auto snapshot = marketFrame(QStringLiteral("snapshot"));
    snapshot.prints = prints;
    sendMarket(snapshot);
    QCoreApplication::processEvents();
    auto* list = p.tradesView();
    EXPECT_FALSE(empty->isVisible());
    // Compared with the desk's own list instead of 50, so the check holds whatever number the desk
    // keeps.
    EXPECT_EQ(list->model()->rowCount(), static_cast<int>(desk->prints.value()->size()));
    EXPECT_EQ(list->sizeHintForRow(0), BookPanel::kTradeRowHeight);
    EXPECT_TRUE(list->uniformItemSizes());
}

TEST_F(BookPanelTest, RightToLeftKeepsPricesAtTheLeft) {
    auto& p = show();
    // Mirroring the window must not mirror the ladder or the trades, where prices stay in the left
    // column.
    window->setLayoutDirection(Qt::RightToLeft);
    frame(100.0, bookWire());
    EXPECT_EQ(p.ladderView()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(p.tradesView()->layoutDirection(), Qt::LeftToRight);
    auto* ladder = p.ladderView();
    // Painted on black, so that the coloured text can be found by its pixels.
    QImage image(ladder->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    ladder->render(&image);
    // The top row is an ask: its price in the down colour lies in the left third only.
    const auto layout = p.ladderLayout();
    const int y0 = static_cast<int>(layout->rows.front().rect.top());
    int left = 0;
    int right = 0;
    for (int y = y0; y < y0 + 22; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The down colour is 242, 54, 69, which meets all three limits. Edge pixels blended
            // too far into the black don't count.
            if (c.red() > 150 && c.green() < 90 && c.blue() < 100) {
                (x < image.width() / 3 ? left : right) += 1;
            }
        }
    }
    // A handful of pixels could be stray, so more than ten are asked for on the left and none at
    // all elsewhere.
    EXPECT_GT(left, 10);
    EXPECT_EQ(right, 0);
}

TEST_F(BookPanelTest, CompactWindowsHaveTouchTargets) {
    // At a width of 400 the buttons are 44 square for fingers.
    show(400, 480);
    EXPECT_EQ(find("book-sides-both")->size(), QSize(44, 44));
    // The test resizes just the window, without building the panel again, so the buttons must
    // shrink on a live resize.
    window->resize(900, 480);
    QCoreApplication::processEvents();
    EXPECT_EQ(find("book-sides-both")->size(), QSize(26, 22));
}

}  // namespace
}  // namespace pm::test
