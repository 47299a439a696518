#include "app/mac/ui/mac_menus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/i18n/compiled_table.h"
#include "app/i18n/locale_settings.h"
#include "app/mac/ui/host_view.h"
#include "app/mac/windows_host_fixture.h"
#include "app/terminal/chart_controls/interval_prefs.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk_fixture.h"
#include "support/refusing_window.h"

namespace pm::test {
namespace {

using app::mac::MacMenus;
using app::terminal::DeskWindow;
using app::terminal::FloorServices;

// One menu as a line: separators "-", disabled items in brackets, shortcuts after a tab.
QString outline(const QMenu& menu) {
    QStringList parts;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            parts << QStringLiteral("-");
            continue;
        }
        QString text = action->text();
        if (!action->shortcut().isEmpty()) {
            text += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText);
        }
        parts << (action->isEnabled() ? text : QLatin1Char('[') + text + QLatin1Char(']'));
    }
    return parts.join(QLatin1Char('|'));
}

QStringList outlines(const QMenuBar& bar) {
    QStringList list;
    for (const QAction* menu : bar.actions()) {
        list << menu->text() + QStringLiteral(": ") + outline(*menu->menu());
    }
    return list;
}

// A French table that holds one text, the Trade menu's, with an ampersand in it.
const app::i18n::CompiledTable& ampersandTable() {
    static const char16_t chars[] = u"Achat & vente";
    static const app::i18n::TextPiece pieces[] = {{0, 13, -1}};
    static const app::i18n::TextForm forms[] = {{app::i18n::PluralCategory::Other, 0, 1}};
    static const std::vector<std::uint32_t> keyForms = [] {
        const auto trade = static_cast<std::size_t>(app::i18n::TextKey::macMenu_trade);
        std::vector<std::uint32_t> list(app::i18n::kTextKeyCount + 1, 0);
        for (std::size_t i = trade + 1; i < list.size(); ++i) {
            list[i] = 1;
        }
        return list;
    }();
    static const app::i18n::CompiledTable table{"fr", chars, pieces, forms, keyForms.data()};
    return table;
}

class MacMenusTest : public SymbolDeskTest {
  protected:
    void SetUp() override {
        open(QStringLiteral("CLD"));
        mainWindow = std::make_unique<DeskWindow>(*desk);
        menus = std::make_unique<MacMenus>(MacMenus::Services{
            .windows = &world.windows,
            .floor = &floor,
            .locales = &locales,
            .navigate = [this](const QString& address) { addresses.push_back(address); },
            .openAbout = [this] { ++aboutPages; },
            .quit = [this] { ++quits; },
        });
    }
    void TearDown() override {
        menus.reset();
        signOut();
        symbolWindow.reset();
        symbolDesk.reset();
        mainWindow.reset();
    }

    void signIn() {
        // The window manager hears of the floor first, as it does in the program.
        world.floor.set(true, mainWindow.get());
        floor.set(std::make_shared<const FloorServices>(
            FloorServices{.feed = feed.get(), .chat = nullptr, .window = mainWindow.get()}));
        clock.settle();
        drainEvents();
    }
    void signOut() {
        world.floor.set(false, nullptr);
        floor.set(nullptr);
        drainEvents();
    }

    // A symbol window on `symbol` whose desk keeps its chart in the window's record.
    std::int64_t openSymbolWindow(const QString& symbol) {
        runTask(world.windows.openSymbol(symbol));
        drainEvents();
        const app::mac::SlotPtr slot = world.windows.windowSlots().value().back();
        chartStore = world.windows.chartStoreOf(*slot);
        symbolDesk = std::make_unique<SymbolDesk>(
            SymbolDesk::Services{
                .feed = *feed,
                .floorStream =
                    [this](const QString&) {
                        floors.push_back(
                            std::make_unique<core::StreamController<api::MarketFrameWire>>());
                        return floors.back()->stream();
                    },
                .signIn = {.signingOut = &signingOut, .session = &session},
                .clock = clock,
                .random = *random,
                .chartStore = chartStore.get()},
            symbol);
        clock.settle();
        symbolWindow = std::make_unique<DeskWindow>(*symbolDesk);
        world.windows.attachDesk(*slot, symbolWindow.get());
        return slot->viewId;
    }

    bool enabled(const QString& name) const { return menus->action(name)->isEnabled(); }
    std::vector<QString> enabledItems() const {
        std::vector<QString> names;
        for (const QAction* action : menus->findChildren<QAction*>()) {
            if (action->isEnabled()) {
                names.push_back(action->objectName());
            }
        }
        return names;
    }
    void trigger(const QString& name) {
        menus->action(name)->trigger();
        clock.settle();
        drainEvents();
    }

    WindowsWorld world;
    core::Observable<FloorServices::Handle> floor;
    app::i18n::LocaleSettings locales;
    std::vector<QString> addresses;
    int aboutPages = 0;
    int quits = 0;
    std::unique_ptr<DeskWindow> mainWindow;
    std::unique_ptr<app::terminal::DeskChartStore> chartStore;
    std::unique_ptr<SymbolDesk> symbolDesk;
    std::unique_ptr<DeskWindow> symbolWindow;
    std::unique_ptr<MacMenus> menus;
};

TEST_F(MacMenusTest, EveryWindowGetsTheFiveMenusOverTheSameActions) {
    QMainWindow main;
    app::mac::HostView view;
    QWidget plain;
    auto* layout = new QVBoxLayout(&plain);
    layout->addWidget(new QWidget(&plain));
    QMenuBar* mainBar = menus->install(&main, 0);
    QMenuBar* viewBar = menus->install(&view, 1);
    QMenuBar* plainBar = menus->install(&plain, 2);
    EXPECT_EQ(main.menuBar(), mainBar);
    EXPECT_EQ(view.menuBar(), viewBar);
    EXPECT_EQ(layout->menuBar(), plainBar);
    EXPECT_EQ(menus->barOf(1), viewBar);

    const QStringList expected{
        "PloverMint: About PloverMint|-|[Settings…\tCtrl+,]|-|Quit PloverMint\tCtrl+Q",
        "Trade: [Buy\tCtrl+Alt+B]|[Sell\tCtrl+Alt+S]|-|[Close Position]|[Cancel Orders]",
        "View: [Symbol Search\tCtrl+K]|-|[1 minute\tCtrl+1]|[5 minutes\tCtrl+2]|"
        "[15 minutes\tCtrl+3]|[1 hour\tCtrl+4]|[4 hours\tCtrl+5]|[1 day\tCtrl+6]|-|"
        "[Reset Layout]",
        "Window: [New Symbol Window\tCtrl+Shift+N]",
        "Help: PloverMint Help",
    };
    EXPECT_EQ(outlines(*mainBar), expected) << "signed out";
    EXPECT_EQ(outlines(*plainBar), expected);
    EXPECT_EQ(mainBar->actions()[1]->menu()->actions()[0],
              viewBar->actions()[1]->menu()->actions()[0])
        << "one action, shared";

    trigger(MacMenus::kAbout);
    trigger(MacMenus::kHelp);
    trigger(MacMenus::kQuit);
    EXPECT_EQ(aboutPages, 2);
    EXPECT_EQ(quits, 1);

    // A bar goes with its window; a second install replaces the window's bar.
    EXPECT_NE(menus->install(&view, 1), viewBar);
    {
        QWidget gone;
        new QVBoxLayout(&gone);
        menus->install(&gone, 5);
    }
    EXPECT_EQ(menus->barOf(5), nullptr);
}

TEST_F(MacMenusTest, SignedInTheMainDeskTakesTheCommands) {
    signIn();
    EXPECT_EQ(menus->state(), (app::mac::MenuState{.hasDesk = true,
                                                   .keyIsMain = true,
                                                   .signedIn = true,
                                                   .symbol = QStringLiteral("CLD")}));
    EXPECT_TRUE(enabled(MacMenus::kBuy));
    EXPECT_TRUE(enabled(MacMenus::kResetLayout));
    EXPECT_TRUE(enabled(MacMenus::kNewSymbolWindow));
    EXPECT_FALSE(enabled(MacMenus::kClosePosition)) << "no position";
    EXPECT_FALSE(enabled(MacMenus::kCancelOrders)) << "no orders";

    trigger(MacMenus::kSell);
    EXPECT_EQ(mainWindow->asks()->pending(), broker::OrderSide::sell);

    int resets = 0;
    int searches = 0;
    mainWindow->onResetLayout.set(this, [&] { return ++resets > 0; });
    mainWindow->onSearch.set(this, [&] { return ++searches > 0; });
    trigger(MacMenus::kResetLayout);
    trigger(MacMenus::kSymbolSearch);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(searches, 1);

    world.host.calls.clear();
    trigger(MacMenus::kSettings);
    EXPECT_EQ(addresses, std::vector<QString>{"/settings"});
    EXPECT_EQ(world.host.methods(), QStringList{"showMain"});

    // Signed out again: only About, Quit and Help act.
    signOut();
    EXPECT_EQ(enabledItems(),
              (std::vector<QString>{MacMenus::kAbout, MacMenus::kQuit, MacMenus::kHelp}));
}

TEST_F(MacMenusTest, AKeyViewWithoutItsDeskYetDisablesTheDeskCommands) {
    signIn();
    world.host.keyChanged(4);
    EXPECT_EQ(menus->state(), (app::mac::MenuState{.signedIn = true}));
    for (const QString& name : {MacMenus::kBuy, MacMenus::kSymbolSearch, MacMenus::kResetLayout,
                                MacMenus::kIntervalPrefix + "15"}) {
        EXPECT_FALSE(enabled(name)) << name.toStdString();
    }
    EXPECT_TRUE(enabled(MacMenus::kNewSymbolWindow));
    trigger(MacMenus::kBuy);
    EXPECT_EQ(mainWindow->asks()->pending(), std::nullopt) << "the main window is not key";
}

TEST_F(MacMenusTest, AKeySymbolWindowTakesTheTicketAndTheIntervalWithoutAPosition) {
    signIn();
    send(frame(accountWire({positionWire("CLD", 2)})));
    const std::int64_t viewId = openSymbolWindow(QStringLiteral("GLD"));
    world.host.keyChanged(viewId);
    drainEvents();
    EXPECT_EQ(
        menus->state(),
        (app::mac::MenuState{.hasDesk = true, .signedIn = true, .symbol = QStringLiteral("GLD")}));
    EXPECT_FALSE(enabled(MacMenus::kClosePosition)) << "the position is the main desk's symbol";
    EXPECT_FALSE(enabled(MacMenus::kResetLayout)) << "the main window is not key";

    trigger(MacMenus::kBuy);
    EXPECT_EQ(symbolWindow->asks()->pending(), broker::OrderSide::buy);
    EXPECT_EQ(mainWindow->asks()->pending(), std::nullopt);

    // The window's desk goes: the desk commands with it.
    world.windows.attachDesk(*world.windows.windowSlots().value().back(), nullptr);
    EXPECT_FALSE(menus->state()->hasDesk);
    EXPECT_FALSE(enabled(MacMenus::kSell));
}

TEST_F(MacMenusTest, ClosePositionIsOffWhileTheCloseRunsAndBackWhenItFails) {
    signIn();
    send(frame(accountWire({positionWire("CLD", 2)})));
    ASSERT_TRUE(enabled(MacMenus::kClosePosition));
    exchange.holding = {"exchange/flatten"};
    trigger(MacMenus::kClosePosition);
    EXPECT_EQ(exchange.callsTo("exchange/flatten").size(), 1u);
    EXPECT_FALSE(enabled(MacMenus::kClosePosition)) << "marked as closing";

    api::OrderRejectedException refusal;
    refusal.code = api::OrderRejection::insufficientMargin;
    exchange.held.front().completeError(std::make_exception_ptr(refusal));
    clock.settle();
    drainEvents();
    EXPECT_TRUE(enabled(MacMenus::kClosePosition));
}

TEST_F(MacMenusTest, EnabledStatesChangeOnlyWithTheState) {
    signIn();
    QAction* buy = menus->action(MacMenus::kBuy);
    int changes = 0;
    QObject::connect(buy, &QAction::changed, buy, [&] { ++changes; });
    for (int i = 0; i < 4; ++i) {
        api::AccountStateWire wire = accountWire();
        wire.equity = 10'000.0 + i;
        send(frame(wire));
    }
    EXPECT_EQ(changes, 0);
    signOut();
    EXPECT_EQ(changes, 1);
}

TEST_F(MacMenusTest, ShortcutsActOnTheKeyDeskFromTheActiveWindow) {
    signIn();
    app::mac::HostView mainView;
    mainView.setContent(new QWidget());
    menus->install(&mainView, 0);
    mainView.show();
    mainView.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainView));

    QTest::keyClick(&mainView, Qt::Key_3, Qt::ControlModifier);
    clock.settle();
    EXPECT_EQ(desk->timeframe(), (market::Timeframe{market::IntervalUnit::minute, 15}));

    const std::int64_t viewId = openSymbolWindow(QStringLiteral("GLD"));
    app::mac::HostView symbolView;
    symbolView.setContent(new QWidget());
    menus->install(&symbolView, viewId);
    symbolView.show();
    symbolView.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&symbolView));
    world.host.keyChanged(viewId);

    QTest::keyClick(&symbolView, Qt::Key_6, Qt::ControlModifier);
    clock.settle();
    drainEvents();
    EXPECT_EQ(symbolDesk->timeframe(), (market::Timeframe{market::IntervalUnit::day, 1}));
    EXPECT_EQ(desk->timeframe(), (market::Timeframe{market::IntervalUnit::minute, 15}))
        << "only the key window's chart";
    const auto record = world.windows.records()->records().back();
    EXPECT_EQ(record.interval, (market::Timeframe{market::IntervalUnit::day, 1}))
        << "kept in the window's record";

    QTest::keyClick(&symbolView, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(symbolWindow->asks()->pending(), broker::OrderSide::buy);
}

TEST_F(MacMenusTest, LabelsFollowTheLanguage) {
    QMainWindow main;
    QMenuBar* bar = menus->install(&main, 0);
    runTask(locales.setLocale(app::i18n::AppLocale::de));
    drainEvents();
    const auto& t = locales.translations();
    ASSERT_NE(t.macMenu.trade(), QStringLiteral("Trade"));
    EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("PloverMint")) << "a fixed title";
    EXPECT_EQ(bar->actions()[1]->text(), t.macMenu.trade());
    EXPECT_EQ(menus->action(MacMenus::kBuy)->text(), t.macMenu.buy());
    EXPECT_EQ(menus->action(MacMenus::kQuit)->text(), t.macStatus.quit());
    EXPECT_EQ(
        menus->action(MacMenus::kIntervalPrefix + "240")->text(),
        app::terminal::chart_controls::intervalLongLabel(t, {market::IntervalUnit::minute, 240}));
}

TEST(MacMenusTextTest, AnAmpersandInATextIsShownAsItIs) {
    WindowsWorld world;
    core::Observable<FloorServices::Handle> floor;
    app::i18n::LocaleSettings locales(
        [](app::i18n::AppLocale locale) -> QCoro::Task<app::i18n::TranslationsPtr> {
            co_return std::make_shared<const app::i18n::Translations>(locale, &ampersandTable());
        });
    runTask(locales.setLocale(app::i18n::AppLocale::fr));
    MacMenus menus({.windows = &world.windows, .floor = &floor, .locales = &locales});
    QMainWindow main;
    QMenuBar* bar = menus.install(&main, 0);
    ASSERT_EQ(locales.translations().macMenu.trade(), QStringLiteral("Achat & vente"));
    EXPECT_EQ(bar->actions()[1]->text(), QStringLiteral("Achat && vente"));
}

TEST(MacMenusQuitTest, QuitEndsTheProgramThoughTheMainWindowRefusesToClose) {
    WindowsWorld world;
    core::Observable<FloorServices::Handle> floor;
    MacMenus menus({.windows = &world.windows, .floor = &floor});
    RefusingWindow window;
    window.show();
    const int code = applicationLoopExitCode([&] { menus.action(MacMenus::kQuit)->trigger(); });
    EXPECT_EQ(code, 0) << "the quit went through";
    EXPECT_EQ(window.refused, 0) << "no window was asked to close";
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace pm::test
