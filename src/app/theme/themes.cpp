#include "app/theme/themes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

namespace pm::app::theme {

using terminal::TerminalChrome;
using terminal::ThemeStyle;

ThemeColor ThemeColor::rgb(std::uint32_t rrggbb) {
    return {.a = 1,
            .r = ((rrggbb >> 16) & 0xFF) / 255.0,
            .g = ((rrggbb >> 8) & 0xFF) / 255.0,
            .b = (rrggbb & 0xFF) / 255.0};
}

ThemeColor ThemeColor::withOpacity(double opacity) const {
    ThemeColor color = *this;
    color.a = opacity;
    return color;
}

std::uint32_t ThemeColor::argb() const {
    const auto channel = [](double value) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
    };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

ThemeColor mix(const ThemeColor& x, const ThemeColor& y, double t) {
    const auto blend = [t](double from, double to) { return from * (1 - t) + to * t; };
    return {.a = blend(x.a, y.a), .r = blend(x.r, y.r), .g = blend(x.g, y.g), .b = blend(x.b, y.b)};
}

double relativeLuminance(const ThemeColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b);
}

double contrastRatio(const ThemeColor& a, const ThemeColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ThemeColor readableOn(std::span<const ThemeColor> against, std::span<const ThemeColor> candidates) {
    const auto worstContrast = [&](const ThemeColor& candidate) {
        double worst = std::numeric_limits<double>::infinity();
        for (const ThemeColor& colour : against) {
            worst = std::min(worst, contrastRatio(colour, candidate));
        }
        return worst;
    };
    ThemeColor best = candidates.front();
    double bestContrast = worstContrast(best);
    for (const ThemeColor& candidate : candidates.subspan(1)) {
        if (const double contrast = worstContrast(candidate); contrast > bestContrast) {
            best = candidate;
            bestContrast = contrast;
        }
    }
    return best;
}

TerminalTheme scheme(const ThemePalette& p) {
    const bool dark = p.brightness == Brightness::dark;
    const double k = dark ? 0.3 : 0.4;
    const double w = dark ? 0.15 : 0.1;
    const ThemeColor divider = mix(p.background, p.border, 0.6);

    TerminalTheme theme;
    theme.id = p.id;
    theme.name = p.name;
    theme.brightness = p.brightness;
    theme.style = ThemeStyle::ink;
    theme.chrome = TerminalChrome{.border = p.border.argb(),
                                  .divider = divider.argb(),
                                  .text = p.foreground.argb(),
                                  .textSecondary = p.textSecondary.argb(),
                                  .textFaint = p.textFaint.argb(),
                                  .sunken = p.sunken.argb(),
                                  .background = p.background.argb(),
                                  .raised = p.raised.argb(),
                                  .overlay = p.overlay.argb(),
                                  .highlight = p.highlight.argb(),
                                  .scrollbar = p.scrollbar.argb(),
                                  .accent = p.accent.argb(),
                                  .onAccent = p.onAccent.argb(),
                                  .warning = p.warning.argb()};

    const std::array<ThemeColor, 2> texts{p.background, p.foreground};
    const std::array<ThemeColor, 2> candles{p.up, p.down};
    const std::array<ThemeColor, 2> chips{p.sell, p.buy};

    auto chart = std::make_shared<chart::ChartTheme>();
    chart->up = chart->upBody = chart->takeProfit = p.up.argb();
    chart->legendUp = p.up.argb();
    chart->down = chart->downBody = p.down.argb();
    chart->legendDown = p.down.argb();
    chart->upMuted = p.up.withOpacity(0.8).argb();
    chart->grid = divider.argb();
    chart->text = chart->plotSlow = p.textDim.argb();
    chart->textSoft = p.textDim.argb();
    chart->crosshair = p.textDim.withOpacity(0.6).argb();
    chart->plotFast = chart->orderLine = p.buy.argb();
    chart->buyMarker = chart->buyChip = p.buy.argb();
    chart->plotRsi = p.accent.argb();
    chart->volumeUp = mix(p.background, p.up, k).argb();
    chart->volumeDown = mix(p.background, p.down, k).argb();
    chart->stopLoss = chart->addStopLoss = p.stop.argb();
    chart->ghost = p.warning.argb();
    chart->background = p.background.argb();
    chart->pillBackground = chart->panel = p.background.argb();
    chart->textStyle = {.color = p.textDim.argb(), .size = 11.0};
    chart->priceAxisWidth = 76;
    chart->timeAxisHeight = 22;
    chart->axisLine = p.border.argb();
    chart->textStrong = chart->crosshairLabelText = p.textStrong.argb();
    chart->lastPriceText = readableOn(candles, texts).argb();
    chart->plotPill = chart->crosshairLabel = p.overlay.argb();
    chart->watermark = p.foreground.withOpacity(w).argb();
    chart->sellMarker = chart->sellChip = p.sell.argb();
    chart->chipText = readableOn(chips, texts).argb();
    chart->legendTitleSize = 13;
    chart->labelSize = 12;
    chart->chipTextSize = 13;
    chart->badgeSize = 10.5;
    theme.chart = std::move(chart);
    return theme;
}

namespace {

// One palette cell: a colour, or the blend mix(x, y, t) of two.
struct Cell {
    std::uint32_t x;
    std::uint32_t y = 0;
    double t = 0;

    ThemeColor colour() const {
        return t == 0 ? ThemeColor::rgb(x) : mix(ThemeColor::rgb(x), ThemeColor::rgb(y), t);
    }
};

constexpr Cell blend(std::uint32_t x, std::uint32_t y, double t) {
    return {.x = x, .y = y, .t = t};
}

// A palette as written in the schemes' own documentation, in the order of ThemePalette.
struct PaletteRow {
    const char* id;
    const char* name;  // UTF-8
    Brightness brightness;
    std::array<Cell, 20> cells;
};

constexpr auto D = Brightness::dark;
constexpr auto L = Brightness::light;

// accent, buy, background, sell, border, up, down,
// warning, stop, sunken, raised, highlight, overlay, scrollbar,
// foreground, textStrong, textSecondary, textDim, textFaint, onAccent
const PaletteRow kPalettes[] = {
    {"catppuccin-mocha",
     "Catppuccin Mocha",
     D,
     {{{0xCBA6F7}, {0x89B4FA}, {0x1E1E2E}, {0xF38BA8}, {0x313244}, {0xA6E3A1}, {0xF38BA8},
       {0xF9E2AF}, {0xFAB387}, {0x181825}, {0x313244}, {0x45475A}, {0x313244}, {0x45475A},
       {0xCDD6F4}, {0xBAC2DE}, {0xA6ADC8}, {0x9399B2}, {0x7F849C}, {0x11111B}}}},
    {"catppuccin-macchiato",
     "Catppuccin Macchiato",
     D,
     {{{0xC6A0F6}, {0x8AADF4}, {0x24273A}, {0xED8796}, {0x363A4F}, {0xA6DA95}, {0xED8796},
       {0xEED49F}, {0xF5A97F}, {0x1E2030}, {0x363A4F}, {0x494D64}, {0x363A4F}, {0x494D64},
       {0xCAD3F5}, {0xB8C0E0}, {0xA5ADCB}, {0x939AB7}, {0x8087A2}, {0x181926}}}},
    {"catppuccin-frappe",
     "Catppuccin Frapp\xC3\xA9",
     D,
     {{{0xCA9EE6}, {0x8CAAEE}, {0x303446}, {0xE78284}, {0x414559}, {0xA6D189}, {0xE78284},
       {0xE5C890}, {0xEF9F76}, {0x292C3C}, {0x414559}, {0x51576D}, {0x414559}, {0x51576D},
       {0xC6D0F5}, {0xB5BFE2}, {0xA5ADCE}, {0xA5ADCE}, {0x838BA7}, {0x232634}}}},
    {"catppuccin-latte",
     "Catppuccin Latte",
     L,
     {{{0x8839EF}, {0x1E66F5}, {0xEFF1F5}, {0xD20F39}, {0xCCD0DA}, {0x40A02B}, {0xD20F39},
       {0xDF8E1D}, {0xFE640B}, {0xDCE0E8}, {0xE6E9EF}, {0xCCD0DA}, {0xEFF1F5}, {0xBCC0CC},
       {0x4C4F69}, {0x4C4F69}, {0x5C5F77}, {0x5C5F77}, {0x7C7F93}, {0xEFF1F5}}}},
    {"tokyo-night",
     "Tokyo Night",
     D,
     {{{0x7AA2F7}, {0x7AA2F7}, {0x1A1B26}, {0xF7768E}, {0x292E42}, {0x9ECE6A}, {0xF7768E},
       {0xE0AF68}, {0xFF9E64}, {0x16161E}, {0x292E42}, {0x283457}, {0x292E42}, {0x3B4261},
       {0xC0CAF5}, {0xC0CAF5}, {0xA9B1D6}, {0xA9B1D6}, {0x737AA2}, {0x1A1B26}}}},
    {"nord",
     "Nord",
     D,
     {{{0x88C0D0},
       {0x5E81AC},
       {0x2E3440},
       {0xBF616A},
       {0x3B4252},
       {0xA3BE8C},
       {0xBF616A},
       {0xEBCB8B},
       {0xD08770},
       blend(0x2E3440, 0x000000, 0.15),
       {0x3B4252},
       {0x434C5E},
       {0x3B4252},
       {0x4C566A},
       {0xECEFF4},
       {0xE5E9F0},
       {0xD8DEE9},
       blend(0xD8DEE9, 0x2E3440, 0.2),
       blend(0xD8DEE9, 0x2E3440, 0.45),
       {0x2E3440}}}},
    {"dracula",
     "Dracula",
     D,
     {{{0xBD93F9},
       {0x8BE9FD},
       {0x282A36},
       {0xFF5555},
       blend(0x282A36, 0x44475A, 0.6),
       {0x50FA7B},
       {0xFF5555},
       {0xF1FA8C},
       {0xFFB86C},
       {0x21222C},
       blend(0x282A36, 0x44475A, 0.5),
       {0x44475A},
       {0x44475A},
       {0x6272A4},
       {0xF8F8F2},
       {0xF8F8F2},
       blend(0xF8F8F2, 0x282A36, 0.2),
       blend(0xF8F8F2, 0x282A36, 0.3),
       blend(0x6272A4, 0xF8F8F2, 0.25),
       {0x282A36}}}},
    {"one-dark", "One Dark", D, {{{0x61AFEF}, {0x61AFEF}, {0x282C34}, {0xE06C75}, {0x3E4451},
                                  {0x98C379}, {0xE06C75}, {0xE5C07B}, {0xD19A66}, {0x21252B},
                                  {0x2C313C}, {0x3E4451}, {0x333842}, {0x4B5263}, {0xD7DAE0},
                                  {0xABB2BF}, {0x9DA5B4}, {0x9DA5B4}, {0x7F848E}, {0x282C34}}}},
    {"gruvbox-dark",
     "Gruvbox Dark",
     D,
     {{{0xFABD2F}, {0x83A598}, {0x282828}, {0xFB4934}, {0x3C3836}, {0xB8BB26}, {0xFB4934},
       {0xD79921}, {0xFE8019}, {0x1D2021}, {0x32302F}, {0x504945}, {0x3C3836}, {0x504945},
       {0xFBF1C7}, {0xEBDBB2}, {0xD5C4A1}, {0xBDAE93}, {0x928374}, {0x282828}}}},
    {"gruvbox-light",
     "Gruvbox Light",
     L,
     {{{0xAF3A03}, {0x076678}, {0xFBF1C7}, {0x9D0006}, {0xD5C4A1}, {0x79740E}, {0x9D0006},
       {0xB57614}, {0xD65D0E}, {0xEBDBB2}, {0xF2E5BC}, {0xD5C4A1}, {0xF9F5D7}, {0xBDAE93},
       {0x282828}, {0x3C3836}, {0x504945}, {0x665C54}, {0x7C6F64}, {0xFBF1C7}}}},
    {"solarized-dark", "Solarized Dark", D, {{{0xB58900}, {0x268BD2},
                                              {0x002B36}, {0xDC322F},
                                              {0x073642}, {0x859900},
                                              {0xDC322F}, {0xB58900},
                                              {0xCB4B16}, blend(0x002B36, 0x000000, 0.2),
                                              {0x073642}, blend(0x073642, 0x586E75, 0.4),
                                              {0x073642}, {0x586E75},
                                              {0x93A1A1}, {0x93A1A1},
                                              {0x839496}, {0x839496},
                                              {0x657B83}, {0x002B36}}}},
    {"solarized-light",
     "Solarized Light",
     L,
     {{{0x268BD2},
       {0x268BD2},
       {0xFDF6E3},
       {0xDC322F},
       blend(0xEEE8D5, 0x93A1A1, 0.35),
       {0x859900},
       {0xDC322F},
       {0xB58900},
       {0xCB4B16},
       blend(0xEEE8D5, 0x93A1A1, 0.15),
       {0xEEE8D5},
       blend(0xEEE8D5, 0x93A1A1, 0.35),
       {0xFDF6E3},
       {0x93A1A1},
       {0x073642},
       {0x586E75},
       {0x586E75},
       {0x586E75},
       {0x657B83},
       {0x002B36}}}},
    {"rose-pine",
     "Ros\xC3\xA9 Pine",
     D,
     {{{0xEBBCBA}, {0xC4A7E7}, {0x191724}, {0xEB6F92}, {0x26233A},
       {0x9CCFD8}, {0xEB6F92}, {0xF6C177}, {0xF6C177}, blend(0x191724, 0x000000, 0.2),
       {0x1F1D2E}, {0x403D52}, {0x26233A}, {0x524F67}, {0xE0DEF4},
       {0xE0DEF4}, {0x908CAA}, {0x908CAA}, {0x6E6A86}, {0x191724}}}},
    {"everforest", "Everforest", D, {{{0xA7C080}, {0x7FBBB3}, {0x2D353B}, {0xE67E80}, {0x3D484D},
                                      {0xA7C080}, {0xE67E80}, {0xDBBC7F}, {0xE69875}, {0x232A2E},
                                      {0x343F44}, {0x475258}, {0x3D484D}, {0x4F585E}, {0xD3C6AA},
                                      {0xD3C6AA}, {0x9DA9A0}, {0x9DA9A0}, {0x859289}, {0x2D353B}}}},
    {"ayu-dark",
     "Ayu Dark",
     D,
     {{{0xE6B450},
       {0x59C2FF},
       {0x0D1017},
       {0xF07178},
       {0x1B1F29},
       {0xAAD94C},
       {0xF07178},
       {0xFFB454},
       {0xFF8F40},
       blend(0x0D1017, 0x000000, 0.2),
       {0x141821},
       {0x1B1F29},
       {0x141821},
       blend(0x1B1F29, 0x5A6378, 0.4),
       {0xBFBDB6},
       {0xBFBDB6},
       blend(0xBFBDB6, 0x5A6378, 0.35),
       blend(0xBFBDB6, 0x5A6378, 0.35),
       blend(0x5A6378, 0xBFBDB6, 0.25),
       {0x0D1017}}}},
    {"github-dark",
     "GitHub Dark",
     D,
     {{{0x1F6FEB}, {0x1F6FEB}, {0x0D1117}, {0xDA3633}, {0x30363D}, {0x3FB950}, {0xF85149},
       {0xD29922}, {0xDB6D28}, {0x010409}, {0x161B22}, {0x21262D}, {0x161B22}, {0x30363D},
       {0xE6EDF3}, {0xE6EDF3}, {0x7D8590}, {0x7D8590}, {0x6E7681}, {0xFFFFFF}}}},
    {"github-light",
     "GitHub Light",
     L,
     {{{0x0969DA}, {0x0969DA}, {0xFFFFFF}, {0xCF222E}, {0xD0D7DE}, {0x1A7F37}, {0xD1242F},
       {0x9A6700}, {0xBC4C00}, {0xF6F8FA}, {0xF6F8FA}, {0xD8DEE4}, {0xFFFFFF}, {0xD0D7DE},
       {0x1F2328}, {0x1F2328}, {0x656D76}, {0x656D76}, {0x6E7781}, {0xFFFFFF}}}},
};

ThemePalette paletteOf(const PaletteRow& row) {
    const auto c = [&row](int i) { return row.cells[static_cast<std::size_t>(i)].colour(); };
    return {.id = QString::fromLatin1(row.id),
            .name = QString::fromUtf8(row.name),
            .brightness = row.brightness,
            .accent = c(0),
            .buy = c(1),
            .background = c(2),
            .sell = c(3),
            .border = c(4),
            .up = c(5),
            .down = c(6),
            .warning = c(7),
            .stop = c(8),
            .sunken = c(9),
            .raised = c(10),
            .highlight = c(11),
            .overlay = c(12),
            .scrollbar = c(13),
            .foreground = c(14),
            .textStrong = c(15),
            .textSecondary = c(16),
            .textDim = c(17),
            .textFaint = c(18),
            .onAccent = c(19)};
}

// The chart colours of a classic theme that are not the same in both brightnesses.
struct ClassicChart {
    std::uint32_t grid;
    std::uint32_t text;
    std::uint32_t crosshair;
    std::uint32_t plotSlow;
    std::uint32_t plotRsi;
    std::uint32_t volumeUp;
    std::uint32_t volumeDown;
    std::uint32_t background;
    std::uint32_t axisLine;
    std::uint32_t panel;
    std::uint32_t textStrong;
    std::uint32_t textSoft;
    std::uint32_t plotPill;
    std::uint32_t crosshairLabel;
    std::optional<std::uint32_t> watermark;
};

chart::ChartThemePtr classicChart(const ClassicChart& c) {
    auto theme = std::make_shared<chart::ChartTheme>();
    theme->up = theme->upBody = theme->takeProfit = 0xFF089981;
    theme->legendUp = 0xFF089981;
    theme->down = theme->downBody = 0xFFF23645;
    theme->legendDown = theme->sellMarker = theme->sellChip = 0xFFF23645;
    theme->upMuted = 0xCC089981;
    theme->plotFast = theme->orderLine = 0xFF2962FF;
    theme->buyMarker = theme->buyChip = 0xFF2962FF;
    theme->stopLoss = theme->addStopLoss = 0xFFFF9800;
    theme->ghost = 0xFFF9A825;
    theme->lastPriceText = 0xFFFFFFFF;
    theme->chipText = 0xFFFFFFFF;
    theme->grid = c.grid;
    theme->text = c.text;
    theme->crosshair = c.crosshair;
    theme->plotSlow = c.plotSlow;
    theme->plotRsi = c.plotRsi;
    theme->volumeUp = c.volumeUp;
    theme->volumeDown = c.volumeDown;
    theme->background = c.background;
    theme->pillBackground = c.background;
    theme->axisLine = c.axisLine;
    theme->panel = c.panel;
    theme->textStrong = theme->crosshairLabelText = c.textStrong;
    theme->textSoft = c.textSoft;
    theme->plotPill = c.plotPill;
    theme->crosshairLabel = c.crosshairLabel;
    theme->watermark = c.watermark;
    theme->textStyle = {.color = c.text, .size = 11.0};
    theme->priceAxisWidth = 76;
    theme->timeAxisHeight = 22;
    theme->legendTitleSize = 13;
    theme->labelSize = 12;
    theme->chipTextSize = 13;
    theme->badgeSize = 10.5;
    return theme;
}

TerminalTheme classicDark() {
    TerminalTheme theme;
    theme.id = QStringLiteral("classic-dark");
    theme.name = QStringLiteral("Classic Dark");
    theme.brightness = Brightness::dark;
    theme.style = ThemeStyle::classic;
    theme.chart = classicChart({.grid = 0xFF1A1A1A,
                                .text = 0xFFB2B5BE,
                                .crosshair = 0x99E0E0E0,
                                .plotSlow = 0xFFB9B6E0,
                                .plotRsi = 0xFFB39DDB,
                                .volumeUp = 0xFF2E4F4B,
                                .volumeDown = 0xFF66312C,
                                .background = 0xFF0F0F0F,
                                .axisLine = 0xFF0F0F0F,
                                .panel = 0xFF232323,
                                .textStrong = 0xFFE0E0E0,
                                .textSoft = 0xFF969696,
                                .plotPill = 0xFF2A2E39,
                                .crosshairLabel = 0xFF363A45,
                                .watermark = 0x40FFFFFF});
    theme.chrome = {.border = 0xFF3A3A3A,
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
                    .warning = 0xFFF9A825};
    return theme;
}

TerminalTheme classicLight() {
    TerminalTheme theme;
    theme.id = QStringLiteral("classic-light");
    theme.name = QStringLiteral("Classic Light");
    theme.brightness = Brightness::light;
    theme.style = ThemeStyle::classic;
    theme.chart = classicChart({.grid = 0xFFE0E3EB,
                                .text = 0xFF131722,
                                .crosshair = 0x99303A4D,
                                .plotSlow = 0xFF6A4C93,
                                .plotRsi = 0xFF6A1B9A,
                                .volumeUp = 0x66089981,
                                .volumeDown = 0x66F23645,
                                .background = 0xFFFFFFFF,
                                .axisLine = 0xFFE0E3EB,
                                .panel = 0xFFF8F9FB,
                                .textStrong = 0xFF131722,
                                .textSoft = 0xFF787B86,
                                .plotPill = 0xFFE3DDFB,
                                .crosshairLabel = 0xFFE0E3EB,
                                .watermark = std::nullopt});
    theme.chrome = {.border = 0xFFE0E3EB,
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
                    .warning = 0xFFF9A825};
    return theme;
}

std::vector<TerminalThemePtr> buildAll() {
    std::vector<TerminalThemePtr> themes{
        std::make_shared<const TerminalTheme>(TerminalTheme::builtInDark()),
        std::make_shared<const TerminalTheme>(TerminalTheme::builtInLight()),
        std::make_shared<const TerminalTheme>(classicDark()),
        std::make_shared<const TerminalTheme>(classicLight()),
    };
    for (const ThemePalette& palette : portedPalettes()) {
        themes.push_back(std::make_shared<const TerminalTheme>(scheme(palette)));
    }
    return themes;
}

const std::unordered_map<QString, TerminalThemePtr>& themesById() {
    static const auto byId = [] {
        std::unordered_map<QString, TerminalThemePtr> map;
        for (const TerminalThemePtr& theme : Themes::all()) {
            map.emplace(theme->id, theme);
        }
        return map;
    }();
    return byId;
}

class Catalogue final : public shell::ThemeSource {
  public:
    std::optional<shell::ThemeInfo> byId(const QString& id) const override {
        const TerminalThemePtr theme = Themes::byId(id);
        if (!theme) {
            return std::nullopt;
        }
        return shell::ThemeInfo{.id = theme->id,
                                .brightness = theme->brightness,
                                .chartBackground = theme->chart->background,
                                .chromeText = theme->chrome.text};
    }
    TerminalThemePtr terminalThemeById(const QString& id) const override {
        return Themes::byId(id);
    }
};

}  // namespace

const std::vector<ThemePalette>& portedPalettes() {
    static const auto palettes = [] {
        std::vector<ThemePalette> list;
        for (const PaletteRow& row : kPalettes) {
            list.push_back(paletteOf(row));
        }
        return list;
    }();
    return palettes;
}

const std::vector<TerminalThemePtr>& Themes::all() {
    static const std::vector<TerminalThemePtr> themes = buildAll();
    return themes;
}

TerminalThemePtr Themes::byId(const QString& id) {
    const auto& map = themesById();
    const auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

const shell::ThemeSource& Themes::source() {
    static const Catalogue catalogue;
    return catalogue;
}

}  // namespace pm::app::theme
