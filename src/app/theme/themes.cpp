/*
 * Turns a table of compact colour palettes into full terminal themes and serves them, together
 * with the terminal's own themes, as one catalogue. Colours are handled as doubles from 0 to 1 and
 * packed into 32-bit ARGB only when a theme is filled in, so blends and opacities are rounded
 * once, at the end. On the first request each table row becomes a palette, scheme() derives the
 * colours a palette does not hold, and the results are appended to the own themes. The palettes,
 * the theme list and the id lookup are function-local constants, so later calls hand out the same
 * objects.
 */
#include "app/theme/themes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pm::app::theme {

using terminal::TerminalChrome;
using terminal::ThemeStyle;

// Bits above the low 24 are masked off, so an alpha byte passed by mistake has no effect and the
// result is opaque. 0x313244 gives r = 49 / 255, about 0.192.
ThemeColor ThemeColor::rgb(std::uint32_t rrggbb) {
    return {.a = 1,
            .r = ((rrggbb >> 16) & 0xFF) / 255.0,
            .g = ((rrggbb >> 8) & 0xFF) / 255.0,
            .b = (rrggbb & 0xFF) / 255.0};
}

// Replaces the alpha instead of scaling it: applying 0.5 twice leaves 0.5, not 0.25. The value is
// stored unclamped; argb() limits it later.
ThemeColor ThemeColor::withOpacity(double opacity) const {
    ThemeColor color = *this;
    color.a = opacity;
    return color;
}

std::uint32_t ThemeColor::argb() const {
    // Clamping before rounding keeps a channel within its eight bits; a value above 1 would
    // otherwise spill into the neighbouring channel when shifted. An opacity of 0.8 becomes 204
    // (0xCC). The unsigned result also lets alpha be shifted into the top bit without signed
    // overflow.
    const auto channel = [](double value) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
    };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Moves linearly from x (t = 0) to y (t = 1) on the stored sRGB values, alpha included and not
// premultiplied. t is not clamped, so a value outside 0 to 1 extrapolates. 0x2E3440 mixed with
// black at 0.15 keeps 85% of each channel: 46, 52, 64 become 39.1, 44.2, 54.4, which pack as
// 0x272C36.
ThemeColor mix(const ThemeColor& x, const ThemeColor& y, double t) {
    const auto blend = [t](double from, double to) { return from * (1 - t) + to * t; };
    return {.a = blend(x.a, y.a), .r = blend(x.r, y.r), .g = blend(x.g, y.g), .b = blend(x.b, y.b)};
}

// The WCAG relative luminance: 0 for black, 1 for white. Alpha is ignored, so a translucent colour
// has to be blended onto its background first for the result to match what is seen.
double relativeLuminance(const ThemeColor& color) {
    const auto linear = [](double channel) {
        // Undoes the sRGB transfer curve, since the weights below apply to linear light; the
        // darkest values use the curve's straight segment.
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b);
}

double contrastRatio(const ThemeColor& a, const ThemeColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant and keeps the
    // ratio at 1 or more. The 0.05 terms prevent a division by zero for black and cap the ratio at
    // 1.05 / 0.05 = 21, for white against black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Picks the candidate whose worst contrast over all of `against` is highest, for text that must be
// legible on several fills. A candidate with contrasts 9 and 2 loses to one with 4 and 3, because
// 3 beats 2. `candidates` must not be empty, as its first element is read unconditionally.
ThemeColor readableOn(std::span<const ThemeColor> against, std::span<const ThemeColor> candidates) {
    const auto worstContrast = [&](const ThemeColor& candidate) {
        // Starting at infinity lets the first comparison set the value. With an empty `against`
        // every candidate stays at infinity, and the first one is returned.
        double worst = std::numeric_limits<double>::infinity();
        for (const ThemeColor& colour : against) {
            worst = std::min(worst, contrastRatio(colour, candidate));
        }
        return worst;
    };
    ThemeColor best = candidates.front();
    double bestContrast = worstContrast(best);
    for (const ThemeColor& candidate : candidates.subspan(1)) {
        // The strict comparison keeps the earlier candidate on a tie, so the order of `candidates`
        // is an order of preference.
        if (const double contrast = worstContrast(candidate); contrast > bestContrast) {
            best = candidate;
            bestContrast = contrast;
        }
    }
    return best;
}

// Spreads one palette over the many colour roles of a theme. Several roles share a palette entry
// on purpose of the mapping below: textDim, for example, serves the chart's text, soft text, slow
// plot and, at 60% opacity, the crosshair, so changing that entry moves all of them.
TerminalTheme scheme(const ThemePalette& p) {
    const bool dark = p.brightness == Brightness::dark;
    // Share of the up or down colour in the volume bars. They are blended into the background
    // rather than made translucent, so with opaque palette colours the bars stay opaque and grid
    // lines do not show through them.
    const double k = dark ? 0.3 : 0.4;
    // Opacity of the watermark, which unlike the volume bars keeps a real alpha: 0.15 packs as 38
    // of 255.
    const double w = dark ? 0.15 : 0.1;
    // Softer than the border, and used both for the chrome's dividers and the chart's grid so the
    // two match. With background 0xFFFFFF and border 0xD0D7DE, red is 255 * 0.4 + 208 * 0.6 =
    // 226.8, and the whole colour packs as 0xE3E7EB.
    const ThemeColor divider = mix(p.background, p.border, 0.6);

    // The background comes first, so it wins when both contrast equally well.
    const std::array<ThemeColor, 2> texts{p.background, p.foreground};
    const std::array<ThemeColor, 2> candles{p.up, p.down};
    // One text colour has to serve both the sell and the buy chip. In github-dark the background's
    // worst contrast on them is about 4.1 and the foreground's about 3.9, so the chips get the
    // dark background colour as text.
    const std::array<ThemeColor, 2> chips{p.sell, p.buy};

    // The designated initialisers must follow the order in which the fields are declared, so a new
    // role goes at its declared place.
    return TerminalTheme::from({.id = p.id,
                                .name = p.name,
                                .brightness = p.brightness,
                                .style = ThemeStyle::ink,
                                .chrome = TerminalChrome{.border = p.border.argb(),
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
                                                         .warning = p.warning.argb()},
                                .chart = {.up = p.up.argb(),
                                          .down = p.down.argb(),
                                          .sell = p.sell.argb(),
                                          .buy = p.buy.argb(),
                                          .upMuted = p.up.withOpacity(0.8).argb(),
                                          .grid = divider.argb(),
                                          .text = p.textDim.argb(),
                                          .crosshair = p.textDim.withOpacity(0.6).argb(),
                                          .plotSlow = p.textDim.argb(),
                                          .plotRsi = p.accent.argb(),
                                          .volumeUp = mix(p.background, p.up, k).argb(),
                                          .volumeDown = mix(p.background, p.down, k).argb(),
                                          .stopLoss = p.stop.argb(),
                                          .ghost = p.warning.argb(),
                                          .background = p.background.argb(),
                                          .panel = p.background.argb(),
                                          .axisLine = p.border.argb(),
                                          .textStrong = p.textStrong.argb(),
                                          .textSoft = p.textDim.argb(),
                                          .lastPriceText = readableOn(candles, texts).argb(),
                                          .chipText = readableOn(chips, texts).argb(),
                                          .plotPill = p.overlay.argb(),
                                          .crosshairLabel = p.overlay.argb(),
                                          .watermark = p.foreground.withOpacity(w).argb()}});
}

namespace {

// One palette cell: a colour, or the blend mix(x, y, t) of two.
struct Cell {
    std::uint32_t x;
    std::uint32_t y = 0;
    // Zero marks a plain colour, in which case y is not read.
    double t = 0;

    ThemeColor colour() const {
        // The exact comparison with 0 works because t is either the default or a literal from the
        // table, never a computed value.
        return t == 0 ? ThemeColor::rgb(x) : mix(ThemeColor::rgb(x), ThemeColor::rgb(y), t);
    }
};

// Being constexpr, it lets the palette table be filled in before any code runs, although some of
// its cells are blends.
constexpr Cell blend(std::uint32_t x, std::uint32_t y, double t) {
    return {.x = x, .y = y, .t = t};
}

// A palette as written in the schemes' own documentation, in the order of ThemePalette.
struct PaletteRow {
    const char* id;
    // Accented letters are written as byte escapes, such as \xC3\xA9. A hex escape swallows every
    // hex digit after it, so a letter from a to f directly behind one needs the literal split in
    // two.
    const char* name;  // UTF-8
    Brightness brightness;
    // Meaning comes from position alone. A row with too few cells still compiles and the rest turn
    // black, while a cell left out in the middle shifts every later colour by one role.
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

// Ties the cell positions to the named fields. A new palette colour needs the array size, each
// table row, the order comment above the table and the indices here changed together.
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

// The own themes come first and the ported ones follow in table order, which makes this the order
// of the catalogue. Each theme is shared and const, so holders of a pointer see the same
// unchanging object.
std::vector<TerminalThemePtr> buildAll() {
    std::vector<TerminalThemePtr> themes = terminal::ownThemes();
    for (const ThemePalette& palette : portedPalettes()) {
        themes.push_back(std::make_shared<const TerminalTheme>(scheme(palette)));
    }
    return themes;
}

}  // namespace

const std::vector<ThemePalette>& portedPalettes() {
    // Converted once, on the first call; C++ makes concurrent first callers wait until the list is
    // complete. The returned reference stays valid until static objects are destroyed at exit.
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

const shell::ThemesById& Themes::catalogue() {
    // Calling all() here ensures the list exists before the lookup is built from it, whichever of
    // these functions is called first.
    static const shell::ThemesById byId(all());
    return byId;
}

// Searches own and ported themes alike; the result for an unknown id is whatever the catalogue's
// lookup returns, without a fallback added here.
TerminalThemePtr Themes::byId(const QString& id) {
    return catalogue().terminalThemeById(id);
}

// The same object as catalogue(), offered through the more general type, so lookups by either
// route agree.
const shell::ThemeSource& Themes::source() {
    return catalogue();
}

}  // namespace pm::app::theme
