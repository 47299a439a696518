// What a rebalance could not bring to its share reads on the last rebalance card, as the trader
// reads it from the floor's event: a holding that its position limit or the margin left for it
// holds below what its share buys, on entering and again when a later rebalance keeps it there;
// a pick whose share buys no contract, with its share and the price of one, its share going to
// the other pick; and a resize line measured against the holding's target.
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
    startBot(
        QStringLiteral("strategy \"Coffee\"\nuniverse COF\ncap 60000\n"
                       "score close - close[1]\npick top 1\nrebalance hourly\n"));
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

class MarginCard : public BotOnTheFloor {
  protected:
    MarginCard() : BotOnTheFloor({{"COF", {185, 190}}, {"CRN", {470, 480}}, {"WHT", {615, 620}}}) {}
};

// A third of 100,000 each: CRN (69 at 480) and WHT (53 at 620) are at their shares; COF, whose
// margin of 600 a contract is over three times its price of 190, takes the margin they leave:
// 69, worth 13,110 of its 33,333.
TEST_F(MarginCard, AHoldingTheMarginHoldsBelowItsShareSaysHowMuchOfItTheMarginPaysFor) {
    startBot(
        QStringLiteral("strategy \"Farm\"\nuniverse COF, CRN, WHT\nscore close - close[1]\n"
                       "pick top 3\nrebalance hourly\n"));
    advanceTo(kTenMs + 1000);
    look();
    ASSERT_TRUE(positionOf("COF"));
    EXPECT_EQ(positionOf("COF")->netQty, 69);
    EXPECT_EQ(positionOf("CRN")->netQty, 69);
    EXPECT_EQ(positionOf("WHT")->netQty, 53);
    const QString line = QStringLiteral(
        "COF not at its share: the margin left for it pays for 39% of its share, at 600 ZLD a "
        "contract");
    app::strategy::LastRebalanceText card = lastRebalance();
    EXPECT_EQ(card.sentence,
              "Rebalanced: ranked 3 contracts, picked COF, CRN and WHT, bought COF, CRN and WHT");
    ASSERT_EQ(card.lines.size(), 1u);
    EXPECT_EQ(card.lines[0].text, line);

    // Kept at 11:00, each is at its share again, COF as far as the margin pays.
    advanceTo(kTenMs + 60 * kMinute + 1000);
    look();
    EXPECT_EQ(positionOf("COF")->netQty, 69);
    card = lastRebalance();
    EXPECT_EQ(card.sentence,
              "Rebalanced: ranked 3 contracts, picked COF, CRN and WHT, bought and sold nothing");
    ASSERT_EQ(card.lines.size(), 1u);
    EXPECT_EQ(card.lines[0].text, line);
}

class ShareCard : public BotOnTheFloor {
  protected:
    ShareCard() : BotOnTheFloor({{"BTC", {42'000, 42'500}}, {"NDQ", {16'700, 16'800}}}) {}
};

// Half of the cap of 20,000 buys no BTC at 42,500: BTC is skipped with its share and the price of
// one, and its share goes to NDQ, whose 20,000 buys one at 16,800.
TEST_F(ShareCard, APickWhoseShareBuysNoContractSaysSoWithThePriceOfOne) {
    startBot(
        QStringLiteral("strategy \"Dear\"\nuniverse BTC, NDQ\ncap 20000\n"
                       "score close - close[1]\npick top 2\nrebalance hourly\n"));
    advanceTo(kTenMs + 1000);
    look();
    EXPECT_FALSE(positionOf("BTC"));
    ASSERT_TRUE(positionOf("NDQ"));
    EXPECT_EQ(positionOf("NDQ")->netQty, 1);
    const app::strategy::LastRebalanceText card = lastRebalance();
    EXPECT_EQ(card.sentence, "Rebalanced: ranked 2 contracts, picked BTC and NDQ, bought NDQ");
    ASSERT_EQ(card.lines.size(), 1u);
    EXPECT_EQ(card.lines[0].text,
              "BTC skipped: its share, 10,000 ZLD, buys less than one contract at 42,500");
    EXPECT_EQ(picks(), (QStringList{
                           "BTC: skipped, its share, 10,000 ZLD, buys less than one contract at "
                           "42,500",
                           "NDQ: held",
                       }));
}

using ResizeCard = BotRebalanceCard;

// COF on a cap of 20,000 with a resize line of 20%: 105 at 190. At 230 its target is 86, and the
// 105 it holds are 19 off it, more than a fifth of the target (though less than a fifth of the
// holding): the 11:00 rebalance sells it down to 86. At 240 its target is 83, which the 86 are
// within a fifth of: the 12:00 rebalance keeps them, and the card says nothing of it.
TEST_F(ResizeCard, AResizeLineIsMeasuredAgainstTheTarget) {
    startBot(
        QStringLiteral("strategy \"Coffee\"\nuniverse COF\ncap 20000\nscore close\npick top 1\n"
                       "rebalance hourly\nresize when off by 20%\n"));
    advanceTo(kTenMs + 1000);
    look();
    ASSERT_TRUE(positionOf("COF"));
    EXPECT_EQ(positionOf("COF")->netQty, 105);

    advanceTo(kTenMs + 30 * kMinute);
    print(QStringLiteral("COF"), 230);
    advanceTo(kTenMs + 60 * kMinute + 1000);
    look();
    EXPECT_EQ(positionOf("COF")->netQty, 86);
    app::strategy::LastRebalanceText card = lastRebalance();
    EXPECT_EQ(card.sentence, "Rebalanced: ranked 1 contract, picked COF, sold COF");
    EXPECT_TRUE(card.lines.empty()) << card.lines[0].text.toStdString();

    advanceTo(kTenMs + 90 * kMinute);
    print(QStringLiteral("COF"), 240);
    advanceTo(kTenMs + 120 * kMinute + 1000);
    look();
    EXPECT_EQ(positionOf("COF")->netQty, 86);
    card = lastRebalance();
    EXPECT_EQ(card.sentence, "Rebalanced: ranked 1 contract, picked COF, bought and sold nothing");
    EXPECT_TRUE(card.lines.empty()) << card.lines[0].text.toStdString();
}

}  // namespace bot_rebalance_card_test
}  // namespace pm::test
