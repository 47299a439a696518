#pragma once

#include <QImage>
#include <QLineF>
#include <QRegion>
#include <QSizeF>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "chart/chart_controller.h"
#include "chart/chart_object.h"
#include "chart/indicator_legend.h"
#include "chart/indicators_plugin.h"
#include "chart/label_cache.h"
#include "chart/pane_geometry.h"
#include "chart/renderer/axis_pills_painter.h"
#include "chart/renderer/chart_type_painter.h"
#include "chart/renderer/decimation.h"
#include "chart/renderer/footprint_painter.h"
#include "chart/renderer/interaction_painter.h"
#include "chart/renderer/legend_painter.h"
#include "chart/renderer/pixels_under.h"
#include "chart/renderer/render_frame.h"
#include "chart/renderer/series_painter.h"
#include "chart/renderer/thread_texts.h"
#include "market/profiles/session_profiles.h"

class QPainter;
class QThread;

namespace pm::chart {

class StudyIndicator;
class SessionProfiles;

// Draws one chart as four cached layers (grid, series, objects, interaction). Each frame fits
// the price range to the visible bars, re-records only the layers that were marked dirty or
// whose key changed, and replays the rest. The frame is one opaque QImage at the device pixel
// ratio, and every layer is painted straight into it: the background, the grid and the series
// (when either of the two is stale both are painted), then the objects and the interaction
// layer, each after the frame's pixels it will cover were kept (its painters run first on a
// device that only notes where they draw, DamageRecorder). A crosshair move puts those pixels
// back and paints the interaction layer again; nothing full-size is copied or cleared but the
// background when the grid is painted. A layer is painted again whenever one beneath it was.
// A frame blits one image.
//
// A painter that throws leaves its partial picture with an invalid key (recorded again at the
// next paint); the error is logged once per distinct message and the other layers still draw,
// so no exception leaves paint().
//
// The heavy layers are recorded on a thread of Qt's pool (runOnPoolThread), the light ones
// here; each thread lays out the texts it draws itself (ThreadTexts).
class ChartRenderer {
  public:
    explicit ChartRenderer(ChartController& controller);
    ChartRenderer(const ChartRenderer&) = delete;
    ChartRenderer& operator=(const ChartRenderer&) = delete;
    ~ChartRenderer();

    // One frame of `size` logical pixels at the device pixel ratio.
    void paint(QPainter& canvas, QSizeF size, double ratio);

    // Records one layer's painters straight onto a canvas, without the cache: for tests that
    // look at the painter calls.
    void recordLayer(ChartLayer layer, QPainter& canvas, QSizeF size, double ratio);

    // Forces a layer to record again at the next paint (the countdown's tick: the objects).
    void invalidate(ChartLayer layer);

    ChartController& controller() const { return *controller_; }
    // The calling thread's labels, for tests: a paint may record on another thread.
    LabelCache& labels() { return texts_.here().labels; }
    // The labels of the thread that recorded last, for tests between paints; none after they
    // were cleared.
    const LabelCache* recordedLabels() const;
    // Every thread's labels start over.
    void clearLabels() { texts_.clear(); }
    ChartDecimator& decimator() { return decimator_; }
    double devicePixelRatio() const { return ratio_; }

    // Recordings of a layer since the renderer was made.
    std::int64_t recordCount(ChartLayer layer) const;
    // Images drawn onto the canvas by the last paint.
    int lastBlits() const { return lastBlits_; }
    // The bar countdown the last recording of the objects layer showed under the last price's
    // pill: its text and the epoch time at which the bar ends.
    const std::optional<QString>& countdownText() const { return countdownText_; }
    const std::optional<std::int64_t>& countdownEndMs() const { return countdownEndMs_; }

    // --- Geometry shared by the painters ---
    // The values of the paint in progress (or of the last one).
    const RenderFrame& frame() const { return *frame_; }
    const std::vector<PaneGeometry>& paneLayout(const PlotGeometry& geometry);
    int firstVisible(const PlotGeometry& geometry) const;
    int lastVisible(const market::BarSeries& bars) const;
    double crisp(double v) const { return crispCoordinate(v, ratio_); }
    double crispStroke() const { return crispStrokeWidth(ratio_); }
    ChartDecimator::Result decimate(const market::BarSeries& bars, int first, int last,
                                    double barWidth, double paneWidth);

    // The paint context of the objects layer, the drag ghost and the price legend; only while
    // the display has bars.
    ChartPaintContext objectContext(QPainter& canvas, const PlotGeometry& geometry,
                                    std::optional<std::map<int, double>> priceOverrides);

    // --- Interaction painting ---
    // The pane under y (a subpane fitted to its study) and the price label's text there.
    using CrosshairValue = pm::chart::CrosshairValue;
    CrosshairValue crosshairValue(const PlotGeometry& geometry, double y);
    // The crosshair's time label for a displayed bar's time; on box charts the source span
    // the brick, line or column covers.
    QString crosshairTimeLabel(std::int64_t timeMs) const;
    // Pane `index` of the layout (1 = first subpane) with its range fitted to its study.
    PaneGeometry fittedSubpane(const PlotGeometry& geometry, int index);

    // --- Series painting ---
    QRectF axisBounds(const PaneGeometry& pane) const;
    // The pills of the main pane's price axis as the objects layer lays them out now: the last
    // price's with its countdown, the objects' (the dragged one's aside) and the studies'.
    MainAxisLayout mainAxisLayout(const PlotGeometry& geometry);

    // --- Chart-type painting ---
    // The price range the main pane fits to over the bars first..last: the line source for
    // the line-like types, lows and highs for the others; nothing without a finite price.
    std::optional<std::pair<double, double>> typeExtremes(const market::BarSeries& bars, int first,
                                                          int last) const;
    // Lowest and highest finite price of the style's line source over first..last.
    std::optional<std::pair<double, double>> sourceExtremes(const market::BarSeries& bars,
                                                            int first, int last) const;

    // --- Profile charts ---
    // The sessions and profiles of the market-profile and volume-profile charts; none before
    // the first such chart is painted.
    const SessionProfiles* sessionProfiles() const { return sessionProfiles_.get(); }
    // The footprint settings of the current style, parsed again only for another saved map.
    const FootprintStyle& footprintStyle() {
        return footprintStyles_.of(controller_->style()->profile);
    }

  private:
    // Exact cache key of a layer: compared field by field, never through a combined hash,
    // which could collide and replay a stale layer.
    struct LayerKey {
        double width = 0;
        double height = 0;
        double ratio = 0;
        std::int64_t viewportRevision = 0;
        std::uint64_t displaySerial = 0;
        std::int64_t seriesRevision = 0;
        std::int64_t crosshairEpoch = 0;
        std::int64_t dragEpoch = 0;
        std::int64_t axisGhostEpoch = 0;
        std::int64_t legendEpoch = 0;
        std::int64_t themeEpoch = 0;
        std::int64_t styleRevision = 0;
        friend bool operator==(const LayerKey&, const LayerKey&) = default;
    };
    struct LayerState {
        std::optional<LayerKey> key;  // none: invalid
        std::int64_t records = 0;
        // The last recording painted nothing: the layer's picture is not shown.
        bool empty = true;
    };

    static constexpr std::size_t kLayers = 4;
    static std::size_t indexOf(ChartLayer layer) { return static_cast<std::size_t>(layer); }

    LayerKey keyFor(ChartLayer layer, QSizeF size, std::int64_t seriesRevision) const;
    void fitPriceRange(const PlotGeometry& geometry);
    // Reads the frame of this paint from the controller, after the price range is fitted.
    void takeFrame(const PlotGeometry& geometry);
    // Brings the frame up to date: the grid and the series painted into it again when stale,
    // else the stale layers above them lifted off from the top; then each stale layer above
    // them painted into it, the pixels it covers kept first.
    void composeFrame(const std::array<std::optional<LayerKey>, kLayers>& stale, bool base,
                      const PlotGeometry& geometry);
    // Records the objects or the interaction layer into the frame, keeping what it covers; or
    // without an image when it shows nothing.
    void recordOverlay(ChartLayer layer, PixelsUnder& under, const LayerKey& key,
                       const PlotGeometry& geometry);
    // The device pixels the layer's painters would change now.
    QRegion damageOf(ChartLayer layer, const PlotGeometry& geometry);
    // Runs the painters onto `target`, or onto a scratch image when none; counts the recording
    // and stores the key when no painter failed.
    void recordInto(ChartLayer layer, const LayerKey& key, const PlotGeometry& geometry,
                    QImage* target);
    void runPainters(ChartLayer layer, QPainter& canvas, const PlotGeometry& geometry);
    // Runs the painters; false when one failed (logged once per message).
    bool record(ChartLayer layer, QPainter& canvas, const PlotGeometry& geometry);
    // Whether the layer can show anything now; a layer that cannot is recorded without an
    // image to clear and blend.
    bool mayPaint(ChartLayer layer) const;
    // The image at the view's device size, filled with `fill`.
    void prepareImage(QImage& image, QSizeF size, Argb fill) const;
    // Copies the frame's picture onto the canvas.
    void present(QPainter& canvas, QSizeF size);
    // Tells a layout probe that listens the labels of the shown layers.
    void tellDrawnLabels(QPainter& canvas) const;
    void logFailure(ChartLayer layer, const QString& message);

    // The layers' painters with the views they draw, in the order the layers call them: the
    // series (series_layer.cpp), the objects, and the interaction layer (interaction_layer.cpp).
    void recordSeries(QPainter& canvas, const PlotGeometry& geometry);
    // The objects layer: each object paints itself and registers its hit regions; then the
    // pills of the main pane's price axis, laid out together.
    void recordObjects(QPainter& canvas, const PlotGeometry& geometry);
    MainAxisLayout mainAxisLayout(const ChartPaintContext& ctx);
    void recordInteraction(QPainter& canvas, const PlotGeometry& geometry);

    // How far the legend's readout moves the objects under it down (interaction_layer.cpp).
    double legendWrap(const PlotGeometry& geometry);
    // Where the legend's title and readout lines lie, which the objects keep their labels clear
    // of (interaction_layer.cpp).
    std::optional<QRectF> legendHeader(const PlotGeometry& geometry);
    // The legend over the frame's bars, at `bar`, with the objects' context.
    LegendView legendView(const ChartPaintContext& ctx, const PlotGeometry& geometry, int bar,
                          std::optional<QString> hover);
    // Where the legend's lines under its trade chips and its fold toggle lie.
    std::vector<QRectF> legendLines(const ChartPaintContext& ctx, const PlotGeometry& geometry);
    // Whether the grid and interaction painters draw anything; each says so once it does.
    bool gridPaints() const;
    bool interactionPaints() const;
    // The pane weights of the subpane studies, in pane order.
    std::vector<double> subpaneWeights() const;

    // --- Study frames (series_layer.cpp) ---
    // The strip and overlay studies of the main pane that are not hidden, with their frames.
    SeriesView priceStudies();
    // Their value pills on the main pane's price axis.
    std::vector<AxisPill> studyAxisPills();
    // The indicator's frame over the bars, the themed volume study recoloured in the theme.
    IndicatorFramePtr frameOf(const Indicator& indicator, const market::BarSeries& bars,
                              double paneWidth);
    IndicatorFramePtr inThemeVolumeColors(const StudyIndicator& study,
                                          const IndicatorFramePtr& frame);

    // --- Price legend (interaction_layer.cpp) ---
    // Paints the legend with the indicator rows and hands their hits and the fold toggle to
    // the controller.
    void recordLegend(QPainter& canvas, const PlotGeometry& geometry);

    ChartController* controller_;
    std::array<LayerState, kLayers> layers_;
    // The texts of each thread that records, and the thread that recorded last.
    ThreadTexts texts_;
    const QThread* recordingThread_ = nullptr;
    std::optional<QSizeF> lastSize_;
    std::optional<double> lastRatio_;
    std::optional<std::int64_t> lastThemeEpoch_;
    ChartDecimator decimator_;
    std::optional<RenderFrame> frame_;
    // The buffers the painters of each frame reuse.
    PaintScratch scratch_;
    double ratio_ = 1;
    std::vector<PaneGeometry> paneCache_;
    std::optional<QRectF> paneCachePlot_;
    std::int64_t paneCacheRevision_ = -1;
    // The frame: every layer painted straight into it, and the pixels under the objects and
    // the interaction layer, to lift them off again.
    QImage frameImage_;
    std::array<PixelsUnder, 2> pixelsUnder_;
    int lastBlits_ = 0;
    std::optional<QString> countdownText_;
    std::optional<std::int64_t> countdownEndMs_;
    // The labels each layer drew at its last recording, kept only while a layout probe listens.
    std::optional<std::array<DrawnLabels, kLayers>> drawnLabels_;
    std::set<QString> loggedFailures_;
    // The themed volume frames, one per computed frame: held weakly, so an entry ends with the
    // frame cache's frame, and made for the theme they keep.
    struct ThemedFrame {
        std::weak_ptr<const IndicatorFrame> source;
        ChartThemePtr theme;
        IndicatorFramePtr frame;
    };
    std::map<const IndicatorFrame*, ThemedFrame> themedFrames_;
    // The profile charts' sessions and profiles, made by the first profile chart painted.
    std::unique_ptr<SessionProfiles> sessionProfiles_;
    // The footprint settings of the profile style they were parsed from.
    FootprintStyleCache footprintStyles_;
};

}  // namespace pm::chart
