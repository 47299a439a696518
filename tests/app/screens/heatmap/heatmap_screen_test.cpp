// The heatmap screen over a loopback server with a fake clock (loading, failures, polling only
// while shown) and over the local floor (tiles, taps, the menu, the phone's sheet).

#include "app/screens/heatmap/heatmap_screen.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>

#include "app/screens/heatmap/treemap_view.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/floor_fixture.h"
#include "platform/preferences_store.h"
#include "support/signed_in_client.h"
#include "support/widget_probes.h"

namespace heatmap_screen_test {
namespace {

using namespace pm;
using namespace std::chrono_literals;
using app::screens::HeatmapScreen;
using app::screens::TreemapView;
using app::terminal::ContractCatalog;

api::ContractWire contractOf(const QString& symbol, const QString& name) {
    api::ContractWire contract;
    contract.symbol = symbol;
    contract.name = name;
    contract.category = QStringLiteral("tech");
    contract.tickSize = 0.01;
    return contract;
}

QByteArray tilesReply(std::vector<api::HeatTileWire> tiles) {
    return api::ExchangeHeatmapResponse{.value = std::move(tiles)}.writeToBuffer();
}

// A catalog the test fills, answering every fetch with what it holds.
struct TestCatalog {
    explicit TestCatalog(core::Clock& clock)
        : catalog({.fetch = [this](QString) -> QCoro::Task<api::CatalogWire> {
                       co_return api::CatalogWire(wire);
                   },
                   .languageTag = [] { return QStringLiteral("en"); },
                   .preferences = preferences,
                   .clock = clock,
                   .random = *random}) {}
    void install(std::vector<api::ContractWire> contracts) {
        wire.epoch += 1;
        wire.contracts = std::move(contracts);
        catalog.replace(wire);
    }
    api::CatalogWire wire;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u});
    platform::InMemoryPreferencesStore preferences;
    ContractCatalog catalog;
};

class HeatmapLoopback : public ::testing::Test {
  protected:
    HeatmapLoopback() {
        remote.signIn(test::kTraderA);
        catalog.install({contractOf("CLD", "<b>Cloud</b> Co"), contractOf("ORE", "Ore")});
        window.resize(1100, 800);
        app::terminal::WindowContext::install(&window, {.styleWindow = false});
        auto* layout = new QVBoxLayout(&window);
        stack = new QStackedWidget(&window);
        layout->addWidget(stack);
        other = new QWidget(stack);
        stack->addWidget(other);
    }
    HeatmapScreen* make() {
        auto* screen =
            new HeatmapScreen({.exchange = &remote.client.exchange,
                               .catalog = &catalog.catalog,
                               .timers = &clock,
                               .navigate = [this](const QString& to) { navigated << to; }},
                              stack);
        stack->addWidget(screen);
        stack->setCurrentWidget(screen);
        return screen;
    }
    qsizetype requests() const { return remote.server.requestsTo("/rpc/exchange/heatmap").size(); }

    test::SignedInClient remote;
    core::FakeClock clock;
    TestCatalog catalog{clock};
    QWidget window;
    QStackedWidget* stack = nullptr;
    QWidget* other = nullptr;
    QStringList navigated;
};

TEST_F(HeatmapLoopback, AFailureBeforeTilesSaysSoAndAfterThemIsSilent) {
    remote.server.routeSequence("/rpc/exchange/heatmap",
                                {test::HttpReply::withStatus(500, "Internal Server Error"),
                                 test::HttpReply::ok(tilesReply(
                                     {{.symbol = "CLD", .last = 10, .dayOpen = 0, .turnover = 50},
                                      {.symbol = "ORE", .last = 21, .dayOpen = 20, .turnover = 10},
                                      {.symbol = "XXX", .last = 1, .dayOpen = 1, .turnover = 10}})),
                                 test::HttpReply::withStatus(500, "Internal Server Error")});
    HeatmapScreen* screen = make();
    window.show();
    EXPECT_EQ(screen->message()->text(), "Loading the market…");
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->failed(); }));
    EXPECT_TRUE(screen->message()->isVisible());
    EXPECT_EQ(screen->message()->text(), "Could not load the market. Retrying…");

    clock.advance(HeatmapScreen::kPollInterval);
    ASSERT_TRUE(test::processEventsUntil([&] { return !screen->entries().empty(); }));
    EXPECT_FALSE(screen->failed());
    EXPECT_TRUE(screen->treemap()->isVisible());
    ASSERT_EQ(screen->entries().size(), 2u) << "XXX is not in the catalog";

    clock.advance(HeatmapScreen::kPollInterval);
    ASSERT_TRUE(test::processEventsUntil([&] { return requests() == 3 && !screen->busy(); }));
    EXPECT_FALSE(screen->failed()) << "a failure after tiles is silent";
    EXPECT_EQ(screen->entries().size(), 2u) << "the last tiles stay";
    EXPECT_TRUE(screen->treemap()->isVisible());

    // dayOpen 0: no change, the flat colour, "0.00%".
    const auto& layout = screen->treemap()->layout();
    const auto cld =
        std::ranges::find_if(layout.tiles, [](const auto& t) { return t.key == "tile:CLD"; });
    ASSERT_NE(cld, layout.tiles.end());
    const auto palette =
        app::screens::HeatPalette::of(app::terminal::WindowContext::themeOf(screen));
    EXPECT_EQ(cld->fill, palette.flat);
    EXPECT_EQ(cld->changeText, "0.00%");
    screen->treemap()->finishAnimations();
    const QImage image = test::rendered(*screen->treemap());
    EXPECT_EQ(image.pixelColor(cld->rect.topLeft().toPoint() + QPoint(4, 4)), palette.flat);
    EXPECT_TRUE(screen->treemap()->toolTipOf("CLD").startsWith(
        "<b>Cloud</b> Co · CLD\nLast 10.00   0.00% today"))
        << screen->treemap()->toolTipOf("CLD").toStdString();
}

TEST_F(HeatmapLoopback, AHiddenScreenRequestsNothingAndLoadsAtOnceWhenShownAgain) {
    remote.server.route("/rpc/exchange/heatmap",
                        test::HttpReply::ok(tilesReply(
                            {{.symbol = "CLD", .last = 10, .dayOpen = 9, .turnover = 50}})));
    HeatmapScreen* screen = make();
    stack->setCurrentWidget(other);
    window.show();
    clock.advance(10s);
    test::SignedInClient::idle();
    EXPECT_EQ(requests(), 0) << "never shown";
    EXPECT_FALSE(screen->ticking());

    stack->setCurrentWidget(screen);
    ASSERT_TRUE(remote.server.waitForRequests(1));
    ASSERT_TRUE(test::processEventsUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(requests(), 1) << "at once";
    clock.advance(HeatmapScreen::kPollInterval);
    ASSERT_TRUE(test::processEventsUntil([&] { return requests() == 2 && !screen->busy(); }));

    stack->setCurrentWidget(other);
    EXPECT_FALSE(screen->ticking());
    clock.advance(20s);
    test::SignedInClient::idle();
    EXPECT_EQ(requests(), 2) << "hidden: no poll";
    stack->setCurrentWidget(screen);
    ASSERT_TRUE(test::processEventsUntil([&] { return requests() == 3; }));
}

TEST_F(HeatmapLoopback, OneRequestInFlightAndAReplyAfterTheScreenWentIsDropped) {
    remote.server.route("/rpc/exchange/heatmap", test::HttpReply::held());
    HeatmapScreen* screen = make();
    window.show();
    ASSERT_TRUE(remote.server.waitForRequests(1));
    clock.advance(3 * HeatmapScreen::kPollInterval);
    test::SignedInClient::idle();
    EXPECT_EQ(requests(), 1) << "ticks during a request are skipped";
    EXPECT_EQ(screen->loads(), 1);
    delete screen;
    remote.server.releaseHeld();
    test::SignedInClient::idle();  // the late reply finds no screen and touches nothing
    SUCCEED();
}

TEST_F(HeatmapLoopback, TheLegendHighlightsAStepAndDimsOtherTiles) {
    remote.server.route("/rpc/exchange/heatmap",
                        test::HttpReply::ok(tilesReply(
                            {{.symbol = "CLD", .last = 10.15, .dayOpen = 10, .turnover = 50},
                             {.symbol = "ORE", .last = 19, .dayOpen = 20, .turnover = 40}})));
    HeatmapScreen* screen = make();
    window.show();
    ASSERT_TRUE(test::processEventsUntil([&] { return !screen->entries().empty(); }));
    auto* legend = screen->legend();
    ASSERT_TRUE(legend->isVisible());
    QTest::mouseMove(legend, legend->chipRect(6).center());
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->highlight() == 6; }));
    const auto& tiles = screen->treemap()->layout().tiles;
    for (const auto& tile : tiles) {
        EXPECT_EQ(tile.dimmed, tile.key != "tile:CLD") << tile.key.toStdString();
    }
    screen->treemap()->finishAnimations();
    const auto ore = std::ranges::find_if(tiles, [](const auto& t) { return t.key == "tile:ORE"; });
    const QImage image = test::rendered(*screen->treemap());
    const QColor shown = image.pixelColor(ore->rect.topLeft().toPoint() + QPoint(4, 4));
    // The tile at 25 % over its group's box.
    const QColor group = screen->treemap()->layout().groups.front().fill;
    const QColor expected = app::screens::blendColor(group, ore->fill, 0.25);
    EXPECT_NEAR(shown.red(), expected.red(), 2);
    EXPECT_NEAR(shown.green(), expected.green(), 2);
    EXPECT_NEAR(shown.blue(), expected.blue(), 2);
    // The tooltip of a tile is escaped: QToolTip would read the name as markup.
    const QRectF cld = *screen->treemap()->tileRect("CLD");
    QTest::mouseMove(screen->treemap(), cld.center().toPoint());
    ASSERT_TRUE(test::processEventsUntil([] { return QToolTip::isVisible(); }));
    EXPECT_TRUE(QToolTip::text().contains("&lt;b&gt;Cloud&lt;/b&gt;"))
        << QToolTip::text().toStdString();
    QToolTip::hideText();
}

app::screens::HeatEntry entryOf(const QString& symbol, double change, double turnover) {
    const api::HeatTileWire tile{
        .symbol = symbol, .last = 100 + change, .dayOpen = 100, .turnover = turnover};
    return {.contract = contractOf(symbol, symbol),
            .tile = tile,
            .change = app::screens::dayChange(tile)};
}

TEST(TreemapViewMotion, KnownKeysSlideNewOnesAppearAndDimmingFades) {
    QWidget window;
    window.resize(500, 400);
    app::terminal::WindowContext::install(&window, {.styleWindow = false});
    core::FakeClock clock;
    TestCatalog catalog(clock);
    TreemapView view({.catalog = &catalog.catalog}, &window);
    view.resize(400, 300);
    window.show();
    const auto palette = app::screens::HeatPalette::of(app::terminal::TerminalTheme::builtInDark());
    view.setEntries({entryOf("AAA", 1.5, 300), entryOf("BBB", -0.5, 100)}, palette, std::nullopt,
                    false);
    EXPECT_FALSE(view.animating()) << "a first layout appears where it belongs";
    const QRectF before = *view.tileRect("AAA");
    view.setEntries({entryOf("AAA", 1.5, 100), entryOf("BBB", -0.5, 300)}, palette, std::nullopt,
                    false);
    EXPECT_TRUE(view.animating()) << "the tiles slide to their new places";
    EXPECT_NE(*view.tileRect("AAA"), before);
    ASSERT_TRUE(test::processEventsUntil([&] { return !view.animating(); }));
    view.setEntries({entryOf("AAA", 1.5, 100), entryOf("BBB", -0.5, 300)}, palette, 6, false);
    EXPECT_TRUE(view.animating()) << "the dimming fades";
    view.finishAnimations();
    EXPECT_FALSE(view.animating());
    view.setEntries({entryOf("AAA", 1.5, 100), entryOf("BBB", -0.5, 300)}, palette, 6, false);
    EXPECT_FALSE(view.animating()) << "nothing changed";
}

TEST(TreemapViewMotion, APollBetweenPressAndReleaseKeepsTheTap) {
    QWidget window;
    window.resize(500, 400);
    app::terminal::WindowContext::install(&window, {.styleWindow = false});
    core::FakeClock clock;
    TestCatalog catalog(clock);
    QStringList opened;
    TreemapView view({.onOpen = [&](const QString& symbol) { opened << symbol; },
                      .catalog = &catalog.catalog},
                     &window);
    view.resize(400, 300);
    window.show();
    const auto palette = app::screens::HeatPalette::of(app::terminal::TerminalTheme::builtInDark());
    const std::vector<app::screens::HeatEntry> entries{entryOf("AAA", 1.5, 300),
                                                       entryOf("BBB", -0.5, 100)};
    view.setEntries(entries, palette, std::nullopt, false);
    const QPoint at = view.tileRect("AAA")->center().toPoint();
    QTest::mousePress(&view, Qt::LeftButton, {}, at);
    view.setEntries(entries, palette, std::nullopt, false);  // the next poll's map
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at);
    EXPECT_EQ(opened, QStringList{"AAA"});
}

// Over the local floor.
class HeatmapOnTheFloor : public test::FloorTest {
  protected:
    void SetUp() override {
        signIn();
        step(40);
        test::runTask(catalog.load());
        ASSERT_TRUE(catalog.lists("CLD"));
    }
    HeatmapScreen* make(QWidget& window, std::function<void(const QString&)> onOpenChart = {}) {
        app::terminal::WindowContext::install(&window, {.styleWindow = false});
        auto* layout = new QVBoxLayout(&window);
        auto* screen =
            new HeatmapScreen({.onOpenChart = std::move(onOpenChart),
                               .exchange = &client.exchange,
                               .catalog = &catalog,
                               .navigate = [this](const QString& to) { navigated << to; },
                               .openSymbolWindow = [this](QString symbol) -> QCoro::Task<void> {
                                   windows << symbol;
                                   co_return;
                               }},
                              &window);
        layout->addWidget(screen);
        window.show();
        EXPECT_TRUE(test::processEventsUntil([&] { return !screen->entries().empty(); }));
        screen->treemap()->finishAnimations();
        return screen;
    }
    QPoint centreOf(HeatmapScreen* screen, const QString& symbol) {
        return screen->treemap()->tileRect(symbol).value_or(QRectF()).center().toPoint();
    }

    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u});
    platform::InMemoryPreferencesStore preferences;
    core::FakeClock catalogClock;
    ContractCatalog catalog{{.fetch = ContractCatalog::fetchFrom(client),
                             .languageTag = [] { return QStringLiteral("en"); },
                             .preferences = preferences,
                             .clock = catalogClock,
                             .random = *random}};
    QStringList navigated;
    QStringList windows;
};

TEST_F(HeatmapOnTheFloor, TilesAreTheCatalogsAndAClickTradesOnTheFloor) {
    QWidget window;
    window.resize(1200, 860);
    HeatmapScreen* screen = make(window);
    EXPECT_EQ(screen->entries().size(), catalog.contracts().size())
        << "the floor has a tile for every contract";
    ASSERT_TRUE(screen->treemap()->tileRect("CLD"));
    EXPECT_EQ(window.findChild<QWidget*>("heatmap-header-gap")->height(),
              HeatmapScreen::kHeaderGap);
    if (qEnvironmentVariableIsSet("PM_SNAPSHOT")) {
        window.grab().save(QStringLiteral("/tmp/h3_heatmap.png"));
    }
    QTest::mouseClick(screen->treemap(), Qt::LeftButton, {}, centreOf(screen, "CLD"));
    EXPECT_EQ(navigated, QStringList{"/floor?symbol=CLD"});

    // A secondary click offers a window of its own.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, centreOf(screen, "CLD"),
                                screen->treemap()->mapToGlobal(centreOf(screen, "CLD")));
    QCoreApplication::sendEvent(screen->treemap(), &menuEvent);
    QMenu* menu = nullptr;
    ASSERT_TRUE(test::processEventsUntil([&] {
        menu = window.findChild<QMenu*>("open-in-window-menu");
        return menu != nullptr && menu->isVisible();
    }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Open in New Window");
    menu->actions()[0]->trigger();
    ASSERT_TRUE(test::processEventsUntil([&] { return !windows.isEmpty(); }));
    EXPECT_EQ(windows, QStringList{"CLD"});

    // A contract the catalog drops leaves the map; the change reloads at once.
    const qsizetype before = screen->loads();
    std::vector<api::ContractWire> rest;
    for (const auto& contract : catalog.contracts()) {
        if (contract.symbol != "CLD") {
            rest.push_back(contract);
        }
    }
    api::CatalogWire wire;
    wire.epoch = 99;
    wire.contracts = rest;
    catalog.replace(wire);
    EXPECT_FALSE(screen->treemap()->tileRect("CLD"));
    EXPECT_GT(screen->loads(), before);
}

TEST_F(HeatmapOnTheFloor, ThePhoneChartsOnTapAndShowsTheFiguresOnLongPress) {
    QWidget window;
    window.resize(600, 900);
    QStringList charted;
    HeatmapScreen* screen = make(window, [&](const QString& symbol) { charted << symbol; });
    EXPECT_FALSE(screen->legend()->isVisible()) << "no scale chips on the phone";
    EXPECT_EQ(window.findChild<QWidget*>("heatmap-header-gap")->height(),
              HeatmapScreen::kCompactHeaderGap);
    const QPoint cld = centreOf(screen, "CLD");
    QTest::mouseMove(screen->treemap(), cld);
    test::SignedInClient::idle(std::chrono::milliseconds(2 * TreemapView::kTooltipMs));
    EXPECT_FALSE(QToolTip::isVisible()) << "no tooltip on the phone";
    QTest::mouseClick(screen->treemap(), Qt::LeftButton, {}, cld);
    EXPECT_EQ(charted, QStringList{"CLD"});
    EXPECT_TRUE(navigated.isEmpty());

    QTest::mousePress(screen->treemap(), Qt::LeftButton, {}, cld);
    auto& overlays = app::terminal::WindowContext::of(&window).overlays();
    ASSERT_TRUE(test::processEventsUntil([&] { return overlays.sheet() != nullptr; }));
    QTest::mouseRelease(screen->treemap(), Qt::LeftButton, {}, cld);
    EXPECT_EQ(charted, QStringList{"CLD"}) << "a long press does not chart";
    QWidget* sheet = overlays.sheet();
    ASSERT_NE(sheet->findChild<QLabel*>("heatmap-figures-change"), nullptr);
    const auto entry = std::ranges::find_if(
        screen->entries(), [](const auto& e) { return e.contract.symbol == "CLD"; });
    EXPECT_EQ(sheet->findChild<QLabel*>("heatmap-figures-change")->text(),
              app::screens::signedPercent(entry->change));
    EXPECT_EQ(sheet->findChild<QLabel*>("heatmap-figures-name")->text(), entry->contract.name);
    overlays.closeSheet();
}

}  // namespace
}  // namespace heatmap_screen_test
