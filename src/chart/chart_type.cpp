/*
 * Answers questions about chart types and price sources from constant tables indexed by the enum
 * value. The names, the display text and the two type flags come from one row per type, so the
 * lookups cannot disagree about which type they describe. Price sources have a name table of their
 * own, and priceOf computes the chosen price from a bar series. The table lookups check no range,
 * so an enum value must be valid before it gets here.
 */
#include "chart/chart_type.h"

namespace pm::chart {

namespace {

struct TypeInfo {
    std::string_view name;
    const char* english;
    bool lineLike;
    bool transform;
};

// Rows must stand in the order of the ChartType enumerators, since info() uses the value as the
// index: renko is value 16 and so reads the seventeenth row. A row too many fails to compile, but
// a missing one compiles and leaves the last row with an empty name and a null display text.
constexpr std::array<TypeInfo, kChartTypeCount> kTypes{{
    {"bars", "Bars", false, false},
    {"candles", "Candles", false, false},
    {"hollowCandles", "Hollow candles", false, false},
    {"volumeCandles", "Volume candles", false, false},
    {"line", "Line", true, false},
    {"lineWithMarkers", "Line with markers", true, false},
    {"stepLine", "Step line", true, false},
    {"area", "Area", true, false},
    {"hlcArea", "HLC area", false, false},
    {"baseline", "Baseline", true, false},
    {"columns", "Columns", true, false},
    {"highLow", "High-low", false, false},
    {"volumeFootprint", "Volume footprint", false, false},
    {"tpo", "Time price opportunity", false, false},
    {"sessionVolumeProfile", "Session volume profile", false, false},
    {"heikinAshi", "Heikin Ashi", false, true},
    {"renko", "Renko", false, true},
    {"lineBreak", "Line break", false, true},
    {"kagi", "Kagi", false, true},
    {"pointAndFigure", "Point & figure", false, true},
}};

const TypeInfo& info(ChartType type) {
    return kTypes[static_cast<std::size_t>(type)];
}

// Same order as the PriceSource enumerators; hlc3 has value 5 and reads the sixth name.
constexpr std::array<std::string_view, kPriceSourceCount> kSourceNames{
    "open", "high", "low", "close", "hl2", "hlc3", "ohlc4"};

}  // namespace

const std::array<ChartType, kChartTypeCount>& allChartTypes() {
    // Filled once, on the first call. The cast from a counter relies on the enumerators running
    // from 0 without gaps.
    static const auto types = [] {
        std::array<ChartType, kChartTypeCount> all{};
        for (int i = 0; i < kChartTypeCount; ++i) {
            all[static_cast<std::size_t>(i)] = static_cast<ChartType>(i);
        }
        return all;
    }();
    return types;
}

std::string_view nameOf(ChartType type) {
    return info(type).name;
}

QString englishName(ChartType type) {
    return QString::fromUtf8(info(type).english);
}

QString toString(ChartType type) {
    return QStringLiteral("ChartType.") + QString::fromUtf8(nameOf(type));
}

bool isLineLike(ChartType type) {
    return info(type).lineLike;
}

bool hasTransform(ChartType type) {
    return info(type).transform;
}

const std::array<PriceSource, kPriceSourceCount>& allPriceSources() {
    static constexpr std::array<PriceSource, kPriceSourceCount> sources{
        PriceSource::open, PriceSource::high, PriceSource::low,  PriceSource::close,
        PriceSource::hl2,  PriceSource::hlc3, PriceSource::ohlc4};
    return sources;
}

std::string_view nameOf(PriceSource source) {
    return kSourceNames[static_cast<std::size_t>(source)];
}

// With open 9, high 12, low 8 and close 13, hl2 gives 10, hlc3 gives 11 and ohlc4 gives 10.5.
double priceOf(PriceSource source, const market::BarSeries& series, int index) {
    switch (source) {
        case PriceSource::open:
            return series.open(index);
        case PriceSource::high:
            return series.high(index);
        case PriceSource::low:
            return series.low(index);
        case PriceSource::close:
            return series.close(index);
        case PriceSource::hl2:
            return (series.high(index) + series.low(index)) / 2;
        case PriceSource::hlc3:
            return (series.high(index) + series.low(index) + series.close(index)) / 3;
        case PriceSource::ohlc4:
            return (series.open(index) + series.high(index) + series.low(index) +
                    series.close(index)) /
                   4;
    }
    // Reached only for a value outside the enumerators, which then counts as close.
    return series.close(index);
}

}  // namespace pm::chart
