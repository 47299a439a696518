#include "chart/chart_controller.h"

#include <algorithm>
#include <cmath>

#include "core/failures.h"
#include "core/log.h"

namespace pm::chart {

// The display cache: the last display with what it was made from, plus the scratch series
// every transform writes into.
struct ChartController::DisplayCache {
    std::shared_ptr<const market::DisplaySeries> display;
    std::uint64_t serial = 0;
    std::uint64_t nextSerial = 0;
    std::uint64_t sourceSerial = 0;
    std::int64_t sourceRevision = -1;
    std::shared_ptr<const market::BarTransform> transform;
    bool derived = false;
    // A failed transform stays failed for its source, revision, transform and style.
    bool failed = false;
    std::int64_t failedStyleRevision = -1;
    market::BarSeries transformTarget;

    void store(market::DisplaySeries result) {
        display = std::make_shared<const market::DisplaySeries>(std::move(result));
        serial = ++nextSerial;
    }
};

namespace {

bool sameTransform(const std::shared_ptr<const market::BarTransform>& a,
                   const std::shared_ptr<const market::BarTransform>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return *a == *b;
}

bool sameImage(const std::optional<QImage>& a, const std::optional<QImage>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->cacheKey() == b->cacheKey();
}

}  // namespace

QString toString(ChartLayer layer) {
    switch (layer) {
        case ChartLayer::grid:
            return QStringLiteral("ChartLayer.grid");
        case ChartLayer::series:
            return QStringLiteral("ChartLayer.series");
        case ChartLayer::objects:
            return QStringLiteral("ChartLayer.objects");
        case ChartLayer::interaction:
            return QStringLiteral("ChartLayer.interaction");
    }
    return {};
}

QString toString(LegendStatus status) {
    switch (status) {
        case LegendStatus::open:
            return QStringLiteral("LegendStatus.open");
        case LegendStatus::closed:
            return QStringLiteral("LegendStatus.closed");
        case LegendStatus::extended:
            return QStringLiteral("LegendStatus.extended");
    }
    return {};
}

ChartController::ChartController(core::Clock& clock, QObject* parent)
    : core::ChangeNotifier(parent),
      clock_(&clock),
      displayCache_(std::make_unique<DisplayCache>()),
      hitTester_(std::make_shared<ChartHitTester>()) {}

ChartController::~ChartController() = default;

void ChartController::dispose() {
    sourceSeries_.reset();
    legendIcon_.reset();
    watermark_.reset();
    intents_.close();
    disposed_ = true;
    disconnect(this, nullptr, nullptr, nullptr);
}

// --- Bookkeeping ---

void ChartController::markDirty(std::initializer_list<ChartLayer> layers) {
    for (const ChartLayer layer : layers) {
        if (std::find(dirtyLayers_.begin(), dirtyLayers_.end(), layer) == dirtyLayers_.end()) {
            dirtyLayers_.push_back(layer);
        }
    }
}

void ChartController::notify() {
    if (!disposed_) {
        notifyListeners();
    }
}

void ChartController::addIntent(const ChartIntent& intent, bool dropWhenClosed) {
    if (dropWhenClosed && intents_.isClosed()) {
        return;
    }
    intents_.add(intent);
}

std::vector<ChartLayer> ChartController::takeDirtyLayers() {
    return std::exchange(dirtyLayers_, {});
}

bool ChartController::consumeSkipPriceAutoFit() {
    return std::exchange(skipPriceAutoFit_, false);
}

// --- Display ---

std::shared_ptr<const market::DisplaySeries> ChartController::display() const {
    if (!sourceSeries_) {
        return nullptr;
    }
    DisplayCache& cache = *displayCache_;
    const auto transform = style_->transform();
    if (!transform) {
        if (cache.display && !cache.derived && !cache.failed &&
            cache.sourceSerial == sourceSerial_) {
            return cache.display;
        }
        cache.derived = false;
        cache.failed = false;
        cache.transform.reset();
        cache.sourceSerial = sourceSerial_;
        cache.sourceRevision = sourceSeries_->revision();
        cache.store(market::DisplaySeries::plain(*sourceSeries_));
        return cache.display;
    }
    const bool sameInput = cache.display && cache.sourceSerial == sourceSerial_ &&
                           cache.sourceRevision == sourceSeries_->revision() &&
                           sameTransform(cache.transform, transform);
    if (sameInput &&
        (cache.derived || (cache.failed && cache.failedStyleRevision == styleRevision_))) {
        return cache.display;
    }
    cache.sourceSerial = sourceSerial_;
    cache.sourceRevision = sourceSeries_->revision();
    cache.transform = transform;
    try {
        cache.store(transform->apply(*sourceSeries_, cache.transformTarget));
        cache.derived = true;
        cache.failed = false;
    } catch (...) {
        core::logDebug(QStringLiteral("chart transform failed: ") +
                       core::errorMessage(std::current_exception()));
        cache.transformTarget.clear();
        cache.store(market::DisplaySeries::plain(cache.transformTarget));
        cache.derived = false;
        cache.failed = true;
        cache.failedStyleRevision = styleRevision_;
    }
    return cache.display;
}

const market::BarSeries* ChartController::series() const {
    const auto shown = display();
    return shown ? shown->series : nullptr;
}

std::uint64_t ChartController::displaySerial() const {
    display();
    return displayCache_->serial;
}

int ChartController::priceDecimals() const {
    if (!tickSize_ || !(*tickSize_ > 0)) {
        return 2;
    }
    double scaled = *tickSize_;
    for (int i = 0; i <= 6; ++i) {
        if (std::fabs(scaled - std::round(scaled)) < 1e-9) {
            return i;
        }
        scaled *= 10;
    }
    return 6;
}

int ChartController::displayCount() const {
    const auto* shown = series();
    return shown ? shown->length() : 0;
}

double ChartController::livePosition() const {
    return (displayCount() - 1) + kRightMarginBars;
}

// --- Data feed ---

void ChartController::setSeries(std::shared_ptr<market::BarSeries> series) {
    sourceSeries_ = std::move(series);
    ++sourceSerial_;
    plotCache_.clear();
    viewport_.autoFit = true;
    if (displayCount() > 0) {
        viewport_.rightEdge = livePosition();
    }
    markDirty({ChartLayer::grid, ChartLayer::series});
    notify();
}

void ChartController::appendBar(std::int64_t timeMs, double open, double high, double low,
                                double close, double volume) {
    if (sourceSeries_) {
        const bool following = !isDetachedFromRealtime();
        sourceSeries_->append(
            timeMs, {.open = open, .high = high, .low = low, .close = close, .volume = volume});
        if (following) {
            viewport_.rightEdge = livePosition();
        }
    }
    markDirty({ChartLayer::series, ChartLayer::grid, ChartLayer::interaction});
    notify();
}

void ChartController::foldLastMark(double price) {
    const bool following = !isDetachedFromRealtime();
    const int before = displayCount();
    // An empty source has no bar to fold into; the repaint still happens.
    if (sourceSeries_ && sourceSeries_->length() > 0) {
        sourceSeries_->foldLastMark(price);
    }
    if (following && displayCount() != before) {
        viewport_.rightEdge = livePosition();
    }
    markDirty({ChartLayer::series, ChartLayer::grid, ChartLayer::interaction});
    notify();
}

void ChartController::setBook(std::optional<double> bid, std::optional<double> ask) {
    if (bid == bid_ && ask == ask_) {
        return;
    }
    bid_ = bid;
    ask_ = ask;
    ++legendEpoch_;
    markDirty({ChartLayer::series, ChartLayer::interaction});
    notify();
}

void ChartController::setInterval(const market::Timeframe& interval) {
    if (interval_ && interval_->unit == interval.unit && interval_->count == interval.count) {
        return;
    }
    interval_ = interval;
    markDirty({ChartLayer::grid, ChartLayer::series, ChartLayer::interaction});
    notify();
}

void ChartController::setDisplayTime(ChartDisplayTime displayTime) {
    displayTime_ = std::move(displayTime);
    markDirty({ChartLayer::grid, ChartLayer::interaction});
    notify();
}

// --- Legend and chrome ---

void ChartController::setLegend(const QString& title) {
    if (legendTitle_ == title && currency_ == kCurrency) {
        return;
    }
    legendTitle_ = title;
    currency_ = kCurrency;
    ++legendEpoch_;
    markDirty({ChartLayer::grid, ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::setLegendStatus(LegendStatus status) {
    if (legendStatus_ == status) {
        return;
    }
    legendStatus_ = status;
    ++legendEpoch_;
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::setQuickQty(double quantity) {
    if (quickQty_ == quantity) {
        return;
    }
    quickQty_ = quantity;
    ++legendEpoch_;
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::setTradeLock(std::optional<QString> text) {
    if (tradeLock_ == text) {
        return;
    }
    tradeLock_ = std::move(text);
    ++legendEpoch_;
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::setShowTradeChips(bool show) {
    if (showTradeChips_ == show) {
        return;
    }
    showTradeChips_ = show;
    ++legendEpoch_;
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::setMaxPaneStudies(std::optional<int> limit) {
    if (maxPaneStudies_ == limit) {
        return;
    }
    maxPaneStudies_ = limit;
    ++layoutRevision_;
    markDirty({ChartLayer::grid, ChartLayer::series, ChartLayer::interaction});
    notify();
}

void ChartController::setLegendIcon(std::optional<QImage> icon) {
    if (sameImage(legendIcon_, icon)) {
        return;
    }
    legendIcon_ = std::move(icon);
    ++legendEpoch_;
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::setWatermarkImage(std::optional<QImage> image) {
    if (sameImage(watermark_, image)) {
        return;
    }
    watermark_ = std::move(image);
    markDirty({ChartLayer::series});
    notify();
}

// --- Style and theme ---

void ChartController::setStyle(ChartStylePtr style) {
    if (!style) {
        style = ChartStyle::defaults();
    }
    const ChartStylePtr old = style_;
    if (style->type == old->type) {
        record({.kind = ChartEditKind::editChartSettings});
    } else {
        record({.kind = ChartEditKind::changeChartType, .chartType = style->type});
    }
    style_ = std::move(style);
    ++styleRevision_;
    if (sameTransform(old->transform(), style_->transform())) {
        if (isLineLike(old->type) != isLineLike(style_->type)) {
            viewport_.autoFit = true;
        }
    } else {
        plotCache_.clear();
        viewport_.autoFit = true;
        if (displayCount() > 0) {
            viewport_.rightEdge = livePosition();
        }
    }
    markDirty({ChartLayer::grid, ChartLayer::series, ChartLayer::objects, ChartLayer::interaction});
    notify();
    addIntent(ChartStyleChanged::instance);
}

void ChartController::setChartType(ChartType type) {
    setStyle(style_->copyWith(type));
}

void ChartController::setTheme(ChartThemePtr theme) {
    theme_ = theme ? std::move(theme) : ChartTheme::defaults();
    ++themeEpoch_;
    markDirty({ChartLayer::grid, ChartLayer::series, ChartLayer::objects, ChartLayer::interaction});
    notify();
}

// --- Chart objects ---

void ChartController::addObject(std::shared_ptr<ChartObject> object) {
    if (!object) {
        return;
    }
    const QString id = object->id();
    std::erase_if(objectList_, [&id](const auto& entry) { return entry->id() == id; });
    objectList_.push_back(std::move(object));
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::removeObject(const QString& id) {
    // An order filled or cancelled while dragged is not re-priced on release.
    if (dragObject_ && dragObject_->id() == id) {
        cancelObjectDrag();
    }
    std::erase_if(objectList_, [&id](const auto& entry) { return entry->id() == id; });
    if (selectedObject_ == id) {
        selectedObject_.reset();
    }
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

std::shared_ptr<ChartObject> ChartController::objectById(const QString& id) const {
    const auto it = std::find_if(objectList_.begin(), objectList_.end(),
                                 [&id](const auto& entry) { return entry->id() == id; });
    return it != objectList_.end() ? *it : nullptr;
}

void ChartController::refreshObjects() {
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

}  // namespace pm::chart
