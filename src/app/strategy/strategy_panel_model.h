#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"

namespace pm::app::i18n {
class Fmt;
}

namespace pm::strategy_language {
struct InputStatement;
}

// What the strategy panel decides before it draws: the view it shows, the number of the next
// saved version, whether the unsaved row shows, and how an input maps onto a slider.
namespace pm::app::strategy {

// The panel's two views: the rules in plain language, or the text.
enum class StrategyView { english, text };

// "StrategyView.english", "StrategyView.text".
QString strategyViewName(StrategyView view);

// The newest saved version's number plus 1 (versions come newest first), or 1 without one.
std::int64_t nextVersionNumber(const std::vector<api::StrategyVersionWire>& versions);

// The unsaved row shows while the feature is open, the draft differs from the saved text and the
// draft holds more than white space.
bool showsUnsaved(bool closed, bool dirty, const QString& text);

// The version a pending one replaces: the one the status says trades, else the one before it.
std::int64_t tradingVersionOf(const std::optional<api::StrategyStatusWire>& status,
                              std::int64_t pendingVersion);

// An input statement as a slider. QSlider holds integers: a whole input has one position per
// whole number, a tenths input one per tenth, and one with more than 1000 steps moves over
// 0..kContinuousPositions. An input whose range is empty or reversed shows a disabled slider over
// min..min + 1 with its value at min.
struct InputSliderShape {
    static constexpr int kMaxTicks = 1000;
    static constexpr int kContinuousPositions = 10'000;

    QString name;
    bool whole = false;
    bool enabled = false;
    double min = 0;
    double max = 1;
    // The number of steps, none for a continuous slider.
    std::optional<int> ticks;
    // The value clamped to min..max (to min when the range is empty).
    double value = 0;
    QString valueText;

    // The slider's range is 0..positions().
    int positions() const;
    int positionOf(double number) const;
    // The number a position stands for: whole numbers for a whole input.
    double numberAt(int position) const;
};

InputSliderShape inputSliderShape(const strategy_language::InputStatement& input,
                                  const i18n::Fmt& fmt);

}  // namespace pm::app::strategy
