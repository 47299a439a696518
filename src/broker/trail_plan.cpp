/*
 * Reads, writes and checks trailing-stop plans, and computes where the stop moves. trailStop
 * answers for the present prices, while nextTrailMove searches for the next price that moves the
 * stop; both rely on stopFor, so the forecast follows the same rule as the move. Each first gets
 * its distances from activationTicks and trailTicks, computes in whole ticks and returns to prices
 * through priceOf. Nothing here keeps state between calls, and unusable numbers give an empty
 * result or the unusable outlook instead of an exception.
 */
#include "broker/trail_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/int_math.h"
#include "core/log.h"
#include "core/number_text.h"
#include "market/market_records.h"

namespace pm::broker {

namespace {

using core::Json;
using core::JsonFormatError;

// Indexed by the numeric value of TrailProblem, so the order must match the enum's.
// trailProblemName uses at(), which throws for a value past the end.
constexpr std::array kProblemNames = {
    "stepBelowTick",          "negativeBreakEvenOffset",
    "distanceBelowTick",      "breakEvenOffsetPastStart",
    "atrMultipleNotPositive", "atrLengthBelowOne",
    "needsInterval",          "needsTimeInterval",
    "barsPastKept",           "invalidPlan",
};

// An absent key and an explicit null look the same to the readers, so both take the fallback. The
// pointer leads into `json` and is valid only as long as that is.
const Json* member(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

[[noreturn]] void wrongType(const char* key, const char* expected, const Json& value) {
    throw JsonFormatError(std::string("TrailPlan: \"") + key + "\" must be " + expected + ", not " +
                          value.type_name());
}

// An integer field: a JSON integer, or the whole part of a real.
std::int64_t readWhole(const Json& json, const char* key, std::int64_t fallback) {
    const Json* value = member(json, key);
    if (value == nullptr) {
        return fallback;
    }
    if (value->is_number_integer()) {
        // The unsigned case comes first because is_number_integer() holds for it too. A value
        // above the int64 maximum would not fit the signed type, so it is held at that maximum.
        if (value->is_number_unsigned()) {
            const auto u = value->get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(u);
        }
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        return core::saturatingToInt(value->get<double>());
    }
    wrongType(key, "a number", *value);
}

double readReal(const Json& json, const char* key, double fallback) {
    const Json* value = member(json, key);
    if (value == nullptr) {
        return fallback;
    }
    // Integers pass as well: a multiple written as 2 reads as 2.0.
    if (!value->is_number()) {
        wrongType(key, "a number", *value);
    }
    return value->get<double>();
}

bool readFlag(const Json& json, const char* key, bool fallback) {
    const Json* value = member(json, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_boolean()) {
        wrongType(key, "a boolean", *value);
    }
    return value->get<bool>();
}

std::optional<QString> readText(const Json& json, const char* key) {
    const Json* value = member(json, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongType(key, "a string", *value);
    }
    return QString::fromStdString(value->get<std::string>());
}

// 20 × scale and the like without overflowing for absurd scales.
std::int64_t scaled(std::int64_t ticks, std::int64_t scale) {
    std::int64_t out;
    // The builtin reports overflow without the undefined behaviour of a signed multiplication. The
    // maximum is the right limit for positive factors, which is what defaultFor's tick counts are.
    if (__builtin_mul_overflow(ticks, scale, &out)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return out;
}

// Whole ticks of a price: halves away from zero. Prices are finite here.
double ticksOf(double price, double tick) {
    // Rounding also repairs the division: 0.3 / 0.1 comes out just below 3 in doubles and must
    // count as 3 ticks.
    return std::round(price / tick);
}

// Ticks back to a price, rounded to 10 decimals to drop floating-point noise (0.1 × 3 is 0.3).
double priceOf(double ticks, double tick) {
    return QString::fromStdString(core::doubleToFixedString(ticks * tick, 10)).toDouble();
}

// A missing value passes, because nextTrailMove can work without a best price or a stop.
bool finite(std::optional<double> value) {
    return !value || std::isfinite(*value);
}

}  // namespace

QString trailDistanceName(TrailDistance value) {
    return value == TrailDistance::ticks ? QStringLiteral("ticks") : QStringLiteral("atr");
}

QString trailUpdateName(TrailUpdate value) {
    return value == TrailUpdate::tick ? QStringLiteral("tick") : QStringLiteral("barClose");
}

QString trailProblemName(TrailProblem value) {
    return QString::fromLatin1(kProblemNames.at(static_cast<std::size_t>(value)));
}

TrailPlan TrailPlan::standard() {
    return TrailPlan{.distance = TrailDistance::atr, .update = TrailUpdate::barClose};
}

TrailPlan TrailPlan::usableStandard() {
    TrailPlan plan = standard();
    // ATR distances and bar-close updates both need an interval to pass problem(), and standard()
    // does not set one itself.
    plan.interval = kDefaultInterval;
    return plan;
}

TrailPlan TrailPlan::defaultFor(double price, double tick) {
    const std::int64_t s = market::ContractSpecs::tickScaleFor(price, tick);
    TrailPlan plan = usableStandard();
    // At scale 1 the members' own defaults stand. At scale 5 the plan starts after 100 ticks,
    // trails by 50 and steps by 20. The first two matter once the distance is switched to ticks;
    // the step applies in both modes.
    if (s != 1) {
        plan.startAfterTicks = scaled(20, s);
        plan.trailByTicks = scaled(10, s);
        plan.stepTicks = scaled(4, s);
    }
    return plan;
}

TrailPlan TrailPlan::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw JsonFormatError(std::string("TrailPlan: expected a JSON object, not ") +
                              json.type_name());
    }
    // Missing keys keep the members' defaults, not the values of standard().
    TrailPlan plan;
    plan.startAfterTicks = readWhole(json, "startAfterTicks", plan.startAfterTicks);
    plan.trailByTicks = readWhole(json, "trailByTicks", plan.trailByTicks);
    plan.stepTicks = readWhole(json, "stepTicks", plan.stepTicks);
    plan.breakEven = readFlag(json, "breakEven", plan.breakEven);
    plan.breakEvenOffsetTicks = readWhole(json, "breakEvenOffsetTicks", plan.breakEvenOffsetTicks);
    // Only "atr" is looked for: "ticks" and unknown names alike leave the default distance. The
    // update below is read the same way with "barClose".
    if (const auto name = readText(json, "distance")) {
        if (*name == trailDistanceName(TrailDistance::atr)) {
            plan.distance = TrailDistance::atr;
        }
    }
    plan.atrMultiple = readReal(json, "atrMultiple", plan.atrMultiple);
    plan.atrLength = readWhole(json, "atrLength", plan.atrLength);
    plan.startAfterAtr = readReal(json, "startAfterAtr", plan.startAfterAtr);
    if (const auto name = readText(json, "update")) {
        if (*name == trailUpdateName(TrailUpdate::barClose)) {
            plan.update = TrailUpdate::barClose;
        }
    }
    // Kept as text without parsing, so an interval that cannot be read shows up later as
    // needsInterval in problem(), not as a format error here.
    plan.interval = readText(json, "interval");
    return plan;
}

TrailPlan TrailPlan::fromJsonText(const QString& text, const TrailPlan& fallback) {
    try {
        const Json json = core::parseJson(text);
        // Valid JSON that is not an object, such as a list, drops to the fallback without a log
        // line. A field of the wrong type makes fromJson throw, which discards the whole text and
        // not just that field.
        if (json.is_object()) {
            return fromJson(json);
        }
    } catch (const core::FormatError& e) {
        core::logDebug(QStringLiteral("trail: unreadable plan: ") + QString::fromUtf8(e.what()));
    }
    return fallback;
}

Json TrailPlan::toJson() const {
    Json json = Json::object();
    json["startAfterTicks"] = startAfterTicks;
    json["trailByTicks"] = trailByTicks;
    json["stepTicks"] = stepTicks;
    json["breakEven"] = breakEven;
    json["breakEvenOffsetTicks"] = breakEvenOffsetTicks;
    json["distance"] = trailDistanceName(distance).toStdString();
    json["atrMultiple"] = atrMultiple;
    json["atrLength"] = atrLength;
    json["startAfterAtr"] = startAfterAtr;
    json["update"] = trailUpdateName(update).toStdString();
    // Written as null instead of being left out; member() reads null as absent, so a plan without
    // an interval survives the round trip.
    json["interval"] = interval ? Json(interval->toStdString()) : Json(nullptr);
    return json;
}

TrailPlan TrailPlan::copyWith(const Changes& c) const {
    TrailPlan plan = *this;
    plan.startAfterTicks = c.startAfterTicks.value_or(startAfterTicks);
    plan.trailByTicks = c.trailByTicks.value_or(trailByTicks);
    plan.stepTicks = c.stepTicks.value_or(stepTicks);
    plan.breakEven = c.breakEven.value_or(breakEven);
    plan.distance = c.distance.value_or(distance);
    plan.atrMultiple = c.atrMultiple.value_or(atrMultiple);
    plan.atrLength = c.atrLength.value_or(atrLength);
    plan.startAfterAtr = c.startAfterAtr.value_or(startAfterAtr);
    plan.update = c.update.value_or(update);
    // An empty change means "keep", so this can replace an interval but cannot clear one.
    if (c.interval) {
        plan.interval = c.interval;
    }
    return plan;
}

// Reports the first problem in a fixed order, so a plan with several shows one at a time. Step and
// break-even offset are checked in both modes, the distances only for the mode in use: a bad ATR
// length does not invalidate a plan that measures in ticks.
std::optional<TrailProblem> TrailPlan::problem() const {
    if (stepTicks < 1) {
        return TrailProblem::stepBelowTick;
    }
    if (breakEvenOffsetTicks < 0) {
        return TrailProblem::negativeBreakEvenOffset;
    }
    if (distance == TrailDistance::ticks) {
        if (startAfterTicks < 1 || trailByTicks < 1) {
            return TrailProblem::distanceBelowTick;
        }
        // Equality is refused too: with a start of 20 and an offset of 20, the break-even stop
        // would sit on the very price that arms the trail.
        if (breakEvenOffsetTicks >= startAfterTicks) {
            return TrailProblem::breakEvenOffsetPastStart;
        }
    } else {
        // "Not above 0" includes NaN.
        if (!(atrMultiple > 0) || !(startAfterAtr > 0)) {
            return TrailProblem::atrMultipleNotPositive;
        }
        if (atrLength < 1) {
            return TrailProblem::atrLengthBelowOne;
        }
    }
    // An ATR is computed from bars and a bar-close update waits for one, so either needs an
    // interval. A plan in ticks that updates on each tick needs none.
    if (distance == TrailDistance::atr || update == TrailUpdate::barClose) {
        const auto tf = timeframe();
        if (!tf) {
            return TrailProblem::needsInterval;
        }
        if (tf->unit == market::IntervalUnit::tick || tf->unit == market::IntervalUnit::range) {
            return TrailProblem::needsTimeInterval;
        }
    }
    return std::nullopt;
}

std::optional<market::Timeframe> TrailPlan::timeframe() const {
    if (!interval) {
        return std::nullopt;
    }
    return market::Timeframe::parse(*interval);
}

std::optional<std::int64_t> TrailPlan::activationTicks(std::optional<double> atr,
                                                       double tick) const {
    if (distance == TrailDistance::ticks) {
        return startAfterTicks;
    }
    // Written as "not above 0" so that NaN is turned away along with zero and negatives.
    if (!atr || !(*atr > 0) || !(tick > 0) || !std::isfinite(*atr)) {
        return std::nullopt;
    }
    // Rounds up so that the trail does not start before the full multiple is reached. The small
    // subtraction stops noise from adding a tick: 3 × 0.1 / 0.1 comes out just above 3 and would
    // otherwise become 4.
    const double ticks = std::ceil(startAfterAtr * *atr / tick - 1e-9);
    if (!std::isfinite(ticks)) {
        return std::nullopt;
    }
    // At least one tick, since a very small ATR can give 0; a huge count saturates instead of
    // overflowing.
    return std::max<std::int64_t>(1, core::saturatingToInt(ticks));
}

std::optional<std::int64_t> TrailPlan::trailTicks(std::optional<double> atr, double tick) const {
    if (distance == TrailDistance::ticks) {
        return trailByTicks;
    }
    if (!atr || !(*atr > 0) || !(tick > 0) || !std::isfinite(*atr)) {
        return std::nullopt;
    }
    // Rounds to the nearest tick, unlike the activation. A multiple of 1.5 on an ATR of 0.9 with
    // tick 0.25 is 5.4 ticks: a trail of 5, but an activation of 6.
    const double ticks = std::round(atrMultiple * *atr / tick);
    if (!std::isfinite(ticks)) {
        return std::nullopt;
    }
    return std::max<std::int64_t>(1, core::saturatingToInt(ticks));
}

// Needs at least n bars, ordered from oldest to newest, because each true range looks at the close
// before it.
std::optional<double> wilderAtr(const std::vector<market::Bar>& bars, int n) {
    if (n < 1 || bars.size() < static_cast<std::size_t>(n)) {
        return std::nullopt;
    }
    const auto trueRange = [&bars](std::size_t i) {
        const double range = bars[i].high - bars[i].low;
        if (i == 0) {
            return range;
        }
        const double prev = bars[i - 1].close;
        // The previous close brings gaps in: after a close of 100, a bar from 103 to 105 has a
        // true range of 5, not 2.
        return std::max({range, std::abs(bars[i].high - prev), std::abs(bars[i].low - prev)});
    };
    double sum = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        sum += trueRange(i);
    }
    double average = sum / n;
    for (std::size_t i = static_cast<std::size_t>(n); i < bars.size(); ++i) {
        // The plain mean of the first n ranges is the seed, and each later bar gets a weight of
        // 1/n. With n = 3, an average of 4 and a new range of 7 the result is (4 × 2 + 7) / 3 = 5.
        // Old bars fade but still count, so the result depends on how much history is passed.
        average = (average * (n - 1) + trueRange(i)) / n;
    }
    return average;
}

namespace {

// trailStop for a valid plan whose distances in ticks are known, on finite prices.
std::optional<double> stopFor(bool isLong, const TrailPlan& plan, double activation, double trail,
                              double best, double entry, double price, double stop, double tick) {
    // The sign d mirrors shorts onto longs: a difference times d is positive when it favours the
    // position. Example for a long with tick 0.25: entry 100 is 400 ticks, best 105 is 420, so an
    // activation of 20 is just met. A trail of 10 puts the stop at 410; from a stop at 396 that is
    // a move of 14, past a step of 4, and the result is 102.5.
    const double b = ticksOf(best, tick);
    const double e = ticksOf(entry, tick);
    const double d = isLong ? 1 : -1;
    if ((b - e) * d < activation) {
        return std::nullopt;  // not armed yet
    }
    double s = b - d * trail;
    if (plan.breakEven) {
        // For a short this bound lies below the entry and the stop is held at or under it, hence
        // min instead of max.
        const double floor = e + d * static_cast<double>(plan.breakEvenOffsetTicks);
        s = isLong ? std::max(s, floor) : std::min(s, floor);
    }
    // This cap must follow the break-even bound so that it wins when the price has come back. With
    // the entry at 400, an offset of 1 and the price at 400, the stop is held at 399, not 401.
    const double inside = ticksOf(price, tick) - d;  // one tick inside the price
    s = isLong ? std::min(s, inside) : std::max(s, inside);
    const double c = ticksOf(stop, tick);
    const double move = d * (s - c);
    // The stop moves only in the position's favour; a candidate level with it or behind it is
    // dropped.
    if (move <= 0) {
        return std::nullopt;
    }
    // Until the stop has reached break-even, a move smaller than the step is enough. From 399 to
    // 401 with the entry at 400 and an offset of 1 is 2 ticks, under a step of 4, yet it goes
    // through.
    const bool belowBreakEven =
        plan.breakEven && (c - e) * d < static_cast<double>(plan.breakEvenOffsetTicks);
    if (move >= static_cast<double>(plan.stepTicks) || belowBreakEven) {
        return priceOf(s, tick);
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> trailStop(std::optional<double> atr, bool isLong, const TrailPlan& plan,
                                double best, double entry, double price, double stop, double tick) {
    // The tick comes first because every price is divided by it. stopFor relies on these checks
    // and does not repeat them.
    if (!(tick > 0) || !std::isfinite(tick) || !plan.isValid()) {
        return std::nullopt;
    }
    if (!std::isfinite(best) || !std::isfinite(entry) || !std::isfinite(price) ||
        !std::isfinite(stop)) {
        return std::nullopt;  // no stop can be placed on a broken price
    }
    const auto activation = plan.activationTicks(atr, tick);
    const auto trail = plan.trailTicks(atr, tick);
    if (!activation || !trail) {
        return std::nullopt;
    }
    return stopFor(isLong, plan, static_cast<double>(*activation), static_cast<double>(*trail),
                   best, entry, price, stop, tick);
}

TrailOutlook nextTrailMove(std::optional<double> atr, std::optional<double> best, bool isLong,
                           const TrailPlan& plan, std::optional<double> stop, double entry,
                           double tick) {
    if (!(tick > 0) || !std::isfinite(tick) || !std::isfinite(entry) || !finite(best) ||
        !finite(stop)) {
        return TrailOutlook::unusableOutlook();
    }
    const auto activation = plan.activationTicks(atr, tick);
    const auto trail = plan.trailTicks(atr, tick);
    if (!activation || !trail) {
        return TrailOutlook::unusableOutlook();
    }
    const double e = ticksOf(entry, tick);
    // Without a best price the trail is taken to have made no progress from the entry.
    const double b = best ? ticksOf(*best, tick) : e;
    const double d = isLong ? 1 : -1;
    const double act = static_cast<double>(*activation);
    // Same test as in stopFor, so the activation price is reported exactly while the stop is still
    // waiting for it. An invalid plan can still get that price, because validity is checked only
    // afterwards.
    const bool armed = d * (b - e) >= act;

    TrailOutlook outlook;
    if (!armed) {
        outlook.activationPrice = priceOf(e + d * act, tick);
        outlook.startTicks = *activation;
    }
    if (!stop || !plan.isValid()) {
        return outlook;  // an invalid plan never moves the stop
    }
    // The search bound adds up the distances the price may have to cover: arming, trail, step,
    // break-even offset and the gap between stop and entry. The 2 leaves room for the tick the
    // stop stays inside the price. With 20, 10, 4, 1 and a gap of 4 it is 41.
    const double limit = act + static_cast<double>(*trail) + static_cast<double>(plan.stepTicks) +
                         static_cast<double>(plan.breakEvenOffsetTicks) +
                         std::abs(ticksOf(*stop, tick) - e) + 2;
    // Whether the stop moves at candidate t = b + d × i only grows with i (the trail arms, then
    // the stop's distance to move grows), so the first candidate that moves it is found by
    // bisection over the whole bound. Beyond 2^53 ticks candidates are no longer distinct.
    const auto moveAt = [&](std::int64_t i) -> std::optional<std::pair<double, double>> {
        // The candidate serves as both the best and the current price, as if the market ran
        // straight on in the position's favour.
        const double t = priceOf(b + d * static_cast<double>(i), tick);
        if (const auto next =
                stopFor(isLong, plan, act, static_cast<double>(*trail), t, entry, t, *stop, tick)) {
            return std::pair(t, *next);
        }
        return std::nullopt;
    };
    constexpr double kDistinctTicks = 9007199254740992.0;  // 2^53
    // Capped before the cast, because converting a double outside the int64 range is undefined.
    std::int64_t high = static_cast<std::int64_t>(std::min(std::floor(limit), kDistinctTicks));
    // Trying the far end first gives the bisection its starting condition. If even that does not
    // move the stop, only the activation part is returned.
    if (!moveAt(high)) {
        return outlook;
    }
    std::int64_t low = 0;
    // Throughout, `high` is a candidate that moves the stop and those below `low` do not. Rounding
    // the middle down keeps it under `high`, so the range shrinks each time. In stopFor's example,
    // starting with best at the entry, the bound of 41 narrows to 20: trigger 105, next stop
    // 102.5.
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (moveAt(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    // Can be read without a check: `low` has met `high`, which has already been seen to move the
    // stop.
    const auto move = moveAt(low);
    outlook.triggerPrice = move->first;
    outlook.nextStop = move->second;
    return outlook;
}

}  // namespace pm::broker

std::size_t std::hash<pm::broker::TrailPlan>::operator()(
    const pm::broker::TrailPlan& p) const noexcept {
    using pm::market::hashCombineValue;
    // Equal plans must hash alike, so only the plan's own values go in. A new field left out here
    // would merely cause more collisions.
    std::size_t seed = 0;
    hashCombineValue(seed, p.startAfterTicks);
    hashCombineValue(seed, p.trailByTicks);
    hashCombineValue(seed, p.stepTicks);
    hashCombineValue(seed, p.breakEven);
    hashCombineValue(seed, p.breakEvenOffsetTicks);
    hashCombineValue(seed, static_cast<int>(p.distance));
    hashCombineValue(seed, p.atrMultiple);
    hashCombineValue(seed, p.atrLength);
    hashCombineValue(seed, p.startAfterAtr);
    hashCombineValue(seed, static_cast<int>(p.update));
    // A missing interval mixes in a fixed number, so the field takes part either way.
    hashCombineValue(seed, p.interval ? qHash(*p.interval) : std::size_t{0x51ed});
    return seed;
}
