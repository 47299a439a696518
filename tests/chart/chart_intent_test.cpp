/*
 * Pins the text, equality and hashing of ChartIntent, a value that converts implicitly from each
 * of the intent classes used here. One test runs a table of intents through toString and compares
 * exact text. The other compares intents pair by pair, then puts some in an unordered_set, where
 * equality and hash must agree for the size to come out right.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "chart/chart_intent.h"

using namespace pm::chart;

TEST(ChartIntentTest, TextForms) {
    // Whole prices are given as integers on purpose of the check: 100 must print as 100.0, while
    // 0.1 stays 0.1. The "Instance of" rows carry no field values, so the id "rsi-1" does not show
    // up in its text.
    const struct {
        ChartIntent intent;
        const char* text;
    } cases[] = {
        {BracketDragged{BracketKind::takeProfit, 101.5},
         "BracketDragged(BracketKind.takeProfit, 101.5)"},
        {LineDragged{"order:7", 100}, "LineDragged(order:7, 100.0)"},
        {OrderGhostCommitted{OrderSideLabel::sell, 100, 90, 105},
         "OrderGhostCommitted(OrderSideLabel.sell, 100.0, tp=90.0, sl=105.0)"},
        {QuickMarket::buy, "QuickMarket(OrderSideLabel.buy)"},
        {PositionClose{"ZLDUSD"}, "PositionClose(ZLDUSD)"},
        {PositionReverse{"ZLDUSD"}, "PositionReverse(ZLDUSD)"},
        {OrderClose{"order:1"}, "OrderClose(order:1)"},
        {OrderBracketCleared{"order:1", BracketKind::stopLoss},
         "OrderBracketCleared(order:1, BracketKind.stopLoss)"},
        {OrderBracketDragged{"order:1", BracketKind::takeProfit, 0.1},
         "OrderBracketDragged(order:1, BracketKind.takeProfit, 0.1)"},
        {BracketCleared::takeProfit, "BracketCleared(BracketKind.takeProfit)"},
        {QuickQtyTapped{QRectF(QPointF(1, 2), QPointF(30.5, 40))},
         "QuickQtyTapped(Rect.fromLTRB(1.0, 2.0, 30.5, 40.0))"},
        {ChartStyleChanged::instance, "Instance of 'ChartStyleChanged'"},
        {IndicatorsChanged::instance, "Instance of 'IndicatorsChanged'"},
        {IndicatorSettingsRequested("rsi-1"), "Instance of 'IndicatorSettingsRequested'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.intent), c.text);
    }
}

TEST(ChartIntentTest, EqualityNeedsTheSameClassAndFields) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ChartIntent line = LineDragged{"order:1", 100};
    EXPECT_EQ(line, ChartIntent(LineDragged{"order:1", 100}));
    EXPECT_NE(line, ChartIntent(LineDragged{"order:1", 100.25}));
    // Both hold the same string, so only the class tells them apart.
    EXPECT_NE(ChartIntent(OrderClose{"order:1"}), ChartIntent(PositionClose{"order:1"}));
    EXPECT_NE(ChartIntent(PositionClose{"A"}), ChartIntent(PositionReverse{"A"}));
    // NaN never equals itself, so the same id with a NaN price still gives two different intents.
    // A bytewise comparison would fail here.
    EXPECT_NE(ChartIntent(LineDragged{"a", nan}), ChartIntent(LineDragged{"a", nan}));
    EXPECT_EQ(ChartIntent(BracketDragged{BracketKind::stopLoss, 0.0}),
              ChartIntent(BracketDragged{BracketKind::stopLoss, -0.0}));
    // The two zeros compare equal but differ in their sign bit. The hash has to treat them as one
    // value, or a hashed container could keep equal intents twice.
    EXPECT_EQ(hashOf(BracketDragged{BracketKind::stopLoss, 0.0}),
              hashOf(BracketDragged{BracketKind::stopLoss, -0.0}));
    EXPECT_EQ(ChartIntent(QuickMarket::buy), ChartIntent(QuickMarket::buy));
    EXPECT_NE(ChartIntent(QuickMarket::buy), ChartIntent(QuickMarket::sell));
    EXPECT_EQ(ChartIntent(ChartStyleChanged::instance), ChartIntent(ChartStyleChanged{}));
    EXPECT_NE(ChartIntent(ChartStyleChanged::instance), ChartIntent(IndicatorsChanged::instance));

    const IndicatorSettingsRequested first("vol");
    const IndicatorSettingsRequested copy = first;
    EXPECT_EQ(ChartIntent(first), ChartIntent(copy));
    // A copy equals its source, yet a second request built from the same "vol" does not: the id
    // alone does not make two requests equal.
    EXPECT_NE(ChartIntent(first), ChartIntent(IndicatorSettingsRequested("vol")));

    // Four entries, two distinct values: the LineDragged built anew collapses into line, and the
    // second sell into the first.
    std::unordered_set<ChartIntent> set{line, ChartIntent(LineDragged{"order:1", 100}),
                                        QuickMarket::sell, QuickMarket::sell};
    EXPECT_EQ(set.size(), 2u);
}
