#pragma once

// The chart's edit history: snapshots of the layout taken before each user-visible change.
// Nothing applies an entry yet; each holds what a restore would need.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_edit.h"
#include "chart/chart_style.h"
#include "core/json.h"
#include "core/ordered_map.h"

namespace pm::chart {

class ChartAnnotation;

// The text of an edit with the default English strings ("Resize panes").
QString toString(const ChartEdit& edit);

// Indicator id to pane weight, in insertion order (the snapshot key follows it).
using PaneWeights = core::InsertionOrderedMap<QString, double>;

// The chart's layout at one moment. Immutable; the comparison key is built on first use.
class ChartState {
  public:
    struct IndicatorState {
        core::Json params;
        // Kept beside the params because a built-in's params need not hold it.
        bool hidden = false;
    };

    ChartState(std::vector<IndicatorState> indicators, PaneWeights weights, ChartStylePtr style,
               std::vector<std::shared_ptr<const ChartAnnotation>> annotations);

    const std::vector<IndicatorState>& indicators() const { return indicators_; }
    const PaneWeights& weights() const { return weights_; }
    const ChartStylePtr& style() const { return style_; }
    const std::vector<std::shared_ptr<const ChartAnnotation>>& annotations() const {
        return annotations_;
    }

    // {"i": [[params, hidden]...], "w": {id: weight...}, "s": style, "a": []}, as JSON text.
    const std::string& key() const;
    bool sameAs(const ChartState& other) const { return key() == other.key(); }

  private:
    std::vector<IndicatorState> indicators_;
    PaneWeights weights_;
    ChartStylePtr style_;
    std::vector<std::shared_ptr<const ChartAnnotation>> annotations_;
    mutable std::optional<std::string> key_;
};

// One undo step: the edit and the state before it.
struct HistoryEntry {
    ChartEdit edit;
    std::shared_ptr<const ChartState> before;
    // Epoch milliseconds of the edit, or of the last repeat merged into it.
    std::int64_t at = 0;
};

}  // namespace pm::chart
