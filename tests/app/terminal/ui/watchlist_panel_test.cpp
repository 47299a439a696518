/*
 * Checks the watchlist panel at three depths: the width and row-box arithmetic on plain numbers,
 * the texts and colours made for one row, and the whole panel driven by an account feed on a test
 * clock. A panel test calls show(), which starts the feed if need be and builds a fresh window,
 * then pushes quotes or watchlist changes in through the feed and reads the result back from the
 * model, header, title or the feed itself. The pointer helpers send events to the list's viewport,
 * so they need a shown panel. Sorting touches just the shown rows, while dragging and removing
 * change the feed's own watchlist, which is why the two orders are read by separate helpers.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include "../account_feed_fixture.h"
#include "app/i18n/fmt.h"
#include "app/terminal/ui/pane_table.h"
#include "app/terminal/ui/skeleton.h"
#include "app/terminal/ui/watchlist_panel.h"
#include "app/terminal/ui/window_context.h"

namespace pm::test {
namespace {

using app::terminal::SortState;
using app::terminal::WatchlistLayout;
using app::terminal::WatchlistPanel;
using app::terminal::WatchRowColors;
using app::terminal::WatchRowView;
using Content = WatchlistPanel::Content;

// Header sections: symbol, sparkline gap, last, change, change percent.
constexpr int kSparkSection = 1;
// These count header sections, which are not the sort's column numbers: the sparkline gap takes
// section 1 but cannot be sorted by, so section 2 is sort column 1 and section 4 is column 3.
constexpr int kLastSection = 2;
constexpr int kChangeSection = 3;

// Adds a window with the panel to the account feed's fixture. Being a member of the derived class,
// the window is destroyed before the base fixture's own members.
class WatchlistPanelTest : public AccountFeedTest {
  protected:
    // May be called several times in a test: the feed and preferences are kept, but the window and
    // panel are built anew, so a reference from an earlier call dangles. The default width of 320
    // is above the 308 points at which all columns show. canDelist is handed over here and has to
    // be set beforehand.
    WatchlistPanel& show(int width = 320, std::optional<QString> active = std::nullopt) {
        if (!feed) {
            // Skipped when the test has already started the feed, as one does to empty the
            // watchlist before the panel exists.
            start();
        }
        if (!prefs.loaded()) {
            prefs.load(core::Json::object());
        }
        // Assigning drops the previous window, and the panel that is its child goes with it.
        window = std::make_unique<QWidget>();
        window->resize(width, 400);
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
        // The window, given as parent, owns the panel, so nothing here deletes it.
        panel =
            new WatchlistPanel({.feed = *feed,
                                .activeSymbol = std::move(active),
                                .onSymbol = [this](const QString& s) { picked.push_back(s); },
                                .clock = clock,
                                .canDelist = canDelist,
                                .onDelist = [this](const QString& s) { delisted.push_back(s); }},
                               window.get());
        // The window has no layout, so the panel would not take its width unless it is sized here
        // too.
        panel->resize(width, 400);
        window->show();
        QCoreApplication::processEvents();
        return *panel;
    }

    // Stamps one frame with the test clock's present time, sends it through the feed and runs the
    // event loop, so that callers can check the rows straight away. A symbol missing from the
    // frame keeps the figures it had.
    void quotes(std::vector<api::QuoteWire> wires) {
        auto wire = frame();
        wire.timeMs = clock.nowMilliseconds();
        wire.quotes = std::move(wires);
        send(wire);
        QCoreApplication::processEvents();
    }

    // The order on screen, which follows the sort while there is one.
    QStringList shownSymbols() const {
        QStringList out;
        for (const auto& row : panel->model().rows()) {
            out << row.symbol;
        }
        return out;
    }

    // The order the feed keeps, which a header tap leaves alone and a finished drag changes.
    QStringList watchedSymbols() const {
        QStringList out;
        for (const auto& info : feed->watchlist().watched()) {
            out << info.symbol;
        }
        return out;
    }

    // In the viewport's coordinates, the ones the mouse and drag events below are given in.
    QRect rowRect(int row) const { return panel->list()->visualRect(panel->model().index(row, 0)); }

    // Clicks the middle of a section's label, as a user would. It takes a header section, whereas
    // the panel's own tapHeader takes a sort column: section 2 here and column 1 there both mean
    // the last price.
    void tapHeader(int section) {
        auto* header = panel->header();
        const QPoint at = header->labelRect(section).center().toPoint();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }

    // Drags the row of `symbol` into the list and drops it at a point of the list's viewport:
    // the enter, move and drop a finished drag sends. Answers whether the list took the drop.
    bool dropAt(const QString& symbol, QPoint at) {
        auto* viewport = panel->list()->viewport();
        // Looked up by symbol, so callers need not know where a sort or an earlier drop has put
        // the row.
        const int row = panel->model().rowOf(symbol);
        // The caller owns what mimeData returns. The events below hold just a bare pointer to it,
        // so it is declared first and outlives them.
        std::unique_ptr<QMimeData> data(panel->model().mimeData({panel->model().index(row, 0)}));
        if (data == nullptr) {
            ADD_FAILURE() << "no drag data for " << symbol.toStdString();
            return false;
        }
        // The events are sent by hand, so the move and the drop go out even when the enter was
        // refused; the answer at the end therefore asks for both the enter and the drop to be
        // accepted.
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QCoreApplication::processEvents();
        return enter.isAccepted() && drop.isAccepted();
    }

    // Sends the viewport a move with no button held, which is what makes it a hover and not a
    // drag. The real cursor stays where it is.
    void hover(QPoint at) {
        auto* viewport = panel->list()->viewport();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    // Null until show(), and owned by the window: a new show() deletes the old panel and points
    // this at the next one.
    WatchlistPanel* panel = nullptr;
    // The symbols given to onSymbol, in the order they were picked.
    std::vector<QString> picked;
    // Empty unless a test sets it before show(). With it empty, the menu offers no Delist in the
    // tests here.
    std::function<bool(const QString&)> canDelist;
    // The symbols given to onDelist. The callback just records them and changes nothing in the
    // feed.
    QStringList delisted;
};

// The least width comes to 62 + 18 + 64 + 58 = 202 points. The sparkline joins at 202 + 44 = 246
// and the change column at 246 + 62 = 308, which is also the full width.
TEST(WatchlistLayoutTest, ColumnsFollowThePanelsWidth) {
    using app::terminal::watchlistLayoutFor;
    EXPECT_EQ(app::terminal::WatchlistColumns::fullWidth(), 308);
    // The least width holds the symbol, the last price and the change in percent, with the
    // header's padding: the columns shown at every width.
    constexpr double kLeast = 62 + 18 + 64 + 58;
    // Each threshold is tried just below and exactly at its value, 245.9 against 246 and 307.9
    // against 308, so a comparison that shuts out the limit itself would fail. The least width is
    // 202 in every case, as it does not depend on the width at hand.
    const std::vector<std::pair<double, WatchlistLayout>> cases = {
        {200, {.sparkline = false, .change = false, .leastWidth = kLeast}},
        {245.9, {.sparkline = false, .change = false, .leastWidth = kLeast}},
        {246, {.sparkline = true, .change = false, .leastWidth = kLeast}},
        {250, {.sparkline = true, .change = false, .leastWidth = kLeast}},
        {307.9, {.sparkline = true, .change = false, .leastWidth = kLeast}},
        {308, {.sparkline = true, .change = true, .leastWidth = kLeast}},
        {310, {.sparkline = true, .change = true, .leastWidth = kLeast}}};
    for (const auto& [width, layout] : cases) {
        EXPECT_EQ(watchlistLayoutFor(width), layout) << width;
    }
    // A last price wider than its 64 points takes its room from the symbol's first.
    EXPECT_EQ(watchlistLayoutFor(310, 80),
              (WatchlistLayout{.sparkline = true, .last = 80, .leastWidth = kLeast + 16}));
    // A last price of 80 is 16 points over the usual 64, which moves the change column's limit
    // from 308 to 324. That is why 310 points lose the column above and 324 have it again.
    EXPECT_EQ(watchlistLayoutFor(324, 80),
              (WatchlistLayout{
                  .sparkline = true, .change = true, .last = 80, .leastWidth = kLeast + 16}));
    // A measured symbol's need, its row's padding in, stands for the design's least symbol.
    EXPECT_EQ(watchlistLayoutFor(200, {.symbol = 70}).leastWidth, 70 + 64 + 58);
    // The boxes must use the measured width of the last price and not the usual 64: counted from
    // the right, 250 - 8 - 58 - 80 puts its left edge at 104.
    const auto wide =
        app::terminal::watchRowBoxes(QRectF(0, 0, 250, 30), {.sparkline = true, .last = 80});
    EXPECT_EQ(wide.last, QRectF(250 - 8 - 58 - 80, 0, 80, 30));
}

// Boxes are laid from the row's end towards its start, so the figures keep their widths and the
// symbol gets what is left over.
TEST(WatchlistLayoutTest, RowBoxesShareTheRowFromTheEnd) {
    using app::terminal::watchRowBoxes;
    const auto full = watchRowBoxes(QRectF(0, 0, 310, 30), {.sparkline = true, .change = true});
    EXPECT_EQ(full.percent, QRectF(310 - 8 - 58, 0, 58, 30));
    // Both boxes are optional and are dereferenced below, so the test has to stop here if either
    // is missing.
    ASSERT_TRUE(full.change && full.sparkline);
    EXPECT_EQ(full.change->right(), full.percent.left());
    EXPECT_EQ(full.last.right(), full.change->left());
    // A sparkline 18 high in a row of 30 starts (30 - 18) / 2 = 6 down, in the middle of the row.
    EXPECT_EQ(*full.sparkline, QRectF(full.last.left() - 44, 6, 44, 18));
    EXPECT_EQ(full.symbol.left(), 8);
    EXPECT_EQ(full.symbol.right(), full.sparkline->left() - 4);

    // A default layout has neither optional column. The 4-point gap belongs to the sparkline, so
    // without one the symbol runs right up to the last price.
    const auto narrow = watchRowBoxes(QRectF(0, 0, 200, 30), {});
    EXPECT_FALSE(narrow.change || narrow.sparkline);
    EXPECT_EQ(narrow.symbol.right(), narrow.last.left());

    // The third argument mirrors the row. The 8-point padding holds at both ends, so the symbol
    // now ends at 310 - 8 = 302.
    const auto mirrored =
        watchRowBoxes(QRectF(0, 0, 310, 30), {.sparkline = true, .change = true}, true);
    EXPECT_EQ(mirrored.percent.left(), 8) << "right to left, the figures start at the left";
    EXPECT_EQ(mirrored.symbol.right(), 302);
}

// Follows one contract with two decimals through four cases: no quote, a fall, a day's open of
// zero, and a fall too small to show.
TEST(WatchRowTest, FiguresTextsAndColours) {
    const auto& fmt = app::i18n::Fmt::current();
    const WatchRowColors colors{
        .up = Qt::green, .down = Qt::red, .muted = Qt::gray, .primary = Qt::white};
    const market::SymbolInfo info{.symbol = "CLD", .name = "Crude", .decimals = 2};

    // A null quote means none has arrived yet. The figures stay unset and show as dashes in the
    // muted colour, so a missing price cannot be taken for a change of 0.
    const WatchRowView none = app::terminal::watchRowOf(info, nullptr, {}, false, colors);
    const auto noneTexts = app::terminal::watchRowTexts(none, fmt);
    EXPECT_EQ(noneTexts.last, "—");
    EXPECT_EQ(noneTexts.change, "—");
    EXPECT_EQ(noneTexts.percent, "—");
    EXPECT_EQ(none.changeColor, colors.muted);
    EXPECT_EQ(none.percentColor, colors.muted);
    EXPECT_FALSE(none.last || none.change || none.changePercent);

    // 95 against an open of 100 is -5.00 and also -5 percent. The expected texts come from the
    // formatter itself, so the test does not depend on how it writes the minus sign.
    const app::terminal::WatchQuote down{.info = info, .last = 95.0, .dayOpen = 100.0};
    const WatchRowView fell = app::terminal::watchRowOf(info, &down, {}, true, colors);
    const auto fellTexts = app::terminal::watchRowTexts(fell, fmt);
    EXPECT_EQ(fellTexts.last, "95.00");
    EXPECT_EQ(fellTexts.change, fmt.signed_(-5.0, 2));
    EXPECT_EQ(fellTexts.percent, fmt.percent(-5.0, {.decimals = 2, .signed_ = true}));
    EXPECT_EQ(fell.changeColor, colors.down);
    EXPECT_EQ(fell.percentColor, colors.down);
    EXPECT_TRUE(fell.selected);

    // Dividing by an open of 0 has no usable result, so the percentage is given as 0, while the
    // plain change is still 3.00 - 0 = +3.00.
    const app::terminal::WatchQuote zeroOpen{.info = info, .last = 3.0, .dayOpen = 0.0};
    const WatchRowView opened = app::terminal::watchRowOf(info, &zeroOpen, {}, false, colors);
    const auto openedTexts = app::terminal::watchRowTexts(opened, fmt);
    EXPECT_EQ(opened.changePercent, 0.0);
    EXPECT_EQ(openedTexts.percent, fmt.percent(0.0, {.decimals = 2, .signed_ = true}));
    EXPECT_EQ(opened.percentColor, colors.up) << "a change of 0 counts as up";
    EXPECT_EQ(openedTexts.change, "+3.00");
    EXPECT_EQ(opened.changeColor, colors.up);

    // A fall that shows as zero is zero: no sign, and the colour of a change of 0.
    const app::terminal::WatchQuote drift{.info = info, .last = 99.996, .dayOpen = 100.0};
    // 99.996 - 100 is -0.004, and the percentage is -0.004 as well. Both round to 0.00 at two
    // decimals, so the colour has to be chosen from the rounded figure, or a red zero would
    // appear.
    const WatchRowView drifted = app::terminal::watchRowOf(info, &drift, {}, false, colors);
    const auto driftTexts = app::terminal::watchRowTexts(drifted, fmt);
    EXPECT_EQ(driftTexts.change, "0.00");
    EXPECT_EQ(driftTexts.percent, "0.00%");
    EXPECT_EQ(drifted.changeColor, colors.up);
    EXPECT_EQ(drifted.percentColor, colors.up);

    // The second number is the gap dropped into, counted while the dragged row is still in place.
    // Taking the row out shifts later gaps up by one, so 0 into gap 3 ends at 3 - 1 = 2, while a
    // move upwards, 2 into gap 0, needs no correction.
    EXPECT_EQ(app::terminal::watchDropIndex(0, 3), 2) << "below the last of three";
    EXPECT_EQ(app::terminal::watchDropIndex(2, 0), 0);
    EXPECT_EQ(app::terminal::watchDropIndex(1, 1), 1) << "dropped onto its own place";
    EXPECT_EQ(app::terminal::watchDropIndex(1, 2), 1);
}

TEST_F(WatchlistPanelTest, SkeletonAndTitleBeforeTheCatalog) {
    // Set before show() starts the feed, so the first request for the catalog already fails and
    // the panel has no contracts to list.
    catalogFails = true;
    auto& view = show();
    EXPECT_EQ(view.content(), Content::skeleton);
    EXPECT_EQ(view.title()->text(), "WATCHLIST");
    EXPECT_FALSE(view.header()->isVisibleTo(&view));
    auto* skeleton = view.findChild<app::terminal::WatchlistSkeleton*>();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_TRUE(skeleton->isVisible());
    // Six placeholder rows and 18 blocks in all, which is three to a row.
    EXPECT_EQ(skeleton->findChildren<QWidget*>("watchlist-skeleton-row").size(), 6);
    EXPECT_EQ(skeleton->findChildren<app::terminal::Skeleton*>().size(), 18);

    catalogFails = false;
    // Nothing asks the feed to try again: moving the clock on by 3 seconds is enough for the
    // catalog to arrive and the rows to replace the skeleton.
    clock.advance(std::chrono::seconds(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.content(), Content::rows);
    EXPECT_EQ(view.title()->text(), "WATCHLIST · 3");
    EXPECT_EQ(shownSymbols(), (QStringList{"CLD", "GLD", "SLV"}));
    EXPECT_TRUE(view.header()->isVisibleTo(&view));
}

// Tells an empty watchlist from one that is still loading: the catalog is there, so the hint shows
// and not the skeleton.
TEST_F(WatchlistPanelTest, EmptyWatchlistShowsTheHint) {
    start();
    // Unwatched before the panel is built, so the panel meets an empty list from the start and not
    // through a later change.
    for (const auto* s : {"CLD", "GLD", "SLV"}) {
        feed->watchlist().unwatch(s);
    }
    auto& view = show();
    EXPECT_EQ(view.content(), Content::empty);
    // No count is added for an empty list, so the title does not read "WATCHLIST · 0".
    EXPECT_EQ(view.title()->text(), "WATCHLIST");
    EXPECT_EQ(view.emptyNote()->text(),
              "Your watchlist is empty. Search for a symbol in the bar above to add it.");
    // The same panel has to follow the feed from the hint to the rows without being rebuilt.
    feed->watchlist().watch("GLD");
    QCoreApplication::processEvents();
    EXPECT_EQ(view.content(), Content::rows);
    EXPECT_EQ(view.title()->text(), "WATCHLIST · 1");
}

TEST_F(WatchlistPanelTest, WidthsChooseTheSparklineAndTheChangeColumn) {
    api::SparklineWire line;
    line.symbol = QStringLiteral("CLD");
    line.intervalMinutes = 15;
    line.times = {clock.nowMilliseconds() - 1'800'000, clock.nowMilliseconds() - 900'000};
    line.closes = {70.0, 71.0};
    api::ExchangeSparklinesResponse reply;
    reply.value = {line};
    // Registered before the first show() starts the feed, so that the first request for lines is
    // answered. The handler keeps its own copy of the reply.
    exchange.replies.insert("exchange/sparklines",
                            [reply](const QByteArray&) { return reply.writeToBuffer(); });
    struct Case {
        int width;
        bool sparkline;
        bool change;
    };
    // One width for each of the three layouts, split at 246 and 308. Each pass builds a new window
    // on the same feed.
    for (const Case c : {Case{250, true, false}, Case{310, true, true}, Case{200, false, false}}) {
        auto& view = show(c.width);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(view.layoutFlags().sparkline, c.sparkline);
        EXPECT_EQ(view.layoutFlags().change, c.change);
        EXPECT_FALSE(view.header()->isSectionHidden(kLastSection));
        EXPECT_EQ(view.header()->isSectionHidden(kSparkSection), !c.sparkline);
        EXPECT_EQ(view.header()->isSectionHidden(kChangeSection), !c.change);
        // The pointer is checked before it is used below, since a symbol that is not shown has no
        // row to give.
        const auto* cld = view.model().rowAt(view.model().rowOf("CLD"));
        ASSERT_NE(cld, nullptr);
        EXPECT_EQ(cld->closes == nullptr || cld->closes->empty(), !c.sparkline)
            << "closes are read only when the sparkline shows";
        // The figures end 8 points before the panel's end, under the header's last column (a
        // panel as narrow as a phone's window, its texts at the phone's scale, keeps the least
        // width its figures need).
        const auto* header = view.header();
        // Section 4 is the change in percent, the last one. Its end is mapped into the panel's
        // coordinates to compare it with the panel's own width.
        const int headerEnd =
            header
                ->mapTo(&view,
                        QPoint(header->sectionViewportPosition(4) + header->sectionSize(4), 0))
                .x();
        EXPECT_EQ(headerEnd, view.width() - 8);
    }
    // Growing the panel shows the change column again.
    panel->resize(320, 400);
    QCoreApplication::processEvents();
    // 240 is below the sparkline's limit of 246, so both optional columns must go, and both must
    // return at 320.
    panel->resize(240, 400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->layoutFlags().sparkline || panel->layoutFlags().change);
    panel->resize(320, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->layoutFlags().sparkline && panel->layoutFlags().change);
    // The panel never narrows below its symbols beside the last price and the change in percent:
    // its least width holds them whole, and the last price's column stays.
    panel->resize(150, 400);
    QCoreApplication::processEvents();
    EXPECT_GE(panel->width(), panel->minimumWidth());
    // 16 + 15 + 64 + 58 = 153, already more than the 150 asked for. Qt holds a resize to the
    // widget's minimum, so the panel ends up wider than requested.
    EXPECT_GE(panel->minimumWidth(), 2 * 8 + 15 + 64 + 58) << "padding, an icon and both figures";
    EXPECT_FALSE(panel->header()->isSectionHidden(kLastSection)) << "the last price's section";
    const auto* header = panel->header();
    // The last section has to end inside the header's viewport, or the change in percent would be
    // cut off at the least width.
    EXPECT_LE(header->sectionViewportPosition(4) + header->sectionSize(4),
              header->viewport()->width());
}

// A list taller than the panel shows its scroll bar, which narrows the rows: at its least width
// the panel still holds every symbol with its icon, and the header's columns stand over the rows'.
TEST_F(WatchlistPanelTest, TheScrollBarsRoomComesOnTopOfTheLeastWidth) {
    auto& view = show(150);
    quotes({quoteWire("CLD", 80.0, 70.0), quoteWire("SLV", 60.0, 70.0)});
    // 150 is under the least width, so the panel settles at its minimum, while a height of 70 is
    // too little for three rows and brings the scroll bar up.
    panel->resize(150, 70);
    drainEvents();
    QScrollBar* bar = view.list()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisibleTo(view.list())) << "three rows in a panel 70 high";
    EXPECT_EQ(panel->width(), panel->minimumWidth());
    // The viewport's width leaves out the scroll bar, so this is the room a row really has.
    const double rows = view.list()->viewport()->width();
    const app::terminal::WatchRowBoxes boxes =
        app::terminal::watchRowBoxes(QRectF(0, 0, rows, 30), view.layoutFlags(), false);
    // symbolNeed counts the row's padding on both sides and the box does not, so the padding is
    // added back. The extra 1 allows for rounding.
    EXPECT_GE(boxes.symbol.width() + 2 * app::terminal::WatchlistColumns::kRowPadding + 1,
              view.layoutFlags().symbolNeed)
        << "the symbol's box holds its icon and the widest symbol";
    const auto* header = view.header();
    const int headerEnd =
        header->mapTo(&view, QPoint(header->sectionViewportPosition(4) + header->sectionSize(4), 0))
            .x();
    // The header lies outside the list and the scroll bar does not narrow it by itself, so its
    // last column has to be brought in to end over the rows' figures.
    EXPECT_NEAR(headerEnd,
                view.list()->viewport()->mapTo(&view, QPoint(0, 0)).x() + rows -
                    app::terminal::WatchlistColumns::kRowPadding,
                1)
        << "the change in percent's header over its figures";
}

TEST_F(WatchlistPanelTest, ThreeTapsCycleAndUnquotedSortLastBothWays) {
    auto& view = show();
    // CLD is up 10 and SLV down 10, and GLD is left without a quote to show where a missing figure
    // is sorted.
    quotes({quoteWire("CLD", 80.0, 70.0), quoteWire("SLV", 60.0, 70.0)});
    ASSERT_EQ(shownSymbols(), (QStringList{"CLD", "GLD", "SLV"}));
    EXPECT_EQ(view.model().index(1, 2).data().toString(), "—") << "GLD has no quote";

    tapHeader(kLastSection);
    EXPECT_EQ(view.sort(), (SortState{.column = 1, .ascending = true}));
    EXPECT_EQ(shownSymbols(), (QStringList{"SLV", "CLD", "GLD"}));
    // The header has to mark the sorted column itself; an unsorted column carries no direction at
    // all.
    EXPECT_TRUE(view.header()->cells()[kLastSection].ascending.value_or(false));
    tapHeader(kLastSection);
    EXPECT_EQ(view.sort(), (SortState{.column = 1, .ascending = false}));
    EXPECT_EQ(shownSymbols(), (QStringList{"CLD", "SLV", "GLD"}))
        << "the contract without a quote stays last";
    // The third tap does not start over at ascending: it clears the sort, and the rows return to
    // the watchlist's order.
    tapHeader(kLastSection);
    EXPECT_EQ(view.sort(), std::nullopt);
    EXPECT_EQ(shownSymbols(), (QStringList{"CLD", "GLD", "SLV"}));

    // Two taps on the symbol column give descending order. GLD sits in the middle here, since a
    // contract without a quote still has a symbol to sort by.
    view.tapHeader(0);
    view.tapHeader(0);
    EXPECT_EQ(shownSymbols(), (QStringList{"SLV", "GLD", "CLD"})) << "symbols descending";
    // Another column starts at ascending, although the last sort was descending. SLV is at about
    // -14.3 percent and CLD at +14.3, with GLD last for want of a figure.
    view.tapHeader(3);
    EXPECT_EQ(shownSymbols(), (QStringList{"SLV", "CLD", "GLD"})) << "percent ascending";
}

TEST_F(WatchlistPanelTest, AFrameChangesOnlyItsRowsWithoutAReset) {
    auto& view = show();
    // Sent before the spies are made, so the first prices are not counted as changes.
    quotes({quoteWire("CLD", 80.0), quoteWire("GLD", 90.0), quoteWire("SLV", 60.0)});
    QSignalSpy resets(&view.model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&view.model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy changes(&view.model(), &QAbstractItemModel::dataChanged);
    // GLD moves, SLV comes with the price it had, and CLD is not in the frame: just the first may
    // announce a change. A reset or a new layout would also upset the list's hover and scrolling
    // for one price.
    quotes({quoteWire("GLD", 91.0), quoteWire("SLV", 60.0)});
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(layouts.size(), 0);
    ASSERT_EQ(changes.size(), 1) << "SLV is unchanged";
    // The first argument of dataChanged is the top left index of the changed range, here the row
    // of GLD.
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(view.model().index(1, 2).data().toString(), "91.0") << "GLD has one decimal";

    changes.clear();
    quotes({quoteWire("GLD", 91.0)});
    EXPECT_EQ(changes.size(), 0) << "a frame that moves nothing";
    quotes({quoteWire("CLD", 79.0)});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 0);
}

// A live price moves its row's line (a new copy ending at the price); the lines of rows it did
// not move stay the same shared copies through frames, a sort and a reload of the same points.
TEST_F(WatchlistPanelTest, LinesFollowTheirPricesAndUnmovedOnesKeepTheirCopies) {
    api::ExchangeSparklinesResponse reply;
    for (const char* symbol : {"CLD", "GLD"}) {
        api::SparklineWire line;
        line.symbol = QString::fromLatin1(symbol);
        line.intervalMinutes = 15;
        // Dividing and multiplying by 900,000 ms rounds the time down to a quarter of an hour. The
        // point thus lies in the current interval, so a live price replaces its close and the line
        // keeps a single point.
        line.times = {clock.nowMilliseconds() / 900'000 * 900'000};
        line.closes = {70.0};
        reply.value.push_back(line);
    }
    exchange.replies.insert("exchange/sparklines",
                            [reply](const QByteArray&) { return reply.writeToBuffer(); });
    auto& view = show(320);
    // Finds the row anew at each call, since a sort moves it. Comparing the returned pointers asks
    // whether it is the same copy; comparing what they point to asks for the same closes.
    const auto lineOf = [&view](const char* symbol) {
        return view.model().rowAt(view.model().rowOf(QString::fromLatin1(symbol)))->closes;
    };
    // The prices equal the served closes, which gives a starting point where the lines hold just
    // 70.0.
    quotes({quoteWire("CLD", 70.0), quoteWire("GLD", 70.0)});
    const auto gld = lineOf("GLD");
    const auto cld = lineOf("CLD");
    ASSERT_TRUE(gld && cld);
    EXPECT_EQ(*gld, std::vector<double>{70.0});

    QSignalSpy changes(&view.model(), &QAbstractItemModel::dataChanged);
    quotes({quoteWire("CLD", 72.5), quoteWire("GLD", 70.0)});
    ASSERT_EQ(changes.size(), 1) << "only CLD moved";
    EXPECT_EQ(*lineOf("CLD"), std::vector<double>{72.5});
    // The old copy is still held in `cld`, so its address cannot be reused and a different pointer
    // does mean a new copy.
    EXPECT_NE(lineOf("CLD"), cld);
    EXPECT_EQ(lineOf("GLD"), gld);

    tapHeader(0);
    tapHeader(0);
    EXPECT_EQ(shownSymbols(), (QStringList{"SLV", "GLD", "CLD"}));
    EXPECT_EQ(lineOf("GLD"), gld) << "a sort rebuilds the rows, not the lines";
    quotes({quoteWire("CLD", 73.0)});
    EXPECT_EQ(*lineOf("CLD"), std::vector<double>{73.0}) << "sorted rows follow prices too";
    // The third tap on the symbol clears the sort, so that the reload is checked in the
    // watchlist's own order.
    tapHeader(0);

    // The reload brings GLD's points back unchanged: its copy stays and its row does not
    // change; CLD's line goes back to the served point.
    changes.clear();
    clock.advance(app::terminal::AccountFeed::kSparklineReload);
    QCoreApplication::processEvents();
    EXPECT_EQ(*lineOf("CLD"), std::vector<double>{70.0});
    EXPECT_EQ(lineOf("GLD"), gld);
    // Any number of changes to CLD's row is accepted; what matters is that no other row announces
    // one.
    for (const auto& change : changes) {
        EXPECT_EQ(change[0].value<QModelIndex>().row(), view.model().rowOf("CLD"));
    }
}

TEST_F(WatchlistPanelTest, DraggingReordersOnlyWhileUnsorted) {
    auto& view = show();
    // Four points under the last row is the gap after it, number 3. With CLD taken out from row 0,
    // that makes its new place 2.
    const QPoint belowLast = rowRect(2).bottomLeft() + QPoint(20, 4);
    EXPECT_TRUE(dropAt("CLD", belowLast));
    EXPECT_EQ(watchedSymbols(), (QStringList{"GLD", "SLV", "CLD"})) << "moveWatched(0, 2)";
    EXPECT_EQ(shownSymbols(), (QStringList{"GLD", "SLV", "CLD"}));

    // Onto the upper half of the first row: to the top.
    dropAt("SLV", rowRect(0).topLeft() + QPoint(20, 3));
    EXPECT_EQ(watchedSymbols(), (QStringList{"SLV", "GLD", "CLD"}));

    // A single tap sorts by symbol. A dropped row would then have no place of its own to keep, so
    // dragging is turned off in both the model and the list.
    view.tapHeader(0);
    const auto flags = view.model().flags(view.model().index(0, 0));
    EXPECT_FALSE(flags.testFlag(Qt::ItemIsDragEnabled));
    EXPECT_FALSE(view.list()->dragEnabled());
    // dropAt makes the drag data itself, so this gets past the disabled drag and shows that the
    // list refuses the drop as well.
    EXPECT_FALSE(dropAt("CLD", rowRect(0).topLeft() + QPoint(20, 3)));
    EXPECT_EQ(watchedSymbols(), (QStringList{"SLV", "GLD", "CLD"})) << "sorted: no reordering";
}

TEST_F(WatchlistPanelTest, ClickPicksAndTheActiveRowIsDrawnSelected) {
    // GLD is in row 1, and the panel is given it as the active symbol when it is built, without a
    // click.
    auto& view = show(320, QStringLiteral("GLD"));
    EXPECT_TRUE(view.model().rowAt(1)->selected);
    EXPECT_FALSE(view.model().rowAt(0)->selected);
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, rowRect(2).center());
    EXPECT_EQ(picked, (std::vector<QString>{"SLV"}));

    // The selected row carries the accent bar along its start edge.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    const auto theme = app::terminal::WindowContext::themeOf(&view);
    const QPoint inList = view.list()->viewport()->mapTo(&view, rowRect(1).topLeft());
    // The bar is looked for in the leftmost pixel, 15 points below the row's top. Row 0 is read at
    // the same spot below, to show that the colour belongs to the selected row and not to the
    // list's edge.
    EXPECT_EQ(image.pixelColor(inList + QPoint(0, 15)), app::terminal::argb(theme.chrome.accent));
    const QPoint plain = view.list()->viewport()->mapTo(&view, rowRect(0).topLeft());
    EXPECT_NE(image.pixelColor(plain + QPoint(0, 15)), app::terminal::argb(theme.chrome.accent));

    // The mark must leave the old row as well as reach the new one.
    view.setActiveSymbol(QStringLiteral("CLD"));
    EXPECT_TRUE(view.model().rowAt(0)->selected);
    EXPECT_FALSE(view.model().rowAt(1)->selected);
}

TEST_F(WatchlistPanelTest, HoverButtonRemovesItsRow) {
    auto& view = show();
    QToolButton* remove = view.list()->removeButton();
    EXPECT_FALSE(remove->isVisible());
    hover(rowRect(1).center());
    EXPECT_EQ(view.list()->hovered(), QStringLiteral("GLD"));
    ASSERT_TRUE(remove->isVisible());
    EXPECT_EQ(remove->toolTip(), "Remove from watchlist");
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge. The
    // button is 22 wide, 4 in from that edge, and 4 short of the row at its top and bottom.
    const QRect row = rowRect(1);
    EXPECT_EQ(remove->geometry(),
              QRect(row.right() + 1 - 4 - 22, row.top() + 4, 22, row.height() - 8));

    // Re-sorting keeps the hover with its symbol, and the button follows the row.
    quotes({quoteWire("CLD", 80.0), quoteWire("GLD", 90.0), quoteWire("SLV", 60.0)});
    // Sorted by last price, 60, 80, 90, so GLD goes from row 1 to row 2 with no mouse move. Were
    // the hover tied to the row number, the click below would remove CLD.
    view.tapHeader(1);
    ASSERT_EQ(shownSymbols(), (QStringList{"SLV", "CLD", "GLD"}));
    EXPECT_EQ(view.list()->hovered(), QStringLiteral("GLD"));
    EXPECT_EQ(remove->geometry().top(), rowRect(2).top() + 4);

    QTest::mouseClick(remove, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(watchedSymbols(), (QStringList{"CLD", "SLV"}));
    EXPECT_FALSE(remove->isVisible()) << "its row is gone";
}

TEST_F(WatchlistPanelTest, MenuRemovesOnlyWhenChosen) {
    auto& view = show();
    // The caller owns the menu. It has to live through the test, as the actions chosen below
    // belong to it.
    std::unique_ptr<QMenu> menu(view.makeMenu("GLD"));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->objectName(), "open-in-window") << "first in the menu";
    EXPECT_EQ(actions[0]->text(), "Open in New Window");
    EXPECT_EQ(actions[0]->font().pixelSize(), 12);
    EXPECT_EQ(actions[1]->objectName(), "remove");
    EXPECT_EQ(actions[1]->text(), "Remove GLD from watchlist");
    // A null action stands for a menu closed without a choice and must change nothing.
    view.chooseFromMenu("GLD", nullptr);
    EXPECT_EQ(watchedSymbols(), (QStringList{"CLD", "GLD", "SLV"})) << "dismissed";
    view.chooseFromMenu("GLD", actions[1]);
    EXPECT_EQ(watchedSymbols(), (QStringList{"CLD", "SLV"}));
    // The row can go while its menu is open, so choosing Remove for a symbol no longer there must
    // leave the list as it is.
    view.chooseFromMenu("GLD", actions[1]);
    EXPECT_EQ(watchedSymbols(), (QStringList{"CLD", "SLV"})) << "the row is no longer shown";
}

TEST_F(WatchlistPanelTest, TheMenuOffersDelistAfterRemoveOnlyWhereItMayBeDelisted) {
    // Entry 1 is GLD. It is changed before show() starts the feed, so the catalog is served with
    // the repository in it.
    listed[1].repo = QStringLiteral("octo/gold");
    // The listing rule itself: a contract with a repository, for a listing admin only (nobody
    // is signed in here).
    auto& plain = show();
    EXPECT_EQ(plain.makeMenu("GLD")->actions().size(), 2);
    // Takes effect through the next show(), which builds a new panel; `plain` is gone after that.
    canDelist = [](const QString& symbol) { return symbol == "GLD"; };
    auto& view = show();
    std::unique_ptr<QMenu> menu(view.makeMenu("GLD"));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[1]->objectName(), "remove");
    EXPECT_EQ(actions[2]->objectName(), "delist");
    EXPECT_EQ(actions[2]->text(), "Delist");
    // The rule is asked for each symbol, so CLD's menu keeps its two entries beside GLD's three.
    EXPECT_EQ(std::unique_ptr<QMenu>(view.makeMenu("CLD"))->actions().size(), 2);
    // Delisting is handed to the callback. The contract stays in the watchlist, as the check after
    // this one shows.
    view.chooseFromMenu("GLD", actions[2]);
    EXPECT_EQ(delisted, QStringList{"GLD"});
    EXPECT_EQ(watchedSymbols(), (QStringList{"CLD", "GLD", "SLV"})) << "nothing local changes";
}

TEST_F(WatchlistPanelTest, TheNameTooltipIsTextOverTheSymbolOnly) {
    // A name with markup in it, set before the feed starts, to show whether the tooltip would
    // render it as bold text.
    listed[1].name = QStringLiteral("<b>Gold</b>");
    auto& view = show();
    EXPECT_EQ(view.model().rowAt(1)->name, "<b>Gold</b>");
    auto* viewport = view.list()->viewport();
    // Sends the tooltip request to the viewport directly, so there is no wait for the hover delay.
    const auto ask = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        QCoreApplication::processEvents();
    };
    // Twenty points from the row's end lies in the change in percent, and the same distance from
    // its start, further down, lies in the symbol.
    ask(QPoint(rowRect(1).right() - 20, rowRect(1).top() + 15));
    EXPECT_FALSE(QToolTip::isVisible()) << "over the figures: no name";
    ask(rowRect(1).topLeft() + QPoint(20, 15));
    EXPECT_TRUE(QToolTip::isVisible());
    // The outer tag makes Qt read the text as rich, so the name's own angle brackets must be
    // escaped to appear as typed.
    EXPECT_EQ(QToolTip::text(), "<qt>&lt;b&gt;Gold&lt;/b&gt;</qt>") << "shown as the text it is";
    // The tooltip is shared by the whole application, so it is hidden here and not left showing
    // for the next test.
    QToolTip::hideText();
    EXPECT_EQ(view.title()->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace pm::test
