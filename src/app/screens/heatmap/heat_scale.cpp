#include "app/screens/heatmap/heat_scale.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::screens {

namespace heat_scale {

// How far from flat each step goes, from the outermost band inward.
constexpr std::array<double, 4> kIntensities{1.0, 0.78, 0.58, 0.4};

int blendChannel(int from, int to, double t) {
    // As a colour lerp: the blended value truncated toward zero, kept in 0..255.
    const double value = from + (to - from) * t;
    return std::clamp(static_cast<int>(value), 0, 255);
}

double linearChannel(int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QString boundText(double bound) {
    return i18n::Fmt::current().percent(bound, {.decimals = 0, .signed_ = true});
}

}  // namespace heat_scale

int heatStep(double changePercent) {
    const double x = std::round(changePercent * 100) / 100;
    if (x > 0) {
        return x >= 3 ? 8 : x >= 2 ? 7 : x >= 1 ? 6 : 5;
    }
    if (x < 0) {
        return x <= -3 ? 0 : x <= -2 ? 1 : x <= -1 ? 2 : 3;
    }
    return kFlatHeatStep;  // zero, and a change that is not a number
}

QColor blendColor(const QColor& from, const QColor& to, double t) {
    return QColor(heat_scale::blendChannel(from.red(), to.red(), t),
                  heat_scale::blendChannel(from.green(), to.green(), t),
                  heat_scale::blendChannel(from.blue(), to.blue(), t),
                  heat_scale::blendChannel(from.alpha(), to.alpha(), t));
}

QColor heatColor(int step, const QColor& down, const QColor& flat, const QColor& up) {
    step = std::clamp(step, 0, kHeatStepCount - 1);
    if (step < kFlatHeatStep) {
        return blendColor(flat, down, heat_scale::kIntensities[static_cast<std::size_t>(step)]);
    }
    if (step > kFlatHeatStep) {
        return blendColor(flat, up, heat_scale::kIntensities[static_cast<std::size_t>(8 - step)]);
    }
    return flat;
}

std::array<HeatStepText, kHeatStepCount> heatSteps() {
    const auto& texts = i18n::t().heatmap;
    using heat_scale::boundText;
    const auto range = [&](double from, double to) {
        return texts.range({.from = boundText(from), .to = boundText(to)});
    };
    return {{
        {texts.below({.bound = boundText(-3)}), texts.orLower({.bound = boundText(-3)})},
        {boundText(-3), range(-3, -2)},
        {boundText(-2), range(-2, -1)},
        {boundText(-1), range(-1, 0)},
        {boundText(0), texts.unchanged()},
        {boundText(1), range(0, 1)},
        {boundText(2), range(1, 2)},
        {boundText(3), range(2, 3)},
        {texts.above({.bound = boundText(3)}), texts.orHigher({.bound = boundText(3)})},
    }};
}

HeatPalette HeatPalette::of(const terminal::TerminalTheme& theme, terminal::Brightness brightness) {
    const QColor up = terminal::argb(theme.chart->up);
    const QColor down = terminal::argb(theme.chart->down);
    if (brightness == terminal::Brightness::dark) {
        const QColor black(0, 0, 0);
        return {.up = blendColor(up, black, kDarkShade),
                .down = blendColor(down, black, kDarkShade),
                .flat = terminal::argb(kFlatDark)};
    }
    return {.up = up, .down = down, .flat = terminal::argb(kFlatLight)};
}

double relativeLuminance(const QColor& color) {
    return 0.2126 * heat_scale::linearChannel(color.red()) +
           0.7152 * heat_scale::linearChannel(color.green()) +
           0.0722 * heat_scale::linearChannel(color.blue());
}

QColor HeatPalette::inkOn(const QColor& color) {
    return relativeLuminance(color) > 0.42 ? QColor::fromRgba(0xE6000000) : QColor(Qt::white);
}

QString signedPercent(double changePercent) {
    double hundredths = std::round(changePercent * 100);
    if (hundredths == 0 || !std::isfinite(hundredths) || std::abs(hundredths) > 1e15) {
        hundredths = 0;  // no negative zero; a change that is not a number reads as none
    }
    // The map re-lays its tiles on every poll and hover with mostly the same changes: the texts
    // are kept per format, so ICU formats each value once. Main thread only.
    static const i18n::Fmt* cachedFor = nullptr;
    static QHash<qint64, QString> cache;
    const i18n::Fmt& fmt = i18n::Fmt::current();
    if (cachedFor != &fmt || cache.size() > 4096) {
        cache.clear();
        cachedFor = &fmt;
    }
    const auto key = static_cast<qint64>(hundredths);
    auto found = cache.constFind(key);
    if (found == cache.cend()) {
        found = cache.insert(key, fmt.percent(hundredths / 100, {.decimals = 2, .signed_ = true}));
    }
    return *found;
}

}  // namespace pm::app::screens
