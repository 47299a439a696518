#pragma once

#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "core/observable.h"
#include "core/random.h"

namespace pm::platform {
class AnimationSetting;
}

namespace pm::app::screens {

// The rain's grid: every glyph sits in a cell 16 wide and 20 high.
inline constexpr int kRainCellWidth = 16;
inline constexpr int kRainCellHeight = 20;
// The glyphs of the atlas, in cell order.
inline const QString kRainGlyphs = QStringLiteral("0123456789.+-%$ABCDEFGHIJKLMNOPQRSTUVWXYZ");
// The animation clock at rest and when it (re)starts, in seconds.
inline constexpr double kRainClockStart = 8.0;

// The symbols a column may spell when the catalogue gives none that fits the atlas.
const std::vector<QString>& fallbackRainSymbols();
// Capital letters and digits only: every character has a glyph.
bool spellable(const QString& symbol);

// One falling column: a made-up quote revealed cell by cell under a bright head.
struct RainDrop {
    double start = 0;  // clock time at which the head is in row 0
    double speed = 0;  // rows per second, 5 to 14
    int length = 0;    // lit cells: the head and its trail
    bool up = false;   // the made-up move: colour and sign
    QString text;      // "$" symbol price sign percent "%"
};

// The columns of the rain and their random quotes. Pure: no painting, no clock of its own.
class RainModel {
  public:
    // The catalogue's symbols in catalogue order, asked anew at every launch.
    using Symbols = std::function<std::vector<QString>()>;

    RainModel(core::RandomSource& random, Symbols symbols);

    // At least `columns` drops, each of the first `columns` current for time `t`: missing ones
    // are made already falling, ones whose last cell has left the bottom are launched again.
    // Drops beyond `columns`, left from a wider window, stay as they are.
    const std::vector<RainDrop>& at(int columns, int rows, double t);
    // A new quote, speed and length for `drop`; its head enters row 0 up to 2.5 s after `t`.
    void launch(RainDrop& drop, int rows, double t);
    // The symbols a launch picks from: the spellable catalogue symbols, else the fallback.
    std::vector<QString> symbols() const;

    const std::vector<RainDrop>& drops() const { return drops_; }

  private:
    core::RandomSource& random_;
    Symbols source_;
    std::vector<RainDrop> drops_;
};

// What colours a sprite: the bright head or the drop's direction.
enum class RainTint { lime, up, down };

// One glyph to draw, at its cell's top left, with its opacity as an 8-bit alpha.
struct RainSprite {
    double x = 0;
    double y = 0;
    int cell = 0;
    RainTint tint = RainTint::lime;
    int alpha = 0;
    friend bool operator==(const RainSprite&, const RainSprite&) = default;
};

// The grid that covers a canvas: columns and rows rounded up, centred, overhanging both sides.
struct RainGrid {
    int columns = 0;
    int rows = 0;
    double x0 = 0;
};
RainGrid rainGrid(double width, double height);

// The sprites of one frame in drawing order (column by column, head first), into `sprites`,
// which is cleared and reused. Brightness sets how strongly the glyphs show.
void rainSprites(RainModel& rain, double width, double height, double t,
                 terminal::Brightness brightness, std::vector<RainSprite>& sprites);

// The 41 glyphs in one colour, side by side in cells of 16 × 20, rendered once for a device
// pixel ratio. The pixmap has ratio 1: cells are addressed in its own pixels.
class GlyphAtlas {
  public:
    static GlyphAtlas render(double pixelRatio, QColor colour);

    double pixelRatio() const { return pixelRatio_; }
    const QPixmap& pixmap() const { return pixmap_; }
    QColor colour() const { return colour_; }
    // The cell of a glyph, or none for a character the atlas lacks.
    static std::optional<int> cellOf(QChar glyph);

  private:
    double pixelRatio_ = 1;
    QColor colour_;
    QPixmap pixmap_;
};

// Paints frames of the rain: the glyphs from three atlases (lime, up and down, one batched
// call each) and the veil over the middle. Keeps its atlases until the ratio or the theme's
// colours change, and its scratch arrays from frame to frame.
class RainPainter {
  public:
    void paint(QPainter& painter, QSizeF size, double pixelRatio, RainModel& rain, double t,
               const terminal::TerminalTheme& theme);

    // The atlas of a tint, or none before the first frame.
    const GlyphAtlas* atlas(RainTint tint) const;
    // How many times the atlases were rendered.
    int renders() const { return renders_; }

  private:
    // The veil as rendered once for a canvas, its colour and ratio: the part of the canvas it
    // covers at the ratio's resolution, transparent outside the ellipse.
    struct Veil {
        QSizeF size;
        double pixelRatio = 1;
        QRgb colour = 0;
        QPoint origin;  // of `image`, in pixels of the ratio
        QImage image;
    };

    void ensureAtlases(double pixelRatio, const terminal::TerminalTheme& theme);
    const Veil& ensureVeil(QSizeF size, double pixelRatio, QRgb colour);

    std::array<std::optional<GlyphAtlas>, 3> atlases_;
    int renders_ = 0;
    std::optional<Veil> veil_;
    std::vector<RainSprite> sprites_;
    std::array<std::vector<QPainter::PixmapFragment>, 3> fragments_;
};

// The animated ticker-tape background of the entry screens; fills its parent. Runs while it is
// shown and the desktop lets animations run; otherwise one still frame at the clock's start.
class MarketRain : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        // The random source of the quotes; by default one seeded from the system.
        core::RandomSource* random = nullptr;
        // The symbols; by default the contract catalogue's (which is asked to load).
        RainModel::Symbols symbols;
        // Whether animations run; by default the desktop's setting.
        platform::AnimationSetting* animations = nullptr;
        // The theme to draw with; by default the one on screen.
        std::function<terminal::TerminalTheme()> theme;
    };

    explicit MarketRain(QWidget* parent = nullptr);
    MarketRain(Options options, QWidget* parent = nullptr);
    ~MarketRain() override;

    double clock() const { return clock_; }
    bool running() const { return frames_.isActive(); }
    const RainPainter& painter() const { return painter_; }
    const RainModel& rain() const { return *rain_; }

    // The time between two frames.
    static constexpr int kFrameMs = 16;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void follow();
    void tick();

    Options options_;
    std::unique_ptr<core::RandomSource> ownRandom_;
    std::unique_ptr<RainModel> rain_;
    RainPainter painter_;
    QTimer frames_;
    QElapsedTimer elapsed_;
    bool elapsedRunning_ = false;
    double clock_ = kRainClockStart;
    core::ListenerList<>::Handle animationsListener_;
    core::ListenerList<>::Handle appearanceListener_;
};

}  // namespace pm::app::screens
