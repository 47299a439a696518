#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string_view>

#include "market/bar_series.h"

namespace pm::chart {

// The chart types in value order: the order of the saved names and of the type menu.
enum class ChartType {
    bars,
    candles,
    hollowCandles,
    volumeCandles,
    line,
    lineWithMarkers,
    stepLine,
    area,
    hlcArea,
    baseline,
    columns,
    highLow,
    volumeFootprint,
    tpo,
    sessionVolumeProfile,
    heikinAshi,
    renko,
    lineBreak,
    kagi,
    pointAndFigure,
};

inline constexpr int kChartTypeCount = 20;

// Every type in value order.
const std::array<ChartType, kChartTypeCount>& allChartTypes();

// The value name ("hollowCandles"), as saved.
std::string_view nameOf(ChartType type);
// The English display name ("Hollow candles").
QString englishName(ChartType type);
// "ChartType.renko".
QString toString(ChartType type);

// Types that draw one price per bar as a line or columns; price auto-fit reads their line
// source instead of highs and lows. hlcArea and highLow draw lines but are not among them.
bool isLineLike(ChartType type);

// Whether the type shows derived bars (Heikin Ashi and the four box charts).
bool hasTransform(ChartType type);

// Which price of a bar a line-like chart draws.
enum class PriceSource { open, high, low, close, hl2, hlc3, ohlc4 };

inline constexpr int kPriceSourceCount = 7;
const std::array<PriceSource, kPriceSourceCount>& allPriceSources();
std::string_view nameOf(PriceSource source);

// That price of bar `index`; the caller checks the index against the series length.
double priceOf(PriceSource source, const market::BarSeries& series, int index);

}  // namespace pm::chart
