// The controller's edit history: every layout change is recorded before it is applied; quick
// repeats of one edit merge, and an edit group (a dialog, a divider drag) becomes one entry.

#include <functional>

#include "chart/chart_controller.h"
#include "chart/chart_strings.h"
#include "chart/indicators_plugin.h"

namespace pm::chart {

// --- ChartEdit ---

bool operator==(const ChartEdit& a, const ChartEdit& b) {
    if (a.kind != b.kind || a.chartType != b.chartType) {
        return false;
    }
    if (!a.indicator || !b.indicator) {
        return !a.indicator && !b.indicator;
    }
    return a.indicator->id() == b.indicator->id();
}

std::size_t ChartEdit::hash() const {
    std::size_t h = std::hash<int>{}(static_cast<int>(kind));
    h = h * 31 + (chartType ? std::hash<int>{}(static_cast<int>(*chartType)) + 1 : 0);
    h = h * 31 + (indicator ? qHash(indicator->id()) : 0);
    return h;
}

QString toString(const ChartEdit& edit) {
    return ChartStrings::defaults()->describe(edit);
}

// --- ChartState ---

ChartState::ChartState(std::vector<IndicatorState> indicators, PaneWeights weights,
                       ChartStylePtr style,
                       std::vector<std::shared_ptr<const ChartAnnotation>> annotations)
    : indicators_(std::move(indicators)),
      weights_(std::move(weights)),
      style_(std::move(style)),
      annotations_(std::move(annotations)) {}

const std::string& ChartState::key() const {
    if (!key_) {
        core::Json list = core::Json::array();
        for (const IndicatorState& indicator : indicators_) {
            list.push_back(core::Json::array({indicator.params, indicator.hidden}));
        }
        core::Json weights = core::Json::object();
        for (const auto& [id, weight] : weights_) {
            weights[id.toStdString()] = weight;
        }
        // No annotation kind exists, so the list is always empty.
        const core::Json state = {{"i", std::move(list)},
                                  {"w", std::move(weights)},
                                  {"s", style_ ? style_->toJson() : core::Json::object()},
                                  {"a", core::Json::array()}};
        key_ = core::writeJson(state);
    }
    return *key_;
}

// --- Recording ---

std::shared_ptr<const ChartState> ChartController::capture() const {
    std::vector<ChartState::IndicatorState> indicators;
    indicators.reserve(indicatorList_.size());
    for (const auto& indicator : indicatorList_) {
        indicators.push_back({.params = indicator->params(), .hidden = indicator->hidden()});
    }
    return std::make_shared<const ChartState>(std::move(indicators), paneWeights_, style_,
                                              annotations_);
}

void ChartController::record(const ChartEdit& edit) {
    if (editDepth_ >= 1) {
        return;  // the open group's snapshot covers this change
    }
    const std::int64_t now = clock_->nowMilliseconds();
    if (!undoStack_.empty()) {
        HistoryEntry& newest = *undoStack_.back();
        // The window slides with every repeat; the entry keeps its older snapshot.
        if (newest.edit == edit && now - newest.at < kMergeWindowMs) {
            newest.at = now;
            redoStack_.clear();
            return;
        }
    }
    push(
        std::make_shared<HistoryEntry>(HistoryEntry{.edit = edit, .before = capture(), .at = now}));
}

void ChartController::push(std::shared_ptr<HistoryEntry> entry) {
    undoStack_.push_back(std::move(entry));
    if (std::ssize(undoStack_) > kHistoryLimit) {
        undoStack_.erase(undoStack_.begin());
    }
    redoStack_.clear();
}

void ChartController::beginEdit(const ChartEdit& edit) {
    if (editDepth_++ == 0) {
        pendingEdit_ = std::make_shared<HistoryEntry>(
            HistoryEntry{.edit = edit, .before = capture(), .at = clock_->nowMilliseconds()});
    }
}

void ChartController::endEdit() {
    if (editDepth_ == 0) {
        return;
    }
    if (--editDepth_ > 0) {
        return;
    }
    auto entry = std::exchange(pendingEdit_, nullptr);
    if (!entry) {
        return;
    }
    // A group that ends where it began leaves no entry; groups never merge.
    if (!capture()->sameAs(*entry->before)) {
        push(std::move(entry));
        notify();
    }
}

void ChartController::clearHistory() {
    undoStack_.clear();
    redoStack_.clear();
    notify();
}

}  // namespace pm::chart
