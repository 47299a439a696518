#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "chart/chart_edit.h"
#include "chart/chart_type.h"
#include "market/studies/study.h"

namespace pm::chart {

class ChartStrings;
class Indicator;
struct IndicatorNote;
using ChartStringsPtr = std::shared_ptr<const ChartStrings>;

// Every word the chart paints, in the trader's language; the defaults are English. Immutable
// and shared. The texts built from parts are functions so that a language can order the
// parts its own way.
class ChartStrings {
  public:
    using CrosshairDate = std::function<QString(const QString& day, const QString& month,
                                                const QString& weekday, const QString& year)>;
    using PriceText = std::function<QString(const QString& price)>;
    using SymbolText = std::function<QString(const QString& symbol)>;
    using EditText = std::function<QString(ChartEditKind kind, const QString& subject)>;
    using StudyName = std::function<QString(const market::StudyMeta& study)>;
    using StudyChoice = std::function<QString(
        const market::StudyMeta& study, const market::StudyInput& input, const QString& value)>;

    std::map<ChartType, QString> chartTypes = englishChartTypes();
    std::map<QString, QString> orderTypes{{QStringLiteral("market"), QStringLiteral("Market")},
                                          {QStringLiteral("limit"), QStringLiteral("Limit")},
                                          {QStringLiteral("stop"), QStringLiteral("Stop")}};
    QString buy = QStringLiteral("Buy");
    QString sell = QStringLiteral("Sell");
    QString buyChip = QStringLiteral("BUY");
    QString sellChip = QStringLiteral("SELL");
    QString extraOrder = QStringLiteral("Extra");
    QString trail = QStringLiteral("TRAIL");
    QString botTag = QStringLiteral("BOT");
    QString takeProfit = QStringLiteral("TP");
    QString stopLoss = QStringLiteral("SL");
    QString open = QStringLiteral("O");
    QString high = QStringLiteral("H");
    QString low = QStringLiteral("L");
    QString close = QStringLiteral("C");
    QString volume = QStringLiteral("Vol");
    QStringList months = englishMonths();      // 12, January first
    QStringList weekdays = englishWeekdays();  // 7, Monday first
    CrosshairDate crosshairDate = defaultCrosshairDate;
    PriceText axisBuyLimit = defaultAxisBuyLimit;
    PriceText axisSellLimit = defaultAxisSellLimit;
    QString needsBreadth = QStringLiteral("needs exchange breadth data, not available");
    QString chooseSymbol = QStringLiteral("choose a symbol in settings");
    SymbolText loadingSymbol = defaultLoadingSymbol;
    EditText edit = defaultEdit;
    StudyName studyName = defaultStudyName;
    StudyChoice studyChoice = defaultStudyChoice;

    static const ChartStringsPtr& defaults();

    // The display name of a type; English where the map has no entry.
    QString chartType(ChartType type) const;
    // The tag text of an order type key: its entry in orderTypes, else the key with its first
    // letter in upper case ("tp" gives "Tp"); empty for an empty key.
    QString orderType(const QString& key) const;
    // Month 1..12 (January is 1), weekday 1..7 (Monday is 1).
    QString month(int month) const;
    QString weekday(int weekday) const;
    // The indicator's title: a study's name through studyName, a built-in average's own label.
    QString indicatorName(const Indicator& indicator) const;
    QString indicatorNote(const IndicatorNote& note) const;
    // The undo and redo text of an edit.
    QString describe(const ChartEdit& edit) const;

    static std::map<ChartType, QString> englishChartTypes();
    static QStringList englishMonths();
    static QStringList englishWeekdays();

    // "Mon 5 Jan '26" from the parts the crosshair passes.
    static QString defaultCrosshairDate(const QString& day, const QString& month,
                                        const QString& weekday, const QString& year);
    static QString defaultAxisBuyLimit(const QString& price);
    static QString defaultAxisSellLimit(const QString& price);
    static QString defaultLoadingSymbol(const QString& symbol);
    static QString defaultEdit(ChartEditKind kind, const QString& subject);
    static QString defaultStudyName(const market::StudyMeta& study);
    static QString defaultStudyChoice(const market::StudyMeta& study,
                                      const market::StudyInput& input, const QString& value);
};

}  // namespace pm::chart
