/*
 * Supplies the chart type menu with names, groups and the list of types on offer. Names come from
 * the translations with an English fallback, while groups and the offered list are fixed in code.
 * A type left out of the offered list still has a name and a group.
 */
#include "app/terminal/chart_controls/chart_type_menu.h"

#include "app/i18n/translations.h"

namespace pm::app::terminal::chart_controls {

using chart::ChartType;

QString chartTypeName(const i18n::Translations& t, ChartType type) {
    // The key is put together at run time, so the compiler cannot notice a missing text; the
    // lookup then comes back empty and the English name is used. A change to what nameOf returns
    // also changes the key looked up here.
    const QString key = QStringLiteral("chart.types.") + QLatin1String(chart::nameOf(type));
    const std::optional<i18n::TextValue> value = t[key];
    return value ? value->text() : chart::englishName(type);
}

int chartTypeGroup(ChartType type) {
    switch (type) {
        case ChartType::bars:
        case ChartType::candles:
        case ChartType::hollowCandles:
        case ChartType::volumeCandles:
            return 0;
        case ChartType::line:
        case ChartType::lineWithMarkers:
        case ChartType::stepLine:
            return 1;
        case ChartType::area:
        case ChartType::hlcArea:
        case ChartType::baseline:
            return 2;
        case ChartType::columns:
        case ChartType::highLow:
            return 3;
        case ChartType::volumeFootprint:
        case ChartType::tpo:
        case ChartType::sessionVolumeProfile:
            return 4;
        case ChartType::heikinAshi:
        case ChartType::renko:
        case ChartType::lineBreak:
        case ChartType::kagi:
        // The five derived types leave the switch and share the final group, 5, which is also what
        // a type without a case would get.
        case ChartType::pointAndFigure:
            break;
    }
    return 5;
}

const std::vector<ChartType>& offeredChartTypes() {
    // The list is built on the first call, with initialisation that is thread-safe in C++, and
    // each later call returns a reference to the same vector.
    static const std::vector<ChartType> offered = [] {
        std::vector<ChartType> out;
        for (const ChartType type : chart::allChartTypes()) {
            if (type != ChartType::volumeFootprint)
                out.push_back(type);
        }
        return out;
    }();
    return offered;
}

}  // namespace pm::app::terminal::chart_controls
