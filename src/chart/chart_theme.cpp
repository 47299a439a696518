/*
 * Builds changed themes without touching the original: apart from a scale of exactly 1.0, the
 * with-methods go through one private copy, which clones the theme and overwrites fonts, words,
 * format and sizes. The resolved getters derive their values from the stored fields on each call,
 * and withOpacity swaps the alpha byte of an ARGB colour.
 */
#include "chart/chart_theme.h"

#include <algorithm>
#include <cmath>

namespace pm::chart {

const ChartThemePtr& ChartTheme::defaults() {
    static const ChartThemePtr theme = std::make_shared<const ChartTheme>();
    return theme;
}

// Both font families are overwritten even when empty, so a caller that wants to keep them must
// pass the current ones; a null format or strings keeps the old. Scaling starts from the current
// sizes, so it compounds: 1.5 and then 2.0 gives three times the size.
ChartThemePtr ChartTheme::copy(const CopyArgs& args) const {
    auto theme = std::make_shared<ChartTheme>(*this);
    theme->fontFamily = args.fontFamily;
    theme->numberFontFamily = args.numberFontFamily;
    if (args.format) {
        theme->format = args.format;
    }
    if (args.strings) {
        theme->strings = args.strings;
    }
    const double s = args.scale;
    theme->textStyle.size = textStyle.size.value_or(11.0) * s;
    theme->priceAxisWidth = priceAxisWidth * s;
    theme->timeAxisHeight = timeAxisHeight * s;
    theme->legendTitleSize = legendTitleSize * s;
    theme->labelSize = labelSize * s;
    theme->chipTextSize = chipTextSize * s;
    theme->badgeSize = badgeSize * s;
    return theme;
}

ChartThemePtr ChartTheme::withText(ChartStringsPtr newStrings, ChartFormatPtr newFormat) const {
    return copy({.fontFamily = fontFamily,
                 .numberFontFamily = numberFontFamily,
                 .format = std::move(newFormat),
                 .strings = std::move(newStrings)});
}

ChartThemePtr ChartTheme::withTextScale(double scale) const {
    if (scale == 1.0) {
        // Throws std::bad_weak_ptr if no shared_ptr owns this theme.
        return shared_from_this();
    }
    return copy({.fontFamily = fontFamily, .numberFontFamily = numberFontFamily, .scale = scale});
}

ChartThemePtr ChartTheme::withFonts(std::optional<QString> newFontFamily,
                                    std::optional<QString> newNumberFontFamily) const {
    return copy({.fontFamily = std::move(newFontFamily),
                 .numberFontFamily = std::move(newNumberFontFamily)});
}

ChartTextStyle ChartTheme::resolvedTextStyle() const {
    ChartTextStyle style = textStyle;
    if (fontFamily.has_value()) {
        style.fontFamily = fontFamily;
    }
    return style;
}

std::uint32_t ChartTheme::resolvedLegendBackdrop() const {
    return withOpacity(background, 0.8);
}

std::uint32_t withOpacity(std::uint32_t argb, double opacity) {
    // NaN is caught first because clamp would pass it on to lround. An opacity of 0.8 gives 204,
    // so 0xFFFFFFFF becomes 0xCCFFFFFF.
    const double clamped = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    const auto alpha = static_cast<std::uint32_t>(std::lround(clamped * 255.0));
    return (alpha << 24) | (argb & 0x00FFFFFFu);
}

}  // namespace pm::chart
