#include "app/strategy/strategy_panel_model.h"

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "strategy_language/syntax_tree.h"

namespace pm::app::strategy {

namespace {

bool isWholeNumber(double value) {
    return std::isfinite(value) && std::floor(value) == value;
}

double numberOrZero(const strategy_language::NumberPtr& number) {
    return number && std::isfinite(number->value) ? number->value : 0.0;
}

// A step count that an int holds: kMaxTicks + 1 stands for "too many".
int cappedSteps(double steps) {
    if (!std::isfinite(steps) || steps > InputSliderShape::kMaxTicks)
        return InputSliderShape::kMaxTicks + 1;
    return static_cast<int>(std::lround(std::max(steps, 0.0)));
}

}  // namespace

QString strategyViewName(StrategyView view) {
    return view == StrategyView::english ? QStringLiteral("StrategyView.english")
                                         : QStringLiteral("StrategyView.text");
}

std::int64_t nextVersionNumber(const std::vector<api::StrategyVersionWire>& versions) {
    return versions.empty() ? 1 : versions.front().version + 1;
}

bool showsUnsaved(bool closed, bool dirty, const QString& text) {
    return !closed && dirty && !text.trimmed().isEmpty();
}

std::int64_t tradingVersionOf(const std::optional<api::StrategyStatusWire>& status,
                              std::int64_t pendingVersion) {
    if (status && status->tradingVersion)
        return *status->tradingVersion;
    return pendingVersion - 1;
}

int InputSliderShape::positions() const {
    if (!enabled)
        return 1;
    return ticks ? std::max(*ticks, 1) : kContinuousPositions;
}

int InputSliderShape::positionOf(double number) const {
    if (!enabled || !(max > min) || !std::isfinite(number))
        return 0;
    const double share = (std::clamp(number, min, max) - min) / (max - min);
    return static_cast<int>(std::lround(share * positions()));
}

double InputSliderShape::numberAt(int position) const {
    if (!enabled)
        return min;
    const double share = static_cast<double>(std::clamp(position, 0, positions())) / positions();
    const double number = std::clamp(min + share * (max - min), min, max);
    return whole ? std::round(number) : number;
}

InputSliderShape inputSliderShape(const strategy_language::InputStatement& input,
                                  const i18n::Fmt& fmt) {
    InputSliderShape shape;
    shape.name = input.name;
    const double min = numberOrZero(input.min);
    const double max = numberOrZero(input.max);
    const double value =
        input.value && std::isfinite(input.value->value) ? input.value->value : min;
    shape.whole = isWholeNumber(min) && isWholeNumber(max) && isWholeNumber(value);
    shape.min = min;
    shape.enabled = max > min;
    // A reversed range is the checker's error to report; here it must only not fail, and
    // std::clamp must never see hi < lo.
    shape.max = shape.enabled ? max : min + 1;
    shape.value = shape.enabled ? std::clamp(value, min, max) : min;
    const int steps =
        cappedSteps(shape.whole ? shape.max - shape.min : 10 * (shape.max - shape.min));
    if (steps <= InputSliderShape::kMaxTicks)
        shape.ticks = steps;
    shape.valueText = fmt.number(shape.value, shape.whole ? 0 : 2);
    return shape;
}

}  // namespace pm::app::strategy
