#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "chart/chart_format.h"
#include "chart/chart_strings.h"

namespace pm::chart {

// The base style of every chart label; the label cache turns it into fonts.
struct ChartTextStyle {
    std::uint32_t color = 0xB3000000;
    std::optional<double> size = 11.0;
    std::optional<QString> fontFamily;

    friend bool operator==(const ChartTextStyle&, const ChartTextStyle&) = default;
};

class ChartTheme;
using ChartThemePtr = std::shared_ptr<const ChartTheme>;

// Everything the chart paints that is not data: colours (ARGB), the base text style, the axis
// and legend sizes, the words and the number format. Immutable and shared; held by a
// shared_ptr, since withTextScale(1.0) answers the theme itself. Optional colours stay empty
// here and are resolved by each reader's fallback at the moment of use.
class ChartTheme : public std::enable_shared_from_this<ChartTheme> {
  public:
    ChartStringsPtr strings = ChartStrings::defaults();
    ChartFormatPtr format = ChartFormat::defaults();
    std::uint32_t up = 0xFF2E7D32;
    std::uint32_t down = 0xFFC62828;
    std::uint32_t upBody = 0xFF2E7D32;
    std::uint32_t downBody = 0xFFC62828;
    std::uint32_t upMuted = 0xCC2E7D32;  // up at 80 %
    std::uint32_t grid = 0x1F000000;
    std::uint32_t text = 0xB3000000;
    std::uint32_t crosshair = 0x8A000000;
    std::uint32_t plotFast = 0xFF1565C0;
    std::uint32_t plotSlow = 0xFF6D4C41;
    std::uint32_t plotRsi = 0xFF6A1B9A;
    std::uint32_t volumeUp = 0x662E7D32;
    std::uint32_t volumeDown = 0x66C62828;
    std::uint32_t orderLine = 0xFF1565C0;
    std::uint32_t takeProfit = 0xFF2E7D32;
    std::uint32_t stopLoss = 0xFFC62828;
    std::uint32_t ghost = 0xFFF9A825;
    std::uint32_t addStopLoss = 0xFFFF9800;
    std::uint32_t background = 0xFFFFFFFF;
    ChartTextStyle textStyle;
    double priceAxisWidth = 76;
    double timeAxisHeight = 22;
    std::optional<std::uint32_t> pillBackground;      // else background
    std::optional<std::uint32_t> axisLine;            // else grid
    std::optional<std::uint32_t> panel;               // else background
    std::optional<std::uint32_t> textStrong;          // else text
    std::optional<std::uint32_t> textSoft;            // else text
    std::optional<std::uint32_t> legendUp;            // else up
    std::optional<std::uint32_t> legendDown;          // else down
    std::optional<std::uint32_t> lastPriceText;       // else white
    std::optional<std::uint32_t> plotPill;            // set: study value pills are painted
    std::optional<std::uint32_t> crosshairLabel;      // else panel, then background
    std::optional<std::uint32_t> crosshairLabelText;  // else textStrong, then text
    std::optional<std::uint32_t> watermark;           // unset: no watermark
    std::optional<std::uint32_t> buyMarker;           // else up
    std::optional<std::uint32_t> sellMarker;          // else down
    std::optional<std::uint32_t> sellChip;            // else down
    std::optional<std::uint32_t> buyChip;             // else up
    std::uint32_t chipText = 0xFFFFFFFF;
    std::optional<QString> fontFamily;        // else the text style's own family
    std::optional<QString> numberFontFamily;  // else fontFamily
    double legendTitleSize = 13;
    double labelSize = 12;
    double chipTextSize = 13;
    double badgeSize = 10.5;

    static const ChartThemePtr& defaults();

    // A copy with other words and number format.
    ChartThemePtr withText(ChartStringsPtr strings, ChartFormatPtr format) const;
    // This very theme for a scale of exactly 1.0; else a copy with the text and axis sizes
    // scaled.
    ChartThemePtr withTextScale(double scale) const;
    // A copy with the two font families.
    ChartThemePtr withFonts(std::optional<QString> fontFamily,
                            std::optional<QString> numberFontFamily) const;

    // The text style with fontFamily applied when one is set.
    ChartTextStyle resolvedTextStyle() const;
    // The background with alpha 0.8 (replaced, not multiplied), behind legend texts.
    std::uint32_t resolvedLegendBackdrop() const;

  private:
    struct CopyArgs {
        std::optional<QString> fontFamily;
        std::optional<QString> numberFontFamily;
        ChartFormatPtr format;
        ChartStringsPtr strings;
        double scale = 1.0;
    };
    // The one copy operation: sizes scaled, and the text style always given a definite size.
    ChartThemePtr copy(const CopyArgs& args) const;
};

// A colour with its alpha replaced by `opacity` (0..1).
std::uint32_t withOpacity(std::uint32_t argb, double opacity);

}  // namespace pm::chart
