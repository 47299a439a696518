/*
 * Draws columns of falling made-up quotes behind a screen, with a soft veil over the middle. On
 * each paint the widget hands its clock to the painter, which has the model bring its drops up to
 * that time, turns them into sprites, batches these by tint and draws them from prerendered glyph
 * images. The model's drops depend on the clock only through the time passed in, so a repaint at
 * the same clock and size gives the same frame. The timer merely moves the clock and asks for a
 * repaint; visibility and the animation setting decide whether it runs.
 */
#include "app/screens/market_rain.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/settings/appearance.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/shown_theme.h"
#include "platform/animation_setting.h"

namespace pm::app::screens {

namespace {

// Must equal the length of kRainGlyphs: 10 digits, 5 signs and 26 letters. The lookup table and
// the atlas both index the string up to this count.
constexpr int kGlyphCount = 41;
const QColor kLime(200, 255, 0);

// The remainder in C++ takes the sign of the value, so -1 over 41 is moved up from -1 to 40 and
// can serve as an index. The modulus must be above 0.
int positiveMod(std::int64_t value, int modulus) {
    const auto rest = static_cast<int>(value % modulus);
    return rest < 0 ? rest + modulus : rest;
}

// Clamping comes first so that the result stays within 0 to 255; 0.5 becomes 128.
int alphaOf(double opacity) {
    return static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
}

// The enumerator order is the index into the painter's atlases and fragments and into the colour
// list of ensureAtlases. Reordering RainTint means reordering that list.
std::size_t tintIndex(RainTint tint) {
    return static_cast<std::size_t>(tint);
}

// The cell of every ASCII character, -1 for one the atlas lacks.
const std::array<std::int8_t, 128>& asciiCells() {
    static const auto cells = [] {
        std::array<std::int8_t, 128> table{};
        table.fill(-1);
        for (int i = 0; i < kGlyphCount; ++i) {
            // The table has 128 entries, so every glyph of the atlas has to be an ASCII character.
            table[kRainGlyphs[i].unicode()] = static_cast<std::int8_t>(i);
        }
        return table;
    }();
    return cells;
}

bool isWhole(double value) {
    return value == std::floor(value);
}

double rainBrightness(terminal::Brightness brightness) {
    return brightness == terminal::Brightness::dark ? 0.62 : 0.85;
}

// Fades from 0.75 b next to the head towards nothing at the tail. With b 0.62, length 10 and k 5
// the opacity is 0.465 x 0.5^1.6 = 0.153, an alpha of 39. k must not exceed length, since a
// negative base has no real power of 1.6.
int trailAlpha(double b, int k, int length) {
    return alphaOf(0.75 * b * std::pow(1.0 - double(k) / length, 1.6));
}

// The trail's alphas of every drop length a launch makes, worked out once per brightness: a
// frame has thousands of trail cells and would otherwise raise a power for each.
constexpr int kLongestDrop = 25;
using TrailAlphas = std::array<std::array<std::uint8_t, kLongestDrop>, kLongestDrop + 1>;

// Rows are drop lengths, columns the distance k from the head. Column 0 stays 0 because the head
// has an alpha of its own. Both tables are built on the first call, whichever brightness is asked
// for.
const TrailAlphas& trailAlphas(terminal::Brightness brightness) {
    const auto make = [](double b) {
        TrailAlphas table{};
        for (int length = 1; length <= kLongestDrop; ++length) {
            for (int k = 1; k < length; ++k) {
                table[length][k] = static_cast<std::uint8_t>(trailAlpha(b, k, length));
            }
        }
        return table;
    };
    static const TrailAlphas dark = make(rainBrightness(terminal::Brightness::dark));
    static const TrailAlphas light = make(rainBrightness(terminal::Brightness::light));
    return brightness == terminal::Brightness::dark ? dark : light;
}

}  // namespace

// Entries must be capital letters and digits: they are used without passing through spellable.
const std::vector<QString>& fallbackRainSymbols() {
    static const std::vector<QString> symbols{
        "CLD",   "OPN",   "CDX",  "BUN",  "RUST",  "ZI",   "GO",   "PY",   "AGNT",  "GCLI", "AIDR",
        "CLNE",  "GOOS",  "TS",   "JAVA", "KT",    "SWFT", "CSH",  "RUBY", "PHP",   "EX",   "GLEAM",
        "DART",  "ODIN",  "MOJO", "NODE", "DENO",  "RN",   "RCT",  "VUE",  "SVLT",  "NG",   "NEXT",
        "NUXT",  "TAURI", "ELCT", "PG",   "MYSQL", "SQLT", "RDS",  "VALK", "MONGO", "DUCK", "CLKH",
        "VSC",   "ZED",   "NVIM", "DOCK", "PODM",  "KUBE", "TF",   "TOFU", "LANG",  "WEB",  "DB",
        "TOOLS", "DSEK",  "GLM",  "GPT",  "HUNY",  "MIMO", "NEMO", "CLAU", "GEMI",  "STEP", "MUSE",
        "KIMI",  "MNMX",  "QWEN", "GROK", "AIX"};
    return symbols;
}

// An empty symbol fails, and so does one with a dot or a hyphen, although the atlas has those
// glyphs.
bool spellable(const QString& symbol) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]+$"));
    return pattern.match(symbol).hasMatch();
}

// RainModel

RainModel::RainModel(core::RandomSource& random, Symbols symbols)
    : random_(random), source_(std::move(symbols)) {}

// The result is never empty, which launch relies on when it picks an index. An unset source, an
// empty catalogue and one without a spellable symbol all end in the fallback.
std::vector<QString> RainModel::symbols() const {
    std::vector<QString> list;
    if (source_) {
        for (QString& symbol : source_()) {
            if (spellable(symbol)) {
                list.push_back(std::move(symbol));
            }
        }
    }
    return list.empty() ? fallbackRainSymbols() : list;
}

// The random draws are made in separate statements, which fixes their order. With a seeded source,
// moving one changes every quote that follows.
void RainModel::launch(RainDrop& drop, int rows, double t) {
    drop.up = random_.nextBool();
    const double c = random_.nextDouble();
    const double d = random_.nextDouble();
    drop.speed = 5 + 9 * random_.nextDouble();
    // The length is 6 to 5 + spread. 10 rows give a spread of 5 and lengths 6 to 10; 40 rows or
    // more give 6 to 25, the longest that the alpha table holds. The lower bound of 1 keeps the
    // range for nextInt from being empty on a canvas of one row.
    const int spread = std::max(1, std::min(rows / 2, 20));
    drop.length = 6 + static_cast<int>(random_.nextInt(static_cast<std::uint64_t>(spread)));
    const std::vector<QString> pool = symbols();
    const QString& symbol = pool[random_.nextInt(pool.size())];
    // With GO, c 0.5, d 0.25 and a rise this spells "$GO105.00+2.25%". QString::number ignores the
    // locale, so the decimal sign is always the dot that the atlas has.
    drop.text = QLatin1Char('$') + symbol + QString::number(10 + 190 * c, 'f', 2) +
                (drop.up ? QLatin1Char('+') : QLatin1Char('-')) + QString::number(9 * d, 'f', 2) +
                QLatin1Char('%');
    // Until the start the head's row is negative and the column stays dark, which spreads out
    // columns launched in the same frame.
    drop.start = t + 2.5 * random_.nextDouble();
}

// The list only grows, so after a window narrows and widens again the old columns are still there.
// They may be long past the bottom by then and are launched anew in the loop below.
const std::vector<RainDrop>& RainModel::at(int columns, int rows, double t) {
    while (static_cast<int>(drops_.size()) < columns) {
        RainDrop drop;
        launch(drop, rows, t);
        // Already falling: its head somewhere between the top and the bottom row.
        drop.start = t - random_.nextDouble() * rows / drop.speed;
        drops_.push_back(std::move(drop));
    }
    for (int j = 0; j < columns; ++j) {
        RainDrop& drop = drops_[static_cast<std::size_t>(j)];
        // With 30 rows and a length of 10 the drop is relaunched once its head is beyond row 40,
        // when nothing of it is left to see. After a long pause in painting most columns can pass
        // this test at once; their random start delays then stagger them.
        if ((t - drop.start) * drop.speed - drop.length > rows) {
            launch(drop, rows, t);
        }
    }
    return drops_;
}

// Frames

RainGrid rainGrid(double width, double height) {
    // A width of 100 needs 7 columns, 112 wide, so x0 is -6 and 6 hang over on each side. Rows are
    // not centred: they start at the top and any excess lies below the bottom.
    const int columns = static_cast<int>(std::ceil(width / kRainCellWidth));
    const int rows = static_cast<int>(std::ceil(height / kRainCellHeight));
    return {.columns = columns,
            .rows = rows,
            .x0 = (width - static_cast<double>(kRainCellWidth) * columns) / 2};
}

void rainSprites(RainModel& rain, double width, double height, double t,
                 terminal::Brightness brightness, std::vector<RainSprite>& sprites) {
    sprites.clear();
    const RainGrid grid = rainGrid(width, height);
    // The list is already cleared here, so an empty canvas leaves no sprites from the previous
    // frame, and the model is not asked for drops.
    if (grid.columns <= 0 || grid.rows <= 0) {
        return;
    }
    const std::vector<RainDrop>& drops = rain.at(grid.columns, grid.rows, t);
    const double b = rainBrightness(brightness);
    const int headAlpha = alphaOf(0.95 * b);
    const TrailAlphas& trail = trailAlphas(brightness);
    // Advances 14 times a second and changes the head's glyph even while the head stays in its
    // row.
    const auto flicker = static_cast<std::int64_t>(std::floor(14 * t));
    for (int j = 0; j < grid.columns; ++j) {
        const RainDrop& drop = drops[static_cast<std::size_t>(j)];
        // Rounding down matters before the start: half a row above the top is -1 and hidden, where
        // truncation would give 0 and light the head too early.
        const auto head = static_cast<std::int64_t>(std::floor((t - drop.start) * drop.speed));
        const RainTint tint = drop.up ? RainTint::up : RainTint::down;
        const double x = grid.x0 + static_cast<double>(kRainCellWidth) * j;
        // Guards the table lookup below; a longer drop gets its alphas computed directly.
        const bool tabulated = drop.length <= kLongestDrop;
        const auto textSize = static_cast<int>(drop.text.size());
        for (int k = 0; k < drop.length; ++k) {
            const std::int64_t row = head - k;
            // The loop goes on rather than ending, because a head below the bottom still has trail
            // cells further up on the canvas.
            if (row < 0 || row >= grid.rows) {
                continue;
            }
            RainSprite sprite{.x = x, .y = static_cast<double>(kRainCellHeight) * row};
            if (k == 0) {
                // At t 8 the flicker is 112; in row 3 of column 2 the sum is 112 + 21 + 2 = 135,
                // which leaves cell 12, the minus sign. The row and column terms keep neighbouring
                // heads from showing the same glyph.
                sprite.cell = positiveMod(flicker + 7 * row + j, kGlyphCount);
                sprite.tint = RainTint::lime;
                sprite.alpha = headAlpha;
            } else {
                // The character depends on the row, not on k, so a cell keeps its character while
                // the head moves on and only fades. The quote repeats down the column: with 15
                // characters, row 15 shows the "$" again.
                const QChar glyph = drop.text[positiveMod(row, textSize)];
                sprite.cell = GlyphAtlas::cellOf(glyph).value_or(0);
                sprite.tint = tint;
                sprite.alpha = tabulated ? trail[drop.length][k] : trailAlpha(b, k, drop.length);
            }
            sprites.push_back(sprite);
        }
    }
}

// GlyphAtlas

std::optional<int> GlyphAtlas::cellOf(QChar glyph) {
    const char16_t code = glyph.unicode();
    // The bound is checked before the table is read, as a QChar can be far above 127.
    const int cell = code < asciiCells().size() ? asciiCells()[code] : -1;
    return cell < 0 ? std::nullopt : std::optional(cell);
}

GlyphAtlas GlyphAtlas::render(double pixelRatio, QColor colour) {
    // At a ratio of 1.25 the image is 820 x 25 pixels. Rounding up keeps the last cell whole at
    // ratios that do not divide evenly.
    const int width = static_cast<int>(std::ceil(kGlyphCount * kRainCellWidth * pixelRatio));
    const int height = static_cast<int>(std::ceil(kRainCellHeight * pixelRatio));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is moved into the pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // From here on positions and the font size are in unscaled units, and the glyphs are
        // rasterised at the full resolution of the ratio.
        painter.scale(pixelRatio, pixelRatio);
        QFont font(terminal::kNumberFontFamily);
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(colour);
        const QFontMetricsF metrics(font);
        for (int i = 0; i < kGlyphCount; ++i) {
            const QString glyph(kRainGlyphs[i]);
            // Each glyph is centred by its own advance, so narrow ones such as the dot sit in the
            // middle of their cell.
            const double x =
                kRainCellWidth * i + (kRainCellWidth - metrics.horizontalAdvance(glyph)) / 2;
            const double y = (kRainCellHeight - metrics.height()) / 2;
            // drawText takes the baseline, hence the ascent on top of the line's upper edge.
            painter.drawText(QPointF(x, y + metrics.ascent()), glyph);
        }
    }
    GlyphAtlas atlas;
    atlas.pixelRatio_ = pixelRatio;
    atlas.colour_ = colour;
    atlas.pixmap_ = QPixmap::fromImage(std::move(image));
    return atlas;
}

// RainPainter

const GlyphAtlas* RainPainter::atlas(RainTint tint) const {
    const auto& atlas = atlases_[tintIndex(tint)];
    return atlas ? &*atlas : nullptr;
}

// The three atlases are replaced together: a change in one colour or in the ratio renders all of
// them and counts as one render. Must run before the atlases are drawn from.
void RainPainter::ensureAtlases(double pixelRatio, const terminal::TerminalTheme& theme) {
    const std::array<QColor, 3> colours{kLime, terminal::argb(theme.chart->up),
                                        terminal::argb(theme.chart->down)};
    bool current = true;
    for (std::size_t i = 0; i < atlases_.size(); ++i) {
        current = current && atlases_[i] && atlases_[i]->pixelRatio() == pixelRatio &&
                  atlases_[i]->colour() == colours[i];
    }
    if (current) {
        return;
    }
    for (std::size_t i = 0; i < atlases_.size(); ++i) {
        atlases_[i].reset();  // the old image goes before the new one is made
        atlases_[i] = GlyphAtlas::render(pixelRatio, colours[i]);
    }
    ++renders_;
}

// Holds one veil only, so a change of size, ratio or colour renders a new one. The returned
// reference lasts until the next call that replaces it.
const RainPainter::Veil& RainPainter::ensureVeil(QSizeF size, double pixelRatio, QRgb colour) {
    if (veil_ && veil_->size == size && veil_->pixelRatio == pixelRatio &&
        veil_->colour == colour) {
        return *veil_;
    }
    veil_.reset();
    // An ellipse of the background over the middle, so the rain shows at the edges.
    const double w = size.width();
    const double h = size.height();
    const double radius = std::min(0.85 * w, 360.0);
    const QPointF centre(w / 2, h / 2);
    QColor background = terminal::argb(colour);
    QRadialGradient gradient(centre, radius);
    // Nearly opaque in the centre, a little less at 60% of the radius, then fading to nothing at
    // the edge. The colour itself stays the background's at every stop.
    background.setAlphaF(0.94f);
    gradient.setColorAt(0, background);
    background.setAlphaF(0.86f);
    gradient.setColorAt(0.6, background);
    background.setAlphaF(0);
    gradient.setColorAt(1, background);
    gradient.setSpread(QGradient::PadSpread);
    QBrush brush(gradient);
    // The gradient is a circle; this stretches it vertically about the centre to a half-height of
    // 0.6 h. The calls apply to a point in reverse order: centre to the origin, scale, then back.
    brush.setTransform(QTransform()
                           .translate(centre.x(), centre.y())
                           .scale(1, 0.6 * h / radius)
                           .translate(-centre.x(), -centre.y()));

    // Outside the ellipse the veil is transparent: only its bounds (with a pixel to spare) are
    // kept. The whole canvas is filled as the frame would be, since the engine steps along each
    // span from its start and a shifted or clipped fill rounds some positions differently.
    const double p = pixelRatio;
    const QRectF ellipse(centre.x() - radius, centre.y() - 0.6 * h, 2 * radius, 1.2 * h);
    const QRect canvas(0, 0, static_cast<int>(std::ceil(w * p)),
                       static_cast<int>(std::ceil(h * p)));
    // On an 800 x 500 canvas the ellipse is 720 wide and 600 high, so it reaches 50 beyond the top
    // and bottom. The intersection cuts that off, as the copy below must stay within the canvas
    // image.
    const QRect pixels =
        QRectF(ellipse.topLeft() * p, ellipse.size() * p).toAlignedRect().adjusted(-1, -1, 1, 1) &
        canvas;
    Veil veil{.size = size, .pixelRatio = p, .colour = colour, .origin = pixels.topLeft()};
    // With nothing to cover, the image stays null, and paint skips it.
    if (!pixels.isEmpty()) {
        QImage whole(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter painter(&whole);
            painter.scale(p, p);
            painter.fillRect(QRectF(QPointF(0, 0), size), brush);
        }
        veil.image = whole.copy(pixels);
    }
    veil_ = std::move(veil);
    return *veil_;
}

void RainPainter::paint(QPainter& painter, QSizeF size, double pixelRatio, RainModel& rain,
                        double t, const terminal::TerminalTheme& theme) {
    // An empty canvas returns before any atlas or veil is rendered for it.
    const RainGrid grid = rainGrid(size.width(), size.height());
    if (grid.columns <= 0 || grid.rows <= 0) {
        return;
    }
    ensureAtlases(pixelRatio, theme);
    rainSprites(rain, size.width(), size.height(), t, theme.brightness, sprites_);

    // Clearing keeps the allocated memory, so later frames seldom need to allocate.
    for (auto& fragments : fragments_) {
        fragments.clear();
    }
    // Where every cell starts on a whole pixel of the ratio, the glyphs are placed in those
    // pixels: on a device of that ratio each then lands pixel for pixel, which the engine blends
    // straight from the atlas. Otherwise they are placed in points and scaled.
    const double p = pixelRatio;
    // At a ratio of 1.25 a cell is 20 x 25 pixels, yet a width of 100 has x0 -6, which lands on
    // -7.5, so the glyphs are placed in points. A width of 104 has x0 -4, lands on -5 and passes.
    const bool whole =
        isWhole(grid.x0 * p) && isWhole(kRainCellWidth * p) && isWhole(kRainCellHeight * p);
    const double unit = whole ? p : 1;
    for (const RainSprite& sprite : sprites_) {
        // The source is in the atlas's own pixels: at a ratio of 2, cell 12 starts at 384 and is
        // 32 wide.
        const QRectF source(kRainCellWidth * sprite.cell * p, 0, kRainCellWidth * p,
                            kRainCellHeight * p);
        // A fragment is positioned by its centre, while a sprite holds its top left corner.
        const QPointF centre((sprite.x + kRainCellWidth / 2.0) * unit,
                             (sprite.y + kRainCellHeight / 2.0) * unit);
        // The scale is 1 when placing in pixels, and 1 / p in points, which brings the atlas's
        // larger glyphs back to cell size.
        fragments_[tintIndex(sprite.tint)].push_back(QPainter::PixmapFragment::create(
            centre, source, unit / p, unit / p, 0, sprite.alpha / 255.0));
    }
    const Veil& veil = ensureVeil(size, p, theme.chart->background);

    painter.save();
    // Cancels the unit that the positions were multiplied by, so the glyphs land in the same place
    // either way.
    painter.scale(1 / unit, 1 / unit);
    // Filtering changes nothing where the glyphs are only moved, and there it would keep the
    // engine off its direct blend.
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          !whole || painter.deviceTransform().type() > QTransform::TxTranslate);
    // Drawing tint by tint gives up the sprites' column order. That does not show, since a frame
    // has at most one sprite in a cell.
    for (std::size_t i = 0; i < fragments_.size(); ++i) {
        if (!fragments_[i].empty()) {
            painter.drawPixmapFragments(fragments_[i].data(),
                                        static_cast<int>(fragments_[i].size()),
                                        atlases_[i]->pixmap());
        }
    }
    if (!veil.image.isNull()) {
        // Together with the earlier scale this makes 1 / p, so one unit is one pixel of the ratio,
        // as the veil's origin and image expect. The veil comes after the glyphs because it dims
        // those under it.
        painter.scale(unit / p, unit / p);
        painter.drawImage(QPointF(veil.origin), veil.image);
    }
    painter.restore();
}

// MarketRain

MarketRain::MarketRain(QWidget* parent) : MarketRain(Options{}, parent) {}

// Fills in each option left unset, and only then builds the model, which keeps a reference to the
// random source. A source or animation setting passed in must therefore outlive the widget. No
// frame timer is started here; that waits for the first show.
MarketRain::MarketRain(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // The rain leaves most pixels untouched, so Qt has to paint what lies beneath first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (!options_.random) {
        ownRandom_ = core::RandomSource::seeded(QRandomGenerator::system()->generate());
        options_.random = ownRandom_.get();
    }
    if (!options_.symbols) {
        terminal::ContractCatalog::instance().want();
        // Asked again at every launch, so symbols that reach the catalogue later turn up in new
        // drops without rebuilding the model.
        options_.symbols = [] {
            std::vector<QString> symbols;
            for (const auto& contract : terminal::ContractCatalog::instance().contracts()) {
                symbols.push_back(contract.symbol);
            }
            return symbols;
        };
    }
    if (!options_.animations) {
        options_.animations = &platform::AnimationSetting::desktop();
    }
    if (!options_.theme) {
        options_.theme = [] { return terminal::shownTheme(); };
        // Needed only for the default theme: it repaints the still frame when no timer does. With
        // a theme function passed in, this listener is not set.
        appearanceListener_ = shell::Appearance::instance().addListener([this] { update(); });
    }
    rain_ = std::make_unique<RainModel>(*options_.random, options_.symbols);
    // A coarse timer may be off by several percent, which would show as uneven motion at this
    // interval.
    frames_.setTimerType(Qt::PreciseTimer);
    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, this, &MarketRain::tick);
    animationsListener_ = options_.animations->addListener([this] { follow(); });
}

MarketRain::~MarketRain() = default;

// Brings the timer in line with the animation setting and the widget's visibility. It is called on
// every change of either, and repeating it without a change while running does nothing.
void MarketRain::follow() {
    // Turning animations off rewinds the clock as well, so turning them on again starts from
    // kRainClockStart instead of jumping ahead.
    if (!options_.animations->enabled()) {
        frames_.stop();
        elapsedRunning_ = false;
        clock_ = kRainClockStart;
        update();
        return;
    }
    if (!isVisible()) {
        frames_.stop();  // the clock goes on; frames resume when shown again
        return;
    }
    if (!frames_.isActive()) {
        // Started only after a rest, not after hiding: the time spent hidden still counts, and the
        // first tick after showing jumps to it.
        if (!elapsedRunning_) {
            elapsed_.start();
            elapsedRunning_ = true;
        }
        frames_.start();
    }
}

void MarketRain::tick() {
    // The time is read from the elapsed timer rather than summed up from ticks, so late or dropped
    // frames do not slow the rain. Whole microseconds are taken first: 1.5 s elapsed puts the
    // clock at 9.5.
    clock_ = static_cast<double>(elapsed_.nsecsElapsed() / 1000) / 1e6 + kRainClockStart;
    update();
}

void MarketRain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
}

void MarketRain::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    follow();
}

void MarketRain::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    // Qt 6.4 sends no event when the window moves to a screen of another ratio, so each frame
    // compares it with the atlases'.
    painter_.paint(painter, QSizeF(size()), devicePixelRatioF(), *rain_, clock_, options_.theme());
}

}  // namespace pm::app::screens
