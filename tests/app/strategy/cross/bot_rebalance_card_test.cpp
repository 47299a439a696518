// What a rebalance could not bring to its share reads on the last rebalance card, as the trader
// reads it from the floor's event: a holding that its position limit holds below what its share
// buys, on entering and again when a later rebalance keeps it there.
#include "bot_floor_fixture.h"

namespace pm::test {
namespace bot_rebalance_card_test {

constexpr std::int64_t kMinute = 60'000;

class BotRebalanceCard : public BotOnTheFloor {
  protected:
    BotRebalanceCard() : BotOnTheFloor({{"COF", {185, 190}}}) {}
};

// COF alone on a cap of 60,000: its share buys 315 at 190, its position limit holds it to 150.
TEST_F(BotRebalanceCard, AHoldingItsPositionLimitHoldsBelowItsShareSaysSo) {
    controller->edit(
        QStringLiteral("strategy \"Coffee\"\nuniverse COF\ncap 60000\n"
                       "score close - close[1]\npick top 1\nrebalance hourly\n"));
    runTask(controller->save(QStringLiteral("first")));
    runTask(controller->start());
    advanceTo(kTenMs + 1000);
    look();
    ASSERT_TRUE(positionOf("COF"));
    EXPECT_EQ(positionOf("COF")->netQty, 150);
    app::strategy::LastRebalanceText card = lastRebalance();
    EXPECT_EQ(card.sentence, "Rebalanced: ranked 1 contract, picked COF, bought COF");
    ASSERT_EQ(card.lines.size(), 1u);
    EXPECT_EQ(card.lines[0].text, "COF not at its share: held to its position limit");

    // Kept at 11:00, it stays at the limit, and the card says why it did not grow.
    advanceTo(kTenMs + 60 * kMinute + 1000);
    look();
    EXPECT_EQ(positionOf("COF")->netQty, 150);
    card = lastRebalance();
    EXPECT_EQ(card.sentence, "Rebalanced: ranked 1 contract, picked COF, bought and sold nothing");
    ASSERT_EQ(card.lines.size(), 1u);
    EXPECT_EQ(card.lines[0].text, "COF not at its share: held to its position limit");
}

}  // namespace bot_rebalance_card_test
}  // namespace pm::test
