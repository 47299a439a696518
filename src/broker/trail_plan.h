#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "core/json.h"
#include "market/bar.h"
#include "market/timeframe.h"

namespace pm::broker {

// How trail distances are measured.
enum class TrailDistance { ticks, atr };
// When the server moves the stop: on every price, or at the close of each bar of the interval.
enum class TrailUpdate { tick, barClose };

// Results of plan validation. The last two arrive only from the server.
enum class TrailProblem {
    stepBelowTick,
    negativeBreakEvenOffset,
    distanceBelowTick,
    breakEvenOffsetPastStart,
    atrMultipleNotPositive,
    atrLengthBelowOne,
    needsInterval,
    needsTimeInterval,
    barsPastKept,
    invalidPlan,
};

// The persisted names ("ticks", "barClose", "needsInterval"): stored in preferences and sent
// to the server, so they never change.
QString trailDistanceName(TrailDistance value);
QString trailUpdateName(TrailUpdate value);
// The name of a problem; its text is under the key "errors.trail.<name>".
QString trailProblemName(TrailProblem value);

// An automatic trailing stop: the stop follows the position's best price once the position is
// far enough in profit. The member defaults are those of a plan read from an empty JSON map.
struct TrailPlan {
    std::int64_t startAfterTicks = 20;  // profit before the trail arms (ticks mode)
    std::int64_t trailByTicks = 10;     // stop distance behind the best price (ticks mode)
    std::int64_t stepTicks = 4;         // smallest stop move
    bool breakEven = false;             // once armed, the stop never goes below entry + offset
    std::int64_t breakEvenOffsetTicks = 0;
    TrailDistance distance = TrailDistance::ticks;
    double atrMultiple = 1.5;  // stop distance in ATRs (ATR mode)
    std::int64_t atrLength = 14;
    double startAfterAtr = 1.0;  // profit in ATRs before the trail arms (ATR mode)
    TrailUpdate update = TrailUpdate::tick;
    std::optional<QString> interval;  // bar interval as a Timeframe text ("5", "1D")

    // The interval given to plans handed out as defaults: ATR and bar-close plans need one.
    static inline const QString kDefaultInterval = QStringLiteral("5");

    // The standard plan: ATR distances updated at bar closes, without an interval. Not valid
    // on its own (needsInterval); defaultFor() and usableStandard() add kDefaultInterval.
    static TrailPlan standard();
    // The standard plan with kDefaultInterval: valid.
    static TrailPlan usableStandard();

    // The default plan of a contract: usableStandard() with its tick distances grown by the
    // contract's tick scale.
    static TrailPlan defaultFor(double price, double tick);

    // Reads a plan leniently: numbers may be integers or reals (integer fields take the whole
    // part), a missing or null key takes its default, an unknown distance/update name its
    // default. Throws core::JsonFormatError for a value of the wrong JSON type or a non-object.
    static TrailPlan fromJson(const core::Json& json);
    // The plan of a JSON text, or `fallback` when the text is not a JSON object that reads as
    // a plan.
    static TrailPlan fromJsonText(const QString& text, const TrailPlan& fallback);

    // The eleven keys in field order; "interval" is null without an interval.
    core::Json toJson() const;

    struct Changes {
        std::optional<std::int64_t> startAfterTicks;
        std::optional<std::int64_t> trailByTicks;
        std::optional<std::int64_t> stepTicks;
        std::optional<bool> breakEven;
        std::optional<TrailDistance> distance;
        std::optional<double> atrMultiple;
        std::optional<std::int64_t> atrLength;
        std::optional<double> startAfterAtr;
        std::optional<TrailUpdate> update;
        std::optional<QString> interval;
    };
    // Each given value replaces its field. The break-even offset is always carried over, and
    // an interval cannot be removed this way.
    TrailPlan copyWith(const Changes& changes) const;

    // The first problem of the plan, or none.
    std::optional<TrailProblem> problem() const;
    bool isValid() const { return !problem(); }

    // The interval read with Timeframe::parse; none without one.
    std::optional<market::Timeframe> timeframe() const;

    // Profit in ticks before the trail arms; none in ATR mode without a usable ATR or tick.
    std::optional<std::int64_t> activationTicks(std::optional<double> atr, double tick) const;
    // Stop distance in ticks; none in ATR mode without a usable ATR or tick.
    std::optional<std::int64_t> trailTicks(std::optional<double> atr, double tick) const;

    friend bool operator==(const TrailPlan&, const TrailPlan&) = default;
};

// The preview of the next stop move.
struct TrailOutlook {
    std::optional<double> activationPrice;   // where the trail arms; none once armed
    std::optional<std::int64_t> startTicks;  // the activation distance; none once armed
    std::optional<double> triggerPrice;      // the price at which the stop next moves
    std::optional<double> nextStop;          // the stop price that move sets
    bool unusable = false;

    // No preview is possible (no tick size, or an ATR plan without a usable ATR).
    static TrailOutlook unusableOutlook() { return TrailOutlook{.unusable = true}; }

    friend bool operator==(const TrailOutlook&, const TrailOutlook&) = default;
};

// Wilder's average true range over the bars (seeded with the mean of the first `length` true
// ranges); none for a length below 1 or fewer bars than the length.
std::optional<double> wilderAtr(const std::vector<market::Bar>& bars, int length);

// The stop price the plan asks for at `price`, or none when the stop should stay. Prices are
// whole ticks rounded to 10 decimals.
std::optional<double> trailStop(std::optional<double> atr, bool isLong, const TrailPlan& plan,
                                double best, double entry, double price, double stop, double tick);

// The price at which the stop next moves and where it goes: the first price from the best price
// outward, within the distance the plan and the stop bound, at which the stop would move.
TrailOutlook nextTrailMove(std::optional<double> atr, std::optional<double> best, bool isLong,
                           const TrailPlan& plan, std::optional<double> stop, double entry,
                           double tick);

}  // namespace pm::broker

template <>
struct std::hash<pm::broker::TrailPlan> {
    std::size_t operator()(const pm::broker::TrailPlan& p) const noexcept;
};
