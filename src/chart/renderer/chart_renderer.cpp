#include "chart/renderer/chart_renderer.h"

#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "chart/chart_type.h"
#include "chart/renderer/axis_pills_painter.h"
#include "chart/renderer/coverage_target.h"
#include "chart/renderer/damage_recorder.h"
#include "chart/renderer/grid_painter.h"
#include "chart/renderer/last_price_painter.h"
#include "chart/renderer/objects_painter.h"
#include "chart/renderer/pool_thread.h"
#include "chart/renderer/session_profile_painter.h"
#include "core/drawn_text.h"
#include "core/log.h"
#include "market/bar_series.h"
#include "market/display_series.h"

namespace pm::chart {

namespace {

constexpr std::array<ChartLayer, 4> kLayerOrder{ChartLayer::grid, ChartLayer::series,
                                                ChartLayer::objects, ChartLayer::interaction};

// The frame holds the calling thread's texts while the guard lives (the painters of a
// recording run under one), and what it held before afterwards.
class TextsLent {
  public:
    TextsLent(RenderFrame& frame, ChartTexts& texts)
        : frame_(frame), labels_(frame.labels), letters_(frame.letters) {
        frame.labels = &texts.labels;
        frame.letters = &texts.letters;
    }
    TextsLent(const TextsLent&) = delete;
    TextsLent& operator=(const TextsLent&) = delete;
    ~TextsLent() {
        frame_.labels = labels_;
        frame_.letters = letters_;
    }

  private:
    RenderFrame& frame_;
    LabelCache* labels_;
    LetterCache* letters_;
};

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// The frame's pixels on memory of their own, in pages of 2 MB where the kernel grants them. Most
// of the frame is painted a column at a time, a row apart per pixel: on 4 KB pages nearly every
// pixel of a column is on a page of its own, and the address translations of a column no longer
// fit the processor's cache of them. Null when the memory cannot be had.
QImage imageOnLargePages(int width, int height, QImage::Format format) {
    constexpr std::size_t kPage = std::size_t{2} << 20;
    const auto stride = static_cast<std::size_t>(width) * 4;
    const std::size_t bytes =
        (stride * static_cast<std::size_t>(height) + kPage - 1) / kPage * kPage;
    // One page more than needed, so that the pixels can start on a page boundary.
    const std::size_t mapped = bytes + kPage;
    void* const region =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
        return {};
    }
    const auto start = reinterpret_cast<std::uintptr_t>(region);
    const std::uintptr_t aligned = (start + kPage - 1) / kPage * kPage;
    // The unused ends go back at once; only the aligned part stays mapped.
    if (aligned > start) {
        munmap(region, aligned - start);
    }
    if (const std::uintptr_t end = start + mapped, used = aligned + bytes; end > used) {
        munmap(reinterpret_cast<void*>(used), end - used);
    }
    auto* const pixels = reinterpret_cast<uchar*>(aligned);
    // Before the first touch, so that the pages are large from the start.
    madvise(pixels, bytes, MADV_HUGEPAGE);
    struct Mapping {
        void* start;
        std::size_t bytes;
    };
    const auto release = [](void* info) {
        const auto* mapping = static_cast<Mapping*>(info);
        munmap(mapping->start, mapping->bytes);
        delete mapping;
    };
    auto* const mapping = new Mapping{pixels, bytes};
    QImage image(pixels, width, height, static_cast<qsizetype>(stride), format, release, mapping);
    if (image.isNull()) {
        // The image never took the memory, so it will not give it back.
        release(mapping);
    }
    return image;
}
#else
QImage imageOnLargePages(int /*width*/, int /*height*/, QImage::Format /*format*/) {
    return {};
}
#endif

// A frame image of that size: large ones on large pages where they can be had.
QImage frameImageOf(int width, int height, QImage::Format format) {
    // Below a large page's size there is nothing to gain.
    constexpr qsizetype kLargePixels = 512 * 1024;
    if (qsizetype{width} * height >= kLargePixels) {
        if (QImage image = imageOnLargePages(width, height, format); !image.isNull()) {
            return image;
        }
    }
    return QImage(width, height, format);
}

bool sameRatio(const std::optional<double>& last, double ratio) {
    // A ratio that is no number always counts as changed.
    return last && *last == ratio;
}

}  // namespace

ChartRenderer::ChartRenderer(ChartController& controller) : controller_(&controller) {
    scratch_.upLines.reserve(256);
    scratch_.downLines.reserve(256);
}

ChartRenderer::~ChartRenderer() = default;

std::int64_t ChartRenderer::recordCount(ChartLayer layer) const {
    return layers_[indexOf(layer)].records;
}

void ChartRenderer::invalidate(ChartLayer layer) {
    layers_[indexOf(layer)].key.reset();
}

void ChartRenderer::paint(QPainter& canvas, QSizeF size, double ratio) {
    ratio_ = ratio;
    ChartController& c = *controller_;
    const ChartThemePtr theme = c.theme();
    const PlotGeometry geometry(size, *theme);
    const bool newFrame = !lastSize_ || *lastSize_ != size || !sameRatio(lastRatio_, ratio) ||
                          lastThemeEpoch_ != c.themeEpoch();
    if (lastThemeEpoch_ != c.themeEpoch()) {
        texts_.clear();
    }
    lastSize_ = size;
    lastRatio_ = ratio;
    lastThemeEpoch_ = c.themeEpoch();
    // A layout probe that starts or stops listening has every layer recorded again, so that it
    // hears of each label where the layer drew it.
    const bool listening = core::drawnTextSink() != nullptr;
    const bool probed = listening != drawnLabels_.has_value();
    if (probed) {
        drawnLabels_.reset();
        if (listening) {
            drawnLabels_.emplace();
        }
    }
    if (newFrame || probed) {
        for (LayerState& state : layers_) {
            state.key.reset();
        }
    }
    const std::vector<ChartLayer> dirty = c.takeDirtyLayers();
    c.setPlotWidth(geometry.plot.right());
    const bool skip = c.consumeSkipPriceAutoFit();
    if (!skip && !c.dragObject() && c.viewport().autoFit) {
        fitPriceRange(geometry);
    }
    takeFrame(geometry);
    const market::BarSeries* bars = c.series();
    const std::int64_t seriesRevision = bars ? bars->revision() : 0;

    std::array<std::optional<LayerKey>, kLayers> stale;
    for (const ChartLayer layer : kLayerOrder) {
        const LayerKey key = keyFor(layer, size, seriesRevision);
        const LayerState& state = layers_[indexOf(layer)];
        const bool marked = std::find(dirty.begin(), dirty.end(), layer) != dirty.end();
        if (marked || state.key != key) {
            stale[indexOf(layer)] = key;
        }
    }
    // The grid and the series are painted straight into the frame, one over the other, so
    // when either is stale both are painted. Each layer is painted over the pixels of the
    // layers under it, so it is painted again whenever they change.
    const bool base = stale[indexOf(ChartLayer::grid)] || stale[indexOf(ChartLayer::series)];
    if (base && !stale[indexOf(ChartLayer::grid)]) {
        stale[indexOf(ChartLayer::grid)] = keyFor(ChartLayer::grid, size, seriesRevision);
    }
    for (std::size_t i = 1; i < kLayerOrder.size(); ++i) {
        if (stale[i - 1] && !stale[i]) {
            stale[i] = keyFor(kLayerOrder[i], size, seriesRevision);
        }
    }
    const auto recordStale = [&] { composeFrame(stale, base, geometry); };
    // Qt hands a fill of more than about 96 spans to its thread pool piece by piece and waits,
    // unless it paints from a thread of that pool. The chart's own painters make no such fills
    // any more (their shapes are written by coverage, long fills cut into bands, the frame
    // copied in), but an object's zone across the chart can: so a frame that paints the grid
    // and the series is recorded on a pool thread while the caller waits, and costs no more
    // than painting here when no pool thread is free. Objects and the interaction layer alone
    // are a few lines and texts, cheaper to draw here than to wake a thread for.
    if (base) {
        runOnPoolThread(recordStale);
    } else {
        recordStale();
    }
    present(canvas, size);
    if (drawnLabels_) {
        tellDrawnLabels(canvas);
    }
}

void ChartRenderer::tellDrawnLabels(QPainter& canvas) const {
    core::DrawnTextSink* sink = core::drawnTextSink();
    if (sink == nullptr) {
        return;
    }
    std::vector<core::DrawnText> all;
    for (const DrawnLabels& layer : *drawnLabels_) {
        all.insert(all.end(), layer.texts().begin(), layer.texts().end());
    }
    sink->drawn(canvas.device(), all);
}

void ChartRenderer::composeFrame(const std::array<std::optional<LayerKey>, kLayers>& stale,
                                 bool base, const PlotGeometry& geometry) {
    const auto keyOf = [&](ChartLayer layer) { return stale[indexOf(layer)]; };
    constexpr std::array<ChartLayer, 2> kOverlays{ChartLayer::objects, ChartLayer::interaction};
    if (base) {
        for (PixelsUnder& under : pixelsUnder_) {
            under.forget();
        }
        prepareImage(frameImage_, geometry.size, controller_->theme()->background);
        for (const ChartLayer layer : {ChartLayer::grid, ChartLayer::series}) {
            recordInto(layer, *keyOf(layer), geometry,
                       frameImage_.isNull() ? nullptr : &frameImage_);
        }
    } else {
        // Off from the top down to the lowest stale one (all above it are stale too).
        for (std::size_t i = kOverlays.size(); i-- > 0;) {
            if (keyOf(kOverlays[i])) {
                pixelsUnder_[i].lift(frameImage_);
            }
        }
    }
    for (std::size_t i = 0; i < kOverlays.size(); ++i) {
        if (const auto key = keyOf(kOverlays[i])) {
            recordOverlay(kOverlays[i], pixelsUnder_[i], *key, geometry);
        }
    }
}

void ChartRenderer::recordOverlay(ChartLayer layer, PixelsUnder& under, const LayerKey& key,
                                  const PlotGeometry& geometry) {
    LayerState& state = layers_[indexOf(layer)];
    if (!mayPaint(layer) || frameImage_.isNull()) {
        // Nothing will show: the painters still run for their outputs (the hit regions).
        under.forget();
        recordInto(layer, key, geometry, nullptr);
        state.empty = true;
        return;
    }
    under.keep(frameImage_, damageOf(layer, geometry));
    recordInto(layer, key, geometry, &frameImage_);
    state.empty = false;
}

QRegion ChartRenderer::damageOf(ChartLayer layer, const PlotGeometry& geometry) {
    DamageRecorder recorder(frameImage_.size(), ratio_, frameImage_);
    QPainter painter(&recorder);
    painter.setRenderHint(QPainter::Antialiasing);
    try {
        runPainters(layer, painter, geometry);
    } catch (...) {
        // The recording will fail too and be logged: everything may have changed.
        return QRegion(frameImage_.rect());
    }
    return recorder.damage();
}

void ChartRenderer::fitPriceRange(const PlotGeometry& geometry) {
    ChartController& c = *controller_;
    const market::BarSeries* bars = c.series();
    if (!bars || bars->length() == 0) {
        return;
    }
    const int first = firstVisible(geometry);
    const int last = lastVisible(*bars);
    auto extremes = typeExtremes(*bars, first, last);
    if (!extremes) {
        return;
    }
    // Visible overlay lines widen the range; columns and histograms stand on the pane's floor.
    for (const auto& indicator : c.indicators()) {
        if (indicator->placement() != IndicatorPlacement::overlay || indicator->hidden()) {
            continue;
        }
        const IndicatorFramePtr frame = frameOf(*indicator, *bars, geometry.plotWidth());
        if (!frame) {
            continue;
        }
        for (const LinePlot& plot : frame->plots) {
            if (!plot.visible || plot.style == market::PlotStyle::histogram ||
                plot.style == market::PlotStyle::columns) {
                continue;
            }
            for (int j = first; j <= last; ++j) {
                const double v = plot.valueAt(j);
                if (std::isfinite(v)) {
                    extremes->first = std::min(extremes->first, v);
                    extremes->second = std::max(extremes->second, v);
                }
            }
        }
    }
    c.autoFitPriceForVisibleRange(extremes->first, extremes->second);
}

ChartRenderer::LayerKey ChartRenderer::keyFor(ChartLayer layer, QSizeF size,
                                              std::int64_t seriesRevision) const {
    const ChartController& c = *controller_;
    LayerKey key{.width = size.width(),
                 .height = size.height(),
                 .ratio = ratio_,
                 .viewportRevision = c.viewport().revision,
                 .displaySerial = c.displaySerial(),
                 .seriesRevision = seriesRevision,
                 .themeEpoch = c.themeEpoch(),
                 .styleRevision = c.styleRevision()};
    if (layer == ChartLayer::grid || layer == ChartLayer::interaction) {
        key.legendEpoch = c.legendEpoch();
    }
    if (layer == ChartLayer::interaction) {
        key.crosshairEpoch = c.crosshairEpoch();
        key.dragEpoch = c.dragEpoch();
        key.axisGhostEpoch = c.axisGhostEpoch();
    }
    return key;
}

void ChartRenderer::prepareImage(QImage& image, QSizeF size, Argb fill) const {
    const int w = static_cast<int>(std::ceil(std::max(0.0, size.width()) * ratio_));
    const int h = static_cast<int>(std::ceil(std::max(0.0, size.height()) * ratio_));
    if (w <= 0 || h <= 0) {
        image = QImage();
        return;
    }
    // The opaque images keep the premultiplied format too, so that replaying one onto a
    // premultiplied target is a plain copy.
    const QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    if (image.width() != w || image.height() != h || image.format() != format) {
        image = frameImageOf(w, h, format);
    }
    image.setDevicePixelRatio(ratio_);
    image.fill(QColor::fromRgba(fill));
}

void ChartRenderer::recordInto(ChartLayer layer, const LayerKey& key, const PlotGeometry& geometry,
                               QImage* target) {
    LayerState& state = layers_[indexOf(layer)];
    state.key.reset();
    ++state.records;
    // A layer that shows nothing shows no label either.
    DrawnLabels* drawn = drawnLabels_ ? &(*drawnLabels_)[indexOf(layer)] : nullptr;
    if (drawn != nullptr) {
        drawn->clear();
    }
    const DrawnLabels::Scope collecting(target != nullptr ? drawn : nullptr);
    bool recorded = false;
    if (target == nullptr) {
        // Nothing will show: the painters still run for their outputs (the hit regions), on
        // a scratch image, and the layer has no picture.
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&scratch);
        recorded = record(layer, painter, geometry);
    } else {
        QPainter painter(target);
        painter.setRenderHint(QPainter::Antialiasing);
        recorded = record(layer, painter, geometry);
    }
    if (recorded) {
        state.key = key;
    }
}

bool ChartRenderer::record(ChartLayer layer, QPainter& canvas, const PlotGeometry& geometry) {
    try {
        runPainters(layer, canvas, geometry);
        return true;
    } catch (const std::exception& failure) {
        logFailure(layer, QString::fromUtf8(failure.what()));
    } catch (...) {
        logFailure(layer, QStringLiteral("unknown error"));
    }
    return false;
}

bool ChartRenderer::mayPaint(ChartLayer layer) const {
    const ChartController& c = *controller_;
    const market::BarSeries* bars = c.series();
    const bool hasBars = bars && bars->length() > 0;
    switch (layer) {
        case ChartLayer::grid:
            return gridPaints();
        case ChartLayer::series:
            return hasBars;
        case ChartLayer::objects:
            // The last price's pill stands on the axis with the objects' pills.
            return hasBars;
        case ChartLayer::interaction:
            return interactionPaints();
    }
    return true;
}

void ChartRenderer::logFailure(ChartLayer layer, const QString& message) {
    const QString line = QStringLiteral("chart: painting ") + toString(layer) +
                         QStringLiteral(" failed: ") + message;
    if (loggedFailures_.insert(line).second) {
        core::logDebug(line);
    }
}

void ChartRenderer::present(QPainter& canvas, QSizeF size) {
    lastBlits_ = 0;
    if (frameImage_.isNull()) {
        canvas.fillRect(QRectF(QPointF(0, 0), size),
                        QColor::fromRgba(controller_->theme()->background));
        return;
    }
    // Opaque and covering the whole view: copied, not blended.
    if (coverage::copyOpaque(canvas, frameImage_)) {
        ++lastBlits_;
        return;
    }
    const auto mode = canvas.compositionMode();
    canvas.setCompositionMode(QPainter::CompositionMode_Source);
    canvas.drawImage(QPointF(0, 0), frameImage_);
    canvas.setCompositionMode(mode);
    ++lastBlits_;
}

void ChartRenderer::runPainters(ChartLayer layer, QPainter& canvas, const PlotGeometry& geometry) {
    // The texts of the thread that records: laid out, drawn and dropped there.
    const TextsLent lent(*frame_, texts_.here());
    recordingThread_ = QThread::currentThread();
    switch (layer) {
        case ChartLayer::grid:
            paintGrid(canvas, frame(), *frame().theme);
            break;
        case ChartLayer::series:
            recordSeries(canvas, geometry);
            break;
        case ChartLayer::objects:
            recordObjects(canvas, geometry);
            break;
        case ChartLayer::interaction:
            recordInteraction(canvas, geometry);
            break;
    }
}

void ChartRenderer::recordLayer(ChartLayer layer, QPainter& canvas, QSizeF size, double ratio) {
    ratio_ = ratio;
    const PlotGeometry geometry(size, *controller_->theme());
    takeFrame(geometry);
    runPainters(layer, canvas, geometry);
}

void ChartRenderer::takeFrame(const PlotGeometry& geometry) {
    frame_ =
        makeRenderFrame(*controller_, decimator_, geometry, paneLayout(geometry), ratio_, scratch_);
}

const LabelCache* ChartRenderer::recordedLabels() const {
    const ChartTexts* texts = recordingThread_ ? texts_.on(recordingThread_) : nullptr;
    return texts ? &texts->labels : nullptr;
}

bool ChartRenderer::gridPaints() const {
    return true;
}

// --- Geometry ---

const std::vector<PaneGeometry>& ChartRenderer::paneLayout(const PlotGeometry& geometry) {
    const ChartViewport& viewport = controller_->viewport();
    if (!paneCache_.empty() && paneCachePlot_ == geometry.plot &&
        paneCacheRevision_ == controller_->layoutRevision()) {
        paneCache_.front().low = viewport.priceLow;
        paneCache_.front().high = viewport.priceHigh;
        return paneCache_;
    }
    paneCachePlot_ = geometry.plot;
    paneCacheRevision_ = controller_->layoutRevision();
    paneCache_ =
        layoutPanes(geometry.plot, viewport.priceLow, viewport.priceHigh, subpaneWeights());
    return paneCache_;
}

std::vector<double> ChartRenderer::subpaneWeights() const {
    std::vector<double> weights;
    const auto& stored = controller_->paneWeights();
    for (const auto& study : controller_->paneStudies()) {
        const double* weight = stored.find(study->id());
        weights.push_back(weight ? *weight : study->subpaneWeight());
    }
    return weights;
}

int ChartRenderer::firstVisible(const PlotGeometry& geometry) const {
    return firstVisibleBar(controller_->viewport(), geometry);
}

int ChartRenderer::lastVisible(const market::BarSeries& bars) const {
    return lastVisibleBar(controller_->viewport(), bars.length());
}

ChartDecimator::Result ChartRenderer::decimate(const market::BarSeries& bars, int first, int last,
                                               double barWidth, double paneWidth) {
    return decimator_.decimate(bars, controller_->displaySerial(), first, last, barWidth,
                               paneWidth);
}

// --- Objects layer ---

void ChartRenderer::recordObjects(QPainter& canvas, const PlotGeometry& geometry) {
    ChartController& c = *controller_;
    // Every recording starts from empty regions, so a removed object is never hit again.
    c.resetObjectHits();
    countdownText_.reset();
    countdownEndMs_.reset();
    if (!frame().hasBars()) {
        return;
    }
    const ChartPaintContext ctx = objectContext(canvas, geometry, std::nullopt);
    const auto& dragged = c.dragObject();
    paintObjects(canvas, frame(), *frame().theme,
                 {.objects = c.objects(),
                  .draggedId = dragged ? std::optional(dragged->id()) : std::nullopt,
                  .context = &ctx,
                  .hits = &c.hitTester()});
    const MainAxisLayout axis = mainAxisLayout(ctx);
    paintMainAxis(canvas, frame(), *frame().theme, axis);
    if (axis.last && axis.last->countdown) {
        countdownText_ = axis.last->countdown->text;
        countdownEndMs_ = axis.last->countdown->endMs;
    }
}

MainAxisLayout ChartRenderer::mainAxisLayout(const ChartPaintContext& ctx) {
    const RenderFrame& f = frame();
    MainAxisView view{.last = lastPriceMarks(f, *f.theme, f.mainPane())};
    const auto& dragged = controller_->dragObject();
    for (const auto& object : controller_->objects()) {
        if (object != dragged) {
            std::vector<AxisPill> pills = object->axisPills(ctx);
            view.pills.insert(view.pills.end(), pills.begin(), pills.end());
        }
    }
    std::vector<AxisPill> studies = studyAxisPills();
    view.pills.insert(view.pills.end(), studies.begin(), studies.end());
    return layoutMainAxis(f, view);
}

MainAxisLayout ChartRenderer::mainAxisLayout(const PlotGeometry& geometry) {
    std::optional<TextsLent> lent;
    if (!frame_->labels) {
        lent.emplace(*frame_, texts_.here());
    }
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    if (!frame().hasBars()) {
        return {};
    }
    return mainAxisLayout(objectContext(painter, geometry, std::nullopt));
}

ChartPaintContext ChartRenderer::objectContext(
    QPainter& canvas, const PlotGeometry& geometry,
    std::optional<std::map<int, double>> priceOverrides) {
    const ChartController& c = *controller_;
    // Outside a recording (a hit test's geometry) the calling thread's texts serve.
    std::optional<TextsLent> lent;
    if (!frame_->labels) {
        lent.emplace(*frame_, texts_.here());
    }
    ChartPaintContext ctx;
    ctx.devicePixelRatio = ratio_;
    ctx.canvas = &canvas;
    ctx.viewport = c.viewport();
    ctx.mainPane = paneLayout(geometry).front();
    ctx.display = c.display();
    ctx.bars = ctx.display ? ctx.display->series : nullptr;
    ctx.firstVisible = firstVisible(geometry);
    ctx.lastVisible = ctx.bars ? lastVisible(*ctx.bars) : -1;
    ctx.theme = c.theme();
    ctx.labels = frame_->labels;
    ctx.priceOverrides = std::move(priceOverrides);
    if (const HitTarget* hover = c.hover()) {
        ctx.hover = *hover;
    }
    const auto& source = c.sourceSeries();
    if (source && source->length() > 0) {
        ctx.lastPrice = source->close(source->length() - 1);
    } else if (ctx.bars && ctx.bars->length() > 0) {
        ctx.lastPrice = ctx.bars->close(ctx.bars->length() - 1);
    }
    ctx.priceDecimals = c.priceDecimals();
    ctx.tickSize = c.tickSize();
    ctx.legendWrap = legendWrap(geometry);
    ctx.legendHeader = legendHeader(geometry);
    ctx.showTradeChips = c.showTradeChips();
    ctx.tradeLock = c.tradeLock();
    ctx.quickQty = c.quickQty();
    ctx.legendCollapsed = c.legendCollapsed();
    ctx.selectedBracket = c.selectedBracket();
    ctx.selectedObject = c.selectedObject();
    ctx.touchInput = c.touchInput();
    ctx.currency = c.currency();
    ctx.currencyBox = GridPainting::scaleCurrencyRect(geometry.plot, *ctx.theme, ctx.currency);
    if (const auto marks = lastPriceMarks(frame(), *frame().theme, ctx.mainPane)) {
        ctx.lastPricePills = marks->span();
    }
    ctx.sourceBars = source.get();
    ctx.legendLines = legendLines(ctx, geometry);
    return ctx;
}

}  // namespace pm::chart
