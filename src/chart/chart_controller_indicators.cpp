// The controller's indicators: the list in layer order, which subpane studies get a pane, the
// frame cache, and the editing operations behind the dialogs, legend icons and pane dividers.

#include <algorithm>
#include <exception>

#include "chart/chart_controller.h"
#include "chart/indicator_legend.h"
#include "chart/indicators_plugin.h"
#include "chart/study_indicator.h"
#include "core/failures.h"
#include "core/log.h"

namespace pm::chart {

// One cached frame and the state of the series it was computed from.
struct PlotCacheEntry {
    // While the series still has this revision and visibleRange still matches, frameFor returns
    // the frame without computing anything.
    std::int64_t revision = 0;
    // A series with another epoch cannot continue from this frame; its next computation starts at
    // bar 0.
    std::int64_t structureEpoch = 0;
    // Bars in the series at computation time; the next incremental run starts at length - 1.
    int length = 0;
    IndicatorFramePtr frame;
    // The visible bars of a range-keyed study, else empty.
    std::optional<std::pair<int, int>> visibleRange;
    // The series revision of the last failed computation, so a failure is logged once.
    std::optional<std::int64_t> failedRevision;
};

namespace {

using IndicatorList = std::vector<std::shared_ptr<Indicator>>;

// Studies whose output depends on the bars on screen.
bool rangeKeyed(const Indicator& indicator) {
    const auto* study = dynamic_cast<const StudyIndicator*>(&indicator);
    // For this id the visible bars are part of the cache key, so scrolling recomputes the frame.
    // Other indicators keep their frame until the series revision moves.
    return study != nullptr && study->meta().id == "vpvr";
}

// Gives list.end() for an unknown id, so callers must test the result before dereferencing it.
IndicatorList::const_iterator findById(const IndicatorList& list, const QString& id) {
    return std::find_if(list.begin(), list.end(),
                        [&id](const auto& indicator) { return indicator->id() == id; });
}

}  // namespace

// --- Reading ---

const IndicatorList& ChartController::paneStudies() const {
    // The cached list holds for one layoutRevision_. A change to the list or to a placement must
    // bump that counter, or the old panes are returned. The result refers to the cache member,
    // which the next rebuild replaces.
    if (paneStudiesRevision_ == layoutRevision_) {
        return paneStudiesCache_;
    }
    IndicatorList panes;
    for (const auto& indicator : indicatorList_) {
        if (indicator->placement() == IndicatorPlacement::subpane) {
            panes.push_back(indicator);
        }
    }
    // Over the limit, the most recently stamped studies keep their panes. With a limit of 2 and
    // stamps A=0, B=1, C=2, ranked becomes C, B, A, is cut to C, B, and panes ends as B, C.
    if (maxPaneStudies_ && *maxPaneStudies_ < std::ssize(panes)) {
        auto stamp = [this](const Indicator& indicator) {
            const auto it = paneRecency_.find(indicator.id());
            // Studies without a stamp share -1; the stable sort leaves them in list order among
            // themselves.
            return it != paneRecency_.end() ? it->second : -1;
        };
        IndicatorList ranked = panes;
        std::stable_sort(ranked.begin(), ranked.end(),
                         [&stamp](const auto& a, const auto& b) { return stamp(*a) > stamp(*b); });
        // A negative limit counts as 0; cast directly to size_t it would become a huge size.
        ranked.resize(static_cast<std::size_t>(std::max(0, *maxPaneStudies_)));
        // Filtering panes instead of returning ranked keeps the layer order, which recency must
        // not change.
        std::erase_if(panes, [&ranked](const auto& indicator) {
            return std::find(ranked.begin(), ranked.end(), indicator) == ranked.end();
        });
    }
    paneStudiesCache_ = std::move(panes);
    paneStudiesRevision_ = layoutRevision_;
    return paneStudiesCache_;
}

// Subpane studies beyond the pane limit are left out; every other placement passes. The hidden
// flag is not consulted, so hidden indicators are in the result too.
IndicatorList ChartController::shownIndicators() const {
    const IndicatorList& panes = paneStudies();
    IndicatorList shown;
    for (const auto& indicator : indicatorList_) {
        if (indicator->placement() != IndicatorPlacement::subpane ||
            std::find(panes.begin(), panes.end(), indicator) != panes.end()) {
            shown.push_back(indicator);
        }
    }
    return shown;
}

double ChartController::stripReserve() const {
    double reserve = 0.0;
    for (const auto& indicator : indicatorList_) {
        if (indicator->placement() == IndicatorPlacement::strip && !indicator->hidden()) {
            reserve = std::max(reserve, indicator->stripFraction());
        }
    }
    return reserve;
}

// Takes one of three paths: return the cached frame, continue from the last cached bar, or compute
// from bar 0. A failure yields an empty frame that is cached like a good one, so callers get a
// frame object even then.
IndicatorFramePtr ChartController::frameFor(const Indicator& indicator,
                                            const market::BarSeries& series, int visibleFrom,
                                            int visibleTo) const {
    std::optional<std::pair<int, int>> rangeKey;
    if (rangeKeyed(indicator)) {
        rangeKey = std::make_pair(visibleFrom, visibleTo);
    }
    const QString id = indicator.id();
    const auto found = plotCache_.find(id);
    const PlotCacheEntry* entry = found != plotCache_.end() ? found->second.get() : nullptr;
    // A failed entry matches here as well, which is what keeps a failing study from running again
    // on unchanged bars.
    if (entry != nullptr && entry->revision == series.revision() &&
        entry->visibleRange == rangeKey) {
        return entry->frame;
    }
    // With 500 bars cached and 502 in the series, the run starts at 499. A range-keyed study, an
    // earlier failure, a new structure epoch or a series that became shorter all leave this at 0.
    int from = 0;
    // The last cached bar is computed again: a live price may have changed it.
    if (entry != nullptr && !rangeKey && !entry->failedRevision &&
        entry->structureEpoch == series.structureEpoch() && entry->length >= 1 &&
        entry->length <= series.length()) {
        from = entry->length - 1;
    }
    // This copy of the pointer keeps the old frame alive after its entry is erased below. A cached
    // length of 1 gives from = 0 and hands over no previous frame.
    const IndicatorFramePtr previous = from > 0 ? entry->frame : nullptr;
    // The revision this study last failed on, while it has failed.
    const bool failedBefore = entry != nullptr && entry->failedRevision.has_value();
    // Copied out now because the entry is gone by the time the catch block needs it.
    const std::int64_t failedRevision = failedBefore ? *entry->failedRevision : 0;
    // Let the old entry go first, so a full computation can reuse its buffers.
    if (entry != nullptr) {
        // Erasing may destroy the entry, so the raw pointer is cleared with it and must not be
        // read afterwards.
        plotCache_.erase(found);
        entry = nullptr;
    }
    auto next = std::make_shared<PlotCacheEntry>(PlotCacheEntry{
        .revision = series.revision(),
        .structureEpoch = series.structureEpoch(),
        .length = series.length(),
        .visibleRange = rangeKey,
    });
    try {
        next->frame = indicator.computeFrame(
            series, from, previous, rangeKey ? std::optional<int>(rangeKey->first) : std::nullopt,
            rangeKey ? std::optional<int>(rangeKey->second) : std::nullopt);
    } catch (...) {
        // One failing study must not stop the others from drawing, nor be recomputed and
        // logged on every frame of the same bars.
        if (!failedBefore || failedRevision != series.revision()) {
            // A range-keyed study that failed at revision 7 runs again when the view scrolls, but
            // a second failure at 7 stays silent; a failure at revision 8 is logged.
            core::logDebug(QStringLiteral("indicator failed: ") + id + QStringLiteral(": ") +
                           core::errorMessage(std::current_exception()));
        }
        auto empty = std::make_shared<IndicatorFrame>();
        if (const auto* study = dynamic_cast<const StudyIndicator*>(&indicator)) {
            empty->range = study->meta().range;
        }
        next->frame = std::move(empty);
        // Besides limiting the log, this mark makes the next run start at bar 0, since an empty
        // frame is nothing to continue from.
        next->failedRevision = series.revision();
    }
    plotCache_[id] = next;
    return next->frame;
}

// --- Editing ---

void ChartController::indicatorsChanged() {
    // Entries are keyed by id and do not record parameters. A replaced study with the same id
    // would otherwise hit the frame of its predecessor.
    plotCache_.clear();
    // Makes paneStudies rebuild its list on the next call.
    ++layoutRevision_;
    markDirty({ChartLayer::grid, ChartLayer::series, ChartLayer::interaction});
    notify();
    addIntent(IndicatorsChanged::instance);
}

// A study that newly enters a pane gets the latest stamp and so ranks first under the pane limit.
// One that was already in a pane keeps its rank.
void ChartController::intoPane(const Indicator& old, const Indicator& replacement) {
    if (old.placement() != IndicatorPlacement::subpane &&
        replacement.placement() == IndicatorPlacement::subpane) {
        paneRecency_[replacement.id()] = recencyCounter_++;
    }
}

void ChartController::addIndicator(std::shared_ptr<Indicator> indicator) {
    if (!indicator) {
        return;
    }
    // Recording comes before the change because capture() reads the live list; afterwards the
    // snapshot would already contain the new indicator.
    record({.kind = ChartEditKind::addIndicator, .indicator = indicator});
    // The id must be read before the next line moves the pointer away.
    paneRecency_[indicator->id()] = recencyCounter_++;
    indicatorList_.push_back(std::move(indicator));
    indicatorsChanged();
}

void ChartController::removeIndicator(const QString& id) {
    const auto it = findById(indicatorList_, id);
    // Uses the iterator before erase_if invalidates it; the edit keeps the removed indicator alive
    // for its description.
    record({.kind = ChartEditKind::removeIndicator,
            .indicator = it != indicatorList_.end() ? *it : nullptr});
    std::erase_if(indicatorList_, [&id](const auto& indicator) { return indicator->id() == id; });
    // Weight and stamp go too, so an indicator added later under this id does not inherit them.
    paneWeights_.remove(id);
    paneRecency_.erase(id);
    if (legendHover_ == id) {
        legendHover_.reset();
    }
    indicatorsChanged();
}

// Matches by uid and keeps the list position, so an edit does not change the layer order. A null
// or unknown indicator returns before anything is recorded.
void ChartController::replaceIndicator(std::shared_ptr<StudyIndicator> indicator) {
    if (!indicator) {
        return;
    }
    const auto it = findById(indicatorList_, indicator->uid());
    if (it == indicatorList_.end()) {
        return;
    }
    const auto index = it - indicatorList_.begin();
    record({.kind = ChartEditKind::editIndicator, .indicator = indicator});
    // Needs both objects, so it runs before the assignment drops the old one and empties the
    // argument.
    intoPane(*indicatorList_[index], *indicator);
    indicatorList_[index] = std::move(indicator);
    indicatorsChanged();
}

void ChartController::toggleIndicatorPane(const QString& id) {
    const auto it = findById(indicatorList_, id);
    if (it == indicatorList_.end()) {
        return;
    }
    const auto* study = dynamic_cast<const StudyIndicator*>(it->get());
    if (study == nullptr || !StudyIndicator::canStrip(*study->study())) {
        return;
    }
    const auto index = it - indicatorList_.begin();
    record({.kind = ChartEditKind::moveIndicator, .indicator = *it});
    // The list receives a new object with the strip flag flipped, while the recorded edit still
    // points to the old one.
    auto moved = study->copyWith(!study->strip());
    intoPane(*study, *moved);
    indicatorList_[index] = std::move(moved);
    indicatorsChanged();
}

// The step counts panes, not list positions. In the list A, X, B, where X is an overlay, moving B
// by -1 swaps it with A and gives B, X, A. Studies without a pane because of the limit are stepped
// over in the same way.
void ChartController::moveIndicator(const QString& id, int delta) {
    const IndicatorList panes = paneStudies();
    const auto at = findById(panes, id);
    if (at == panes.end()) {
        return;
    }
    const auto b = at - panes.begin();
    const auto t = b + delta;
    // A move past the first or last pane does nothing and leaves no history entry.
    if (t < 0 || t >= std::ssize(panes)) {
        return;
    }
    record({.kind = ChartEditKind::moveIndicator, .indicator = panes[b]});
    auto first = std::find(indicatorList_.begin(), indicatorList_.end(), panes[b]);
    auto second = std::find(indicatorList_.begin(), indicatorList_.end(), panes[t]);
    std::iter_swap(first, second);
    indicatorsChanged();
}

void ChartController::setIndicatorHidden(const QString& id, bool hidden) {
    const auto it = findById(indicatorList_, id);
    if (it == indicatorList_.end() || (*it)->hidden() == hidden) {
        return;
    }
    // The flag is changed in place below, so the snapshot has to be taken first. Neither pane
    // choice nor cached frames depend on it, hence no layoutRevision_ bump and no cache clearing.
    record({.kind = hidden ? ChartEditKind::hideIndicator : ChartEditKind::showIndicator,
            .indicator = *it});
    (*it)->setHidden(hidden);
    if ((*it)->placement() == IndicatorPlacement::strip) {
        // The strip takes part in the price fit.
        markDirty(
            {ChartLayer::grid, ChartLayer::series, ChartLayer::objects, ChartLayer::interaction});
    }
    markDirty({ChartLayer::series, ChartLayer::interaction});
    notify();
}

void ChartController::setPaneWeights(const PaneWeights& weights) {
    record({.kind = ChartEditKind::resizePanes});
    // Merges into the stored weights: panes missing from the argument keep theirs.
    for (const auto& [id, weight] : weights) {
        paneWeights_.insertOrAssign(id, weight);
    }
    ++layoutRevision_;
    markDirty({ChartLayer::grid, ChartLayer::series, ChartLayer::interaction});
    notify();
}

void ChartController::indicatorLegendTap(const IndicatorLegendHit& hit) {
    switch (hit.action) {
        case IndicatorLegendAction::toggleHidden: {
            const auto it = findById(indicatorList_, hit.uid);
            if (it != indicatorList_.end()) {
                // setIndicatorHidden does not go through indicatorsChanged, so the intent is added
                // here; the remove, move and pane actions get theirs from that method.
                setIndicatorHidden(hit.uid, !(*it)->hidden());
                // Saved like any other change of the list.
                addIntent(IndicatorsChanged::instance, true);
            }
            break;
        }
        case IndicatorLegendAction::remove:
            removeIndicator(hit.uid);
            break;
        case IndicatorLegendAction::settings:
        case IndicatorLegendAction::row:
            addIntent(IndicatorSettingsRequested(hit.uid), true);
            break;
        case IndicatorLegendAction::moveUp:
            moveIndicator(hit.uid, -1);
            break;
        case IndicatorLegendAction::moveDown:
            moveIndicator(hit.uid, +1);
            break;
        case IndicatorLegendAction::togglePane:
            toggleIndicatorPane(hit.uid);
            break;
    }
}

}  // namespace pm::chart
