#pragma once

#include <memory>
#include <vector>

#include "chart/chart_intent.h"
#include "core/json.h"
#include "core/observable.h"
#include "core/stream.h"

namespace pm::chart {
class ChartController;
class Indicator;
}  // namespace pm::chart

namespace pm::app::shell {
class TraderPrefs;
}

namespace pm::app::terminal::chart_controls {

// Builds the indicators of a stored list, in order. Never throws: an entry that is not an
// object, has no known "type", names no registered study or holds a value of the wrong type
// is left out, and the rest is kept. No two results share an id: a study whose "uid" is
// missing or already taken gets the next free one, and a built-in average whose id is already
// built is left out. Anything but an array gives nothing.
std::vector<std::shared_ptr<chart::Indicator>> restoreIndicators(const core::Json& stored);

// The saved form of each indicator, in the given order (an array).
core::Json indicatorLayoutJson(const std::vector<std::shared_ptr<chart::Indicator>>& indicators);

// Keeps the studies of the main window's chart from one sign-in to the next: key "indicators"
// of the trader preferences' "chart" section holds the chart's indicator list in layer order.
// Once each time the preferences have loaded, the stored list replaces the chart's indicators
// (leaving no edit history); after that every change of the list is stored. Nothing is stored
// while the preferences are not loaded, so the chart shown before the document arrives never
// overwrites the stored layout.
//
// The first save after a restore relies on the controller's intents arriving after the call
// that emitted them has returned (the stream is asynchronous): by then the restore is done.
class IndicatorLayout {
  public:
    static inline const QString kSection = QStringLiteral("chart");
    static constexpr const char* kKey = "indicators";

    // Follows TraderPrefs::instance().
    explicit IndicatorLayout(chart::ChartController& controller);
    // Restores at once when the preferences are loaded already.
    IndicatorLayout(chart::ChartController& controller, shell::TraderPrefs& prefs);
    ~IndicatorLayout();
    IndicatorLayout(const IndicatorLayout&) = delete;
    IndicatorLayout& operator=(const IndicatorLayout&) = delete;

    // Stops following the preferences and the chart; does not save. Also done on destruction.
    void dispose();

    // The stored layout was applied since the preferences last became loaded.
    bool restored() const { return restored_; }

  private:
    void onPrefs();
    void onIntent(const chart::ChartIntent& intent);
    void restore();
    void save();
    core::Json section() const;

    chart::ChartController& controller_;
    shell::TraderPrefs& prefs_;
    core::ListenerList<>::Handle prefsListener_;
    core::StreamSubscription subscription_;
    bool restored_ = false;
};

}  // namespace pm::app::terminal::chart_controls
