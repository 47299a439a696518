/*
 * Checks how an account snapshot is reduced to the sets of symbols and order ids tied to the bot,
 * and how its trades and open lots turn into a list of fills. The helpers build wire structs by
 * hand, so each test feeds BotMarks or botFillsOf directly and compares whole sets or lists.
 * Ownership rests on the tag: a position, order or trade is the bot's when its tag begins with
 * "strategy:". Take-profit ids are the exception and are gathered from every owner. One test also
 * puts a BotMarks in an Observable, which reports a change when a new value differs from the old
 * one.
 */
#include "app/terminal/bot_marks.h"

#include <gtest/gtest.h>

#include "core/observable.h"

namespace pm::app::strategy {
namespace {

// Carries the prefix that the StrategyTags cases accept, so whatever has this tag counts as the
// bot's.
const QString kBot = QStringLiteral("strategy:v3");

// The sign of qty is the direction, negative for short. Without a tag the position has no named
// owner and is not the bot's.
api::PositionWire position(QString symbol, double qty, std::optional<QString> tag = std::nullopt) {
    api::PositionWire wire;
    wire.symbol = std::move(symbol);
    wire.netQty = qty;
    wire.tag = std::move(tag);
    return wire;
}

// Tag and role are independent: the tag says whose order it is, the role what it does, so an
// untagged order can still be a take-profit.
api::WorkingOrderWire order(QString id, QString symbol, std::optional<QString> tag = std::nullopt,
                            std::optional<QString> role = std::nullopt) {
    api::WorkingOrderWire wire;
    wire.id = std::move(id);
    wire.symbol = std::move(symbol);
    wire.tag = std::move(tag);
    wire.role = std::move(role);
    return wire;
}

// Unlike the two helpers above, this one defaults to the bot's tag, so a trade of another owner
// must pass its own tag or std::nullopt. Direction is in side, and qty stays positive for shorts
// too.
api::TradeWire trade(QString symbol, QString side, double qty, std::int64_t opened, double entry,
                     std::int64_t closed, double exit, std::optional<QString> tag = kBot) {
    api::TradeWire wire;
    wire.symbol = std::move(symbol);
    wire.side = std::move(side);
    wire.qty = qty;
    wire.openedAtMs = opened;
    wire.entryPrice = entry;
    wire.closedAtMs = closed;
    wire.exitPrice = exit;
    wire.tag = std::move(tag);
    return wire;
}

TEST(BotMarksTest, MarksOfAnAccount) {
    api::AccountStateWire account;
    auto flat = position("GLD", 0.0, kBot);
    flat.legs = std::vector<api::BracketLegWire>{{.orderId = "tp-flat", .role = "tp"},
                                                 {.orderId = "sl-flat", .role = "sl"}};
    account.positions = {position("CLD", 2.0, kBot), flat, position("SLV", -1.0, "manual")};
    account.orders = {order("o1", "NGS", kBot), order("o2", "CLD", std::nullopt, "tp"),
                      order("o3", "SLV")};
    const BotMarks marks = BotMarks::of(account);

    // CLD is held through its nonzero quantity and bot tag. GLD drops out at 0.0 and SLV because
    // its tag is "manual".
    EXPECT_EQ(marks.held(), QSet<QString>({"CLD"}));
    // Locked is the wider set: what the bot holds plus the symbols of its working orders, so o1
    // alone locks NGS.
    EXPECT_EQ(marks.locked(), QSet<QString>({"CLD", "NGS"}));
    // o2 and o3 have no tag, so neither is the bot's order, though o2 counts among the
    // take-profits below through its role.
    EXPECT_EQ(marks.botOrders(), QSet<QString>({"o1"}));
    // A flat bot position holds nothing, but its take-profit leg still counts.
    EXPECT_EQ(marks.takeProfits(), QSet<QString>({"tp-flat", "o2"}));
    EXPECT_TRUE(marks.locks(QStringLiteral("NGS")));
    EXPECT_FALSE(marks.holds(QStringLiteral("NGS")));
    // An absent symbol is a valid question, and the answer is no.
    EXPECT_FALSE(marks.locks(std::nullopt));
    EXPECT_TRUE(marks.placed(QStringLiteral("o1")));
    EXPECT_FALSE(marks.placed(QStringLiteral("o3")));
    EXPECT_EQ(BotMarks::of(account), marks);
}

TEST(BotMarksTest, EqualAsSetsAndHashedAlike) {
    const BotMarks a({"A", "B"}, {"A"}, {"1", "2"}, {"t"});
    // Filled in the opposite order to a, because neither equality nor the hash may depend on
    // insertion order.
    QSet<QString> reversed;
    reversed.insert("B");
    reversed.insert("A");
    const BotMarks b(reversed, {"A"}, {"2", "1"}, {"t"});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, BotMarks({"A", "B"}, {"A"}, {"1"}, {"t"}));
    EXPECT_EQ(BotMarks(), BotMarks({}, {}, {}, {}));
}

TEST(BotMarksTest, LockAddsOnlyTheSymbol) {
    const BotMarks marks({"CLD"}, {"CLD"}, {"o1"}, {"t1"});
    // Locking a symbol that is already locked gives an equal value, which lets an Observable stay
    // silent.
    EXPECT_EQ(marks.lock(QStringLiteral("CLD")), marks);
    const BotMarks locked = marks.lock(QStringLiteral("GLD"));
    EXPECT_EQ(locked.locked(), QSet<QString>({"CLD", "GLD"}));
    EXPECT_EQ(locked.held(), marks.held());
    EXPECT_EQ(locked.botOrders(), marks.botOrders());
    EXPECT_EQ(locked.takeProfits(), marks.takeProfits());
    EXPECT_FALSE(marks.locks(QStringLiteral("GLD")));  // the original is unchanged
}

TEST(BotMarksTest, StrategyTags) {
    struct Case {
        std::optional<QString> tag;
        bool bot;
    };
    // std::nullopt is an absent tag and QString() a present but empty one; neither is the bot's.
    // The match is case-sensitive and starts at the first character, so a leading space fails,
    // while the bare prefix with nothing after the colon passes.
    const Case cases[] = {{std::nullopt, false},  {QString(), false},     {"strategy:", true},
                          {"strategy:v12", true}, {"Strategy:v1", false}, {" strategy:v1", false},
                          {"manual", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(isStrategyTag(c.tag), c.bot) << c.tag.value_or("<none>").toStdString();
    }
}

TEST(BotFillsTest, TradesAndLotsBecomeFillsSortedByTime) {
    api::PositionWire open = position("GLD", -3.0, kBot);
    // The quantity of -3 becomes a sell of 3, and the lot of quantity 0 gives no fill.
    open.lots =
        std::vector<api::PositionLotWire>{{.openedAtMs = 150, .entryPrice = 20.0, .qty = -3.0},
                                          {.openedAtMs = 160, .entryPrice = 21.0, .qty = 0.0}};
    // Untagged, so its lot is left out although it opened before everything else.
    api::PositionWire manual = position("SLV", 1.0);
    manual.lots =
        std::vector<api::PositionLotWire>{{.openedAtMs = 5, .entryPrice = 1.0, .qty = 1.0}};
    const std::vector<api::TradeWire> trades = {
        trade("CLD", "long", 2.0, 100, 70.0, 200, 71.0),
        trade("CLD", "short", 1.0, 300, 72.0, 400, 71.5, QStringLiteral("manual")),
        trade("NGS", "long", 1.0, 50, 3.0, 60, 3.1, std::nullopt),
    };
    const auto fills = botFillsOf(trades, {open, manual});
    // A closed trade gives two fills, the entry and then the opposite side at its close. The CLD
    // long is bought at 100 and sold at 200, and the GLD lot, sold at 150, sorts between them.
    const std::vector<BotFill> expected = {
        {.buy = true, .price = 70.0, .quantity = 2.0, .symbol = "CLD", .timeMs = 100},
        {.buy = false, .price = 20.0, .quantity = 3.0, .symbol = "GLD", .timeMs = 150},
        {.buy = false, .price = 71.0, .quantity = 2.0, .symbol = "CLD", .timeMs = 200},
    };
    EXPECT_EQ(fills, expected);
}

TEST(BotFillsTest, FillsOfOneMomentPriceAndSideMerge) {
    const std::vector<api::TradeWire> trades = {
        trade("CLD", "long", 1.0, 100, 70.0, 200, 71.0),
        trade("CLD", "long", 2.0, 100, 70.0, 300, 71.0),
        trade("CLD", "short", 4.0, 100, 70.0, 300, 69.0),
    };
    const auto fills = botFillsOf(trades, {});
    // Three trades make six fills. The two buys at 100 and 70.0 merge into one of 1 + 2 = 3, which
    // leaves five.
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(
        fills[0],
        (BotFill{.buy = true, .price = 70.0, .quantity = 3.0, .symbol = "CLD", .timeMs = 100}));
    // Same moment and price as the buy, but the other side, so it stays a fill of its own.
    EXPECT_EQ(
        fills[1],
        (BotFill{.buy = false, .price = 70.0, .quantity = 4.0, .symbol = "CLD", .timeMs = 100}));
    EXPECT_EQ(fills[2].timeMs, 200);
    EXPECT_EQ(fills[2].quantity, 1.0);
}

TEST(BotMarksTest, TakeProfitsOfEveryOwnerAndLocksThatDoNotNotify) {
    api::AccountStateWire account;
    auto manual = position("SLV", 1.0, "manual");
    manual.legs = std::vector<api::BracketLegWire>{{.orderId = "tp-hand", .role = "tp"}};
    account.positions = {manual, position("CLD", 1.0, "Strategy:v1"), position("GLD", 2.0, kBot)};
    // The tag "strategyv1" lacks the colon, so o8 neither counts as a bot order nor locks ABC.
    account.orders = {order("o9", "GLD", kBot, "tp"), order("o8", "ABC", "strategyv1")};
    const BotMarks marks = BotMarks::of(account);
    EXPECT_EQ(marks.takeProfits(), QSet<QString>({"tp-hand", "o9"})) << "the hand's legs too";
    EXPECT_EQ(marks.botOrders(), QSet<QString>({"o9"}));
    EXPECT_EQ(marks.held(), QSet<QString>({"GLD"})) << "only the exact prefix is the bot's";
    EXPECT_EQ(marks.locked(), QSet<QString>({"GLD"}));

    // The feed's value notifies only when the marks change.
    core::Observable<BotMarks> feedMarks{marks};
    // GLD is locked already, so the new value equals the old one and set() returns false.
    EXPECT_FALSE(feedMarks.set(feedMarks.value().lock(QStringLiteral("GLD"))));
    EXPECT_TRUE(feedMarks.set(feedMarks.value().lock(QStringLiteral("SLV"))));
    EXPECT_TRUE(feedMarks.value().locks(QStringLiteral("SLV")));
    // A lock does not claim a position: SLV is locked without being held.
    EXPECT_FALSE(feedMarks.value().holds(QStringLiteral("SLV")));
    EXPECT_TRUE(BotMarks().lock(QStringLiteral("X")).locks(QStringLiteral("X")));
}

TEST(BotFillsTest, OnlyTagsThatBeginWithTheBotsPrefixGiveFills) {
    // The three tags fail in different ways: a capital letter, the prefix not at the start, and an
    // empty text.
    const std::vector<api::TradeWire> trades = {
        trade("CLD", "long", 1.0, 100, 70.0, 200, 71.0, QStringLiteral("Strategy:v1")),
        trade("CLD", "long", 1.0, 100, 70.0, 200, 71.0, QStringLiteral("xstrategy:v1")),
        trade("CLD", "long", 1.0, 100, 70.0, 200, 71.0, QString()),
    };
    // Fills of an open position come from its lots, so a net quantity of 2 without lots gives
    // none.
    api::PositionWire noLots = position("GLD", 2.0, kBot);
    EXPECT_TRUE(botFillsOf(trades, {noLots}).empty());
}

}  // namespace
}  // namespace pm::app::strategy
