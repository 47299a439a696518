#include "chart/chart_strings.h"

#include "chart/indicators_plugin.h"

namespace pm::chart {

std::string_view nameOf(ChartEditKind kind) {
    constexpr std::array<std::string_view, kChartEditKindCount> names{
        "changeChartType", "editChartSettings", "changeInterval",    "addIndicator",
        "removeIndicator", "editIndicator",     "moveIndicator",     "hideIndicator",
        "showIndicator",   "resizePanes",       "addHorizontalLine", "addNote",
        "removeDrawing"};
    return names[static_cast<std::size_t>(kind)];
}

const ChartStringsPtr& ChartStrings::defaults() {
    static const ChartStringsPtr strings = std::make_shared<const ChartStrings>();
    return strings;
}

QString ChartStrings::chartType(ChartType type) const {
    const auto it = chartTypes.find(type);
    return it != chartTypes.end() ? it->second : englishName(type);
}

QString ChartStrings::orderType(const QString& key) const {
    if (const auto it = orderTypes.find(key); it != orderTypes.end()) {
        return it->second;
    }
    if (key.isEmpty()) {
        return {};
    }
    return key.left(1).toUpper() + key.mid(1);
}

QString ChartStrings::month(int month) const {
    return months.value(month - 1);
}

QString ChartStrings::weekday(int weekday) const {
    return weekdays.value(weekday - 1);
}

QString ChartStrings::indicatorName(const Indicator& indicator) const {
    return indicator.title(*this);
}

QString ChartStrings::indicatorNote(const IndicatorNote& note) const {
    switch (note.kind) {
        case IndicatorNoteKind::needsBreadth:
            return needsBreadth;
        case IndicatorNoteKind::chooseSymbol:
            return chooseSymbol;
        case IndicatorNoteKind::loadingSymbol:
            return loadingSymbol(note.symbol);
    }
    return {};
}

QString ChartStrings::describe(const ChartEdit& edit) const {
    QString subject;
    switch (edit.kind) {
        case ChartEditKind::changeChartType:
            subject = edit.chartType ? chartType(*edit.chartType) : QString();
            break;
        case ChartEditKind::addIndicator:
        case ChartEditKind::removeIndicator:
        case ChartEditKind::editIndicator:
        case ChartEditKind::moveIndicator:
        case ChartEditKind::hideIndicator:
        case ChartEditKind::showIndicator:
            subject = edit.indicator ? indicatorName(*edit.indicator) : QString();
            break;
        default:
            break;
    }
    return this->edit(edit.kind, subject);
}

std::map<ChartType, QString> ChartStrings::englishChartTypes() {
    std::map<ChartType, QString> names;
    for (const ChartType type : allChartTypes()) {
        names.emplace(type, englishName(type));
    }
    return names;
}

QStringList ChartStrings::englishMonths() {
    return {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
            QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
            QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
            QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
}

QStringList ChartStrings::englishWeekdays() {
    return {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
            QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
            QStringLiteral("Sun")};
}

QString ChartStrings::defaultCrosshairDate(const QString& day, const QString& month,
                                           const QString& weekday, const QString& year) {
    return weekday + QLatin1Char(' ') + day + QLatin1Char(' ') + month + QStringLiteral(" '") +
           year;
}

QString ChartStrings::defaultAxisBuyLimit(const QString& price) {
    return QStringLiteral("BUY LMT ") + price;
}

QString ChartStrings::defaultAxisSellLimit(const QString& price) {
    return QStringLiteral("SELL LMT ") + price;
}

QString ChartStrings::defaultLoadingSymbol(const QString& symbol) {
    return QStringLiteral("loading ") + symbol + QChar(0x2026);
}

QString ChartStrings::defaultEdit(ChartEditKind kind, const QString& subject) {
    switch (kind) {
        case ChartEditKind::changeChartType:
            return QStringLiteral("Change chart type to ") + subject;
        case ChartEditKind::editChartSettings:
            return QStringLiteral("Edit chart settings");
        case ChartEditKind::changeInterval:
            return QStringLiteral("Change interval to ") + subject;
        case ChartEditKind::addIndicator:
            return QStringLiteral("Add ") + subject;
        case ChartEditKind::removeIndicator:
            return QStringLiteral("Remove ") + subject;
        case ChartEditKind::editIndicator:
            return QStringLiteral("Edit ") + subject;
        case ChartEditKind::moveIndicator:
            return QStringLiteral("Move ") + subject;
        case ChartEditKind::hideIndicator:
            return QStringLiteral("Hide ") + subject;
        case ChartEditKind::showIndicator:
            return QStringLiteral("Show ") + subject;
        case ChartEditKind::resizePanes:
            return QStringLiteral("Resize panes");
        case ChartEditKind::addHorizontalLine:
            return QStringLiteral("Add horizontal line");
        case ChartEditKind::addNote:
            return QStringLiteral("Add note");
        case ChartEditKind::removeDrawing:
            return QStringLiteral("Remove drawing");
    }
    return {};
}

QString ChartStrings::defaultStudyName(const market::StudyMeta& study) {
    return QString::fromStdString(study.name);
}

QString ChartStrings::defaultStudyChoice(const market::StudyMeta&, const market::StudyInput&,
                                         const QString& value) {
    return value;
}

}  // namespace pm::chart
