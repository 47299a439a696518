/*
 * Checks the words and number formats that the chart takes from the app's translations, along with
 * the menu of chart types. A locale's Translations and Fmt go into chartFormatOf and
 * chartStringsOf, and the results are compared with fixed English text, with Fmt's own output or
 * with the translation they come from. That ties the chart's labels to the rest of the screen in
 * every language.
 */
#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/terminal/chart_controls/chart_text.h"
#include "app/terminal/chart_controls/chart_type_menu.h"

namespace pm::app::terminal::chart_controls {
namespace {

using chart::ChartType;
using i18n::AppLocale;

// Pairs a locale with its built-in table; tests that need English use a default Translations
// instead.
i18n::Translations tree(AppLocale locale) {
    return {locale, i18n::builtInTable(locale)};
}

TEST(ChartTypeMenu, OfferedTypesGroupsAndNames) {
    const auto& offered = offeredChartTypes();
    // One fewer than the 20 names that StringsOfEnglish expects, as volumeFootprint has a name but
    // is not offered.
    ASSERT_EQ(offered.size(), 19u);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), ChartType::volumeFootprint), 0);
    // Counts the places where neighbours differ in group. Five changes mean six runs, and a type
    // placed away from its group would add more.
    int dividers = 0;
    for (std::size_t i = 1; i < offered.size(); ++i)
        dividers += chartTypeGroup(offered[i]) != chartTypeGroup(offered[i - 1]);
    EXPECT_EQ(dividers, 5);
    EXPECT_EQ(chartTypeGroup(ChartType::volumeFootprint), 4);
    const i18n::Translations en;
    EXPECT_EQ(chartTypeName(en, ChartType::pointAndFigure), QStringLiteral("Point & figure"));
    EXPECT_EQ(chartTypeName(en, ChartType::hlcArea), QStringLiteral("HLC area"));
    // Goes through the types the menu leaves out too, so the translated names and the chart's own
    // English names cannot drift apart.
    for (const ChartType type : chart::allChartTypes())
        EXPECT_EQ(chartTypeName(en, type), chart::englishName(type));
}

TEST(ChartText, FormatFollowsTheLocale) {
    const i18n::Translations en;
    const auto english = chartFormatOf(en, i18n::Fmt::forLocale(AppLocale::en));
    EXPECT_EQ(english->group, QStringLiteral(","));
    EXPECT_EQ(english->decimal, QStringLiteral("."));
    EXPECT_EQ(english->percentPrefix, QString());
    EXPECT_EQ(english->percentSuffix, QStringLiteral("%"));
    EXPECT_EQ(english->compactSuffixes, (QStringList{"K", "M", "B", "T"}));

    const i18n::Translations de = tree(AppLocale::de);
    const i18n::Fmt& deFmt = i18n::Fmt::forLocale(AppLocale::de);
    const auto german = chartFormatOf(de, deFmt);
    EXPECT_EQ(german->group, QStringLiteral("."));
    EXPECT_EQ(german->decimal, QStringLiteral(","));
    EXPECT_EQ(german->minus, deFmt.minusSign());
    // Both separators change places here. Replacing one after the other in the same text would
    // turn the freshly written ones back.
    EXPECT_EQ(german->localize(QStringLiteral("1,234.5")), QStringLiteral("1.234,5"));
}

// The chart's figures read as the watchlist's, ticket's and account's on the same screen: one
// number format a screen, in every language. The chart lays its labels out left to right, so a
// signed figure there needs no isolate of its own, where a right-to-left screen's takes one.
TEST(ChartText, FiguresReadAsTheRestOfTheScreenInEveryLanguage) {
    // Strips U+2066 and U+2069, which open and close a left-to-right isolate, so that the
    // comparison is about digits, signs and separators.
    const auto bare = [](QString text) {
        text.remove(QChar(0x2066));
        text.remove(QChar(0x2069));
        return text;
    };
    for (const AppLocale locale : i18n::allAppLocales()) {
        const i18n::Fmt& fmt = i18n::Fmt::forLocale(locale);
        const auto format = chartFormatOf(tree(locale), fmt);
        // The values cover a negative number below one and sizes that reach the group separators.
        for (const double x : {74.7, -0.07, 1234.5, 1234567.25}) {
            EXPECT_EQ(format->number(2, x), bare(fmt.number(x, 2)))
                << fmt.localeName().toStdString() << " " << x;
        }
        EXPECT_EQ(format->change(2, 0.07), bare(fmt.signed_(0.07, 2)))
            << fmt.localeName().toStdString();
    }
}

TEST(ChartText, RightToLeftMarksOnlyTheShortTradingWords) {
    // U+200E is the invisible left-to-right mark. At the end of a right-to-left word it keeps the
    // figures that follow in left-to-right order.
    const QChar mark(0x200E);
    const i18n::Translations ar = tree(AppLocale::ar);
    const auto s = chartStringsOf(ar, i18n::Fmt::forLocale(AppLocale::ar));
    for (const QString& word :
         {s->buy, s->sell, s->buyChip, s->sellChip, s->extraOrder, s->trail, s->botTag,
          s->takeProfit, s->stopLoss, s->open, s->high, s->low, s->close, s->volume}) {
        EXPECT_TRUE(word.endsWith(mark)) << word.toStdString();
    }
    EXPECT_EQ(s->orderTypes.size(), 4u);
    for (const auto& [key, text] : s->orderTypes)
        EXPECT_TRUE(text.endsWith(mark)) << key.toStdString();
    // The mark is added to the translation, which otherwise stays as it is.
    EXPECT_EQ(s->buy, ar.chart.buy() + mark);
    // Full names and sentences go without the mark, unlike the short words above.
    for (const auto& [type, name] : s->chartTypes)
        EXPECT_FALSE(name.endsWith(mark));
    ASSERT_EQ(s->months.size(), 12);
    ASSERT_EQ(s->weekdays.size(), 7);
    for (const QString& name : s->months + s->weekdays)
        EXPECT_FALSE(name.endsWith(mark));
    EXPECT_FALSE(s->needsBreadth.endsWith(mark));

    const i18n::Translations en;
    const auto english = chartStringsOf(en, i18n::Fmt::forLocale(AppLocale::en));
    // An exact match, so English words get no mark at all.
    EXPECT_EQ(english->buy, QStringLiteral("Buy"));
    EXPECT_EQ(english->orderType(QStringLiteral("tp")), QStringLiteral("TP"));
}

TEST(ChartText, StringsOfEnglish) {
    const i18n::Translations en;
    const auto s = chartStringsOf(en, i18n::Fmt::forLocale(AppLocale::en));
    EXPECT_EQ(s->months.first(), QStringLiteral("Jan"));
    // The week runs from Monday to Sunday, so an index into this list counts from Monday.
    EXPECT_EQ(s->weekdays.first(), QStringLiteral("Mon"));
    EXPECT_EQ(s->weekdays.last(), QStringLiteral("Sun"));
    EXPECT_EQ(s->chartTypes.size(), 20u);
    EXPECT_EQ(s->edit(chart::ChartEditKind::changeInterval, QStringLiteral("5m")),
              en.chart.edits.changeInterval({.interval = QStringLiteral("5m")}));
    // The translation of this edit takes no argument, so the detail passed along has no place in
    // the text.
    EXPECT_EQ(s->edit(chart::ChartEditKind::removeDrawing, QString()),
              en.chart.edits.removeDrawing());
    EXPECT_EQ(s->loadingSymbol(QStringLiteral("CLD")),
              en.chart.loadingSymbol({.symbol = QStringLiteral("CLD")}));
    EXPECT_EQ(s->axisBuyLimit(QStringLiteral("12.5")),
              en.chart.axisBuyLimit({.price = QStringLiteral("12.5")}));
}

}  // namespace
}  // namespace pm::app::terminal::chart_controls
