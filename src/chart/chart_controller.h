#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "chart/chart_display_time.h"
#include "chart/chart_edit.h"
#include "chart/chart_history.h"
#include "chart/chart_intent.h"
#include "chart/chart_object.h"
#include "chart/chart_style.h"
#include "chart/chart_theme.h"
#include "chart/hit_testing.h"
#include "chart/legend_status.h"
#include "chart/viewport.h"
#include "core/clock.h"
#include "core/observable.h"
#include "core/stream.h"
#include "market/bar_series.h"
#include "market/display_series.h"
#include "market/timeframe.h"

namespace pm::chart {

// The four cached picture layers, in paint order.
enum class ChartLayer { grid, series, objects, interaction };
QString toString(ChartLayer layer);  // "ChartLayer.grid"

// Types of the indicator, history, hit-testing and footprint parts of the chart.
class Indicator;
class StudyIndicator;
struct IndicatorFrame;
class ChartAnnotation;
class ChartHitTester;
struct HitTarget;
struct IndicatorLegendHit;
struct FootprintBar;
struct PlotCacheEntry;
struct HistoryEntry;

// The single state object of one chart. The symbol desk feeds it bars, trade prices, the book,
// legend texts and chart objects; the chart controls change its style, theme and indicators;
// the render view listens and repaints. Every operation that changes visible state stores the
// value, bumps the counter that belongs to it, marks the layers that show it dirty and
// notifies, so the renderer re-records only what changed. Counters only grow. Intents for the
// host leave on a broadcast stream, delivered after the emitting call returns, in order.
//
// Caches never compare series by address: every installed source and every display result
// gets a serial, and caches here and in the renderer key on those.
//
// UI thread only.
class ChartController : public core::ChangeNotifier {
    Q_OBJECT

  public:
    // The newest bar sits this many bar widths left of the plot's right edge.
    static constexpr double kRightMarginBars = ChartViewport::kRightMarginBars;
    // The money word setLegend installs.
    static inline const QString kCurrency = QStringLiteral("ZLD");

    explicit ChartController(core::Clock& clock = core::Clock::system(), QObject* parent = nullptr);
    ~ChartController() override;

    // Drops the source and the images, closes the intent stream and stops notifying.
    void dispose();

    // --- Data feed ---
    // The bars shown; the desk owns them and may keep feeding them through this controller.
    void setSeries(std::shared_ptr<market::BarSeries> series);
    // Throws market::ArgumentError (and marks nothing) for a time not after the last bar's.
    void appendBar(std::int64_t timeMs, double open, double high, double low, double close,
                   double volume);
    void foldLastMark(double price);
    void setBook(std::optional<double> bid, std::optional<double> ask);
    void setInterval(const market::Timeframe& interval);
    void setDisplayTime(ChartDisplayTime displayTime);
    // Written directly by the desk; no repaint.
    void setTickSize(std::optional<double> tickSize) { tickSize_ = tickSize; }

    // --- Legend and trading chrome ---
    void setLegend(const QString& title);
    void setLegendStatus(LegendStatus status);
    void setQuickQty(double quantity);
    void setTradeLock(std::optional<QString> text);
    void setShowTradeChips(bool show);
    void setMaxPaneStudies(std::optional<int> limit);
    void setLegendIcon(std::optional<QImage> icon);
    void setWatermarkImage(std::optional<QImage> image);

    // --- Style and theme ---
    void setStyle(ChartStylePtr style);
    void setChartType(ChartType type);
    void setTheme(ChartThemePtr theme);

    // --- Chart objects, in paint order ---
    void addObject(std::shared_ptr<ChartObject> object);
    void removeObject(const QString& id);
    std::shared_ptr<ChartObject> objectById(const QString& id) const;
    // A copy, so callers may iterate it while the list changes.
    std::vector<std::shared_ptr<ChartObject>> objects() const { return objectList_; }
    void refreshObjects();

    // --- Derived values ---
    // The bars shown: the style's transform of the source, or the source itself; null before
    // setSeries. Cached per source serial, revision and transform; a failing transform shows
    // an empty display, is logged once and tried again after the next data or style change.
    std::shared_ptr<const market::DisplaySeries> display() const;
    const market::BarSeries* series() const;
    // Serial of the installed source (0 before any) and of the current display result. A
    // transformed display is replaced on every data change; the plain display stays one object
    // over the source, whose own revision tells data changes.
    std::uint64_t sourceSerial() const { return sourceSerial_; }
    std::uint64_t displaySerial() const;
    int priceDecimals() const;

    // --- Viewport ---
    void zoomAt(double anchorX, double plotRight, double factor);
    void panBy(double dx);
    void fitContent(double width);
    void focusLastBars(int count, double width, std::optional<int> anchorBar = std::nullopt);
    void scrollToRealtime();
    void resetZoom();
    void resetPriceScale();
    bool isDetachedFromRealtime() const;
    void autoFitPriceForVisibleRange(double low, double high);
    // Largest strip fraction of the strip indicators that are not hidden; 0 without one.
    double stripReserve() const;

    // --- Pointer state and hit regions (chart_controller_pointer.cpp) ---
    // Each setter does nothing when the value is unchanged; otherwise it stores the value,
    // bumps its epoch, marks the layers that show it and notifies once.
    const HitTarget* hover() const { return hover_.get(); }
    void setObjectHover(std::optional<HitTarget> target);
    void setCrosshair(std::optional<QPointF> point);
    void setLegendHover(std::optional<QString> id);
    // True also hides the crosshair; false does not bring it back.
    void setPanning(bool panning);
    // False (a mouse again) also drops the touch selection.
    void setTouchInput(bool touch);
    void selectObject(std::optional<QString> id);
    void selectBracket(std::optional<int> part);
    void setLegendCollapsed(bool collapsed);
    ChartHitTester& hitTester() { return *hitTester_; }
    void resetObjectHits();
    std::optional<ObjectHit> objectHitAt(QPointF point, double minTarget, double paneHeight,
                                         double plotRight, double paneTop) const;

    // --- Object drags, the order ghost, taps (chart_controller_drag.cpp) ---
    // Prices are snapped to the tick size when one is set (halves away from zero); without
    // one they stay as given.
    //
    // A drag that ends at the price its part already has commits nothing: a click on a line
    // never re-prices an order. The gesture layer ends a drag the pointer moved less than
    // kMinDragCommitPx (touch: one that never passed the slop) with cancelObjectDrag instead.
    static constexpr double kMinDragCommitPx = 4;
    // False, changing nothing, for an unknown object or a part that cannot be dragged.
    bool beginObjectDrag(const HitTarget& target, double price);
    void updateObjectDrag(double price);
    // Commits through the object and emits its intent, after notifying; nothing without a drag
    // or when the price did not change.
    std::optional<ChartIntent> endObjectDrag();
    // Ends a running drag without committing or emitting: a pointer cancel, the view hidden or
    // gone, the window deactivated mid-drag. Nothing when no drag runs.
    void cancelObjectDrag();

    // The order ghost dragged out of the price axis. It needs a positive tick size: without
    // one beginAxisGhost refuses (false) and no ghost commits.
    bool beginAxisGhost(double price);
    void updateAxisGhost(double price);
    // Emits and returns the ghost order on the side axisGhostSide names; nothing without a
    // ghost, bars or tick size.
    std::optional<OrderGhostCommitted> endAxisGhost();
    // Ends a running ghost without emitting. Nothing when there is none.
    void cancelAxisGhost();
    // Sell at or above the newest source close, buy below it; nothing without source bars or
    // with a close that is not finite. The commit and the painted pill both ask this.
    std::optional<OrderSideLabel> axisGhostSideAt(double price) const;
    std::optional<OrderSideLabel> axisGhostSide() const;
    // The ghost's bracket distances in ticks: the counts set by the host, else 40 and 20
    // times the contract's tick scale.
    std::int64_t axisGhostTpTicks() const;
    std::int64_t axisGhostSlTicks() const;
    // The host's own bracket distances, so the ghost draws the brackets the order will get;
    // nothing falls back to the defaults. Repaints when a count changes.
    void setAxisGhostTicks(std::optional<std::int64_t> tpTicks,
                           std::optional<std::int64_t> slTicks);

    // A tap on an object part: selects a position's bracket, emits the part's intent.
    void objectTap(const HitTarget& target);

    // --- Viewport steps of gestures (chart_controller_drag.cpp) ---
    // zoomAt whose next paint keeps the price range.
    void zoomTimeOnly(double anchorX, double plotWidth, double factor);
    // Scales prices about the price under anchorY; auto-fit off. Nothing for a pane without
    // height or a factor that is not positive and finite.
    void zoomPriceAt(double anchorY, double paneTop, double paneHeight, double factor);
    // Moves the price range by the delta; auto-fit off. Nothing for a delta that is not
    // finite.
    void scrollPrice(double delta);

    // --- Indicators, in layer order (chart_controller_indicators.cpp) ---
    std::vector<std::shared_ptr<Indicator>> indicators() const { return indicatorList_; }
    // The subpane indicators that get a pane, in list order; with a pane limit the most
    // recently added or moved ones. Cached per layout revision.
    const std::vector<std::shared_ptr<Indicator>>& paneStudies() const;
    // Every non-subpane indicator plus the pane studies, hidden ones included, in list order.
    std::vector<std::shared_ptr<Indicator>> shownIndicators() const;
    // The indicator's frame over the displayed bars (visibleTo is one past the last visible
    // bar), from the cache while the series is unchanged. Never throws: a failing study is
    // logged once per series revision and gives an empty frame.
    std::shared_ptr<const IndicatorFrame> frameFor(const Indicator& indicator,
                                                   const market::BarSeries& series, int visibleFrom,
                                                   int visibleTo) const;
    void addIndicator(std::shared_ptr<Indicator> indicator);
    void removeIndicator(const QString& id);
    void replaceIndicator(std::shared_ptr<StudyIndicator> indicator);
    void moveIndicator(const QString& id, int delta);
    void toggleIndicatorPane(const QString& id);
    void setIndicatorHidden(const QString& id, bool hidden);
    void setPaneWeights(const PaneWeights& weights);
    void indicatorLegendTap(const IndicatorLegendHit& hit);
    const PaneWeights& paneWeights() const { return paneWeights_; }

    // --- Edit history (chart_controller_history.cpp) ---
    // Edit groups nest; the outermost one becomes one entry when it changed anything.
    void beginEdit(const ChartEdit& edit);
    void endEdit();
    void clearHistory();
    const std::vector<std::shared_ptr<HistoryEntry>>& undoStack() const { return undoStack_; }
    const std::vector<std::shared_ptr<HistoryEntry>>& redoStack() const { return redoStack_; }
    int editDepth() const { return editDepth_; }
    static constexpr int kHistoryLimit = 100;
    static constexpr std::int64_t kMergeWindowMs = 700;

    // --- Repaint bookkeeping ---
    std::vector<ChartLayer> takeDirtyLayers();
    const std::vector<ChartLayer>& dirtyLayers() const { return dirtyLayers_; }
    bool consumeSkipPriceAutoFit();

    // --- State ---
    const ChartThemePtr& theme() const { return theme_; }
    const ChartDisplayTime& displayTime() const { return displayTime_; }
    std::int64_t clock() const { return clock_->nowMilliseconds(); }
    const std::shared_ptr<market::BarSeries>& sourceSeries() const { return sourceSeries_; }
    const ChartStylePtr& style() const { return style_; }
    std::int64_t styleRevision() const { return styleRevision_; }
    const std::optional<market::Timeframe>& interval() const { return interval_; }
    const ChartViewport& viewport() const { return viewport_; }
    double plotWidth() const { return plotWidth_; }
    void setPlotWidth(double width) { plotWidth_ = width; }  // painter output
    bool skipPriceAutoFit() const { return skipPriceAutoFit_; }
    const std::optional<QPointF>& crosshair() const { return crosshair_; }
    bool panning() const { return panning_; }
    std::int64_t layoutRevision() const { return layoutRevision_; }
    const std::optional<int>& maxPaneStudies() const { return maxPaneStudies_; }
    const std::optional<QString>& legendHover() const { return legendHover_; }
    const std::optional<QString>& legendTitle() const { return legendTitle_; }
    const std::optional<QString>& currency() const { return currency_; }
    const std::optional<LegendStatus>& legendStatus() const { return legendStatus_; }
    bool legendCollapsed() const { return legendCollapsed_; }
    const std::optional<double>& quickQty() const { return quickQty_; }
    bool showTradeChips() const { return showTradeChips_; }
    const std::optional<QString>& tradeLock() const { return tradeLock_; }
    const std::optional<QImage>& legendIcon() const { return legendIcon_; }
    const std::optional<QImage>& watermark() const { return watermark_; }
    const std::optional<QRectF>& legendToggleRect() const { return legendToggleRect_; }
    void setLegendToggleRect(std::optional<QRectF> rect) { legendToggleRect_ = rect; }
    // The indicator legend's clickable rectangles as its last paint placed them.
    const std::vector<std::shared_ptr<const IndicatorLegendHit>>& legendHits() const {
        return legendHits_;
    }
    void setLegendHits(std::vector<std::shared_ptr<const IndicatorLegendHit>> hits) {
        legendHits_ = std::move(hits);
    }  // painter output
    core::Stream<ChartIntent> intents() const { return intents_.stream(); }
    const std::shared_ptr<ChartObject>& dragObject() const { return dragObject_; }
    int dragPart() const { return dragPart_; }
    const std::optional<double>& dragPrice() const { return dragPrice_; }
    const std::optional<double>& tickSize() const { return tickSize_; }
    const std::optional<double>& bid() const { return bid_; }
    const std::optional<double>& ask() const { return ask_; }
    bool touchInput() const { return touchInput_; }
    const std::optional<QString>& selectedObject() const { return selectedObject_; }
    const std::optional<double>& axisGhostPrice() const { return axisGhostPrice_; }
    const std::optional<int>& selectedBracket() const { return selectedBracket_; }

    std::int64_t themeEpoch() const { return themeEpoch_; }
    std::int64_t legendEpoch() const { return legendEpoch_; }
    std::int64_t crosshairEpoch() const { return crosshairEpoch_; }
    std::int64_t dragEpoch() const { return dragEpoch_; }
    std::int64_t axisGhostEpoch() const { return axisGhostEpoch_; }

  private:
    struct DisplayCache;

    void markDirty(std::initializer_list<ChartLayer> layers);
    void markViewport();  // grid, series and interaction, then notify
    void notify();
    // Intents of taps and drags pass dropWhenClosed: after dispose they are dropped silently;
    // any other intent after dispose is a state error.
    void addIntent(const ChartIntent& intent, bool dropWhenClosed = false);
    // Records an edit in the history before it is applied.
    void record(const ChartEdit& edit);
    void push(std::shared_ptr<HistoryEntry> entry);
    std::shared_ptr<const ChartState> capture() const;
    // The common tail of every change of the indicator list.
    void indicatorsChanged();
    // Stamps the new version when it newly enters a subpane.
    void intoPane(const Indicator& old, const Indicator& replacement);

    int displayCount() const;
    double snapToTick(double price) const;
    std::optional<double> positiveTick() const;
    std::optional<double> lastSourceClose() const;
    std::int64_t axisGhostTickScale() const;
    // The drag back to idle: object, part and price cleared, epoch bumped.
    void resetDrag();
    double livePosition() const;
    void clampViewport();

    core::Clock* clock_;
    ChartThemePtr theme_ = ChartTheme::defaults();
    ChartDisplayTime displayTime_ = ChartDisplayTime::local();
    std::shared_ptr<market::BarSeries> sourceSeries_;
    std::unique_ptr<DisplayCache> displayCache_;
    ChartStylePtr style_ = ChartStyle::defaults();
    std::int64_t styleRevision_ = 0;
    std::optional<market::Timeframe> interval_;
    std::map<int, std::shared_ptr<const FootprintBar>> footprint_;
    ChartViewport viewport_;
    double plotWidth_ = 0;
    bool skipPriceAutoFit_ = false;
    std::optional<QPointF> crosshair_;
    std::int64_t crosshairEpoch_ = 0;
    bool panning_ = false;
    std::vector<std::shared_ptr<Indicator>> indicatorList_;
    mutable std::map<QString, std::shared_ptr<PlotCacheEntry>> plotCache_;
    std::int64_t layoutRevision_ = 0;
    std::map<QString, int> paneRecency_;
    int recencyCounter_ = 0;
    std::optional<int> maxPaneStudies_;
    mutable std::vector<std::shared_ptr<Indicator>> paneStudiesCache_;
    mutable std::int64_t paneStudiesRevision_ = -1;
    PaneWeights paneWeights_;
    std::vector<std::shared_ptr<const ChartAnnotation>> annotations_;
    std::vector<std::shared_ptr<HistoryEntry>> undoStack_;
    std::vector<std::shared_ptr<HistoryEntry>> redoStack_;
    std::shared_ptr<HistoryEntry> pendingEdit_;
    int editDepth_ = 0;
    std::optional<QString> legendHover_;
    std::vector<std::shared_ptr<const IndicatorLegendHit>> legendHits_;
    std::optional<QString> legendTitle_;
    std::optional<QString> currency_;
    std::int64_t legendEpoch_ = 0;
    std::optional<LegendStatus> legendStatus_;
    bool legendCollapsed_ = false;
    std::optional<double> quickQty_;
    bool showTradeChips_ = true;
    std::optional<QString> tradeLock_;
    std::optional<QImage> legendIcon_;
    std::optional<QImage> watermark_;
    std::optional<QRectF> legendToggleRect_;
    std::vector<std::shared_ptr<ChartObject>> objectList_;
    std::shared_ptr<ChartHitTester> hitTester_;
    core::StreamController<ChartIntent> intents_{{.broadcast = true}};
    std::shared_ptr<ChartObject> dragObject_;
    int dragPart_ = -1;
    std::optional<double> dragPrice_;
    std::int64_t dragEpoch_ = 0;
    std::optional<double> tickSize_;
    std::optional<double> bid_;
    std::optional<double> ask_;
    std::shared_ptr<const HitTarget> hover_;
    bool touchInput_ = false;
    std::optional<QString> selectedObject_;
    std::optional<double> axisGhostPrice_;
    std::int64_t axisGhostEpoch_ = 0;
    std::optional<std::int64_t> ghostTpTicks_;
    std::optional<std::int64_t> ghostSlTicks_;
    std::optional<int> selectedBracket_;
    std::vector<ChartLayer> dirtyLayers_{ChartLayer::grid, ChartLayer::series, ChartLayer::objects,
                                         ChartLayer::interaction};
    std::int64_t themeEpoch_ = 0;

    std::uint64_t sourceSerial_ = 0;
    bool disposed_ = false;
};

}  // namespace pm::chart
