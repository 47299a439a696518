#pragma once

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/i18n/translations.h"
#include "market/studies/study.h"

namespace pm::chart {
class ChartController;
class Indicator;
class StudyIndicator;
}  // namespace pm::chart

namespace pm::app::terminal::chart_controls {

// The rules of the study picker, free of widgets.

// The registry's studies computed from the chart's own bars (those needing a second symbol or
// market breadth are not offered), in the registry's order: by lower-cased English name.
// Built once.
const market::StudyList& chartableStudies();

// An indicator as the picker lists it: a study's short name in the trader's language, or a
// built-in average's label ("SMA 20").
QString indicatorName(const i18n::StudyTextMap& texts, const chart::Indicator& indicator);

// The offered studies matching a query, sorted by their localised names lower-cased, compared
// by UTF-16 code units (no collation). The query is trimmed and lower-cased; an empty one
// matches every study. A study matches when the query occurs in its localised name, its
// localised short name, its English name or its English short name (each lower-cased), or in
// its id as it is.
std::vector<market::StudyPtr> matchingStudies(const i18n::StudyTextMap& texts,
                                              const QString& query);

// How many indicators of each study (by study id) the chart shows in its legend: hidden ones
// count, built-in averages and pane studies that the pane limit keeps out of view do not.
std::map<QString, int> studyBadgeCounts(const chart::ChartController& controller);

// The highlighted row after a step of -1 or +1 through `count` rows: clamped to the rows;
// nothing with no rows.
std::optional<int> steppedHighlight(int highlight, int step, int count);

// The scroll offset that brings the highlighted row of a list of fixed-height rows into view:
// its top when it starts above the view, the offset that puts its bottom at the view's bottom
// when it ends below it, else nothing (the list stays where it is).
std::optional<double> scrollToShow(int highlight, double rowHeight, double offset,
                                   double viewportHeight);

// Puts a new indicator of the study on the chart and returns it: the first free "<id>#<n>"
// as its uid, in its own pane (not the strip), default inputs, no style overrides. When the
// chart limits its pane studies, the pane studies the new one pushes out of view are removed.
// The add and those removals are one entry of the chart's history; the edit group is closed
// on every path, a failure going on to the caller.
std::shared_ptr<chart::StudyIndicator> addStudy(chart::ChartController& controller,
                                                const market::StudyPtr& study);

}  // namespace pm::app::terminal::chart_controls
