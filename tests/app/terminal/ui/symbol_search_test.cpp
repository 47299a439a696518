/*
 * Drives the symbol search through its widgets with simulated keys and clicks, and checks what it
 * shows and what it reports back. The fixture's open() starts the feed if needed, builds a window
 * with its context and launches the search as a detached coroutine, which adds one to closed when
 * the search ends. Picked symbols and newly listed ones land in two separate vectors through the
 * callbacks. The window's width decides between a dialog and a bottom sheet. Closing finishes over
 * several event rounds, so tests call settle() before they look for what is left.
 */
#include "app/terminal/ui/symbol_search.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "../account_feed_fixture.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/symbol_search_parts.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/shared_task.h"
#include "support/run_task.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::terminal::ContractCatalog;
using app::terminal::SymbolSearchArgs;
using app::terminal::SymbolSearchButton;
using app::terminal::SymbolSearchDialog;
using app::terminal::SymbolSearchView;

// Starts from the feed fixture's standard contract and replaces just the name and the category.
api::ContractWire named(QString symbol, QString name, QString category = QStringLiteral("crypto")) {
    auto wire = contractWire(symbol);
    wire.name = std::move(name);
    wire.category = std::move(category);
    return wire;
}

// The await lasts as long as the search is open, so the counter tells how many searches have
// ended. The counter is written through a pointer after the wait and must outlive the coroutine.
QCoro::Task<void> openAndCount(QWidget* context, SymbolSearchArgs args, int* closed) {
    co_await app::terminal::showSymbolSearch(context, std::move(args));
    ++*closed;
}

// The search over the feed's contracts, in a desktop window or a compact one.
class SymbolSearchTest : public AccountFeedTest {
  protected:
    SymbolSearchTest() {
        // The catalog is reached through a global instance, so it is set before a search opens and
        // cleared again in the destructor, or the pointer would outlast this fixture.
        ContractCatalog::setInstance(&catalog);
        // The same symbols, names and order as in the matching tests, so the ranked results agree.
        // ETH alone has a category other than crypto.
        listed = {named("WBIT", "Wrapped coin"), named("BITX", "Bit index"),
                  named("DOGE", "Dog bits"), named("BIT", "Bit"), named("ETH", "Ether", "mystery")};
    }
    ~SymbolSearchTest() override {
        // The window goes first, while the feed and the catalog that its widgets use still exist.
        // Settling the clock then gives remaining tasks a chance to run before the members they
        // write to are destroyed.
        window.reset();
        clock.settle();
        ContractCatalog::setInstance(nullptr);
    }

    SymbolSearchView& open(bool pick = false, int width = 1200) {
        // A test may start the feed itself to prepare the catalog, or open a second search; in
        // both cases the running feed is kept.
        if (!feed) {
            start();
        }
        window = std::make_unique<QWidget>();
        window->resize(width, 800);
        // The context has to be in place before the search opens, since its overlays carry the
        // barrier, the dialog and the sheet.
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
        window->show();
        QCoreApplication::processEvents();
        // Without onPick the search toggles watch marks; with it the search hands over one symbol
        // and closes. The callbacks write to this fixture, and listRepo puts a task the test
        // controls in place of the real sheet.
        SymbolSearchArgs args{.feed = *feed,
                              .onSymbol = [this](QString s) { listedFromSearch.push_back(s); },
                              .onPick = {},
                              .clock = &clock,
                              .listRepo = [this](QWidget*) { return listRepoAnswer(); }};
        if (pick) {
            args.onPick = [this](QString s) { picks.push_back(s); };
        }
        // Detached because the coroutine ends only with the search; waiting for it here would keep
        // open() from returning.
        core::detach(openAndCount(window.get(), std::move(args), &closed), "search");
        QCoreApplication::processEvents();
        auto* view = window->findChild<SymbolSearchView*>();
        EXPECT_NE(view, nullptr);
        return *view;
    }

    // Keys go to the query field, also the arrows and Enter, because the focus stays there while
    // the highlight moves in the list.
    void key(SymbolSearchView& view, Qt::Key k) {
        QTest::keyClick(view.queryField(), k);
        QCoreApplication::processEvents();
    }
    void type(SymbolSearchView& view, const QString& text) {
        QTest::keyClicks(view.queryField(), text);
        QCoreApplication::processEvents();
    }
    static QStringList rowSymbols(const SymbolSearchView& view) {
        QStringList out;
        for (const auto& row : view.rows()) {
            out << row.symbol;
        }
        return out;
    }
    static QStringList chipKeys(const SymbolSearchView& view) {
        QStringList out;
        for (const auto& chip : view.chips()) {
            out << chip.key;
        }
        return out;
    }
    void settle() {
        clock.settle();
        QCoreApplication::processEvents();
        // Deferred deletions are not handled by processEvents() when no event loop is running, so
        // they are sent explicitly. Without this a closed dialog would still be found as a child
        // of the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The list-a-repository sheet as the search sees it: open until the test answers.
    QCoro::Task<std::optional<QString>> listRepoAnswer() {
        // Counted before the wait, so a test can see that the sheet was asked for while its answer
        // is still open.
        ++listRepoOpened;
        const core::SharedTask<std::optional<QString>> answer = listRepoResult.future();
        co_return co_await answer;
    }

    std::unique_ptr<QWidget> window;
    int listRepoOpened = 0;
    // Completing it with a symbol stands for a finished listing, with nullopt for a sheet closed
    // without one. Each completer serves one answer, so a second round needs a new one.
    core::Completer<std::optional<QString>> listRepoResult;
    std::vector<QString> picks;
    std::vector<QString> listedFromSearch;
    int closed = 0;
};

TEST_F(SymbolSearchTest, OpensAsADialogOverTheBarrierWithTheQueryFocused) {
    auto& view = open();
    auto* dialog = window->findChild<SymbolSearchDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->height(), SymbolSearchView::kDialogHeight);
    EXPECT_LE(dialog->width(), SymbolSearchView::kDialogMaxWidth);
    EXPECT_TRUE(app::terminal::WindowContext::of(window.get()).overlays().barrierShown());
    EXPECT_FALSE(view.isSheet());
    EXPECT_EQ(rowSymbols(view), (QStringList{"WBIT", "BITX", "DOGE", "BIT", "ETH"}));
    EXPECT_EQ(view.highlight(), 0);
    EXPECT_EQ(view.countLabel()->text(), "5 symbols");
    EXPECT_EQ(view.hintLabel()->text(),
              "↑↓ move · Enter or click adds to the watchlist, or removes");
    EXPECT_EQ(view.findChild<QWidget*>("symbol-search-close")->toolTip(), "Close");
    EXPECT_EQ(view.queryField()->placeholderText(), "Search by ticker or name");

    // The spaces typed around the word do not count, and the rows are ranked: prefix matches, then
    // WBIT, then DOGE by its name.
    type(view, " Bit ");
    EXPECT_EQ(rowSymbols(view), (QStringList{"BITX", "BIT", "WBIT", "DOGE"}));
    EXPECT_EQ(view.countLabel()->text(), "4 symbols");

    key(view, Qt::Key_Escape);
    // Escape only begins the close; the coroutine's count and the dialog's deletion are complete
    // after this.
    settle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(window->findChild<SymbolSearchDialog*>(), nullptr);
    EXPECT_FALSE(app::terminal::WindowContext::of(window.get()).overlays().barrierShown());
}

// A press on the window below closes the search as Escape does; a press inside it does not.
TEST_F(SymbolSearchTest, APressOutsideClosesTheDialogAndItsBarrier) {
    auto& view = open();
    auto& overlays = app::terminal::WindowContext::of(window.get()).overlays();
    QTest::mouseClick(view.countLabel(), Qt::LeftButton);
    settle();
    EXPECT_EQ(closed, 0) << "a press inside the search keeps it open";
    ASSERT_NE(window->findChild<SymbolSearchDialog*>(), nullptr);

    // The point lies near the window's corner, outside the centred search, so the press reaches
    // what is behind it.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    // Waits for the coroutine to count the close instead of assuming that one round of events is
    // enough.
    EXPECT_TRUE(processEventsUntil([&] { return closed == 1; }));
    settle();
    EXPECT_EQ(window->findChild<SymbolSearchDialog*>(), nullptr);
    EXPECT_FALSE(overlays.barrierShown());
    EXPECT_TRUE(listedFromSearch.empty()) << "closing picks nothing";
}

TEST_F(SymbolSearchTest, KeysMoveWrapAndTypingGoesBackToTheFirstRow) {
    auto& view = open();
    // With five rows the highlight runs 0, 4, 0, 1, 2 over these four presses.
    key(view, Qt::Key_Up);
    EXPECT_EQ(view.highlight(), 4) << "up on the first row goes to the last";
    key(view, Qt::Key_Down);
    EXPECT_EQ(view.highlight(), 0) << "down on the last goes to the first";
    key(view, Qt::Key_Down);
    key(view, Qt::Key_Down);
    EXPECT_EQ(view.highlight(), 2);
    // Only the highlighted row carries the accent line along its start edge.
    const QImage rows = view.list()->viewport()->grab().toImage();
    const QColor accent =
        app::terminal::argb(app::terminal::WindowContext::themeOf(&view).chrome.accent);
    // Samples the first pixel column at half the row's height, away from the borders between rows.
    // Row 2 is highlighted, so its sample lies at 2 * kRowHeight + mid.
    const int mid = SymbolSearchView::kRowHeight / 2;
    EXPECT_EQ(rows.pixelColor(0, 2 * SymbolSearchView::kRowHeight + mid), accent);
    EXPECT_NE(rows.pixelColor(0, mid), accent);
    EXPECT_NE(rows.pixelColor(0, SymbolSearchView::kRowHeight + mid), accent);
    type(view, "b");
    EXPECT_EQ(view.highlight(), 0);

    // The text is added to the "b" already typed, which makes the query "bzzz".
    type(view, "zzz");
    EXPECT_TRUE(view.rows().empty());
    EXPECT_TRUE(view.emptyLabel()->isVisible());
    EXPECT_EQ(view.emptyLabel()->text(), "No symbols match \"bzzz\".");
    // With no rows, Enter has nothing to toggle and Down nothing to move to. The contracts all
    // start out watched, so a stray toggle would show up below as an unwatched one.
    key(view, Qt::Key_Return);
    key(view, Qt::Key_Down);
    EXPECT_EQ(closed, 0);
    for (const auto& contract : feed->contracts()) {
        EXPECT_TRUE(feed->watchlist().isWatched(contract.symbol)) << contract.symbol.toStdString();
    }
}

TEST_F(SymbolSearchTest, EnterTogglesTheWatchMarkAndTheSearchStaysOpen) {
    auto& view = open();
    // Narrowing to one row makes ETH the highlighted row, the one Enter acts on.
    type(view, "eth");
    ASSERT_EQ(rowSymbols(view), (QStringList{"ETH"}));
    ASSERT_TRUE(feed->watchlist().isWatched("ETH")) << "a new trader watches every contract";
    // Return and the keypad's Enter are separate key codes in Qt, and both must toggle. The mark
    // goes off, on and off again while the row stays listed.
    key(view, Qt::Key_Return);
    EXPECT_FALSE(feed->watchlist().isWatched("ETH"));
    EXPECT_EQ(closed, 0);
    EXPECT_NE(window->findChild<SymbolSearchDialog*>(), nullptr);
    EXPECT_EQ(rowSymbols(view), (QStringList{"ETH"}));
    key(view, Qt::Key_Enter);
    EXPECT_TRUE(feed->watchlist().isWatched("ETH"));
    key(view, Qt::Key_Return);
    EXPECT_FALSE(feed->watchlist().isWatched("ETH"));
}

TEST_F(SymbolSearchTest, ATapOnARowPicksIt) {
    auto& view = open(true);
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // list itself. Row 2 is DOGE.
    const QRect third = view.list()->visualRect(view.list()->model()->index(2, 0));
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, third.center());
    settle();
    EXPECT_EQ(picks, (std::vector<QString>{"DOGE"}));
    EXPECT_EQ(closed, 1);
}

TEST_F(SymbolSearchTest, AListedRepositoryClosesTheSearchAndGoesToOnSymbol) {
    auto& view = open();
    auto* button = view.findChild<QPushButton*>("symbol-search-list-repo");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "List a repo");
    EXPECT_FALSE(button->icon().isNull()) << "the plus is the icon font's glyph, not text";
    EXPECT_GE(button->minimumHeight(), 32);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(listRepoOpened, 1);
    EXPECT_EQ(closed, 0) << "the search waits for the sheet";
    // Answering the sheet resumes the waiting search, which passes the new symbol to onSymbol and
    // closes.
    listRepoResult.complete(QStringLiteral("ZIG"));
    settle();
    EXPECT_EQ(listedFromSearch, (std::vector<QString>{"ZIG"}));
    EXPECT_EQ(closed, 1);

    // Closed without a listing: the search stays.
    listRepoResult = {};
    // This replaces the first window but keeps the feed. The counters carry over, so an unchanged
    // closed of 1 means that this second search is still open.
    auto& again = open();
    QTest::mouseClick(again.findChild<QPushButton*>("symbol-search-list-repo"), Qt::LeftButton);
    listRepoResult.complete(std::nullopt);
    settle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(listedFromSearch.size(), 1u);
}

TEST_F(SymbolSearchTest, PickModeClosesThenHandsTheSymbolOver) {
    auto& view = open(true);
    EXPECT_EQ(view.hintLabel()->text(), "Tap a symbol to switch to it");
    // One step down from row 0 reaches BITX, which Return then picks.
    key(view, Qt::Key_Down);
    key(view, Qt::Key_Return);
    settle();
    EXPECT_EQ(picks, (std::vector<QString>{"BITX"}));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(feed->watchlist().isWatched("BITX")) << "picking leaves the watchlist alone";
}

TEST_F(SymbolSearchTest, NewChipFollowsTheListingAgeAndCategoriesWithoutANameReadOther) {
    // BITX was listed one day ago, which makes it the only new contract.
    listed[1].listedAtMs = clock.nowMilliseconds() - 24 * 3600 * 1000;
    start();
    api::CatalogWire wire;
    wire.contracts = listed;
    // The category "mystery" is left without a name here, which is why its chip reads Other.
    wire.categories = {{.code = "crypto", .name = "Crypto"}};
    catalog.replace(wire);
    clock.settle();

    auto& view = open();
    EXPECT_EQ(chipKeys(view),
              (QStringList{"symbol-search-all", "symbol-search-new", "symbol-search-type:crypto",
                           "symbol-search-type:mystery"}));
    EXPECT_EQ(view.chips()[2].label, "Crypto");
    EXPECT_EQ(view.chips()[3].label, "Other");
    auto* chip = view.findChild<QAbstractButton*>("symbol-search-new");
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.filter().fresh);
    EXPECT_EQ(rowSymbols(view), (QStringList{"BITX"}));
    // Clicking a chip must not take the keyboard away from the query.
    EXPECT_TRUE(view.queryField()->hasFocus());

    // A week after the listing the contract is no longer new: back to all of them.
    clock.shiftWallClock(6 * 24h);
    // The listing is now 1 + 6 = 7 days old, exactly the age at which a contract stops being new.
    // Putting the same catalog in again makes the view work out its chips afresh, and a filter on
    // New cannot stay once its chip is gone.
    catalog.replace(wire);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.filter().fresh);
    EXPECT_EQ(rowSymbols(view).size(), 5);
    EXPECT_FALSE(chipKeys(view).contains("symbol-search-new"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<QAbstractButton*>("symbol-search-new"), nullptr);

    auto* mystery = view.findChild<QAbstractButton*>("symbol-search-type:mystery");
    ASSERT_NE(mystery, nullptr);
    QTest::mouseClick(mystery, Qt::LeftButton);
    EXPECT_EQ(rowSymbols(view), (QStringList{"ETH"}));
    // The category filter stays on while typing. Four contracts match "bit", but ETH, the only one
    // in this category, does not, so the list is empty.
    type(view, "bit");
    EXPECT_EQ(view.emptyLabel()->text(), "No symbols match \"bit\".");
}

TEST_F(SymbolSearchTest, NoNewChipWithoutNewContracts) {
    auto& view = open();
    EXPECT_FALSE(chipKeys(view).contains("symbol-search-new"));
    EXPECT_EQ(view.chips()[0].label, "All");
    EXPECT_EQ(view.chips()[0].count, 5);
}

TEST_F(SymbolSearchTest, TheScrollKeepsTheHighlightedRowVisible) {
    // Together with the five from the constructor this makes 25 rows, X00 to X19 at the end. They
    // must be added before open(), which starts the feed.
    for (int i = 0; i < 20; ++i) {
        listed.push_back(named(QStringLiteral("X%1").arg(i, 2, 10, QChar(u'0')), "Extra"));
    }
    auto& view = open();
    QScrollBar* bar = view.list()->verticalScrollBar();
    const int visible = view.list()->viewport()->height();
    ASSERT_GT(visible, 0);
    // A row is in view if its top and bottom both lie between the bar's value and that value plus
    // the viewport's height, all in pixels.
    const auto shows = [&](int row) {
        const int top = row * SymbolSearchView::kRowHeight;
        return top >= bar->value() && top + SymbolSearchView::kRowHeight <= bar->value() + visible;
    };
    // Wrapping from the first row to row 24 jumps across the whole list, so the view must follow
    // in one step; the next key brings it back to the top.
    key(view, Qt::Key_Up);
    EXPECT_EQ(view.highlight(), 24);
    EXPECT_TRUE(shows(24)) << bar->value();
    EXPECT_GT(bar->value(), 0);
    key(view, Qt::Key_Down);
    EXPECT_EQ(view.highlight(), 0);
    EXPECT_EQ(bar->value(), 0);
    for (int i = 0; i < 12; ++i) {
        key(view, Qt::Key_Down);
        EXPECT_TRUE(shows(view.highlight())) << view.highlight();
    }
}

TEST_F(SymbolSearchTest, CompactWindowsGetABottomSheetWithoutHighlightOrKeys) {
    // A width of 600 counts as compact, where the view itself is the window's sheet and no dialog
    // is made around it.
    auto& view = open(false, 600);
    auto& overlays = app::terminal::WindowContext::of(window.get()).overlays();
    EXPECT_EQ(overlays.sheet(), &view);
    EXPECT_TRUE(view.isSheet());
    EXPECT_EQ(window->findChild<SymbolSearchDialog*>(), nullptr);
    EXPECT_EQ(view.hintLabel()->text(), "Tap adds to the watchlist, or removes");
    key(view, Qt::Key_Down);
    EXPECT_EQ(view.highlight(), 0) << "no keys in the sheet";

    auto* close = view.findChild<QAbstractButton*>("symbol-search-close");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(overlays.sheet(), nullptr);
}

TEST_F(SymbolSearchTest, TheButtonNamesCtrlAndOpensTheSearch) {
    // The button opens the search on its own, so this test builds the window without open(), and
    // closed does not count this search.
    start();
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
    // The window is the parent and deletes the button. The empty third argument leaves the search
    // in its toggling mode, as pickMode() shows below.
    auto* button = new SymbolSearchButton(
        *feed, [](QString) {}, {}, window.get());
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(button->shortcutText(), "Ctrl+K");
    EXPECT_EQ(button->toolTip(), "Search symbols (Ctrl+K)");
    EXPECT_EQ(button->size(), QSize(300, 28));
    EXPECT_EQ(button->accessibleName(), "Search symbols");
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* dialog = window->findChild<SymbolSearchDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->view()->pickMode());
    dialog->reject();
    settle();

    // The button follows the window's width while it is shown: in a compact window it drops the
    // tooltip with the shortcut and takes another height.
    window->resize(600, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->compact());
    EXPECT_TRUE(button->toolTip().isEmpty());
    EXPECT_EQ(button->height(), SymbolSearchButton::kCompactHeight);
}

}  // namespace
}  // namespace pm::test
