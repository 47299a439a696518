/*
 * Checks trailing-stop plans from their JSON form to the moves they produce. A plan is read or
 * built, problem() says whether it can be used, and trailStop then gives the new stop for the
 * current prices, or nothing when it should stay. nextTrailMove looks ahead with the same rules
 * and gives the price at which the stop would next move. Distances are counted in ticks, either
 * fixed or derived from an ATR, and prices are rounded to whole ticks. The final test compares the
 * look-ahead with a plain walk that calls trailStop for each candidate price.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <unordered_set>

#include "broker/trail_plan.h"
#include "core/json.h"

using namespace pm::broker;
using pm::core::Json;
using pm::core::parseJson;

namespace {

// A valid ticks plan updated on every price (no interval needed).
TrailPlan ticksPlan(std::int64_t start, std::int64_t trail, std::int64_t step) {
    // Fields not named here keep their defaults, so break-even is off and distances are in ticks.
    return TrailPlan{.startAfterTicks = start, .trailByTicks = trail, .stepTicks = step};
}

}  // namespace

TEST(TrailPlan, JsonDefaultsAndStandard) {
    // An empty object gives the value of each missing key. The result is valid without an interval
    // because it measures in ticks and updates on every price, so it needs no bars.
    const TrailPlan empty = TrailPlan::fromJson(Json::object());
    EXPECT_EQ(empty.startAfterTicks, 20);
    EXPECT_EQ(empty.trailByTicks, 10);
    EXPECT_EQ(empty.stepTicks, 4);
    EXPECT_FALSE(empty.breakEven);
    EXPECT_EQ(empty.breakEvenOffsetTicks, 0);
    EXPECT_EQ(empty.distance, TrailDistance::ticks);
    EXPECT_EQ(empty.atrMultiple, 1.5);
    EXPECT_EQ(empty.atrLength, 14);
    EXPECT_EQ(empty.startAfterAtr, 1.0);
    EXPECT_EQ(empty.update, TrailUpdate::tick);
    EXPECT_FALSE(empty.interval);
    EXPECT_NE(empty, TrailPlan::standard());  // distance and update differ
    EXPECT_TRUE(empty.isValid());

    const TrailPlan standard = TrailPlan::standard();
    EXPECT_EQ(standard.distance, TrailDistance::atr);
    EXPECT_EQ(standard.update, TrailUpdate::barClose);
    // Pins the exact text: the key order is fixed, a whole double keeps its decimal (1.0), and a
    // missing interval is written as null instead of being left out.
    EXPECT_EQ(pm::core::writeJson(standard.toJson()),
              R"({"startAfterTicks":20,"trailByTicks":10,"stepTicks":4,"breakEven":false,)"
              R"("breakEvenOffsetTicks":0,"distance":"atr","atrMultiple":1.5,"atrLength":14,)"
              R"("startAfterAtr":1.0,"update":"barClose","interval":null})");
}

// Reading is strict about types and lenient about the rest. A wrong type throws, while missing
// keys, null, unknown keys and unknown names leave the defaults. Fractions are cut off for
// whole-number fields, so 30.9 becomes 30. Ranges are not checked here: a trail of -3 is read as
// it stands, and it is up to problem() to refuse it.
TEST(TrailPlan, JsonReadTable) {
    struct Case {
        const char* json;
        bool throws;
        TrailPlan expected;
    };
    const Case cases[] = {
        {R"({"startAfterTicks":30.9,"stepTicks":2})", false,
         TrailPlan{.startAfterTicks = 30, .stepTicks = 2}},
        {R"({"atrMultiple":2,"atrLength":7.0,"startAfterAtr":null})", false,
         TrailPlan{.atrMultiple = 2.0, .atrLength = 7}},
        {R"({"distance":"atr","update":"barClose","interval":"15"})", false,
         TrailPlan{.distance = TrailDistance::atr,
                   .update = TrailUpdate::barClose,
                   .interval = QStringLiteral("15")}},
        {R"({"distance":"ATR","update":"bar"})", false, TrailPlan{}},  // unknown names: defaults
        {R"({"breakEven":true,"breakEvenOffsetTicks":-2,"interval":null})", false,
         TrailPlan{.breakEven = true, .breakEvenOffsetTicks = -2}},
        {R"({"extra":[1,2],"trailByTicks":-3})", false, TrailPlan{.trailByTicks = -3}},
        {R"({"startAfterTicks":"20"})", true, {}},
        {R"({"breakEven":1})", true, {}},
        {R"({"atrMultiple":"1.5"})", true, {}},
        {R"({"distance":1})", true, {}},
        {R"({"interval":5})", true, {}},
        {R"({"stepTicks":true})", true, {}},
        {R"([1,2])", true, {}},
        {R"("plan")", true, {}},
    };
    for (const auto& c : cases) {
        const Json json = parseJson(c.json);
        if (c.throws) {
            EXPECT_THROW(TrailPlan::fromJson(json), pm::core::JsonFormatError) << c.json;
        } else {
            EXPECT_EQ(TrailPlan::fromJson(json), c.expected) << c.json;
        }
    }
}

TEST(TrailPlan, JsonRoundTripAndText) {
    const TrailPlan plans[] = {
        TrailPlan::standard(),
        TrailPlan::defaultFor(100, 0.01),
        TrailPlan{.breakEven = true,
                  .breakEvenOffsetTicks = 3,
                  .atrMultiple = 2.25,
                  .interval = QStringLiteral("1D")},
    };
    // The first check goes through the JSON value only; the second also through text, where number
    // formatting could lose precision.
    for (const auto& plan : plans) {
        EXPECT_EQ(TrailPlan::fromJson(plan.toJson()), plan);
        EXPECT_EQ(TrailPlan::fromJson(parseJson(pm::core::writeJson(plan.toJson()))), plan);
    }
    const TrailPlan fallback = TrailPlan::usableStandard();
    // Three different failures, text that is not JSON, a value that is not an object and a field
    // of the wrong type, all return the fallback and do not throw.
    EXPECT_EQ(TrailPlan::fromJsonText(QStringLiteral("not json"), fallback), fallback);
    EXPECT_EQ(TrailPlan::fromJsonText(QStringLiteral("[1]"), fallback), fallback);
    EXPECT_EQ(TrailPlan::fromJsonText(QStringLiteral(R"({"stepTicks":"x"})"), fallback), fallback);
    EXPECT_EQ(TrailPlan::fromJsonText(QStringLiteral(R"({"stepTicks":7})"), fallback).stepTicks, 7);
}

TEST(TrailPlan, DefaultsAreValid) {
    // The standard plan alone needs an interval; every default handed out has one.
    EXPECT_EQ(TrailPlan::standard().problem(), TrailProblem::needsInterval);
    EXPECT_TRUE(TrailPlan::usableStandard().isValid());
    EXPECT_EQ(TrailPlan::usableStandard().interval, QStringLiteral("5"));

    // The scale multiplies the three tick distances: 20, 10 and 4 become 100, 50 and 20.
    const TrailPlan scaled = TrailPlan::defaultFor(100, 0.01);  // scale 5
    EXPECT_EQ(scaled.startAfterTicks, 100);
    EXPECT_EQ(scaled.trailByTicks, 50);
    EXPECT_EQ(scaled.stepTicks, 20);
    EXPECT_TRUE(scaled.isValid());
    EXPECT_EQ(TrailPlan::defaultFor(10, 0.01), TrailPlan::usableStandard());  // scale 1
    EXPECT_TRUE(TrailPlan::defaultFor(1e30, 1).isValid());  // an absurd scale saturates
}

// The order of the checks matters, since one plan can break several rules but only one problem is
// reported: the step comes first, then the offset, then the distances. The break-even offset must
// stay below the start, so 5 against a start of 5 is refused and 4 is accepted.
TEST(TrailPlan, ValidationTable) {
    // Starts from a valid ATR plan so that the one changed field is the only possible cause of the
    // problem.
    const auto atrPlan = [](TrailPlan::Changes c) {
        return TrailPlan::usableStandard().copyWith(c);
    };
    struct Case {
        const char* name;
        TrailPlan plan;
        std::optional<TrailProblem> expected;
    };
    // NaN has its own row because it compares false with every number, so a test for "zero or
    // less" would let it through. Intervals of ticks or range such as 10T and 100R can be read but
    // give no time bars for an ATR, whereas 5X cannot be read and counts as missing.
    const Case cases[] = {
        {"ticks, tick updates", ticksPlan(20, 10, 4), std::nullopt},
        {"step 0 wins over everything",
         TrailPlan{.startAfterTicks = 0, .stepTicks = 0, .breakEvenOffsetTicks = -1},
         TrailProblem::stepBelowTick},
        {"negative offset", TrailPlan{.breakEvenOffsetTicks = -1},
         TrailProblem::negativeBreakEvenOffset},
        {"start 0", ticksPlan(0, 10, 4), TrailProblem::distanceBelowTick},
        {"trail 0", ticksPlan(20, 0, 4), TrailProblem::distanceBelowTick},
        {"offset at start", TrailPlan{.startAfterTicks = 5, .breakEvenOffsetTicks = 5},
         TrailProblem::breakEvenOffsetPastStart},
        {"offset below start", TrailPlan{.startAfterTicks = 5, .breakEvenOffsetTicks = 4},
         std::nullopt},
        {"atr multiple 0", atrPlan({.atrMultiple = 0.0}), TrailProblem::atrMultipleNotPositive},
        {"atr start 0", atrPlan({.startAfterAtr = 0.0}), TrailProblem::atrMultipleNotPositive},
        {"atr start NaN", atrPlan({.startAfterAtr = std::nan("")}),
         TrailProblem::atrMultipleNotPositive},
        {"atr length 0", atrPlan({.atrLength = 0}), TrailProblem::atrLengthBelowOne},
        {"atr without interval", TrailPlan::standard(), TrailProblem::needsInterval},
        {"atr, 5 minutes", TrailPlan::standard().copyWith({.interval = QStringLiteral("5")}),
         std::nullopt},
        {"atr, 10 ticks", TrailPlan::standard().copyWith({.interval = QStringLiteral("10T")}),
         TrailProblem::needsTimeInterval},
        {"atr, 100 range", atrPlan({.interval = QStringLiteral("100R")}),
         TrailProblem::needsTimeInterval},
        {"atr, unreadable interval", atrPlan({.interval = QStringLiteral("5X")}),
         TrailProblem::needsInterval},
        {"ticks with bar closes", TrailPlan{.update = TrailUpdate::barClose},
         TrailProblem::needsInterval},
        {"ticks with bar closes of 1D",
         TrailPlan{.update = TrailUpdate::barClose, .interval = QStringLiteral("1D")},
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.plan.problem(), c.expected) << c.name;
        // isValid must agree with problem() in every row, so the two cannot drift apart.
        EXPECT_EQ(c.plan.isValid(), !c.expected) << c.name;
    }
    EXPECT_EQ(trailProblemName(TrailProblem::needsTimeInterval),
              QStringLiteral("needsTimeInterval"));
    EXPECT_EQ(trailUpdateName(TrailUpdate::barClose), QStringLiteral("barClose"));
}

TEST(TrailPlan, CopyWithKeepsOffsetAndInterval) {
    const TrailPlan base{.breakEvenOffsetTicks = 3, .interval = QStringLiteral("15")};
    // A field left out of the changes keeps the value of the base plan, and the base itself is not
    // modified.
    const TrailPlan changed = base.copyWith({.startAfterTicks = 40, .breakEven = true});
    EXPECT_EQ(changed.startAfterTicks, 40);
    EXPECT_TRUE(changed.breakEven);
    EXPECT_EQ(changed.breakEvenOffsetTicks, 3);
    EXPECT_EQ(changed.interval, QStringLiteral("15"));
    EXPECT_EQ(base.copyWith({}), base);
    // timeframe() reads the interval text, here 1D, into a unit and a count.
    EXPECT_EQ(base.copyWith({.interval = QStringLiteral("1D")}).timeframe(),
              (pm::market::Timeframe{pm::market::IntervalUnit::day, 1}));
}

TEST(TrailPlan, EqualityAndHash) {
    // Four plans go in, but the two standard ones are equal and collapse into one.
    std::unordered_set<TrailPlan> set = {TrailPlan::standard(), TrailPlan::standard(),
                                         TrailPlan::usableStandard(), TrailPlan{}};
    EXPECT_EQ(set.size(), 3u);
    // 0.0 and -0.0 compare equal although their bits differ. Equal plans must hash alike, or a set
    // could hold both, so the hash cannot be built on raw bits.
    const TrailPlan a{.atrMultiple = 0.0};
    const TrailPlan b{.atrMultiple = -0.0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<TrailPlan>{}(a), std::hash<TrailPlan>{}(b));
}

TEST(TrailPlan, TrailTicks) {
    const TrailPlan atr = TrailPlan::usableStandard();
    EXPECT_EQ(atr.trailTicks(0.37, 0.25), 2);  // 1.5 × 0.37 / 0.25 = 2.22
    // 1.5 × 0.01 / 0.25 is 0.06, which would round to a trail of zero ticks.
    EXPECT_EQ(atr.trailTicks(0.01, 0.25), 1);  // at least one tick
    // Without a usable ATR and tick there is no distance. A missing, zero or infinite ATR and a
    // zero tick give nothing, not the one-tick minimum.
    EXPECT_EQ(atr.trailTicks(std::nullopt, 0.25), std::nullopt);
    EXPECT_EQ(atr.trailTicks(0.0, 0.25), std::nullopt);
    EXPECT_EQ(atr.trailTicks(0.37, 0.0), std::nullopt);
    EXPECT_EQ(atr.trailTicks(std::numeric_limits<double>::infinity(), 0.25), std::nullopt);
    // A plan in ticks returns its own distance and looks at neither the ATR nor the tick.
    EXPECT_EQ(ticksPlan(20, 7, 4).trailTicks(std::nullopt, 0), 7);
    // Activation: ceil(1.0 × 0.37 / 0.25 − 1e-9) = 2; an exact multiple does not round up.
    EXPECT_EQ(atr.activationTicks(0.37, 0.25), 2);
    // 1.0 × 0.5 / 0.25 is exactly 2. Taking off 1e-9 before rounding up keeps floating-point noise
    // from turning such a result into 3.
    EXPECT_EQ(atr.activationTicks(0.5, 0.25), 2);
    // 0.001 / 0.25 is 0.004, which rounds up to a single tick.
    EXPECT_EQ(atr.activationTicks(0.001, 0.25), 1);
}

TEST(WilderAtr, MeanThenSmoothing) {
    using pm::market::Bar;
    // True ranges: 2, then max(1, |12-10.5|, |11-10.5|) = 1.5, then max(2, |13-11.5|, |11-11.5|)
    // = 2.
    const std::vector<Bar> bars = {
        {0, 10, 11, 9, 10.5, 0}, {1, 11, 12, 11, 11.5, 0}, {2, 12, 13, 11, 12, 0}};
    // With as many bars as the length, the result is the plain mean of the true ranges: (2 + 1.5 +
    // 2) / 3. The first bar has no earlier close, so its range is just high minus low.
    EXPECT_DOUBLE_EQ(*wilderAtr(bars, 3), 5.5 / 3);
    // The mean of the first two ranges, 1.75, is the seed. The third range is smoothed in as (1.75
    // × (2 - 1) + 2) / 2 = 1.875.
    EXPECT_DOUBLE_EQ(*wilderAtr(bars, 2), (1.75 * 1 + 2) / 2);
    // Fewer bars than the length cannot fill the seed, so there is no value.
    EXPECT_EQ(wilderAtr({bars[0], bars[1]}, 3), std::nullopt);
    EXPECT_EQ(wilderAtr(bars, 0), std::nullopt);
}

TEST(TrailStop, StepsThroughPhases) {
    const double tick = 0.25;
    // An empty expected value means the stop stays where it is, for whatever reason; callers get
    // no separate sign for an unusable plan.
    struct Case {
        const char* name;
        TrailPlan plan;
        bool isLong;
        double best, entry, price, stop;
        std::optional<double> expected;
    };
    // Arms after 5 ticks and trails by 10, so at first the trail alone would put the stop below
    // entry. The break-even level, entry plus 2 ticks, is what lifts it.
    TrailPlan breakEven = ticksPlan(5, 10, 4);
    breakEven.breakEven = true;
    breakEven.breakEvenOffsetTicks = 2;
    // A long from 100 with best 105 has gained 20 ticks, so it is armed and aims for 105 - 2.5 =
    // 102.5. From 102 that is 2 ticks, below the step of 4; from 101.5 it is exactly 4 and goes
    // through. Break-even may move by less than the step: from 100 to 100.5 is only 2 ticks. With
    // best 110 the aim is 107.5, but the price has fallen to 100.5, so the stop is held one tick
    // inside it at 100.25.
    const Case cases[] = {
        {"not armed at 19 ticks", ticksPlan(20, 10, 4), true, 104.75, 100, 104.75, 99, {}},
        {"armed: trail 10 behind", ticksPlan(20, 10, 4), true, 105, 100, 105, 99, 102.5},
        {"move below the step stays", ticksPlan(20, 10, 4), true, 105, 100, 105, 102, {}},
        {"move of exactly the step", ticksPlan(20, 10, 4), true, 105, 100, 105, 101.5, 102.5},
        {"a stop above the target never moves back",
         ticksPlan(20, 10, 4),
         true,
         105,
         100,
         105,
         103,
         {}},
        {"break-even lifts a small move", breakEven, true, 101.25, 100, 101.25, 100, 100.5},
        {"break-even reached: step applies", breakEven, true, 101.5, 100, 101.5, 100.5, {}},
        {"short trails above", ticksPlan(20, 10, 4), false, 95, 100, 95, 101, 97.5},
        {"short not armed", ticksPlan(20, 10, 4), false, 95.25, 100, 95.25, 101, {}},
        {"one tick inside the price", ticksPlan(20, 10, 4), true, 110, 100, 100.5, 95, 100.25},
        {"invalid plan", ticksPlan(20, 10, 0), true, 110, 100, 110, 95, {}},
        {"broken price", ticksPlan(20, 10, 4), true, std::nan(""), 100, 110, 95, {}},
    };
    for (const auto& c : cases) {
        // The ATR is left empty because these plans measure in ticks.
        EXPECT_EQ(trailStop(std::nullopt, c.isLong, c.plan, c.best, c.entry, c.price, c.stop, tick),
                  c.expected)
            << c.name;
    }
    TrailPlan noBreakEven = breakEven;
    noBreakEven.breakEven = false;
    // The same prices without break-even: the plan is armed, but the trail gives 98.75, below the
    // stop at 100, so nothing moves.
    EXPECT_EQ(trailStop(std::nullopt, true, noBreakEven, 101.25, 100, 101.25, 100, tick),
              std::nullopt);
    // A tick of 0 gives no grid to count on, so there is no move and no division by zero.
    EXPECT_EQ(trailStop(std::nullopt, true, ticksPlan(20, 10, 4), 105, 100, 105, 99, 0),
              std::nullopt);
    // Results are whole ticks without floating-point noise: 0.1 × 3 is 0.3.
    EXPECT_EQ(trailStop(std::nullopt, true, ticksPlan(2, 1, 1), 0.4, 0.1, 0.4, 0.1, 0.1), 0.3);

    // ATR mode: ATR 1 and tick 0.25 arm at 4 ticks and trail 6 (1.5 ATR) behind.
    const TrailPlan atr = TrailPlan::usableStandard();
    // 6 ticks are 1.5, so 101 - 1.5 = 99.5. The next check is only 3 ticks up and not yet armed,
    // and the last has no ATR to work with.
    EXPECT_EQ(trailStop(1.0, true, atr, 101, 100, 101, 98, tick), 99.5);
    EXPECT_EQ(trailStop(1.0, true, atr, 100.75, 100, 100.75, 98, tick), std::nullopt);
    EXPECT_EQ(trailStop(std::nullopt, true, atr, 101, 100, 101, 98, tick), std::nullopt);
}

// The expected outlooks list the activation price, the activation distance in ticks, the price
// that triggers the next move, the stop that move would set, and whether the plan is unusable.
TEST(NextTrailMove, Outlook) {
    const double tick = 0.25;
    const TrailPlan plan = ticksPlan(20, 10, 4);
    // With no best price yet, counting starts at the entry: 100 + 20 × 0.25 = 105. Reaching it
    // also moves the stop, since 102.5 is 14 ticks above 99 and the step is 4.
    EXPECT_EQ(nextTrailMove(std::nullopt, std::nullopt, true, plan, 99.0, 100, tick),
              (TrailOutlook{105.0, 20, 105.0, 102.5, false}));
    // A best price of 105 has already armed the plan, so the activation fields are empty and only
    // the next move is shown.
    EXPECT_EQ(nextTrailMove(std::nullopt, 105.0, true, plan, 99.0, 100, tick),
              (TrailOutlook{std::nullopt, std::nullopt, 105.0, 102.5, false}));
    // Without a current stop there is nothing to measure a step from, so only the activation is
    // known.
    EXPECT_EQ(nextTrailMove(std::nullopt, std::nullopt, true, plan, std::nullopt, 100, tick),
              (TrailOutlook{105.0, 20, std::nullopt, std::nullopt, false}));
    // Armed with the stop already at 102.5: the next move needs 4 more ticks, at 106.
    EXPECT_EQ(nextTrailMove(std::nullopt, 105.0, true, plan, 102.5, 100, tick),
              (TrailOutlook{std::nullopt, std::nullopt, 106.0, 103.5, false}));
    // Short: arms 20 ticks below entry.
    EXPECT_EQ(nextTrailMove(std::nullopt, std::nullopt, false, plan, 101.0, 100, tick),
              (TrailOutlook{95.0, 20, 95.0, 97.5, false}));
    // An invalid plan never moves the stop: only the activation shows.
    EXPECT_EQ(
        nextTrailMove(std::nullopt, std::nullopt, true, ticksPlan(20, 10, 0), 99.0, 100, tick),
        (TrailOutlook{105.0, 20, std::nullopt, std::nullopt, false}));
    // No tick, or an ATR plan without an ATR: unusable.
    EXPECT_EQ(nextTrailMove(std::nullopt, std::nullopt, true, plan, 99.0, 100, 0),
              TrailOutlook::unusableOutlook());
    EXPECT_EQ(nextTrailMove(std::nullopt, std::nullopt, true, TrailPlan::usableStandard(), 99.0,
                            100, tick),
              TrailOutlook::unusableOutlook());
    // A stop absurdly far away: the trigger lies 4e12 candidates out, found without walking.
    const auto far = nextTrailMove(std::nullopt, 105.0, true, plan, 1e12, 100, tick);
    // The stop has to rise by the step of 4 ticks, to 1e12 + 1, and the price must be 10 ticks
    // beyond that: 1 + 2.5 = 3.5.
    EXPECT_EQ(far.triggerPrice, 1e12 + 3.5);
    EXPECT_EQ(far.nextStop, 1e12 + 1);
}

TEST(NextTrailMove, LargeTickScalesStillShowTheTrigger) {
    // Price 200,000 with tick 0.01 and a start of 200,000 ticks: the trigger lies 200,000
    // candidates out, found without walking them.
    const TrailPlan plan = ticksPlan(200'000, 10, 4);
    // 200,000 ticks of 0.01 are 2,000, so the plan arms at 202,000 and puts the stop 10 ticks, or
    // 0.1, below.
    const TrailOutlook outlook =
        nextTrailMove(std::nullopt, std::nullopt, true, plan, 199'999.0, 200'000.0, 0.01);
    EXPECT_EQ(outlook.activationPrice, 202'000.0);
    EXPECT_EQ(outlook.triggerPrice, 202'000.0);
    EXPECT_EQ(outlook.nextStop, 201'999.9);
    // The mirrored case with a longer distance: 5,000,000 ticks are 50,000 below the entry, and
    // the stop lies 0.1 above the trigger.
    const TrailOutlook shortOutlook = nextTrailMove(
        std::nullopt, std::nullopt, false, ticksPlan(5'000'000, 10, 4), 200'001.0, 200'000.0, 0.01);
    EXPECT_EQ(shortOutlook.triggerPrice, 150'000.0);
    EXPECT_EQ(shortOutlook.nextStop, 150'000.1);
}

// Uses trailStop as the reference for nextTrailMove: the predicted trigger has to be the first
// price, going outward from the best one, at which trailStop really moves the stop. A change to
// the rules in one of them but not in the other shows up here.
TEST(NextTrailMove, TheFirstMovingCandidateAsAWalkFindsIt) {
    // The walk of every candidate from the best price outward, as the rules state it.
    const auto walk = [](const TrailPlan& plan, bool isLong, std::optional<double> best,
                         double stop, double entry, double tick) -> std::optional<double> {
        // Prices become whole tick counts, so the walk visits exact grid points and adds up no
        // error.
        const double e = std::round(entry / tick);
        const double b = best ? std::round(*best / tick) : e;
        const double d = isLong ? 1 : -1;
        // The walk must end even when no price moves the stop. Adding all distances of the plan
        // and the stop's distance from the entry covers the furthest possible trigger, with 2
        // ticks to spare. Start 20, trail 30, step 5, offset 10 and a stop 25 ticks away give 92.
        const double bound = static_cast<double>(plan.startAfterTicks + plan.trailByTicks +
                                                 plan.stepTicks + plan.breakEvenOffsetTicks) +
                             std::abs(std::round(stop / tick) - e) + 2;
        for (double i = 0; i <= bound; ++i) {
            // Rounds to ten decimals so that the returned price can be compared exactly with the
            // predicted one.
            const double t = std::round((b + d * i) * tick * 1e10) / 1e10;
            // The candidate is passed as both best and current price, because a price that sets a
            // new best is also the latest price.
            if (trailStop(std::nullopt, isLong, plan, t, entry, t, stop, tick)) {
                return t;
            }
        }
        return std::nullopt;
    };
    const double tick = 0.25;
    int checked = 0;
    for (const std::int64_t start : {1, 3, 20}) {
        for (const std::int64_t trail : {1, 4, 30}) {
            for (const std::int64_t step : {1, 5}) {
                for (const bool breakEven : {false, true}) {
                    TrailPlan plan = ticksPlan(start, trail, step);
                    plan.breakEven = breakEven;
                    // Integer division gives offsets of 0, 1 and 10 for starts of 1, 3 and 20.
                    // Each is below its start, so the plan stays valid.
                    plan.breakEvenOffsetTicks = breakEven ? start / 2 : 0;
                    for (const bool isLong : {true, false}) {
                        const double d = isLong ? 1 : -1;
                        // Offsets are in ticks towards profit: -40 puts a long's stop 10 below the
                        // entry, and 25 puts it 6.25 above.
                        for (const double stopOffset : {-40.0, -3.0, 0.0, 2.0, 25.0}) {
                            // Either no best price yet, or one 6 away from the entry in the
                            // profitable direction. That is 24 ticks, past the largest start of
                            // 20, so those cases are already armed.
                            for (const std::optional<double> best :
                                 {std::optional<double>(), std::optional<double>(100 + d * 6)}) {
                                const double stop = 100 + d * stopOffset * tick;
                                const TrailOutlook outlook = nextTrailMove(
                                    std::nullopt, best, isLong, plan, stop, 100, tick);
                                // Both sides are optional, so the two must also agree on when
                                // there is no trigger.
                                EXPECT_EQ(outlook.triggerPrice,
                                          walk(plan, isLong, best, stop, 100, tick))
                                    << start << " " << trail << " " << step << " " << breakEven
                                    << " " << isLong << " " << stopOffset;
                                ++checked;
                            }
                        }
                    }
                }
            }
        }
    }
    // 3 starts × 3 trails × 2 steps × 2 break-even settings × 2 sides × 5 stops × 2 best prices.
    // The count shows that no loop was skipped.
    EXPECT_EQ(checked, 720);
}
