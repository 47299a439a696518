/*
 * Resolves the colours, corner radii and font families the terminal draws with. For the shown
 * theme, the appearance gives a brightness, the brightness gives a theme id, and the id is looked
 * up in the appearance's themes; an unknown id ends at the built-in theme of that brightness. The
 * static radius and display-font helpers repeat this path on each call, so their results follow a
 * change of theme. Overloads without an appearance use the process-wide instance. The colour
 * accessors replace unset optional chart colours with required ones.
 */
#include "app/terminal/terminal_theme.h"

#include <algorithm>
#include <cmath>

#include "app/fonts/fonts.h"
#include "app/shell/appearance.h"
#include "app/shell/system_brightness.h"

namespace pm::app::terminal {

namespace {

// The palette a built-in theme has to supply, as ARGB with alpha in the top byte. The fields have
// no defaults of their own: one left out of a designated initializer becomes 0, which is fully
// transparent black.
struct ChartColours {
    std::uint32_t up;
    std::uint32_t down;
    std::uint32_t upMuted;
    std::uint32_t grid;
    std::uint32_t text;
    std::uint32_t crosshair;
    std::uint32_t plotFast;
    std::uint32_t plotSlow;
    std::uint32_t plotRsi;
    std::uint32_t volumeUp;
    std::uint32_t volumeDown;
    std::uint32_t stopLoss;
    std::uint32_t ghost;
    std::uint32_t background;
    std::uint32_t axisLine;
    std::uint32_t textStrong;
    std::uint32_t textSoft;
    std::uint32_t white;
    std::uint32_t plotPill;
    std::uint32_t watermark;
};

// The chart colours of a built-in theme; where several fields share a colour they are set
// from one entry.
chart::ChartThemePtr builtInChart(const ChartColours& c) {
    // Fields not assigned below keep the defaults of ChartTheme.
    auto theme = std::make_shared<chart::ChartTheme>();
    theme->up = theme->upBody = theme->takeProfit = c.up;
    theme->legendUp = c.up;
    theme->down = theme->downBody = c.down;
    theme->legendDown = theme->sellMarker = theme->sellChip = c.down;
    theme->upMuted = c.upMuted;
    theme->grid = c.grid;
    theme->text = c.text;
    theme->crosshair = c.crosshair;
    theme->plotFast = theme->orderLine = c.plotFast;
    // Filling the optional buy chip here means that ask() returns plotFast for the built-in
    // themes, not up. In the dark theme that is 0xFF2962FF rather than 0xFF089981. The sell chip
    // is set to down, so bid() gives the same colour as its fallback would.
    theme->buyMarker = theme->buyChip = c.plotFast;
    theme->plotSlow = c.plotSlow;
    theme->plotRsi = c.plotRsi;
    theme->volumeUp = c.volumeUp;
    theme->volumeDown = c.volumeDown;
    theme->stopLoss = theme->addStopLoss = c.stopLoss;
    theme->ghost = c.ghost;
    theme->background = c.background;
    // The panel is set explicitly, yet to the colour panel() would fall back to, so built-in
    // panels blend with the chart.
    theme->pillBackground = theme->panel = c.background;
    theme->axisLine = c.axisLine;
    theme->textStrong = theme->crosshairLabelText = c.textStrong;
    theme->textSoft = c.textSoft;
    theme->lastPriceText = c.white;
    theme->chipText = c.white;
    theme->plotPill = theme->crosshairLabel = c.plotPill;
    theme->watermark = c.watermark;
    // The labels' base style: the chart's text colour at 11 points.
    theme->textStyle = {.color = c.text, .size = 11.0};
    // The measures from here on are not part of the palette, so both built-in themes share them
    // and switching between the two does not shift the chart's layout.
    theme->priceAxisWidth = 76;
    theme->timeAxisHeight = 22;
    theme->legendTitleSize = 13;
    theme->chipTextSize = 13;
    theme->labelSize = 12;
    theme->badgeSize = 10.5;
    return theme;
}

// The window background and the chart background are the same 0xFF141415, so the chart shows no
// edge against the window. Changing one means changing the other; the light theme pairs its two
// whites in the same way.
TerminalTheme makeDark() {
    TerminalTheme theme;
    theme.id = QStringLiteral("plovermint-dark");
    theme.name = QStringLiteral("PloverMint Dark");
    theme.brightness = Brightness::dark;
    theme.style = ThemeStyle::ink;
    theme.chrome = {.border = 0xFF212121,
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
                    .warning = 0xFFD97706};
    // Translucent entries carry their strength in the top byte: upMuted is the up colour at 0xCC,
    // 204 of 255 or 80 percent, the crosshair is at 0x99 or 60 percent, and the watermark is white
    // at 0x26, about 15 percent.
    theme.chart = builtInChart({.up = 0xFF089981,
                                .down = 0xFFF23645,
                                .upMuted = 0xCC089981,
                                .grid = 0xFF1B1B1C,
                                .text = 0xFF9A9898,
                                .crosshair = 0x99676665,
                                .plotFast = 0xFF2962FF,
                                .plotSlow = 0xFF797372,
                                .plotRsi = 0xFF9A9898,
                                .volumeUp = 0xFF2E4F4B,
                                .volumeDown = 0xFF66312C,
                                .stopLoss = 0xFFFF9800,
                                .ghost = 0xFFF9A825,
                                .background = 0xFF141415,
                                .axisLine = 0xFF212121,
                                .textStrong = 0xFFCDCBCB,
                                .textSoft = 0xFF9A9898,
                                .white = 0xFFFFFFFF,
                                .plotPill = 0xFF212121,
                                .watermark = 0x26FFFFFF});
    return theme;
}

TerminalTheme makeLight() {
    TerminalTheme theme;
    theme.id = QStringLiteral("plovermint-light");
    theme.name = QStringLiteral("PloverMint Light");
    theme.brightness = Brightness::light;
    theme.style = ThemeStyle::ink;
    theme.chrome = {.border = 0xFFE1E0E0,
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
                    .warning = 0xFFD97706};
    // Up, down, stop-loss and ghost match the dark theme, so trading colours keep their meaning
    // across a switch. The volume colours differ in kind: here they are up and down at 0x66, or 40
    // percent, letting the white background through, while the dark theme uses opaque mixes. The
    // watermark is black at about 10 percent.
    theme.chart = builtInChart({.up = 0xFF089981,
                                .down = 0xFFF23645,
                                .upMuted = 0xCC089981,
                                .grid = 0xFFEFEEEE,
                                .text = 0xFF515152,
                                .crosshair = 0x99666567,
                                .plotFast = 0xFF2962FF,
                                .plotSlow = 0xFF4A4A5E,
                                .plotRsi = 0xFF515152,
                                .volumeUp = 0x66089981,
                                .volumeDown = 0x66F23645,
                                .stopLoss = 0xFFFF9800,
                                .ghost = 0xFFF9A825,
                                .background = 0xFFFFFFFF,
                                .axisLine = 0xFFE1E0E0,
                                .textStrong = 0xFF212121,
                                .textSoft = 0xFF666567,
                                .white = 0xFFFFFFFF,
                                .plotPill = 0xFFE1E0E0,
                                .watermark = 0x1A000000});
    return theme;
}

}  // namespace

// The switch has no default label, so compilers can warn when a new style lacks a case. A value
// outside the enum falls through to all-zero radii, which means square corners.
ThemeRadii radiiOf(ThemeStyle style) {
    switch (style) {
        case ThemeStyle::ink:
            return {.xs = 2, .sm = 2, .md = 2, .lg = 2};
        case ThemeStyle::classic:
            return {.xs = 3, .sm = 4, .md = 6, .lg = 8};
    }
    return {};
}

QString themeStyleName(ThemeStyle style) {
    return style == ThemeStyle::ink ? QStringLiteral("ThemeStyle.ink")
                                    : QStringLiteral("ThemeStyle.classic");
}

QString displayFontOf(ThemeStyle style) {
    // For classic this reads the process-wide appearance; a caller holding another appearance has
    // to choose the family itself.
    return style == ThemeStyle::ink ? kInkDisplayFontFamily : uiFontFamily();
}

// Built on the first call and kept until the program ends, so the reference can be held.
// Initialization of a local static is thread-safe.
const TerminalTheme& TerminalTheme::builtInDark() {
    static const TerminalTheme theme = makeDark();
    return theme;
}

const TerminalTheme& TerminalTheme::builtInLight() {
    static const TerminalTheme theme = makeLight();
    return theme;
}

const TerminalTheme& TerminalTheme::builtIn(Brightness brightness) {
    return brightness == Brightness::dark ? builtInDark() : builtInLight();
}

TerminalTheme TerminalTheme::of(Brightness brightness) {
    return of(brightness, shell::Appearance::instance());
}

// Returns a copy, so the caller's theme stays as it was when the appearance changes later. The
// copy shares the chart palette through its pointer.
TerminalTheme TerminalTheme::of(Brightness brightness, const shell::Appearance& appearance) {
    const QString id = appearance.themeIdFor(brightness);
    // A null pointer means the id is not known to the source, for instance when a chosen theme is
    // no longer there.
    if (const TerminalThemePtr theme = appearance.themes().terminalThemeById(id)) {
        return *theme;
    }
    return builtIn(brightness);
}

TerminalTheme TerminalTheme::shown() {
    return shown(shell::Appearance::instance());
}

TerminalTheme TerminalTheme::shown(const shell::Appearance& appearance) {
    // Brightness and theme id both come from the same appearance, so a passed-in one is never
    // mixed with the process-wide one.
    return of(shell::shownBrightness(appearance), appearance);
}

QString TerminalTheme::displayFont() {
    return displayFontOf(shown().style);
}

QString TerminalTheme::displayFont(const shell::Appearance& appearance) {
    // Does not go through displayFontOf, because for classic that would take the font of the
    // process-wide appearance instead of the one given.
    return shown(appearance).style == ThemeStyle::ink ? kInkDisplayFontFamily
                                                      : uiFontFamily(appearance);
}

std::uint32_t TerminalTheme::ask() const {
    // The buy chip is optional in a chart theme. A theme that leaves it unset gets its up colour
    // here, and bid() mirrors this with the sell chip and down.
    return chart->buyChip.value_or(chart->up);
}

std::uint32_t TerminalTheme::bid() const {
    return chart->sellChip.value_or(chart->down);
}

std::uint32_t TerminalTheme::panel() const {
    return chart->panel.value_or(chart->background);
}

std::uint32_t TerminalTheme::textPrimary() const {
    return chart->textStrong.value_or(chart->text);
}

std::uint32_t TerminalTheme::textMuted() const {
    return chart->textSoft.value_or(chart->text);
}

TextStyle TerminalTheme::number(const NumberStyleArgs& args) const {
    QFont font(kNumberFontFamily);
    // Pixel sizes are whole numbers and Qt accepts only those above zero. A size of 10.5 rounds to
    // 11, and 0.3 would round to 0 and is lifted to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(args.size))));
    font.setWeight(args.weight);
    return {.font = font, .color = argb(args.color.value_or(textPrimary()))};
}

chart::ChartThemePtr TerminalTheme::chartWithFont(const QString& fontFamily,
                                                  const QString& numberFontFamily) const {
    return chart->withFonts(fontFamily, numberFontFamily);
}

// The charts are compared by pointer, not by content: copies of one theme are equal, while two
// themes built separately differ even with identical colours.
bool operator==(const TerminalTheme& a, const TerminalTheme& b) {
    return a.id == b.id && a.name == b.name && a.brightness == b.brightness && a.style == b.style &&
           a.chrome == b.chrome && a.chart == b.chart;
}

QString uiFontFamily() {
    return uiFontFamily(shell::Appearance::instance());
}

QString uiFontFamily(const shell::Appearance& appearance) {
    return fonts::fontFamilyFor(appearance.fontId());
}

// Resolves the shown theme once for all four radii, whereas xs(), sm(), md() and lg() each resolve
// it anew.
ThemeRadii TerminalRadius::of(const shell::Appearance& appearance) {
    return radiiOf(TerminalTheme::shown(appearance).style);
}

double TerminalRadius::xs() {
    return radiiOf(TerminalTheme::shown().style).xs;
}

double TerminalRadius::sm() {
    return radiiOf(TerminalTheme::shown().style).sm;
}

double TerminalRadius::md() {
    return radiiOf(TerminalTheme::shown().style).md;
}

double TerminalRadius::lg() {
    return radiiOf(TerminalTheme::shown().style).lg;
}

}  // namespace pm::app::terminal
