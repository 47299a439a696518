/*
 * Checks the quote panel of the terminal: its price card, rival chips, credit lines and the day
 * path behind its sparkline. make() builds the panel over an open desk, and price() sends it a
 * market frame and an account frame with the matching quotes. Day paths stay pending until a test
 * completes them by hand, which lets it answer late, out of order or with an error. A fake
 * launcher records the addresses opened, and a manual clock drives the reload timer.
 */
#include "app/terminal/ui/quote_panel.h"
#include "app/terminal/ui/listing_credit_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>

#include <deque>

#include "../symbol_desk_fixture.h"
#include "app/terminal/ui/quote_widgets.h"
#include "app/terminal/ui/sparkline_view.h"
#include "app/terminal/ui/window_context.h"
#include "platform/url_launcher.h"
#include "support/open_calls.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::terminal::ContractCatalog;
using app::terminal::QuotePanel;
namespace quote_detail = app::terminal::quote_detail;

// Turns the shared future of a completer into the task type that the panel's dayPath callback
// returns. The argument is taken by value, so it lives in the coroutine for as long as the wait
// lasts.
QCoro::Task<std::vector<double>> awaitPath(core::SharedTask<std::vector<double>> path) {
    co_return co_await path;
}

// The panel over a desk on the fake exchange, with day paths the test answers one by one.
class QuotePanelTest : public SymbolDeskTest {
  protected:
    // The catalog instance is global to the process, so it is set before a panel is built and
    // taken back in the destructor.
    QuotePanelTest() { ContractCatalog::setInstance(&catalog); }
    ~QuotePanelTest() override {
        // The order counts: the window takes the panel with it while the catalog instance is still
        // set, and the day paths left open are dealt with last, when no panel remains to react to
        // them.
        window.reset();
        ContractCatalog::setInstance(nullptr);
        failOpenCalls(paths);
    }

    // Builds the panel inside a phone-wide window. With show = false it stays hidden, for tests of
    // what happens before it is first shown. The window owns the panel, so resetting the window
    // removes both.
    QuotePanel& make(bool show = true, bool loopbackHttp = false) {
        auto& d = open();
        window = std::make_unique<QWidget>();
        window->resize(360, 720);
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
        panel = new QuotePanel(
            d, *feed, [this](QString symbol) { picked.push_back(symbol); },
            {.launcher = &launcher,
             .allowLoopbackHttp = loopbackHttp,
             .dayPath =
                 [this] {
                     // Notes which symbol the desk had when the load began, so that a test can
                     // match the entries of paths to symbols by index.
                     pathSymbols.push_back(desk->contract() ? desk->contract()->symbol : "");
                     paths.emplace_back();
                     return awaitPath(paths.back().future());
                 }},
            window.get());
        panel->resize(360, 720);
        if (show) {
            window->show();
        }
        QCoreApplication::processEvents();
        return *panel;
    }

    // A market frame for the desk's contract and the feed's quote with the day's open.
    void price(double last, double open = 100.0, QString symbol = QStringLiteral("CLD")) {
        // The touch is set half a point to either side of the last price, so the spread is 1.00
        // whatever price is passed.
        auto wire = marketFrame(QStringLiteral("update"), last, last - 0.5, last + 0.5, symbol);
        wire.dayHigh = 110.0;
        wire.dayLow = 100.0;
        wire.dayVolume = 1500;
        sendMarket(wire);
        auto account = frame();
        account.quotes = {quoteWire(symbol, last, open)};
        // The quote list is built anew for each frame, so the rivals' quotes have to be added
        // every time or they would be missing from it.
        for (const auto& q : rivalQuotes) {
            account.quotes.push_back(q);
        }
        send(account);
        QCoreApplication::processEvents();
    }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        // Looks a child up by its object name and type, at any depth below the panel. The result
        // is null when the name is unknown or the type does not match.
        return panel->findChild<T*>(name);
    }

    std::unique_ptr<QWidget> window;
    QuotePanel* panel = nullptr;
    platform::FakeUrlLauncher launcher;
    std::vector<QString> picked;
    std::vector<QString> pathSymbols;
    // One completer for each load, in the order of the calls. A deque keeps references to its
    // elements valid while new ones are added at the back.
    std::deque<core::Completer<std::vector<double>>> paths;
    std::vector<api::QuoteWire> rivalQuotes;
};

TEST_F(QuotePanelTest, WaitsForAPriceThenShowsTheCard) {
    auto& p = make();
    EXPECT_TRUE(p.waiting());
    price(101.25);
    ASSERT_FALSE(p.waiting());
    const auto& shown = p.presentation();
    EXPECT_EQ(shown.symbol, "CLD");
    // 101.25 against an open of 100 is a change of 1.25, which is also 1.25 percent.
    EXPECT_EQ(shown.changeText, "+1.25 (+1.25%)");
    EXPECT_EQ(find<quote_detail::ChangePill>("quote-change")->text(), "+1.25 (+1.25%)");
    EXPECT_EQ(find<quote_detail::FitText>("quote-last-price")->text(), "101.25");
    EXPECT_TRUE(find("quote-arrow")->isVisible());
    EXPECT_EQ(find<quote_detail::GlyphLabel>("quote-arrow")->glyph(), quote_detail::kUpGlyph);
    EXPECT_EQ(find<quote_detail::FitText>("quote-touch-bid")->text(), "Bid 100.75");
    EXPECT_EQ(find<quote_detail::FitText>("quote-touch-ask")->text(), "Ask 101.75");
    // 101.75 - 100.75 = 1.00, and the mid is 101.25, so 1.00 / 101.25 * 10000 = 98.8 basis points.
    EXPECT_EQ(find<quote_detail::ChangePill>("quote-spread")->text(), "1.00 · 98.8 bps");
    EXPECT_EQ(find("quote-spread")->toolTip(),
              "Spread: ask less bid, and in basis points of the mid");
    EXPECT_TRUE(find("quote-range")->isVisible());
    EXPECT_EQ(find("quote-range")->toolTip(), "Today's range, low to high");
    EXPECT_EQ(find("quote-range")->layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(find("quote-data-credit")->isVisible()) << "no credit name";
    EXPECT_FALSE(find("quote-rivals")->isVisible()) << "no rivals";

    // The touch shares the width 2 : 3 : 2.
    const int bidPart = find("quote-touch-bid")->parentWidget()->width();
    const int spreadPart = find("quote-spread")->parentWidget()->width();
    const int askPart = find("quote-touch-ask")->parentWidget()->width();
    // Shares of 2 and 3 mean that two thirds of the middle part equal a side part. The tolerance
    // allows for widths being whole pixels.
    EXPECT_NEAR(spreadPart * 2.0 / 3.0, bidPart, 2.0);
    EXPECT_NEAR(askPart, bidPart, 1.0);

    // A price equal to the open has no direction: the text loses its sign and the arrow is hidden.
    price(100.0);
    EXPECT_EQ(p.presentation().changeText, "0.00 (0.00%)");
    EXPECT_FALSE(find("quote-arrow")->isVisible());

    // The frame still gives a day's low of 100, so a price of 90 lies outside the range and the
    // marker has to stop at 0 instead of leaving the track.
    price(90.0);
    auto* track = find<quote_detail::RangeTrack>("quote-range-track");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->position(), 0.0) << "below the day's low: the left end";
    EXPECT_EQ(track->markerLeft(), 0.0);
    EXPECT_EQ(p.presentation().rows.at(4).value, "110.00");
}

TEST_F(QuotePanelTest, RivalChipsShowTheirOwnChangeAndPickTheirSymbol) {
    // GLD has a quote with an open of 0, for which a percentage would divide by zero, and SLV has
    // no quote at all. The two cases read differently on the chips: 0.0% and a dash.
    rivalQuotes = {quoteWire("GLD", 7.0, 0.0)};
    auto& p = make();
    api::CatalogWire wire;
    wire.contracts = listed;
    wire.rivalries = {{.id = "r", .name = "Metals", .symbols = {"CLD", "GLD", "SLV"}}};
    catalog.replace(wire);
    price(101.25);
    ASSERT_FALSE(p.waiting());
    ASSERT_TRUE(find("quote-rivals")->isVisible());
    auto* gold = find<quote_detail::RivalChip>("quote-rival:GLD");
    auto* silver = find<quote_detail::RivalChip>("quote-rival:SLV");
    ASSERT_NE(gold, nullptr);
    ASSERT_NE(silver, nullptr);
    EXPECT_EQ(gold->figure().text, "0.0%") << "an open of 0";
    EXPECT_EQ(gold->figure().tone, app::terminal::ChangeTone::soft);
    EXPECT_EQ(silver->figure().text, "—") << "no quote";
    EXPECT_EQ(gold->height(), QuotePanel::kCompactChipHeight) << "a phone-wide window";
    // The window is resized and not the panel, so it is the window's width that decides the height
    // of the chips.
    window->resize(1000, 720);
    QCoreApplication::processEvents();
    EXPECT_EQ(gold->height(), QuotePanel::kChipHeight);
    QTest::mouseClick(silver, Qt::LeftButton);
    EXPECT_EQ(picked, (std::vector<QString>{"SLV"}));
}

TEST_F(QuotePanelTest, TheDataCreditOpensOnlyAddressesThatMayBeOpened) {
    struct Case {
        std::optional<QString> url;
        bool loopbackHttp;
        bool opens;
    };
    // The cases show the rule: https opens, plain http opens for a loopback host when the option
    // is on, and other schemes do not open. The option does not extend to http on another host.
    const Case cases[] = {
        {std::nullopt, false, false},
        {QStringLiteral("https://data.example.com/cld"), false, true},
        {QStringLiteral("javascript:alert(1)"), true, false},
        {QStringLiteral("http://data.example.com/cld"), true, false},
        {QStringLiteral("http://127.0.0.1:9000/cld"), true, true},
        {QStringLiteral("http://127.0.0.1:9000/cld"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.value_or("<none>").toStdString());
        listed[0].creditName = QStringLiteral("<b>Acme</b> Data");
        listed[0].creditUrl = c.url;
        launcher.opened.clear();
        // Each case starts with a new desk, because the contract's credit was changed above. The
        // window goes first, since its panel holds references to the desk and the feed.
        window.reset();
        desk.reset();
        feed.reset();
        streams.clear();
        floors.clear();
        make(true, c.loopbackHttp);
        price(101.25);
        auto* credit = find<quote_detail::CreditLink>("quote-data-credit");
        ASSERT_NE(credit, nullptr);
        ASSERT_TRUE(credit->isVisible());
        EXPECT_EQ(credit->text(), "Data: <b>Acme</b> Data") << "plain text, never markup";
        EXPECT_EQ(credit->isLink(), c.opens);
        // The click lands near the left edge, on the text itself, as the widget may be wider than
        // what it shows.
        QTest::mouseClick(credit, Qt::LeftButton, {}, QPoint(4, credit->height() / 2));
        if (c.opens) {
            ASSERT_EQ(launcher.opened.size(), 1);
            EXPECT_EQ(launcher.opened[0], QUrl(*c.url));
        } else {
            EXPECT_TRUE(launcher.opened.isEmpty());
        }
    }
}

TEST_F(QuotePanelTest, AListedContractShowsItsCreditUnderTheFirstLineAboveTheDataCredit) {
    listed[0].creditName = QStringLiteral("Acme Data");
    // Markup in the repository name has to appear as typed, both in the link's text and in the
    // path of the address opened below.
    listed[0].repo = QStringLiteral("<i>octo</i>/tools");
    listed[0].listedBy = QStringLiteral("ann");
    listed[0].source = QStringLiteral("listing");
    auto& view = make();
    price(101.25);
    auto* credit = view.listingCredit();
    ASSERT_NE(credit, nullptr);
    ASSERT_TRUE(credit->isVisible());
    EXPECT_EQ(credit->creditLine()->text(), "Listed by @ann");
    EXPECT_EQ(credit->repoLink()->text(), "<i>octo</i>/tools");
    auto* data = find<quote_detail::CreditLink>("quote-data-credit");
    ASSERT_TRUE(data->isVisible());
    EXPECT_GT(credit->geometry().top(), find("quote-symbol")->geometry().bottom());
    EXPECT_LT(credit->geometry().bottom(), data->geometry().top());
    credit->repoLink()->click();
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].host(), "github.com");
    EXPECT_EQ(launcher.opened[0].path(), "/<i>octo</i>/tools");
}

TEST_F(QuotePanelTest, LoadsTheDayPathOnlyWhileShownAndEveryFiveMinutes) {
    auto& p = make(false);
    price(101.0);
    // Two full periods pass while the panel is hidden, which shows that neither building it nor
    // the timer starts a load.
    clock.advance(QuotePanel::kPathReload * 2);
    EXPECT_EQ(p.pathLoads(), 0) << "hidden: nothing is loaded";
    EXPECT_FALSE(p.active());

    window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.active());
    EXPECT_EQ(p.pathLoads(), 1) << "at once when shown";
    paths.back().complete(std::vector<double>{99.0, 100.0});
    clock.settle();
    EXPECT_EQ(p.dayPath(), (std::vector<double>{99.0, 100.0}));
    // The sparkline draws the loaded closes followed by the live last price of 101, while
    // dayPath() keeps just what was loaded.
    EXPECT_EQ(p.sparkline()->closes(), (std::vector<double>{99.0, 100.0, 101.0}));

    // One second short of the period nothing happens; the last second brings the second load.
    clock.advance(QuotePanel::kPathReload - 1s);
    EXPECT_EQ(p.pathLoads(), 1);
    clock.advance(1s);
    EXPECT_EQ(p.pathLoads(), 2) << "again after 300 s";

    // A neighbour maximised or another tab chosen: the panel is hidden and stops.
    p.hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(p.active());
    clock.advance(QuotePanel::kPathReload * 3);
    // Three periods go by without a load while hidden. Showing the panel again loads at once,
    // without waiting for the timer, although the second path has not been answered.
    EXPECT_EQ(p.pathLoads(), 2);
    p.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(p.pathLoads(), 3);
}

TEST_F(QuotePanelTest, ALateDayPathOfThePreviousSymbolIsDropped) {
    auto& p = make();
    price(101.0);
    ASSERT_EQ(pathSymbols, (std::vector<QString>{"CLD"}));
    // CLD's path is still pending when the symbol changes, so two loads are open at the same time.
    runTask(desk->selectSymbol("GLD"));
    clock.settle();
    QCoreApplication::processEvents();
    ASSERT_EQ(pathSymbols, (std::vector<QString>{"CLD", "GLD"}));
    EXPECT_TRUE(p.dayPath().empty());

    paths[0].complete(std::vector<double>{1.0, 2.0});  // CLD's, late
    clock.settle();
    // The answer belongs to a symbol no longer shown. Accepting it would draw CLD's prices under
    // GLD until GLD's own path arrived.
    EXPECT_TRUE(p.dayPath().empty());
    paths[1].complete(std::vector<double>{7.0, 7.5});
    clock.settle();
    EXPECT_EQ(p.dayPath(), (std::vector<double>{7.0, 7.5}));

    // A failed load keeps the path.
    clock.advance(QuotePanel::kPathReload);
    ASSERT_EQ(paths.size(), 3u);
    // The error has to be absorbed: the path loaded before stays on view, and the line does not
    // vanish because one reload failed.
    paths[2].completeError(std::make_exception_ptr(core::StateError("offline")));
    clock.settle();
    EXPECT_EQ(p.dayPath(), (std::vector<double>{7.0, 7.5}));
}

TEST_F(QuotePanelTest, WantsTheCatalogOnce) {
    make();
    // Building the panel is enough to ask for the catalog; no price has been sent.
    EXPECT_TRUE(catalog.wanted());
}

}  // namespace
}  // namespace pm::test
