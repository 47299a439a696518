/*
 * Builds the terminal's four own themes from palettes and answers questions about a theme's
 * colours and number style. Each palette function lists the chrome and chart colours, and
 * ownChart() writes the shared trade colours over the chart part. TerminalTheme::from() then
 * copies the chrome and has chartThemeOf() spread the chart palette over the chart's many roles.
 * The own themes are built on first use and kept in statics, so references to them stay valid
 * while the program runs. The colour accessors read through the chart pointer, so they need a
 * theme whose chart has been set, as from() does.
 */
#include "app/settings/terminal_theme.h"

#include <algorithm>
#include <cmath>

namespace pm::app::terminal {

namespace {

// The colours the terminal's own themes all draw trades with; each theme gives the rest.
ChartPalette ownChart(ChartPalette chart) {
    // These assignments overwrite whatever the caller put in the same fields, so a palette that
    // wants its own up or buy colour has to set it after this call. upMuted repeats the 089981 of
    // up with alpha CC instead of FF; a new up colour belongs in both lines.
    chart.up = 0xFF089981;
    // sell shares the colour of down, while buy gets one of its own, different from up.
    chart.down = chart.sell = 0xFFF23645;
    chart.buy = 0xFF2962FF;
    chart.upMuted = 0xCC089981;
    chart.stopLoss = 0xFFFF9800;
    chart.ghost = 0xFFF9A825;
    chart.lastPriceText = chart.chipText = 0xFFFFFFFF;
    return chart;
}

// The chart repeats chrome colours by value, so a change to one may call for the same change in
// the other: grid is the divider's 1B1B1C, axisLine the border's 212121, and crosshair is
// textFaint's 676665 at alpha 99. Designated initialisers must stay in the order in which the
// fields are declared, or the code does not compile.
TerminalPalette darkPalette() {
    return {.id = QStringLiteral("plovermint-dark"),
            .name = QStringLiteral("PloverMint Dark"),
            .brightness = Brightness::dark,
            .style = ThemeStyle::ink,
            .chrome = {.border = 0xFF212121,
                       .divider = 0xFF1B1B1C,
                       .text = 0xFFE6E4E4,
                       .textSecondary = 0xFF9A9898,
                       .textFaint = 0xFF676665,
                       .sunken = 0xFF101011,
                       .background = 0xFF141415,
                       .raised = 0xFF19191A,
                       .overlay = 0xFF212121,
                       .highlight = 0xFF2A2A2B,
                       .scrollbar = 0xFF333334,
                       .accent = 0xFFF4EFE4,
                       .onAccent = 0xFF141415,
                       .warning = 0xFFD97706},
            .chart = ownChart({.grid = 0xFF1B1B1C,
                               .text = 0xFF9A9898,
                               .crosshair = 0x99676665,
                               .plotSlow = 0xFF797372,
                               .plotRsi = 0xFF9A9898,
                               .volumeUp = 0xFF2E4F4B,
                               .volumeDown = 0xFF66312C,
                               .background = 0xFF141415,
                               .panel = 0xFF141415,
                               .axisLine = 0xFF212121,
                               .textStrong = 0xFFCDCBCB,
                               .textSoft = 0xFF9A9898,
                               .plotPill = 0xFF212121,
                               .crosshairLabel = 0xFF212121,
                               .watermark = 0x26FFFFFF})};
}

// accent and onAccent hold the dark palette's two values, 141415 and F4EFE4, the other way round.
// The volume colours are the shared up and down, 089981 and F23645, at alpha 66, so the background
// shows through them; the dark palette uses opaque ones. They are typed out here and do not follow
// a change in ownChart().
TerminalPalette lightPalette() {
    return {.id = QStringLiteral("plovermint-light"),
            .name = QStringLiteral("PloverMint Light"),
            .brightness = Brightness::light,
            .style = ThemeStyle::ink,
            .chrome = {.border = 0xFFE1E0E0,
                       .divider = 0xFFEFEEEE,
                       .text = 0xFF141415,
                       .textSecondary = 0xFF515152,
                       .textFaint = 0xFF666567,
                       .sunken = 0xFFF6F5F5,
                       .background = 0xFFFFFFFF,
                       .raised = 0xFFFAFAFA,
                       .overlay = 0xFFFFFFFF,
                       .highlight = 0xFFE1E0E0,
                       .scrollbar = 0xFFCFCFCF,
                       .accent = 0xFF141415,
                       .onAccent = 0xFFF4EFE4,
                       .warning = 0xFFD97706},
            .chart = ownChart({.grid = 0xFFEFEEEE,
                               .text = 0xFF515152,
                               .crosshair = 0x99666567,
                               .plotSlow = 0xFF4A4A5E,
                               .plotRsi = 0xFF515152,
                               .volumeUp = 0x66089981,
                               .volumeDown = 0x66F23645,
                               .background = 0xFFFFFFFF,
                               .panel = 0xFFFFFFFF,
                               .axisLine = 0xFFE1E0E0,
                               .textStrong = 0xFF212121,
                               .textSoft = 0xFF666567,
                               .plotPill = 0xFFE1E0E0,
                               .crosshairLabel = 0xFFE1E0E0,
                               .watermark = 0x1A000000})};
}

// The chrome's three text colours are white at alphas E6, 99 and 66, so how they look depends on
// the surface beneath. The chart has a darker background than the chrome, 0F0F0F against 181818,
// and its panel, 232323, differs from both. accent has the same value as the buy colour in
// ownChart(), but is set separately.
TerminalPalette classicDarkPalette() {
    return {.id = QStringLiteral("classic-dark"),
            .name = QStringLiteral("Classic Dark"),
            .brightness = Brightness::dark,
            .style = ThemeStyle::classic,
            .chrome = {.border = 0xFF3A3A3A,
                       .divider = 0xFF282828,
                       .text = 0xE6FFFFFF,
                       .textSecondary = 0x99FFFFFF,
                       .textFaint = 0x66FFFFFF,
                       .sunken = 0xFF121212,
                       .background = 0xFF181818,
                       .raised = 0xFF1F1F1F,
                       .overlay = 0xFF2C2C2C,
                       .highlight = 0xFF383838,
                       .scrollbar = 0xFF4A4A4A,
                       .accent = 0xFF2962FF,
                       .onAccent = 0xFFFFFFFF,
                       .warning = 0xFFF9A825},
            .chart = ownChart({.grid = 0xFF1A1A1A,
                               .text = 0xFFB2B5BE,
                               .crosshair = 0x99E0E0E0,
                               .plotSlow = 0xFFB9B6E0,
                               .plotRsi = 0xFFB39DDB,
                               .volumeUp = 0xFF2E4F4B,
                               .volumeDown = 0xFF66312C,
                               .background = 0xFF0F0F0F,
                               .panel = 0xFF232323,
                               .axisLine = 0xFF0F0F0F,
                               .textStrong = 0xFFE0E0E0,
                               .textSoft = 0xFF969696,
                               .plotPill = 0xFF2A2E39,
                               .crosshairLabel = 0xFF363A45,
                               .watermark = 0x40FFFFFF})};
}

// The chrome's text colours use the same alphas as the classic dark ones, with black in place of
// white. The empty watermark stays empty through chartThemeOf(); it is not a colour with alpha 0,
// so code that reads it must allow for having none.
TerminalPalette classicLightPalette() {
    return {.id = QStringLiteral("classic-light"),
            .name = QStringLiteral("Classic Light"),
            .brightness = Brightness::light,
            .style = ThemeStyle::classic,
            .chrome = {.border = 0xFFE0E3EB,
                       .divider = 0xFFEEF0F5,
                       .text = 0xE6000000,
                       .textSecondary = 0x99000000,
                       .textFaint = 0x66000000,
                       .sunken = 0xFFEDEFF3,
                       .background = 0xFFFFFFFF,
                       .raised = 0xFFF5F7FA,
                       .overlay = 0xFFFFFFFF,
                       .highlight = 0xFFE3E6EC,
                       .scrollbar = 0xFFBBBEC7,
                       .accent = 0xFF2962FF,
                       .onAccent = 0xFFFFFFFF,
                       .warning = 0xFFF9A825},
            .chart = ownChart({.grid = 0xFFE0E3EB,
                               .text = 0xFF131722,
                               .crosshair = 0x99303A4D,
                               .plotSlow = 0xFF6A4C93,
                               .plotRsi = 0xFF6A1B9A,
                               .volumeUp = 0x66089981,
                               .volumeDown = 0x66F23645,
                               .background = 0xFFFFFFFF,
                               .panel = 0xFFF8F9FB,
                               .axisLine = 0xFFE0E3EB,
                               .textStrong = 0xFF131722,
                               .textSoft = 0xFF787B86,
                               .plotPill = 0xFFE3DDFB,
                               .crosshairLabel = 0xFFE0E3EB,
                               .watermark = std::nullopt})};
}

}  // namespace

// Several chart roles share one palette colour and change together: a new up colour also reaches
// the bodies, the take-profit and the legend. Each call makes a new chart theme that keeps no tie
// to the palette.
chart::ChartThemePtr chartThemeOf(const ChartPalette& c) {
    auto theme = std::make_shared<chart::ChartTheme>();
    theme->up = theme->upBody = theme->takeProfit = c.up;
    theme->legendUp = c.up;
    theme->down = theme->downBody = c.down;
    theme->legendDown = c.down;
    theme->sellMarker = theme->sellChip = c.sell;
    // The fast plot and the order line have no palette entry of their own, so changing buy
    // recolours them too.
    theme->plotFast = theme->orderLine = c.buy;
    // buyChip and sellChip are what ask() and bid() look at first, so the ask price follows buy
    // and not up.
    theme->buyMarker = theme->buyChip = c.buy;
    theme->upMuted = c.upMuted;
    theme->grid = c.grid;
    theme->text = c.text;
    theme->crosshair = c.crosshair;
    theme->plotSlow = c.plotSlow;
    theme->plotRsi = c.plotRsi;
    theme->volumeUp = c.volumeUp;
    theme->volumeDown = c.volumeDown;
    theme->stopLoss = theme->addStopLoss = c.stopLoss;
    theme->ghost = c.ghost;
    theme->background = c.background;
    theme->pillBackground = c.background;
    theme->panel = c.panel;
    theme->axisLine = c.axisLine;
    theme->textStrong = theme->crosshairLabelText = c.textStrong;
    theme->textSoft = c.textSoft;
    theme->lastPriceText = c.lastPriceText;
    theme->chipText = c.chipText;
    theme->plotPill = c.plotPill;
    theme->crosshairLabel = c.crosshairLabel;
    theme->watermark = c.watermark;
    // The labels' base style: the chart's text colour at 11 points.
    theme->textStyle = {.color = c.text, .size = 11.0};
    // None of these sizes comes from the palette, so themes built here differ in colour but not in
    // the chart's measurements.
    theme->priceAxisWidth = 76;
    theme->timeAxisHeight = 22;
    theme->legendTitleSize = 13;
    theme->chipTextSize = 13;
    theme->labelSize = 12;
    theme->badgeSize = 10.5;
    return theme;
}

// Only the chart is converted; the other parts are copied as they stand. Nothing refers back to
// the palette afterwards, so a temporary will do, as in ownThemes().
TerminalTheme TerminalTheme::from(const TerminalPalette& palette) {
    TerminalTheme theme;
    theme.id = palette.id;
    theme.name = palette.name;
    theme.brightness = palette.brightness;
    theme.style = palette.style;
    theme.chrome = palette.chrome;
    theme.chart = chartThemeOf(palette.chart);
    return theme;
}

// The first two entries are copies of builtInDark() and builtInLight(). A copy shares its chart
// with the original, so each compares equal to the theme it came from.
const std::vector<TerminalThemePtr>& ownThemes() {
    static const std::vector<TerminalThemePtr> themes{
        std::make_shared<const TerminalTheme>(TerminalTheme::builtInDark()),
        std::make_shared<const TerminalTheme>(TerminalTheme::builtInLight()),
        std::make_shared<const TerminalTheme>(TerminalTheme::from(classicDarkPalette())),
        std::make_shared<const TerminalTheme>(TerminalTheme::from(classicLightPalette())),
    };
    return themes;
}

ThemeRadii radiiOf(ThemeStyle style) {
    // ink has the same radius, 2, at all four sizes, while classic grows from 3 to 8.
    switch (style) {
        case ThemeStyle::ink:
            return {.xs = 2, .sm = 2, .md = 2, .lg = 2};
        case ThemeStyle::classic:
            return {.xs = 3, .sm = 4, .md = 6, .lg = 8};
    }
    // A style without a case above gets the default ThemeRadii; without this line the function
    // could end with no return value, which is undefined behaviour.
    return {};
}

QString themeStyleName(ThemeStyle style) {
    // Any style other than ink is named classic, so a further style needs a branch of its own
    // here.
    return style == ThemeStyle::ink ? QStringLiteral("ThemeStyle.ink")
                                    : QStringLiteral("ThemeStyle.classic");
}

// darkPalette() runs once, on the first call, and later calls return the same object.
const TerminalTheme& TerminalTheme::builtInDark() {
    static const TerminalTheme theme = from(darkPalette());
    return theme;
}

const TerminalTheme& TerminalTheme::builtInLight() {
    static const TerminalTheme theme = from(lightPalette());
    return theme;
}

const TerminalTheme& TerminalTheme::builtIn(Brightness brightness) {
    return brightness == Brightness::dark ? builtInDark() : builtInLight();
}

// In the own themes buyChip is always set, so this gives 2962FF and not the 089981 of up. The
// fallback serves a chart theme that leaves the chip colour out.
std::uint32_t TerminalTheme::ask() const {
    return chart->buyChip.value_or(chart->up);
}

// In the own themes sellChip and down are both F23645, so the result is the same with or without
// the fallback.
std::uint32_t TerminalTheme::bid() const {
    return chart->sellChip.value_or(chart->down);
}

// The two ink themes give the panel the same colour as the chart's background; classic dark gives
// 232323 over 0F0F0F.
std::uint32_t TerminalTheme::panel() const {
    return chart->panel.value_or(chart->background);
}

// Taken from the chart and not from chrome.text: in the ink dark theme this is CDCBCB, while the
// chrome's text is E6E4E4.
std::uint32_t TerminalTheme::textPrimary() const {
    return chart->textStrong.value_or(chart->text);
}

// Shares its fallback with textPrimary(), so a chart theme that sets neither textStrong nor
// textSoft shows both kinds of text in one colour.
std::uint32_t TerminalTheme::textMuted() const {
    return chart->textSoft.value_or(chart->text);
}

TextStyle TerminalTheme::number(const NumberStyleArgs& args) const {
    QFont font(kNumberFontFamily);
    // QFont takes whole pixels and does not accept a size below 1. A size of 10.5 rounds to 11,
    // and 0.3 rounds to 0 and is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(args.size))));
    font.setWeight(args.weight);
    return {.font = font, .color = argb(args.color.value_or(textPrimary()))};
}

// The chart with the fonts is handed back and not stored, so this theme's own chart pointer, and
// with it any comparison of themes, stays as it was.
chart::ChartThemePtr TerminalTheme::chartWithFont(const QString& fontFamily,
                                                  const QString& numberFontFamily) const {
    return chart->withFonts(fontFamily, numberFontFamily);
}

// chart is compared as a pointer, not by its colours. Two themes made by separate from() calls on
// one palette are unequal, because each call makes its own chart theme, while a copied theme
// equals its source.
bool operator==(const TerminalTheme& a, const TerminalTheme& b) {
    return a.id == b.id && a.name == b.name && a.brightness == b.brightness && a.style == b.style &&
           a.chrome == b.chrome && a.chart == b.chart;
}

}  // namespace pm::app::terminal
