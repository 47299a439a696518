#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

#include "app/terminal/symbol_glyph.h"
#include "core/life_token.h"

namespace pm::chart {
class ChartController;
}
namespace pm::platform {
class AssetBundle;
}

namespace pm::app::terminal::chart_controls {

// Vector art that could not be drawn: refused, unreadable or of no size.
class SvgRasterError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What rasteriseSvg draws: SVG text at a pixel ratio, `height` logical pixels high and `width`
// wide (else as wide as the art's aspect ratio gives), centred and fitted inside.
struct SvgRaster {
    QByteArray svg;
    double pixelRatio = 1;
    double height = 0;
    std::optional<double> width;
    // Every drawn pixel takes this colour, keeping its coverage.
    std::optional<QColor> tint;
    // The art's own current colour ("currentColor" in its text).
    std::optional<QColor> currentColor;
};

// Bitmaps larger than this on either edge are refused.
inline constexpr int kMaxRasterEdge = 4096;

// Draws vector art into an image of the pixel size the request gives (device pixel ratio 1).
// Throws SvgRasterError for text that is not self-contained, does not load or has no size.
QImage rasteriseSvg(const SvgRaster& request);

// The inputs of the chart's two pictures, compared by value.
struct ChartArtSpec {
    double pixelRatio = 1;
    std::optional<SymbolGlyph> glyph;  // the contract's glyph, none for no legend icon
    QColor iconTint;                   // for a glyph without a colour of its own
    double iconSize = 0;               // edge of the square legend icon, logical pixels
    QColor watermarkTint;
    friend bool operator==(const ChartArtSpec&, const ChartArtSpec&) = default;
};

// Turns the product logo and the active contract's glyph into the chart's watermark and legend
// icon, redrawing only what a change made stale. Glyph bitmaps are kept per glyph until the
// tint, icon size or pixel ratio change. Drawing runs as posted tasks; the latest request of
// each picture wins, and a bitmap drawn for settings gone stale is never kept or shown.
class ChartArt {
  public:
    static constexpr double kWatermarkHeight = 13;
    static inline const QString kLogoAsset = QStringLiteral("brand/plovermint-logo.svg");

    using Post = std::function<void(std::function<void()>)>;
    struct Args {
        chart::ChartController* controller = nullptr;
        const platform::AssetBundle* assets = nullptr;  // none: the platform's assets
        Post post;  // none: queued on the application's event loop
    };
    explicit ChartArt(Args args);
    ~ChartArt();
    ChartArt(const ChartArt&) = delete;
    ChartArt& operator=(const ChartArt&) = delete;

    // Starts the redraws the art needs and returns at once.
    void update(const ChartArtSpec& art);
    // Stops every further effect and drops the cached icons.
    void dispose();

    // How many icons and watermarks were drawn, and how often the icon cache went stale.
    int iconDrawings() const { return iconDrawings_; }
    int watermarkDrawings() const { return watermarkDrawings_; }
    int cacheEpoch() const { return cacheEpoch_; }

  private:
    struct GlyphKey {
        QString svg;
        std::optional<QRgb> tint;
        friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
        friend size_t qHash(const GlyphKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.svg, key.tint.value_or(0), key.tint.has_value());
        }
    };
    static GlyphKey keyOf(const SymbolGlyph& glyph);
    void showIcon(const ChartArtSpec& art);
    void showWatermark(const ChartArtSpec& art);
    void dropCache();

    Args args_;
    std::optional<ChartArtSpec> last_;
    bool disposed_ = false;
    QHash<GlyphKey, QImage> icons_;
    int iconRequests_ = 0;
    int watermarkRequests_ = 0;
    int cacheEpoch_ = 0;
    int iconDrawings_ = 0;
    int watermarkDrawings_ = 0;
    core::LifeToken life_;  // last: dies first
};

}  // namespace pm::app::terminal::chart_controls
