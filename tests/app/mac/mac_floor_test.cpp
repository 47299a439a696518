// The menus and the status bridge over the signed-in floor host on the local floor server, the
// status bridge talking to the host's real status item.

#include <gtest/gtest.h>

#include <QAction>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/mac/status_bridge.h"
#include "app/mac/ui/mac_menus.h"
#include "app/mac/windows_host_fixture.h"
#include "app/shell/ui/shell_floor_fixture.h"
#include "host/status_item_controller.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::mac::MacMenus;
using app::mac::StatusBridge;
using app::terminal::FloorServices;
using host::StatusEntry;

class MacOnTheFloor : public ShellOnTheFloor {
  protected:
    void TearDown() override {
        signOut();
        ShellOnTheFloor::TearDown();
    }

    void signInToTheFloor() {
        floorHost = std::make_unique<FloorHostState>(
            services(), std::nullopt,
            FloorHostState::Surface{
                .toast = [](const QString&, app::terminal::ToastKind) {},
                .askForPush = [](const app::terminal::FloorAlert&) {},
                .afterFrame = [](std::function<void()> callback) { callback(); }});
        ASSERT_NE(FloorServices::current().value(), nullptr);
        world.floor.set(true, &floorHost->window());
        ASSERT_TRUE(stepUntil([&] { return floorHost->feed().account.value() != nullptr; }));
    }
    void signOut() {
        if (floorHost) {
            floorHost->dispose();
            floorHost.reset();
        }
        world.floor.set(false, nullptr);
        drainEvents();
    }

    QString place(const QString& symbol, const QString& kind, int qty,
                  std::optional<double> price = std::nullopt) {
        return runTask(client.exchange.place(api::ExchangePlaceRequest{
            .symbol = symbol, .side = "buy", .kind = kind, .qty = qty, .price = price}));
    }
    // A buy limit that rests: `ticks` under the bid.
    double below(const QString& symbol, int ticks) {
        const double tick = floorHost->feed().infoFor(symbol)->tickSize;
        return static_cast<double>(server.state().market.quote(symbol).bid - ticks) * tick;
    }
    std::vector<QString> orderSymbols() const {
        std::vector<QString> symbols;
        for (const auto& order : floorHost->feed().account.value()->orders) {
            symbols.push_back(order.symbol);
        }
        return symbols;
    }
    QString otherSymbol() const {
        for (const auto& contract : floorHost->feed().contracts()) {
            if (contract.symbol != QStringLiteral("CLD")) {
                return contract.symbol;
            }
        }
        return {};
    }

    WindowsWorld world;
    std::unique_ptr<FloorHostState> floorHost;
};

TEST_F(MacOnTheFloor, CancelOrdersCancelsOnlyTheKeySymbolsOrders) {
    MacMenus menus({.windows = &world.windows});
    signInToTheFloor();
    const QString other = otherSymbol();
    ASSERT_FALSE(other.isEmpty());
    for (int i = 0; i < 3; ++i) {
        place("CLD", "limit", 1, below("CLD", 20 + i));
    }
    place(other, "limit", 1, below(other, 20));
    place(other, "limit", 1, below(other, 21));
    ASSERT_TRUE(stepUntil([&] { return orderSymbols().size() == 5; }));
    world.host.keyChanged(0);
    ASSERT_TRUE(menus.action(MacMenus::kCancelOrders)->isEnabled());

    menus.action(MacMenus::kCancelOrders)->trigger();
    ASSERT_TRUE(stepUntil([&] { return orderSymbols().size() == 2; }));
    EXPECT_EQ(orderSymbols(), (std::vector<QString>{other, other}));
    EXPECT_FALSE(menus.action(MacMenus::kCancelOrders)->isEnabled());
}

class StatusOnTheFloor : public MacOnTheFloor {
  protected:
    void SetUp() override {
        MacOnTheFloor::SetUp();
        item = std::make_unique<host::StatusItemController>(host::StatusItemController::Options{
            .messenger = world.messenger, .showMain = [this] { ++shownMain; }, .withTray = false});
        bridge = std::make_unique<StatusBridge>(StatusBridge::Options{.messenger = world.messenger,
                                                                      .locales = &locales,
                                                                      .windows = &world.windows,
                                                                      .timers = &statusClock});
    }
    void TearDown() override {
        signOut();
        bridge.reset();
        item.reset();
        MacOnTheFloor::TearDown();
    }
    // Lets the throttle's period end and the host read what came.
    void settle() {
        drainEvents();
        statusClock.advance(1s);
        drainEvents();
    }
    std::vector<const StatusEntry*> rows() const {
        std::vector<const StatusEntry*> list;
        for (const StatusEntry& entry : item->shown().entries) {
            if (entry.kind == StatusEntry::Kind::Row) {
                list.push_back(&entry);
            }
        }
        return list;
    }
    const StatusEntry* rowOf(const QString& symbol) const {
        for (const StatusEntry* entry : rows()) {
            if (entry->text == symbol && entry->command == host::StatusCommand::OpenSymbol) {
                return entry;
            }
        }
        return nullptr;
    }

    app::i18n::LocaleSettings locales;
    core::FakeClock statusClock;
    int shownMain = 0;
    std::unique_ptr<host::StatusItemController> item;
    std::unique_ptr<StatusBridge> bridge;
};

TEST_F(StatusOnTheFloor, TheTrayShowsTheDayTheEquityAndThePositionsAfterSignIn) {
    drainEvents();
    EXPECT_FALSE(item->hasUpdate()) << "nothing is sent before the floor";
    signInToTheFloor();
    place("CLD", "market", 2);
    ASSERT_TRUE(stepUntil([&] { return floorHost->feed().positionFor("CLD").has_value(); }));
    settle();

    const auto& fmt = app::i18n::Fmt::current();
    const auto account = floorHost->feed().account.value();
    ASSERT_TRUE(item->shown().signedIn);
    EXPECT_EQ(item->shown().title,
              fmt.zld(account->dayRealized - account->dayFees, {.signed_ = true}));
    ASSERT_FALSE(rows().empty());
    EXPECT_EQ(rows().front()->text, QStringLiteral("Equity"));
    EXPECT_EQ(rows().front()->detail, fmt.zld(account->equity));
    const StatusEntry* cld = rowOf("CLD");
    ASSERT_NE(cld, nullptr);
    EXPECT_TRUE(cld->detail.startsWith(QStringLiteral("2 @ "))) << cld->detail.toStdString();

    // Choosing the row opens a symbol window on it.
    world.host.calls.clear();
    item->run(host::StatusCommand::OpenSymbol, QStringLiteral("CLD"));
    drainEvents();
    ASSERT_EQ(world.host.methods(), QStringList{"open"});
    EXPECT_EQ(world.host.calls[0].argumentMap().value("symbol"), QStringLiteral("CLD"));

    item->run(host::StatusCommand::OpenMain);
    drainEvents();
    EXPECT_EQ(shownMain, 1);
    EXPECT_EQ(world.host.methods().back(), QStringLiteral("showMain"));
}

TEST_F(StatusOnTheFloor, SigningOutLeavesTheSignedOutMenuAndNoBadge) {
    signInToTheFloor();
    floorHost->chat().unread.set(3);
    drainEvents();
    EXPECT_EQ(item->badgeCount(), 3);
    settle();
    ASSERT_TRUE(item->shown().signedIn);

    signOut();
    settle();
    EXPECT_FALSE(item->shown().signedIn);
    EXPECT_TRUE(item->shown().title.isEmpty());
    EXPECT_EQ(item->badgeCount(), 0);
    EXPECT_TRUE(rows().empty());
}

TEST_F(StatusOnTheFloor, GermanLabelsReachTheTrayMenu) {
    runTask(locales.setLocale(app::i18n::AppLocale::de));
    settle();
    const auto& t = locales.translations().macStatus;
    ASSERT_NE(t.open(), QStringLiteral("Open PloverMint"));
    QStringList commands;
    for (const StatusEntry& entry : item->shown().entries) {
        if (entry.kind == StatusEntry::Kind::Command) {
            commands << entry.text;
        }
    }
    EXPECT_EQ(commands, (QStringList{t.open(), t.quit()}));
}

}  // namespace
}  // namespace pm::test
