#include "app/strategy/strategy_panel_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/i18n/fmt.h"
#include "strategy_language/syntax_tree.h"

namespace pm::app::strategy {
namespace strategy_panel_model_test {

namespace sl = strategy_language;

sl::NumberPtr number(double value) {
    return std::make_shared<const sl::NumberExpr>(sl::SourcePos{}, value, QString::number(value));
}

sl::InputStatement input(double value, double min, double max) {
    return sl::InputStatement(sl::SourcePos{}, QStringLiteral("len"), sl::SourcePos{},
                              number(value), number(min), number(max));
}

const i18n::Fmt& english() {
    return i18n::Fmt::forLocale(i18n::AppLocale::en);
}

TEST(InputSliderShapes, RangeStepsValueAndEnabledByTheStatement) {
    struct Case {
        const char* name;
        double value, min, max;
        bool whole, enabled;
        double sliderMin, sliderMax;
        std::optional<int> ticks;
        QString text;
    };
    const std::vector<Case> cases = {
        {"whole", 14, 5, 50, true, true, 5, 50, 45, "14"},
        {"tenths", 1.25, 0.5, 2, false, true, 0.5, 2, 15, "1.25"},
        {"too many steps", 100, 0, 5000, true, true, 0, 5000, std::nullopt, "100"},
        {"tenths past 1000 steps", 0.5, 0, 100.5, false, true, 0, 100.5, std::nullopt, "0.50"},
        {"empty range", 3, 3, 3, true, false, 3, 4, 1, "3"},
        {"reversed range", 5, 9, 2, true, false, 9, 10, 1, "9"},
        {"value above max", 80, 5, 50, true, true, 5, 50, 45, "50"},
        {"value below min", -2.5, 0.5, 2, false, true, 0.5, 2, 15, "0.50"},
    };
    for (const Case& c : cases) {
        const InputSliderShape shape = inputSliderShape(input(c.value, c.min, c.max), english());
        EXPECT_EQ(shape.whole, c.whole) << c.name;
        EXPECT_EQ(shape.enabled, c.enabled) << c.name;
        EXPECT_DOUBLE_EQ(shape.min, c.sliderMin) << c.name;
        EXPECT_DOUBLE_EQ(shape.max, c.sliderMax) << c.name;
        EXPECT_EQ(shape.ticks, c.ticks) << c.name;
        EXPECT_EQ(shape.valueText, c.text) << c.name;
        if (c.whole) {  // a whole value has a position of its own
            EXPECT_EQ(shape.numberAt(shape.positionOf(shape.value)), shape.value) << c.name;
        }
    }
}

TEST(InputSliderShapes, PositionsMapBackToNumbersTheInputHolds) {
    const InputSliderShape whole = inputSliderShape(input(14, 5, 50), english());
    EXPECT_EQ(whole.positions(), 45);
    EXPECT_EQ(whole.positionOf(14), 9);
    EXPECT_EQ(whole.numberAt(0), 5);
    EXPECT_EQ(whole.numberAt(45), 50);

    const InputSliderShape tenths = inputSliderShape(input(1.25, 0.5, 2), english());
    EXPECT_NEAR(tenths.numberAt(3), 0.8, 1e-9);

    // A continuous whole slider still passes only whole numbers.
    const InputSliderShape wide = inputSliderShape(input(100, 0, 5000), english());
    EXPECT_EQ(wide.positions(), InputSliderShape::kContinuousPositions);
    for (int position = 0; position <= wide.positions(); position += 37) {
        const double n = wide.numberAt(position);
        EXPECT_EQ(n, std::round(n)) << position;
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 5000);
    }

    const InputSliderShape reversed = inputSliderShape(input(5, 9, 2), english());
    EXPECT_EQ(reversed.numberAt(1), 9) << "a disabled slider stays at min";
    EXPECT_EQ(reversed.positionOf(100), 0);
}

TEST(StrategyPanelModel, UnsavedRowVersionNumbersAndViewNames) {
    EXPECT_TRUE(showsUnsaved(false, true, QStringLiteral("strategy \"x\"")));
    EXPECT_FALSE(showsUnsaved(false, true, QStringLiteral(" \n\t ")));
    EXPECT_FALSE(showsUnsaved(false, true, QString()));
    EXPECT_FALSE(showsUnsaved(true, true, QStringLiteral("strategy \"x\"")));
    EXPECT_FALSE(showsUnsaved(false, false, QStringLiteral("strategy \"x\"")));

    EXPECT_EQ(nextVersionNumber({}), 1);
    std::vector<api::StrategyVersionWire> versions(4);
    for (int i = 0; i < 4; ++i)
        versions[static_cast<std::size_t>(i)].version = 4 - i;
    EXPECT_EQ(nextVersionNumber(versions), 5);

    api::StrategyStatusWire status;
    EXPECT_EQ(tradingVersionOf(status, 5), 4);
    status.tradingVersion = 2;
    EXPECT_EQ(tradingVersionOf(status, 5), 2);
    EXPECT_EQ(tradingVersionOf(std::nullopt, 3), 2);

    EXPECT_EQ(strategyViewName(StrategyView::english), "StrategyView.english");
    EXPECT_EQ(strategyViewName(StrategyView::text), "StrategyView.text");
}

}  // namespace strategy_panel_model_test
}  // namespace pm::app::strategy
