/*
 * Pins the exact text that number formatting and chart strings produce, and what a theme copy
 * keeps or changes. The formatter cases run as tables of inputs and expected texts on a default
 * format, then on a German-style one that swaps the separators and uses symbols outside ASCII. The
 * theme cases chain copies, so a value set early must survive the later steps, and some of them
 * compare shared pointers rather than contents. The string cases check the default English, then
 * the fallback when a translation is absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart/chart_format.h"
#include "chart/chart_strings.h"
#include "chart/chart_theme.h"

using namespace pm::chart;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The group and decimal symbols are the default ones exchanged, which exposes any conversion that
// replaces one symbol after the other. The minus is U+2212 and the percent suffix starts with a
// no-break space, so this format is not ASCII.
ChartFormat german() {
    ChartFormat f;
    f.group = QStringLiteral(".");
    f.decimal = QStringLiteral(",");
    f.minus = QString(QChar(0x2212));
    f.percentPrefix = QString();
    f.percentSuffix = QStringLiteral("\u00A0%");
    f.compactSuffixes = {QStringLiteral("Tsd."), QStringLiteral("Mio."), QStringLiteral("Mrd."),
                         QStringLiteral("Bio.")};
    return f;
}

}  // namespace

// The sign follows the rounded text, not the input: -0.004 at two decimals becomes "0.00". Ties
// matter here because 0.125 is exact in binary: at two decimals it must give "0.13", where
// rounding half to even would give "0.12". At 1e21 the text turns to exponent form and takes no
// group separators.
TEST(ChartFormatTest, NumberGroupsAndNeverWritesMinusZero) {
    const ChartFormat f;
    const struct {
        int decimals;
        double x;
        const char* text;
    } cases[] = {
        {2, 1234567.891, "1,234,567.89"},
        {2, -0.004, "0.00"},
        {2, -1234.5, "-1,234.50"},
        {2, kNaN, "--"},
        {2, kInf, "inf"},
        {2, -kInf, "-inf"},
        {0, 999.5, "1,000"},
        {0, 0.125, "0"},
        {2, 0.125, "0.13"},
        {3, 100, "100.000"},
        {0, -999, "-999"},
        {0, 1e21, "1e+21"},
        {2, 100000, "100,000.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.number(c.decimals, c.x), c.text) << c.x;
    }
}

TEST(ChartFormatTest, LocalizedFormatsMapSymbolsInOnePass) {
    ChartFormat swapped;
    swapped.group = QStringLiteral(".");
    swapped.decimal = QStringLiteral(",");
    EXPECT_EQ(swapped.number(2, 1234.5), "1.234,50");
    ChartFormat noGroup;
    noGroup.group = QString();
    EXPECT_EQ(noGroup.number(2, 1234.5), "1234.50");
    const ChartFormat de = german();
    EXPECT_EQ(de.number(2, -1234567.5), QString(QChar(0x2212)) + "1.234.567,50");
    EXPECT_EQ(de.number(1, -kInf), QString(QChar(0x2212)) + "inf");
    // Replacing commas by dots and then dots by commas would turn both separators into commas. A
    // single pass maps each character once, so "1,2" becomes "1.2" while "3.4" becomes "3,4". The
    // plus stays as it is, and only the minus is exchanged.
    EXPECT_EQ(de.localize("+1,2-3.4"), "+1.2" + QString(QChar(0x2212)) + "3,4");
    EXPECT_EQ(de.signedPercent(-1.234), QString(QChar(0x2212)) + "1,23\u00A0%");
    EXPECT_EQ(de.compact(2500000), "2,50Mio.");
    // Unlike number(), fixed() writes no group separators: 1234.5 gives "1234,50", not "1.234,50".
    // It still uses the decimal and minus symbols of the format.
    EXPECT_EQ(de.fixed(2, 1234.5), "1234,50");
    EXPECT_EQ(de.fixed(4, -0.00001), "0,0000") << "a study value that shows as zero has no sign";
    EXPECT_EQ(de.fixed(2, -0.005), QString(QChar(0x2212)) + "0,01");
    EXPECT_TRUE(ChartFormat().isAscii());
    EXPECT_FALSE(de.isAscii());
}

// These methods treat a value that rounds to zero differently. change() keeps the plus of a tiny
// rise, so 0.001 gives "+0.00", while signedMoney(0.004) gives a bare "$0.00" and
// signedPercent(-0.004) a bare "0.00%". NaN becomes "--" in all three.
TEST(ChartFormatTest, ChangePercentMoneyAndQuantity) {
    const ChartFormat f;
    // A rise too small to show still reads as a rise; a fall that small reads as the plain zero.
    const struct {
        double x;
        const char* text;
    } changes[] = {{0.001, "+0.00"}, {0.005, "+0.01"}, {0, "0.00"},  {-0.0, "0.00"},
                   {-0.001, "0.00"}, {-1, "-1.00"},    {kNaN, "--"}, {1234.5, "+1,234.50"}};
    for (const auto& c : changes) {
        EXPECT_EQ(f.change(2, c.x), c.text) << c.x;
    }
    EXPECT_EQ(german().change(2, 0.001), "+0,00");
    EXPECT_EQ(f.compact(-0.4), "0") << "a compact figure that shows as zero has no sign";
    EXPECT_EQ(f.signedPercent(1.234), "+1.23%");
    EXPECT_EQ(f.signedPercent(-0.004), "0.00%");
    EXPECT_EQ(f.signedPercent(0), "0.00%");
    EXPECT_EQ(f.signedPercent(kNaN), "--");
    EXPECT_EQ(f.signedMoney(-1234.5), "-$1,234.50");
    EXPECT_EQ(f.signedMoney(0.004), "$0.00");
    // With an empty currency symbol the amount is still signed, so 12 reads "+12.00".
    EXPECT_EQ(f.signedMoney(12, QString()), "+12.00");
    EXPECT_EQ(f.signedMoney(kNaN), "--");
    // Quantities show no group separators and no trailing zeros, and eight decimals are kept:
    // 0.12345678 survives whole, while 0.000000001 rounds to "0" without a sign. Even 1e17 is
    // written out in digits rather than as an exponent.
    const struct {
        double x;
        const char* text;
    } quantities[] = {{3, "3"},
                      {2.5, "2.5"},
                      {1234.5, "1234.5"},
                      {0.000000001, "0"},
                      {-0.000000001, "0"},
                      {-2, "-2"},
                      {-0.0, "0"},
                      {0.12345678, "0.12345678"},
                      {kInf, "inf"},
                      {-kInf, "-inf"},
                      {1e17, "100000000000000000"}};
    for (const auto& c : quantities) {
        EXPECT_EQ(f.quantity(c.x), c.text) << c.x;
    }
    // fixed() spells out NaN, where number() shows "--" for the same input.
    EXPECT_EQ(f.fixed(2, kNaN), "NaN");
}

// The suffix has to be chosen after rounding. 999.5 rounds to 1000 and becomes "1.00K", and 999999
// would read "1000K" if the suffix were fixed first, so it carries on to "1.00M". The decimals
// shrink as the figure grows, keeping three digits: 1.23K, 12.3K, 123K. Past the last suffix there
// is nothing to carry into, so 5e15 stays "5000T".
TEST(ChartFormatTest, CompactCarriesRoundingIntoTheNextSuffix) {
    const ChartFormat f;
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {999.4, "999"},   {999.5, "1.00K"},  {1234, "1.23K"},      {12345, "12.3K"},
        {123456, "123K"}, {999999, "1.00M"}, {-2500000, "-2.50M"}, {5e15, "5000T"},
        {0, "0"},         {1e12, "1.00T"},   {kNaN, "--"},         {kInf, "inf"},
        {-kInf, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.compact(c.x), c.text) << c.x;
    }
    ChartFormat shortList;
    shortList.compactSuffixes = {QStringLiteral("k")};
    // The last suffix depends on the list's length: with one entry, 2.5e7 / 1000 gives 25000 and
    // the "k" stays.
    EXPECT_EQ(shortList.compact(2.5e7), "25000k");
}

TEST(ChartFormatTest, EqualityCoversEveryField) {
    EXPECT_EQ(ChartFormat(), *ChartFormat::defaults());
    // Equal formats must hash alike, or a lookup keyed by format would miss.
    EXPECT_EQ(ChartFormat().hash(), ChartFormat::defaults()->hash());
    ChartFormat other;
    other.compactSuffixes.append(QStringLiteral("Q"));
    EXPECT_FALSE(other == ChartFormat());
    ChartFormat prefix;
    prefix.percentPrefix = QStringLiteral("%");
    EXPECT_FALSE(prefix == ChartFormat());
}

TEST(ChartThemeTest, TextScaleOneIsTheSameTheme) {
    const auto theme = ChartTheme::defaults();
    // This compares pointers: a scale of 1.0 hands back the same object instead of an equal copy.
    EXPECT_EQ(theme->withTextScale(1.0), theme);
    const auto scaled = theme->withTextScale(1.5);
    EXPECT_NE(scaled, theme);
    // The unscaled width is 76, so 76 × 1.5 = 114; likewise the time axis goes from 22 to 33 and
    // the text from 11 to 16.5. Colours such as up are not scaled.
    EXPECT_DOUBLE_EQ(scaled->priceAxisWidth, 114);
    EXPECT_DOUBLE_EQ(scaled->timeAxisHeight, 33);
    EXPECT_DOUBLE_EQ(*scaled->textStyle.size, 16.5);
    EXPECT_DOUBLE_EQ(scaled->labelSize, 18);
    EXPECT_DOUBLE_EQ(scaled->legendTitleSize, 19.5);
    EXPECT_DOUBLE_EQ(scaled->chipTextSize, 19.5);
    EXPECT_DOUBLE_EQ(scaled->badgeSize, 15.75);
    EXPECT_EQ(scaled->up, theme->up);
}

TEST(ChartThemeTest, CopiesKeepColoursAndGiveTheTextADefiniteSize) {
    auto sizeless = std::make_shared<ChartTheme>();
    // The size is optional. Without one, withFonts() must fill in 11, so that code reading the
    // copy finds a definite number.
    sizeless->textStyle.size.reset();
    sizeless->plotPill = 0xFF00FF00;
    const auto fonts = sizeless->withFonts(QStringLiteral("Inter"), QStringLiteral("Mono"));
    EXPECT_EQ(fonts->textStyle.size, 11.0);
    EXPECT_EQ(fonts->plotPill, 0xFF00FF00u);
    EXPECT_EQ(fonts->resolvedTextStyle().fontFamily, QStringLiteral("Inter"));
    EXPECT_EQ(fonts->numberFontFamily, QStringLiteral("Mono"));
    EXPECT_FALSE(ChartTheme::defaults()->resolvedTextStyle().fontFamily.has_value());

    auto strings = std::make_shared<ChartStrings>();
    strings->buyChip = QStringLiteral("KAUF");
    const auto format = std::make_shared<const ChartFormat>(german());
    const auto texted = fonts->withText(strings, format);
    EXPECT_EQ(texted->strings->buyChip, "KAUF");
    // The format is shared by pointer, not cloned, and the font set by the earlier withFonts() is
    // still there after withText().
    EXPECT_EQ(texted->format, format);
    EXPECT_EQ(texted->fontFamily, QStringLiteral("Inter"));

    EXPECT_EQ(ChartTheme::defaults()->resolvedLegendBackdrop(), 0xCCFFFFFFu);
    auto translucent = std::make_shared<ChartTheme>();
    translucent->background = 0x10123456;
    // The backdrop takes its colour from the background but always has alpha 0xCC: 0x10123456
    // becomes 0xCC123456, so a nearly transparent background still gives a readable legend.
    EXPECT_EQ(translucent->resolvedLegendBackdrop(), 0xCC123456u);
}

TEST(ChartStringsTest, DefaultTexts) {
    const auto& s = *ChartStrings::defaults();
    // Months and weekdays count from 1, and weekday 1 is Monday, which makes 7 Sunday.
    EXPECT_EQ(s.crosshairDate("5", s.month(1), s.weekday(1), "26"), "Mon 5 Jan '26");
    EXPECT_EQ(s.loadingSymbol("ZLD"), QStringLiteral("loading ZLD") + QChar(0x2026));
    // Eight characters for "loading " with its space, one for the symbol and one for the ellipsis,
    // which is a single U+2026 and not three dots.
    EXPECT_EQ(s.loadingSymbol("X").size(), 10);
    EXPECT_EQ(s.axisBuyLimit("1.25"), "BUY LMT 1.25");
    EXPECT_EQ(s.axisSellLimit("1.25"), "SELL LMT 1.25");
    EXPECT_EQ(s.month(12), "Dec");
    EXPECT_EQ(s.weekday(7), "Sun");
    EXPECT_EQ(s.orderTypes.at("limit"), "Limit");

    const struct {
        ChartEditKind kind;
        const char* text;
    } edits[] = {
        {ChartEditKind::changeChartType, "Change chart type to Renko"},
        {ChartEditKind::editChartSettings, "Edit chart settings"},
        {ChartEditKind::changeInterval, "Change interval to Renko"},
        {ChartEditKind::addIndicator, "Add Renko"},
        {ChartEditKind::removeIndicator, "Remove Renko"},
        {ChartEditKind::editIndicator, "Edit Renko"},
        {ChartEditKind::moveIndicator, "Move Renko"},
        {ChartEditKind::hideIndicator, "Hide Renko"},
        {ChartEditKind::showIndicator, "Show Renko"},
        {ChartEditKind::resizePanes, "Resize panes"},
        {ChartEditKind::addHorizontalLine, "Add horizontal line"},
        {ChartEditKind::addNote, "Add note"},
        {ChartEditKind::removeDrawing, "Remove drawing"},
    };
    // Each kind is given the same name, "Renko". Kinds with a fixed sentence, such as resizePanes
    // or addNote, must ignore it.
    for (const auto& e : edits) {
        EXPECT_EQ(s.edit(e.kind, s.chartType(ChartType::renko)), e.text);
    }
    EXPECT_EQ(s.edit(ChartEditKind::addIndicator, QString()), "Add ");
}

TEST(ChartStringsTest, MissingTranslationsFallBackToEnglish) {
    ChartStrings s;
    // Assigning the map drops the English entries, so hlcArea is truly absent here and its name
    // has to come from the fallback. Studies fall back to the name in their own metadata, and a
    // choice to its raw value.
    s.chartTypes = {{ChartType::candles, QStringLiteral("Kerzen")}};
    EXPECT_EQ(s.chartType(ChartType::candles), "Kerzen");
    EXPECT_EQ(s.chartType(ChartType::hlcArea), "HLC area");
    pm::market::StudyMeta meta;
    meta.name = "Relative Strength";
    EXPECT_EQ(s.studyName(meta), "Relative Strength");
    EXPECT_EQ(s.studyChoice(meta, pm::market::StudyInput{}, "close"), "close");
}
