#pragma once

// What the terminal says about a position's automatic trailing stop: the plan's short number
// texts, what its distances are worth, its one-line description and summary, the sentence for a
// trail's live state, the choice options of its editors and the editor's plan. All pure; numbers
// come from Fmt::current() and texts from the current language.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "broker/broker_records.h"
#include "broker/trail_plan.h"
#include "market/timeframe.h"

namespace pm::app::i18n {
class Fmt;
}

namespace pm::app::terminal::trading {

// A plan's real number, short: whole numbers plain; else 2 decimals from 100 up and 4 below,
// trailing zeros and a final mark dropped, in the current locale's decimal mark. "—" when not
// finite.
QString trailNumber(double value);
// The locale's decimal separator as its number text of 0.5 writes it.
QString decimalMark(const i18n::Fmt& fmt);

// The units of one contract for the trail texts.
struct TrailUnits {
    double tickSize = 0.0;

    int decimals() const;
    // The price with decimals() decimals.
    QString price(double value) const;
    // "20 ticks = 5.00 pts = 5.00 ZLD".
    QString ticks(std::int64_t count) const;
    // "5.00 pts = 20 ticks = 5.00 ZLD".
    QString points(double distance) const;

    QString pointsText(double distance) const;
    QString ticksText(std::int64_t count) const;
};

// One segment of a trail choice: its element key, label, tooltip and value.
template <class T>
struct TrailChoiceOption {
    QString key;
    QString text;
    QString tooltip;
    T value;
};

// Ticks, then ATR; keys `prefix` + "-distance-ticks" / "-distance-atr".
std::vector<TrailChoiceOption<broker::TrailDistance>> trailDistanceOptions(const QString& prefix);
// Every tick, then on bar close of `intervalLabel`; keys `prefix` + "-update-tick" / "-update-bar".
std::vector<TrailChoiceOption<broker::TrailUpdate>> trailUpdateOptions(
    const QString& prefix, const QString& intervalLabel);

// What the plan's distances are worth; the step line comes last.
std::vector<QString> trailWorthLines(const broker::TrailPlan& plan, const TrailUnits& units,
                                     std::optional<double> atr);
// "10t, every tick", "1.5×ATR(14) 5m, on bar close".
QString trailPlanDescription(const broker::TrailPlan& plan);
// "start +20t, trail 10t, step 4t, every tick".
QString trailPlanSummary(const broker::TrailPlan& plan);
// The sentence for a position's trail in its phase.
QString trailStateText(bool isLong, const broker::TrailOutlook& outlook, broker::TrailPhase phase,
                       const broker::TrailPlan& plan, const std::optional<QString>& reason,
                       const TrailUnits& units);
QString trailRunsOnServer();
// The problem as a sentence: first letter upper-cased and a full stop.
QString trailProblemSentence(broker::TrailProblem problem);

// A whole number typed into a trail field: trimmed, an integer, else 0.
std::int64_t trailWholeNumber(const QString& text);
// A real number typed into a trail field through Fmt::current(), else 0.
double trailRealNumber(const QString& text);

// The plan editor's fields as typed.
struct TrailPlanDraft {
    QString start;
    QString by;
    QString step;
    QString startAtr;
    QString multiple;
    QString length;
    bool breakEven = false;
    broker::TrailDistance distance = broker::TrailDistance::ticks;
    broker::TrailUpdate update = broker::TrailUpdate::tick;

    static TrailPlanDraft of(const broker::TrailPlan& plan);
};

// The plan the editor would hand back: the starting plan with the draft's values; the chart's
// interval for ATR distances or bar-close moves, the starting plan's interval otherwise.
broker::TrailPlan trailPlanOf(const TrailPlanDraft& draft, const broker::TrailPlan& starting,
                              const market::Timeframe& chart);

}  // namespace pm::app::terminal::trading
