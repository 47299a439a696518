#include "app/mac/menu_state.h"

#include <gtest/gtest.h>

#include "api/client.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk_fixture.h"

namespace pm::test {
namespace {

using app::mac::MenuState;
using app::mac::ordersOf;

class MenuStateTest : public SymbolDeskTest {
  protected:
    void SetUp() override {
        open(QStringLiteral("CLD"));
        window = std::make_unique<app::terminal::DeskWindow>(*desk);
    }
    void TearDown() override { window.reset(); }

    MenuState read(bool signedIn, bool withDesk, std::optional<std::int64_t> key = std::nullopt) {
        return MenuState::read(signedIn ? feed.get() : nullptr, withDesk ? window.get() : nullptr,
                               key);
    }

    std::unique_ptr<app::terminal::DeskWindow> window;
};

TEST_F(MenuStateTest, TheStateFollowsTheFeedTheKeyWindowAndItsDesk) {
    struct Case {
        const char* name;
        std::vector<api::PositionWire> positions;
        std::vector<api::WorkingOrderWire> orders;
        bool signedIn;
        bool withDesk;
        std::optional<std::int64_t> key;
        MenuState expected;
    };
    const auto cld = std::optional<QString>(QStringLiteral("CLD"));
    const std::vector<Case> cases = {
        {"signed out, no key window reported",
         {},
         {},
         false,
         false,
         std::nullopt,
         {.keyIsMain = true}},
        {"signed out with a desk: a symbol but nothing to close",
         {positionWire("CLD", 2)},
         {orderWire("o1", "CLD", "limit", 60)},
         false,
         true,
         0,
         {.hasDesk = true, .keyIsMain = true, .symbol = cld}},
        {"a key view without a desk", {}, {}, true, false, 7, {.signedIn = true}},
        {"the main desk, flat",
         {},
         {},
         true,
         true,
         0,
         {.hasDesk = true, .keyIsMain = true, .signedIn = true, .symbol = cld}},
        {"a position of 2 on the desk's symbol",
         {positionWire("CLD", 2)},
         {},
         true,
         true,
         0,
         {.canClose = true, .hasDesk = true, .keyIsMain = true, .signedIn = true, .symbol = cld}},
        {"a position on another symbol only",
         {positionWire("GLD", 2)},
         {},
         true,
         true,
         3,
         {.hasDesk = true, .signedIn = true, .symbol = cld}},
        {"working orders of another symbol only",
         {},
         {orderWire("o1", "GLD", "limit", 60)},
         true,
         true,
         0,
         {.hasDesk = true, .keyIsMain = true, .signedIn = true, .symbol = cld}},
        {"a working order of the symbol",
         {},
         {orderWire("o1", "CLD", "limit", 60)},
         true,
         true,
         0,
         {.canCancel = true, .hasDesk = true, .keyIsMain = true, .signedIn = true, .symbol = cld}},
    };
    for (const Case& c : cases) {
        send(frame(accountWire(c.positions, c.orders)));
        EXPECT_EQ(read(c.signedIn, c.withDesk, c.key), c.expected) << c.name;
    }
}

TEST_F(MenuStateTest, ClosingIsOffWhileTheFeedMarksTheSymbolAndBackWhenTheCloseFails) {
    send(frame(accountWire({positionWire("CLD", 2)})));
    EXPECT_TRUE(read(true, true).canClose);
    exchange.holding = {"exchange/flatten"};
    auto close = feed->orders().flatten(QStringLiteral("CLD"));
    clock.settle();
    ASSERT_TRUE(feed->isClosing(QStringLiteral("CLD")));
    EXPECT_FALSE(read(true, true).canClose);

    api::OrderRejectedException refusal;
    refusal.code = api::OrderRejection::insufficientMargin;
    exchange.held.front().completeError(std::make_exception_ptr(refusal));
    EXPECT_THROW(runTask(std::move(close)), broker::BrokerException);
    EXPECT_TRUE(read(true, true).canClose);
}

TEST_F(MenuStateTest, OrdersOfASymbolKeepTheAccountsOrder) {
    send(frame(
        accountWire({}, {orderWire("a", "CLD", "limit", 60), orderWire("b", "GLD", "limit", 60),
                         orderWire("c", "CLD", "stop", 80)})));
    const auto orders = ordersOf(feed.get(), QStringLiteral("CLD"));
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].id, QStringLiteral("a"));
    EXPECT_EQ(orders[1].id, QStringLiteral("c"));
    EXPECT_TRUE(ordersOf(nullptr, QStringLiteral("CLD")).empty()) << "signed out";
    EXPECT_TRUE(ordersOf(feed.get(), QStringLiteral("SLV")).empty());
}

TEST(MenuStateValueTest, EveryFieldCounts) {
    const MenuState base;
    EXPECT_EQ(base, MenuState{});
    EXPECT_NE(base, MenuState{.canCancel = true});
    EXPECT_NE(base, MenuState{.canClose = true});
    EXPECT_NE(base, MenuState{.hasDesk = true});
    EXPECT_NE(base, MenuState{.keyIsMain = true});
    EXPECT_NE(base, MenuState{.signedIn = true});
    EXPECT_NE(base, MenuState{.symbol = QStringLiteral("CLD")});
}

}  // namespace
}  // namespace pm::test
