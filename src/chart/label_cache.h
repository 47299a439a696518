#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPaintDevice>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "chart/chart_theme.h"
#include "core/drawn_text.h"

class QPainter;

namespace pm::chart {

// One laid-out text: its glyph runs relative to the text's top-left corner, its size and its
// colour. Owned by the LabelCache; callers never keep one past the paint that asked for it.
// The device type of a paint device that draws nothing and only notes where things would be
// drawn (the renderer's damage recorder): a label paints its box there, where its glyphs may
// ink, instead of the glyphs themselves, which such a device could only measure by their
// outlines.
inline constexpr int kMeasuringDeviceType = QInternal::CustomRaster + 0x100;

// The colours of the box a label stands in, ARGB: its fill, its frame when it has one, and the
// ground the box stands on.
struct LabelBoxColours {
    std::uint32_t fill = 0;
    std::optional<std::uint32_t> frame;
    std::uint32_t ground = 0;
};

class ChartLabel {
  public:
    ChartLabel(QString text, QList<QGlyphRun> runs, double width, double height,
               std::uint32_t color)
        : text_(std::move(text)),
          runs_(std::move(runs)),
          width_(width),
          height_(height),
          color_(color) {}

    double width() const { return width_; }
    double height() const { return height_; }
    std::uint32_t color() const { return color_; }
    const QList<QGlyphRun>& runs() const { return runs_; }

    const QString& text() const { return text_; }

    // Draws the text with its top-left corner at `topLeft`, in its own colour; `box` is the pill
    // or cell it stands in, when it has one (told to a layout probe that listens).
    // A layout probe that listens hears of the label with its box and, when given, the box's
    // colours.
    void paint(QPainter& painter, QPointF topLeft, const std::optional<QRectF>& box = std::nullopt,
               const std::optional<LabelBoxColours>& colours = std::nullopt) const;

  private:
    QString text_;
    QList<QGlyphRun> runs_;
    double width_;
    double height_;
    std::uint32_t color_;
};

// The raw fonts that labels are set with, one per font and pixel size, with the advance of the
// font's widest digit: made once, not per label, and only on the thread that owns the cache.
// Each keeps the font it was made from, which texts the raw font cannot set alone (Arabic,
// Japanese) are laid out in: held, its faces and fallbacks stay loaded between labels.
class RawFonts {
  public:
    struct Sized {
        QFont font;
        QRawFont raw;
        double widestDigit = 0;
    };

    const Sized& at(const QFont& font, double pixelSize);
    void clear() { fonts_.clear(); }

  private:
    std::map<std::pair<QString, double>, Sized> fonts_;
};

// The named options of LabelCache::get.
struct LabelOptions {
    std::optional<std::uint32_t> foreground;
    std::optional<double> fontSize;
    bool tabular = false;
    bool bold = false;
    std::optional<int> weight;
    std::optional<QString> fontFamily;
    std::optional<double> letterSpacing;
};

// The laid-out texts of one renderer, least recently used first, shared by every painter.
// The key holds the text and the given options, not the theme: the renderer clears the cache
// whenever the theme changes. Every label gets tabular figures (Qt 6.4 cannot switch the font
// feature on, so each ASCII digit takes the advance of the font's widest digit).
class LabelCache {
  public:
    static constexpr int kDefaultCapacity = 512;

    explicit LabelCache(int capacity = kDefaultCapacity) : capacity_(capacity) {}
    LabelCache(const LabelCache&) = delete;
    LabelCache& operator=(const LabelCache&) = delete;

    const ChartLabel& get(const QString& text, const ChartTheme& theme,
                          const LabelOptions& options = {});
    void clear();
    // Whether a label with these options is cached; lays nothing out and keeps the order.
    bool contains(const QString& text, const LabelOptions& options = {}) const;

    int size() const { return static_cast<int>(order_.size()); }
    int capacity() const { return capacity_; }
    // Texts laid out since the cache was made, for tests and benchmarks.
    std::int64_t layouts() const { return layouts_; }

    // The font a label with these options uses (size and letter spacing in logical pixels).
    static QFont fontFor(const ChartTheme& theme, const LabelOptions& options);

  private:
    struct Key {
        QString text;
        LabelOptions options;
        bool operator<(const Key& other) const;
    };
    struct Entry {
        Key key;
        std::unique_ptr<const ChartLabel> label;
    };

    int capacity_;
    RawFonts fonts_;
    std::list<Entry> order_;
    std::map<Key, std::list<Entry>::iterator> index_;
    std::int64_t layouts_ = 0;
};

// Single letters laid out in the theme's text style at a colour and size, as the market
// profile's cells show them: far more distinct colours than the label cache's other texts, so
// they are kept apart and start over past a limit instead of evicting those.
class LetterCache {
  public:
    // Letters kept before the cache starts over.
    static constexpr int kLimit = 600;

    LetterCache() = default;
    LetterCache(const LetterCache&) = delete;
    LetterCache& operator=(const LetterCache&) = delete;

    // The letter at that colour and size; the letters of an earlier theme epoch are dropped.
    const ChartLabel& get(const QString& text, std::uint32_t color, int fontSize,
                          const ChartTheme& theme, std::int64_t themeEpoch);
    int size() const { return static_cast<int>(letters_.size()); }

  private:
    using Key = std::tuple<QString, std::uint32_t, int>;
    RawFonts fonts_;
    std::map<Key, std::unique_ptr<const ChartLabel>> letters_;
    std::optional<std::int64_t> themeEpoch_;
};

// The labels painted on this thread while a layout probe listens: a layer's recording collects
// them (Scope), whichever thread it runs on, and hands them to the probe when it is shown.
class DrawnLabels {
  public:
    // The collection of this thread's recording, or null (nothing listens).
    static DrawnLabels* current();

    class Scope {
      public:
        // Collects into `labels` on this thread until the scope ends; null collects nothing.
        explicit Scope(DrawnLabels* labels);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        DrawnLabels* before_;
    };

    void add(core::DrawnText text) { texts_.push_back(std::move(text)); }
    void clear() { texts_.clear(); }
    const std::vector<core::DrawnText>& texts() const { return texts_; }

  private:
    std::vector<core::DrawnText> texts_;
};

// Lays a text out on one line without a width limit, with tabular ASCII digits.
std::unique_ptr<const ChartLabel> layoutLabel(const QString& text, const QFont& font,
                                              double pixelSize, std::uint32_t color,
                                              RawFonts& fonts);

}  // namespace pm::chart
