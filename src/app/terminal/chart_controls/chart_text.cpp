/*
 * Builds the two bundles the chart paints text from: number symbols and words, both in the
 * trader's language. Number symbols are found by formatting sample values and cutting the digits
 * away, so they follow what the formatter really writes. Fixed words are read once when the bundle
 * is built, while sentences with a parameter are callbacks that look up their text on each call. A
 * bundle therefore belongs to the translations and formatter it was built from, and another
 * language needs a new one.
 */
#include "app/terminal/chart_controls/chart_text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <memory>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/terminal/chart_controls/chart_type_menu.h"
#include "app/terminal/chart_controls/study_labels.h"

namespace pm::app::terminal::chart_controls {

using chart::ChartEditKind;

namespace {

// U+200E is invisible and has strong left-to-right direction, so it steers the layout of
// neighbouring text without changing what is seen.
const QChar kLeftToRightMark(0x200E);

QDateTime localMidnight(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::LocalTime);
}

}  // namespace

chart::ChartFormatPtr chartFormatOf(const i18n::Translations& t, const i18n::Fmt& fmt) {
    auto format = std::make_shared<chart::ChartFormat>();
    // Only ASCII digits are cut away. "1,234.5" splits into "", ",", "." and "", which puts the
    // group separator at index 1 and the decimal one at index 2; "1234.5" gives "", "." and "".
    // Text in other digits is not split at them and so takes the fallback below.
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QStringList pieces = fmt.number(1234.5, 1).split(digits);
    // A locale that writes 1234.5 without a group separator gives only three pieces; the
    // formatter's own symbols stand in then.
    if (pieces.size() >= 4) {
        format->group = pieces[1];
        format->decimal = pieces[2];
    } else {
        format->group = fmt.groupSeparator();
        format->decimal = fmt.decimalSeparator();
    }
    format->secondaryGroupSize = fmt.secondaryGroupSize();
    format->minus = fmt.minusSign();
    format->plus = fmt.plusSign();
    // Splitting at the digit leaves what stands before and after it: "1%" gives an empty prefix
    // and "%" as suffix, "%1" the reverse. Any space between digit and sign stays in its affix.
    const QStringList percent = fmt.percent(1, {.decimals = 0}).split(u'1');
    format->percentPrefix = percent.first();
    format->percentSuffix = percent.last();
    const auto& units = t.chart.compactUnits;
    // The order is ascending, from thousand to trillion; the position in the list is all that
    // tells the suffixes apart.
    format->compactSuffixes = {units.thousand(), units.million(), units.billion(),
                               units.trillion()};
    return format;
}

chart::ChartStringsPtr chartStringsOf(const i18n::Translations& t, const i18n::Fmt& fmt) {
    auto s = std::make_shared<chart::ChartStrings>();
    const bool rtl = fmt.rtl();
    // The mark goes after the text and only in a right-to-left language; otherwise the text passes
    // through unchanged. The flag is captured by value, once for the whole bundle.
    const auto mark = [rtl](QString text) { return rtl ? text + kLeftToRightMark : text; };
    const auto& c = t.chart;

    s->chartTypes.clear();
    for (const chart::ChartType type : chart::allChartTypes())
        s->chartTypes[type] = chartTypeName(t, type);
    // The keys are fixed identifiers and must stay untranslated, as lookups depend on them; only
    // the values follow the language.
    s->orderTypes = {{QStringLiteral("market"), mark(c.orderTypes.market())},
                     {QStringLiteral("limit"), mark(c.orderTypes.limit())},
                     {QStringLiteral("stop"), mark(c.orderTypes.stop())},
                     {QStringLiteral("tp"), mark(c.takeProfit())}};
    s->buy = mark(c.buy());
    s->sell = mark(c.sell());
    s->buyChip = mark(c.buyChip());
    s->sellChip = mark(c.sellChip());
    s->extraOrder = mark(c.extraOrder());
    s->trail = mark(c.trail());
    s->botTag = mark(t.strategyTrading.botTag());
    s->takeProfit = mark(c.takeProfit());
    s->stopLoss = mark(c.stopLoss());
    s->open = mark(c.ohlc.open());
    s->high = mark(c.ohlc.high());
    s->low = mark(c.ohlc.low());
    s->close = mark(c.ohlc.close());
    s->volume = mark(c.volume());

    // Clearing first leaves exactly twelve names with January at index 0. The year is arbitrary
    // for the month names, and the first of the month exists in every month.
    s->months.clear();
    for (int month = 1; month <= 12; ++month)
        s->months.append(fmt.month(localMidnight(2001, month, 1)));
    // Monday lands at index 0 and Sunday at index 6, because the seven dates run from Monday 1
    // January to Sunday 7 January 2001.
    s->weekdays.clear();
    for (int day = 1; day <= 7; ++day)  // 1 January 2001 was a Monday
        s->weekdays.append(fmt.weekday(localMidnight(2001, 1, day)));

    // The callbacks run after this function has returned, so they copy these pointers instead of
    // referring to locals.
    const i18n::Translations* texts = &t;
    const i18n::Fmt* format = &fmt;
    s->crosshairDate = [texts](const QString& day, const QString& month, const QString& weekday,
                               const QString& year) {
        return texts->chart.crosshairDate(
            {.day = day, .month = month, .weekday = weekday, .year = year});
    };
    s->axisBuyLimit = [texts](const QString& price) {
        return texts->chart.axisBuyLimit({.price = price});
    };
    s->axisSellLimit = [texts](const QString& price) {
        return texts->chart.axisSellLimit({.price = price});
    };
    s->needsBreadth = c.needsBreadth();
    s->chooseSymbol = c.chooseSymbol();
    s->loadingSymbol = [texts, format](const QString& symbol) {
        return texts->chart.loadingSymbol({.symbol = format->ltr(symbol)});
    };
    // The name means a chart type, an interval or an indicator depending on the kind, and is
    // ignored by kinds whose text has no parameter, such as resizePanes. The return type is
    // deduced, so every branch must yield the same type. `removeDrawing` leaves the switch, which
    // gives the callback a result on every path.
    s->edit = [texts, format](ChartEditKind kind, const QString& name) {
        const auto& e = texts->chart.edits;
        switch (kind) {
            case ChartEditKind::changeChartType:
                return e.changeChartType({.type = name});
            case ChartEditKind::editChartSettings:
                return e.editChartSettings();
            case ChartEditKind::changeInterval:
                return e.changeInterval({.interval = format->ltr(name)});
            case ChartEditKind::addIndicator:
                return e.addIndicator({.name = name});
            case ChartEditKind::removeIndicator:
                return e.removeIndicator({.name = name});
            case ChartEditKind::editIndicator:
                return e.editIndicator({.name = name});
            case ChartEditKind::moveIndicator:
                return e.moveIndicator({.name = name});
            case ChartEditKind::hideIndicator:
                return e.hideIndicator({.name = name});
            case ChartEditKind::showIndicator:
                return e.showIndicator({.name = name});
            case ChartEditKind::resizePanes:
                return e.resizePanes();
            case ChartEditKind::addHorizontalLine:
                return e.addHorizontalLine();
            case ChartEditKind::addNote:
                return e.addNote();
            case ChartEditKind::removeDrawing:
                break;
        }
        return e.removeDrawing();
    };
    // Both study callbacks share ownership of this one map, so it lives as long as either of them
    // or a copy of them does, and copying the bundle does not copy the map.
    const auto studies = std::make_shared<const i18n::StudyTextMap>(t.studies());
    s->studyName = [studies](const market::StudyMeta& meta) { return studyShort(*studies, meta); };
    s->studyChoice = [studies](const market::StudyMeta& meta, const market::StudyInput& input,
                               const QString& value) {
        return studyChoiceLabel(*studies, meta, input, value);
    };
    return s;
}

}  // namespace pm::app::terminal::chart_controls
