// Symbol windows on the local floor server: a window made from its record, its quick-quantity
// strip, closing it with the search open, sign-out and the positions row menu.

#include "app/mac/ui/symbol_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "../../terminal/desk_floor_fixture.h"
#include "app/mac/ui/host_view.h"
#include "app/shell/ui/main_window_app.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/quick_qty_panel.h"
#include "app/terminal/ui/symbol_search.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/tables/positions_panel.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_style.h"
#include "symbol_window_host.h"

namespace pm::test {
namespace {

using app::mac::MacWindows;
using app::mac::SlotPtr;
using app::mac::SymbolWindow;
using app::mac::SymbolWindowApp;
using app::terminal::FloorServices;

// What the manager follows: the published services of the test, told when they change; the
// manager's intents go on each of them, as on the floor host's.
class TestFloor final : public app::mac::FloorPresence {
  public:
    explicit TestFloor(core::Observable<FloorServices::Handle>& services) : services_(services) {
        listener_ = services_.addListener([this] {
            lend();
            notifyListeners();
        });
    }
    bool present() const override { return services_.value() != nullptr; }
    app::terminal::DeskWindow* mainDeskWindow() const override {
        return services_.value() ? services_.value()->window : nullptr;
    }
    std::optional<QString> activeSymbol() const override {
        auto* window = mainDeskWindow();
        return window ? window->desk().activeSymbol.value() : std::nullopt;
    }
    void install(app::terminal::WindowIntents intents) override {
        intents_ = std::move(intents);
        lend();
    }

  private:
    void lend() const {
        if (services_.value()) {
            *services_.value()->windows = intents_;
        }
    }

    core::Observable<FloorServices::Handle>& services_;
    core::ListenerList<>::Handle listener_;
    app::terminal::WindowIntents intents_;
};

core::Json lineStyle() {
    return chart::ChartStyle::defaults()->copyWith(chart::ChartType::line)->toJson();
}

class SymbolWindowOnTheFloor : public DeskOnTheFloor {
  protected:
    SymbolWindowOnTheFloor() : DeskOnTheFloor(floorOptionsWith("ABC")) {}

    void SetUp() override {
        DeskOnTheFloor::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        mainWindow = std::make_unique<app::terminal::DeskWindow>(*desk);
        publish();
    }
    void TearDown() override {
        hosts.reset();
        services.set(nullptr);
        drainEvents();
        windows.reset();
        mainWindow.reset();
        DeskOnTheFloor::TearDown();
    }

    void publish() {
        services.set(std::make_shared<const FloorServices>(
            FloorServices{.feed = feed.get(), .chat = nullptr, .window = mainWindow.get()}));
    }

    // Starts the manager over `stored` records and lets the services' frame pass.
    void start(const QString& stored) {
        if (!stored.isEmpty()) {
            store.setString(app::mac::WindowRecords::kKey, stored);
        }
        runTask(windows->start({.messenger = messenger, .registry = registry}));
        frames.frame();
        drainEvents();
    }

    SymbolWindow::Services windowServices() {
        return {.windows = windows.get(),
                .floor = &services,
                .frames = &frames,
                .makeDesk = [this](app::terminal::AccountFeed& accountFeed, const QString& symbol,
                                   app::terminal::DeskChartStore* chartStore) {
                    return makeDesk(accountFeed, symbol, chartStore);
                }};
    }

    // The app of the slot's window, placed in its host view as the root view does.
    SymbolWindowApp& place(const SlotPtr& slot) {
        auto* view = qobject_cast<app::mac::HostView*>(slot->view.data());
        EXPECT_NE(view, nullptr);
        auto* made = new SymbolWindowApp(slot, {.window = windowServices()}, view);
        view->setContent(made);
        view->show();
        drainEvents();
        return *made;
    }

    SlotPtr onlySlot() {
        const auto& open = windows->windowSlots().value();
        EXPECT_EQ(open.size(), 1u);
        return open.empty() ? nullptr : open.front();
    }

    std::unique_ptr<app::terminal::DeskWindow> mainWindow;
    core::Observable<FloorServices::Handle> services{nullptr};
    TestFloor floor{services};
    platform::Messenger messenger;
    app::mac::ViewRegistry registry;
    std::unique_ptr<HostWindows> hosts = std::make_unique<HostWindows>(messenger, registry);
    platform::InMemoryPreferencesStore store;
    HandFrames frames;
    std::unique_ptr<MacWindows> windows = std::make_unique<MacWindows>(
        MacWindows::Options{.preferences = store, .floor = floor, .frames = frames});
};

TEST_F(SymbolWindowOnTheFloor, OpensOnItsRecordsSymbolIntervalAndStyle) {
    const QString style = QString::fromStdString(lineStyle().dump());
    start(R"([{"id":1,"symbol":"ABC","interval":"15","style":)" + style + "}]");
    const SlotPtr slot = onlySlot();
    ASSERT_NE(slot, nullptr);
    SymbolWindowApp& app = place(slot);
    SymbolWindow* window = app.symbolWindow();
    ASSERT_NE(window->desk(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return window->desk()->activeSymbol.value() == "ABC"; }));
    EXPECT_EQ(window->desk()->timeframe(), (market::Timeframe{market::IntervalUnit::minute, 15}));
    EXPECT_EQ(window->desk()->chart().style()->type, chart::ChartType::line);
    drainEvents();
    EXPECT_EQ(hosts->titles[slot->viewId], "ABC — PloverMint");

    // The desk reaches the manager after the first frame; the restored window opens no search.
    EXPECT_EQ(slot->desk, nullptr);
    frames.frame();
    EXPECT_EQ(slot->desk, window->deskWindow());
    EXPECT_EQ(window->window()->findChild<app::terminal::SymbolSearchDialog*>(), nullptr);

    // The layout: the header 40 high, the strip 168 with the contract's two tables, the side
    // 300 wide with the book 260 high.
    auto* header = window->findChild<QWidget*>("symbol-window-header");
    auto* side = window->findChild<QWidget*>("symbol-window-side");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(header->height(), SymbolWindow::kHeaderHeight);
    EXPECT_EQ(side->width(), SymbolWindow::kSideWidth);
    EXPECT_EQ(window->findChild<QWidget*>("symbol-window-strip")->height(),
              SymbolWindow::kStripHeight);
    ASSERT_NE(window->strip(), nullptr);
    auto* positions = window->strip()->findChild<app::terminal::PositionsPanel*>();
    ASSERT_NE(positions, nullptr);

    // Drawn: the header's bottom border and the side's leading border in the chrome border.
    const app::terminal::TerminalTheme theme = app::terminal::WindowContext::themeOf(window);
    const QImage image = window->grab().toImage();
    const QColor border = app::terminal::argb(theme.chrome.border);
    const QPoint headerBottom = header->mapTo(window, QPoint(header->width() / 2, 39));
    EXPECT_EQ(image.pixelColor(headerBottom).rgb(), border.rgb());
    const QPoint sideEdge = side->mapTo(window, QPoint(0, side->height() / 2));
    EXPECT_EQ(image.pixelColor(sideEdge).rgb(), border.rgb());

    // Another symbol is stored in the record and retitles the window.
    runTask(window->desk()->selectSymbol("GLD"));
    ASSERT_TRUE(stepUntil([&] { return window->desk()->activeSymbol.value() == "GLD"; }));
    drainEvents();
    EXPECT_EQ(windows->symbolOf(*slot), "GLD");
    EXPECT_EQ(hosts->titles[slot->viewId], "GLD — PloverMint");
    EXPECT_NE(store.getString(app::mac::WindowRecords::kKey)->indexOf(R"("symbol":"GLD")"), -1);

    // Ctrl+K wins over a focused text field of the window: the window's search opens.
    auto* field = side->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    drainEvents();
    EXPECT_NE(window->window()->findChild<app::terminal::SymbolSearchDialog*>(), nullptr);
}

TEST_F(SymbolWindowOnTheFloor, TheQuickStripStaysInsideTheChartArea) {
    start(R"([{"id":1,"symbol":"CLD"}])");
    SymbolWindowApp& app = place(onlySlot());
    SymbolWindow* window = app.symbolWindow();
    app.window()->resize(1100, 720);
    drainEvents();
    auto* area = window->chartArea();
    ASSERT_NE(area, nullptr);
    EXPECT_DOUBLE_EQ(window->plotWidth(),
                     area->width() - window->desk()->chart().theme()->priceAxisWidth);

    // Near the right edge the strip keeps 4 inside; below the chip by 6.
    area->openStrip(QRectF(area->width() - 20, 30, 40, 16));
    drainEvents();
    ASSERT_NE(area->strip(), nullptr);
    EXPECT_EQ(area->strip()->x(), area->width() - 204);
    EXPECT_EQ(area->strip()->y(), 52);
    // Any tap on the chart closes it.
    QTest::mouseClick(area->catcher(), Qt::LeftButton, {}, QPoint(10, 10));
    drainEvents();
    EXPECT_EQ(area->strip(), nullptr);
}

TEST_F(SymbolWindowOnTheFloor, ClosingTheWindowWithItsSearchOpenLeavesNothingBehind) {
    start(QString());
    runTask(desk->selectSymbol("GLD"));
    ASSERT_TRUE(stepUntil([&] { return desk->activeSymbol.value() == "GLD"; }));
    runTask(windows->openSymbol());
    const SlotPtr slot = onlySlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->searchOnOpen);
    EXPECT_EQ(windows->symbolOf(*slot), "GLD") << "the main desk's symbol";
    SymbolWindowApp& app = place(slot);
    QPointer<SymbolWindow> window = app.symbolWindow();
    frames.frame();
    QPointer<app::terminal::SymbolSearchDialog> search =
        window->window()->findChild<app::terminal::SymbolSearchDialog*>();
    ASSERT_NE(search, nullptr) << "opened for the new window";
    ASSERT_TRUE(search->isVisible());

    // The user closes the window: the views go, then the desk; the search's wait ends.
    const std::int64_t viewId = slot->viewId;
    hosts->userClose(viewId);
    drainEvents();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(search.isNull());
    EXPECT_TRUE(windows->windowSlots().value().empty());
    EXPECT_TRUE(windows->records()->records().empty()) << "a user close forgets the window";
}

TEST_F(SymbolWindowOnTheFloor, SignOutClosesTheDeskAtOnceAndTheWindowAFrameLater) {
    start(R"([{"id":1,"symbol":"CLD"}])");
    const SlotPtr slot = onlySlot();
    SymbolWindowApp& app = place(slot);
    QPointer<SymbolWindow> window = app.symbolWindow();
    frames.frame();
    ASSERT_NE(slot->desk, nullptr);

    services.set(nullptr);
    EXPECT_EQ(window->desk(), nullptr) << "closed at once";
    EXPECT_EQ(slot->desk, nullptr);
    EXPECT_EQ(window->findChild<QWidget*>("symbol-window-content"), nullptr);
    frames.frame();
    EXPECT_TRUE(windows->windowSlots().value().empty());
    frames.frame();
    EXPECT_TRUE(window.isNull()) << "the host closed it";
    EXPECT_EQ(windows->records()->records().size(), 1u) << "kept for the next sign-in";
}

TEST_F(SymbolWindowOnTheFloor, AWindowMadeWithoutServicesClosesItselfAfterItsFirstFrame) {
    start(R"([{"id":1,"symbol":"CLD"}])");
    const SlotPtr slot = onlySlot();
    services.set(nullptr);  // the manager's own close waits for its frame
    SymbolWindowApp& app = place(slot);
    EXPECT_EQ(app.symbolWindow()->desk(), nullptr);
    QPointer<SymbolWindowApp> guard = &app;
    frames.frame();
    frames.frame();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(windows->records()->records().size(), 1u);
}

TEST_F(SymbolWindowOnTheFloor, APositionsRowOffersOnlyOpenInWindow) {
    start(QString());
    ASSERT_TRUE(stepUntil([&] { return desk->last() > 0.0; }));
    runTask(desk->submitTicket(broker::OrderSide::buy, 0, 0, broker::OrderType::market, 1, {}));

    QWidget host;
    app::terminal::WindowContext::install(&host, {.styleWindow = false});
    // The intent of the floor's services, which the manager installed when it started.
    const FloorServices floor = *services.value();
    auto* positions = new app::terminal::PositionsPanel(
        {.desk = *desk,
         .feed = *feed,
         .openSymbolWindow =
             [floor](QString symbol) { return floor.openSymbolWindow(std::move(symbol)); }},
        &host);
    host.resize(1000, 300);
    positions->resize(1000, 300);
    host.show();
    ASSERT_TRUE(stepUntil([&] { return positions->actionsFor("CLD") != nullptr; }));

    auto* table = positions->table();
    const QRect row = table->visualRect(table->model()->index(0, 0));
    auto rowMenu = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, row.center(),
                                table->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(table->viewport(), &event);
        drainEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    QMenu* menu = rowMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->objectName(), "open-in-window");
    EXPECT_EQ(menu->actions()[0]->text(), "Open in New Window");

    // Dismissed: nothing happens.
    menu->hide();
    drainEvents();
    EXPECT_FALSE(hosts->methods.contains("open"));

    // Chosen: a window for the row's symbol.
    menu = rowMenu();
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger();
    drainEvents();
    drainEvents();
    EXPECT_TRUE(hosts->methods.contains("open"));
    ASSERT_EQ(windows->windowSlots().value().size(), 1u);
    EXPECT_EQ(windows->symbolOf(*windows->windowSlots().value().front()), "CLD");
    EXPECT_FALSE(windows->windowSlots().value().front()->searchOnOpen);
}

}  // namespace
}  // namespace pm::test
