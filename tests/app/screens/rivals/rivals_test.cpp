// The rivals screen: its columns, rows and leaders as tables, and the screen as the shell's
// "/rivals" branch over the local floor (the catalog's rivalries, a tap trading on the floor).

#include "app/screens/rivals/rivals_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/i18n/fmt.h"
#include "app/screens/rivals/rivals_presenter.h"
#include "app/shell/ui/shell_window_fixture.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/ui/window_context.h"
#include "support/widget_probes.h"

namespace rivals_test {
namespace {

using namespace pm;
using app::screens::RivalsScreen;
using app::terminal::TerminalTheme;
using app::terminal::WatchQuote;
namespace rivals = app::screens::rivals;

TEST(RivalsColumns, FromTheWidth) {
    // n cards of at least 300 with gaps of 12 need 312n − 12 pixels, which puts the steps at 612,
    // 924 and 1236. A width of 0 still gives one column, and 3000 no more than four. At 612 each
    // of two cards gets (612 − 12) / 2 = 300.
    const std::vector<std::pair<double, int>> cases{
        {0, 1}, {300, 1}, {611, 1}, {612, 2}, {923, 2}, {924, 3}, {1235, 3}, {1236, 4}, {3000, 4}};
    for (const auto& [width, columns] : cases) {
        EXPECT_EQ(rivals::rivalsColumns(width), columns) << width;
    }
    EXPECT_DOUBLE_EQ(rivals::rivalsCardWidth(612, 2), 300);
}

TEST(RivalsRows, TextsColoursAndLeaders) {
    const TerminalTheme& theme = TerminalTheme::builtInDark();
    const auto& fmt = app::i18n::Fmt::current();
    // The contract's own decimals set the price format, so 11 reads "11.000"; the change is (11 −
    // 10) / 10.
    market::SymbolInfo info{.symbol = "CLD", .name = "Cloud", .decimals = 3};
    const WatchQuote up{.last = 11, .dayOpen = 10};
    const auto rising = rivals::rivalRowTexts("CLD", &info, &up, false, theme, fmt);
    EXPECT_EQ(rising.price, "11.000");
    EXPECT_EQ(rising.change, "+10.00%");
    EXPECT_EQ(rising.changeColour, app::terminal::argb(theme.chart->up));
    EXPECT_EQ(rising.name, "Cloud");
    const auto leading = rivals::rivalRowTexts("CLD", &info, &up, true, theme, fmt);
    EXPECT_TRUE(leading.leading);
    EXPECT_TRUE(leading.name.isEmpty()) << "the badge stands in place of the name";
    // With neither a contract nor a quote both pointers are null, and the row falls back to dashes
    // in the muted colour and an empty name.
    const auto none = rivals::rivalRowTexts("ZZZ", nullptr, nullptr, false, theme, fmt);
    EXPECT_EQ(none.price, "—");
    EXPECT_EQ(none.change, "—");
    EXPECT_EQ(none.changeColour, app::terminal::argb(theme.textMuted()));
    EXPECT_TRUE(none.name.isEmpty());
    // A day open of 0: no change, coloured by last − open.
    const WatchQuote zeroOpen{.last = 5, .dayOpen = 0};
    // The change is a share of the open, so an open of 0 is answered with 0 and not divided by.
    EXPECT_EQ(rivals::dayChange(zeroOpen), 0);
    const auto fromZero = rivals::rivalRowTexts("ZZZ", nullptr, &zeroOpen, false, theme, fmt);
    EXPECT_EQ(fromZero.change, "0.00%");
    EXPECT_EQ(fromZero.price, "5.00") << "2 decimals for a contract the feed does not know";
    EXPECT_EQ(fromZero.changeColour, app::terminal::argb(theme.chart->up));
    const WatchQuote down{.last = 9, .dayOpen = 10};
    EXPECT_EQ(rivals::rivalRowTexts("A", nullptr, &down, false, theme, fmt).changeColour,
              app::terminal::argb(theme.chart->down));
    // An unchanged price is muted here, unlike a net of 0 on the leaderboard, which takes the up
    // colour.
    const WatchQuote flat{.last = 10, .dayOpen = 10};
    EXPECT_EQ(rivals::rivalRowTexts("A", nullptr, &flat, false, theme, fmt).changeColour,
              app::terminal::argb(theme.textMuted()));
    // Leaders: one quote, a tie, no quote.
    using app::terminal::leaderOf;
    const QStringList trio{"A", "B", "C"};
    // A lead needs at least two quotes and a single best change. In the second case A and B are
    // both at +10%, so nobody leads; in the third B is left out and C's +10% beats A's −10%.
    EXPECT_EQ(leaderOf(trio, {{"A", up}}), std::nullopt) << "one quote";
    EXPECT_EQ(leaderOf(trio, {{"A", up}, {"B", up}, {"C", down}}), std::nullopt) << "a tie";
    EXPECT_EQ(leaderOf(trio, {{"A", down}, {"C", up}}), QString("C")) << "B has no quote";
    EXPECT_EQ(leaderOf(trio, {}), std::nullopt);
}

// Runs the screen as page 2 of the shell, with just the catalog in its options. As no onSymbol is
// given, a tap ends in a change of the router's location.
class RivalsInTheShell : public test::ShellInAWindow {
  protected:
    app::shell::AppShell* makeShell() {
        return showShellWith(
            2, [this](QWidget* parent) { return new RivalsScreen({.catalog = &catalog}, parent); });
    }
};

TEST_F(RivalsInTheShell, TheCatalogsRivalriesAsCardsAndATapTradesOnTheFloor) {
    app::shell::AppShell* shell = makeShell();
    router.go(QStringLiteral("/rivals"));
    auto* screen = qobject_cast<RivalsScreen*>(shell->page(2));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->message()->text(), "Loading the rivals…") << "before the catalog loads";
    EXPECT_TRUE(screen->cards().isEmpty());
    // The load is run by hand after the screen is up, so the test sees the loading text first; the
    // cards then follow the catalog, one for each rivalry.
    test::runTask(catalog.load());
    ASSERT_FALSE(catalog.rivalries().empty());
    ASSERT_TRUE(test::processEventsUntil([&] {
        return screen->cards().size() == static_cast<qsizetype>(catalog.rivalries().size());
    }));
    EXPECT_FALSE(screen->message()->isVisible());
    EXPECT_TRUE(screen->title()->isVisible());
    EXPECT_EQ(screen->title()->text(), "Rivals");
    EXPECT_EQ(screen->caption()->text(),
              "Rival contracts by their change since 00:00 UTC. Click one to trade it.");
    EXPECT_LE(screen->columns(), 3) << "the desktop column is at most 1,200 wide";
    const api::RivalryWire& first = catalog.rivalries().front();
    rivals::RivalCard* card = screen->card(first.id);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->objectName(), "rivalry:" + first.id);
    ASSERT_EQ(card->rows().size(), first.symbols.size());
    const QString symbol = first.symbols.front();
    // The object name joins the rivalry's id and the symbol, so a row is looked up by both.
    auto* row = card->findChild<rivals::RivalRow*>("rival:" + first.id + ":" + symbol);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->height(), 44);
    // Quotes arrive with the feed's frames: prices and a leader show.
    ASSERT_TRUE(test::processEventsUntil([&] {
        // A dash means no quote yet, so this waits until each row of the card has a price.
        return std::ranges::all_of(card->rows(),
                                   [](const auto* r) { return r->texts().price != "—"; });
    }));
    test::settle();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(router.path(), QStringLiteral("/floor"));
    EXPECT_EQ(router.location().query(), "symbol=" + symbol);
}

TEST(RivalsOnThePhone, TheCaptionTheTapAndTheRetryingText) {
    // The catalog works through these locals and the screen through the catalog, so the order of
    // declaration counts: the window with its screen is destroyed first, then the catalog, then
    // what the catalog uses.
    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u});
    platform::InMemoryPreferencesStore preferences;
    bool fail = true;
    api::CatalogWire wire;
    wire.rivalries = {{.id = "r1", .name = "Clouds", .symbols = {"AAA", "BBB"}}};
    app::terminal::ContractCatalog catalog({.fetch = [&](QString) -> QCoro::Task<api::CatalogWire> {
                                                if (fail) {
                                                    throw std::runtime_error("offline");
                                                }
                                                // The reply is a copy of wire, so the test can
                                                // change wire between loads.
                                                co_return api::CatalogWire(wire);
                                            },
                                            .languageTag = [] { return QStringLiteral("en"); },
                                            .preferences = preferences,
                                            .clock = clock,
                                            .random = *random});
    QWidget window;
    window.resize(500, 800);
    app::terminal::WindowContext::install(&window, {.styleWindow = false});
    QStringList tapped;
    auto* screen = new RivalsScreen(
        {.onSymbol = [&](const QString& symbol) { tapped << symbol; }, .catalog = &catalog},
        &window);
    screen->resize(window.size());
    window.show();
    // Nothing in the test has called load() yet, so this first fetch is started by the code under
    // test.
    ASSERT_TRUE(test::processEventsUntil([&] { return catalog.failed(); }));
    EXPECT_EQ(screen->message()->text(), "Could not load the rivals. Retrying…");
    EXPECT_FALSE(screen->title()->isVisible()) << "no title on the phone";
    EXPECT_EQ(screen->caption()->text(),
              "Rival contracts by their change since 00:00 UTC. Tap one to chart it.");
    // The fetch reads the flag by reference, so the next one succeeds. The fake clock stands
    // still, so the test loads again itself and does not wait for a retry.
    fail = false;
    test::runTask(catalog.load());
    ASSERT_NE(screen->card("r1"), nullptr);
    auto* row = screen->card("r1")->findChild<rivals::RivalRow*>("rival:r1:BBB");
    ASSERT_NE(row, nullptr);
    // At least 52 high here, against 44 in the shell.
    EXPECT_GE(row->height(), 52);
    EXPECT_EQ(row->texts().price, "—") << "no feed, no quote";
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(tapped, QStringList{"BBB"});
    // A catalog without rivalries is a third state beside loading and failed: it has its own text,
    // and the old cards are taken away.
    wire.rivalries.clear();
    test::runTask(catalog.load());
    EXPECT_EQ(screen->message()->text(), "No matchup has two contracts trading.");
    EXPECT_TRUE(screen->cards().isEmpty());
}

}  // namespace
}  // namespace rivals_test
