// The auto-trail texts: numbers, worth lines, descriptions, summaries, state sentences and the
// editor's plan.

#include <gtest/gtest.h>

#include <limits>

#include "app/i18n/fmt.h"
#include "app/terminal/trading/trail_texts.h"

namespace pm::test {
namespace {

using app::i18n::AppLocale;
using app::i18n::Fmt;
using broker::TrailDistance;
using broker::TrailOutlook;
using broker::TrailPhase;
using broker::TrailPlan;
using broker::TrailUpdate;
namespace trading = app::terminal::trading;

// The locale behind Fmt::current() is shared by the whole process and two tests here switch it to
// German, so this fixture exists to undo that.
class TrailTexts : public ::testing::Test {
  protected:
    // Runs after every test body, even one that an ASSERT left early, so a German decimal mark
    // can't leak into a test that expects "1.5".
    ~TrailTexts() override { Fmt::setCurrent(Fmt::forLocale(AppLocale::en)); }
};

// Sets the values that appear in the expected ATR texts, so those strings don't lean on the plan's
// defaults. Passing std::nullopt gives a plan whose bar interval is unknown, which the texts show
// as "?".
TrailPlan atrPlan(std::optional<QString> interval = QStringLiteral("5")) {
    TrailPlan plan;
    plan.distance = TrailDistance::atr;
    plan.update = TrailUpdate::barClose;
    plan.startAfterAtr = 1.0;
    plan.atrMultiple = 1.5;
    plan.atrLength = 14;
    plan.stepTicks = 4;
    plan.interval = std::move(interval);
    return plan;
}

TEST_F(TrailTexts, NumbersInBothDecimalMarks) {
    // One table serves both locales. The number of decimals isn't fixed: 0.125 keeps three,
    // 123.456 is rounded to two, and trailing zeros are dropped, so 2.0 reads "2". A value too
    // small to show becomes a plain "0".
    const struct {
        double value;
        const char* english;
        const char* comma;
    } rows[] = {
        {2.0, "2", "2"},
        {14.0, "14", "14"},
        {1.5, "1.5", "1,5"},
        {1.50, "1.5", "1,5"},
        {0.125, "0.125", "0,125"},
        {123.456, "123.46", "123,46"},
        {150.256, "150.26", "150,26"},
        {0.00001, "0", "0"},
        {-2.25, "-2.25", "-2,25"},
    };
    // No locale is set before this loop, so it relies on English being current when the test
    // starts.
    for (const auto& row : rows) {
        EXPECT_EQ(trading::trailNumber(row.value), row.english) << row.value;
    }
    // trailNumber takes no locale argument, so the same values must come out with a comma once the
    // current Fmt changes.
    Fmt::setCurrent(Fmt::forLocale(AppLocale::de));
    EXPECT_EQ(trading::decimalMark(Fmt::current()), ",");
    for (const auto& row : rows) {
        EXPECT_EQ(trading::trailNumber(row.value), row.comma) << row.value;
    }
    // A value that isn't finite has no digits to show and becomes a dash.
    EXPECT_EQ(trading::trailNumber(std::numeric_limits<double>::infinity()), "—");
}

TEST_F(TrailTexts, UnitsAndWorthLines) {
    // With a tick of 0.25, ticks turn into points by multiplying (20 × 0.25 = 5.00) and points
    // into ticks by dividing (2.0 / 0.25 = 8). The money amount equals the points in all these
    // lines.
    const trading::TrailUnits quarter{.tickSize = 0.25};
    EXPECT_EQ(quarter.decimals(), 2);
    // The decimals follow from the tick size: 0.25 needs two places, 0.001 needs three.
    EXPECT_EQ(trading::TrailUnits{.tickSize = 0.001}.decimals(), 3);
    EXPECT_EQ(quarter.ticks(20), "20 ticks = 5.00 pts = 5.00 ZLD");
    // One tick takes the singular word.
    EXPECT_EQ(quarter.ticks(1), "1 tick = 0.25 pts = 0.25 ZLD");
    EXPECT_EQ(quarter.points(2.0), "2.00 pts = 8 ticks = 2.00 ZLD");
    // A tick size of 0 can't be divided by, so the line reports 0 ticks and still prints the
    // points.
    EXPECT_EQ(trading::TrailUnits{.tickSize = 0.0}.points(1.0), "1.00 pts = 0 ticks = 1.00 ZLD");

    // A default plan measures in ticks, 20 to start, 10 to trail and 4 per step, so its worth
    // lines need no ATR value.
    TrailPlan ticks;
    EXPECT_EQ(trading::trailWorthLines(ticks, quarter, std::nullopt),
              (std::vector<QString>{"Start after: 20 ticks = 5.00 pts = 5.00 ZLD",
                                    "Trail by: 10 ticks = 2.50 pts = 2.50 ZLD",
                                    "Step: 4 ticks = 1.00 pts = 1.00 ZLD"}));
    // With an ATR of 2.0 the start is 1 × 2.0 = 2.00 points or 8 ticks, and the trail 1.5 × 2.0 =
    // 3.00 points or 12 ticks. The step stays in ticks whatever the ATR is.
    EXPECT_EQ(trading::trailWorthLines(atrPlan(), quarter, 2.0),
              (std::vector<QString>{"ATR(14) 5m now: 2.00 pts = 8 ticks = 2.00 ZLD",
                                    "Start after 1×ATR ≈ 8 ticks = 2.00 pts = 2.00 ZLD",
                                    "Trail by 1.5×ATR ≈ 12 ticks = 3.00 pts = 3.00 ZLD",
                                    "Step: 4 ticks = 1.00 pts = 1.00 ZLD"}));
    // A tenth of a tick still moves one tick; 0.07 / 0.01 is 7, not 8.
    const auto tiny = trading::trailWorthLines(atrPlan(), quarter, 0.025);
    // Must stop the test on failure, since the lines below index into the vector. Here 0.025 /
    // 0.25 is 0.1 tick for the start and 0.15 for the trail, and both are raised to 1.
    ASSERT_EQ(tiny.size(), 4u);
    EXPECT_TRUE(tiny[1].contains("≈ 1 tick =")) << tiny[1].toStdString();
    EXPECT_TRUE(tiny[2].contains("≈ 1 tick =")) << tiny[2].toStdString();
    // In binary floating point this quotient can land a hair above 7, where plain rounding up
    // would answer 8.
    const auto cents = trading::trailWorthLines(atrPlan(), {.tickSize = 0.01}, 0.07);
    EXPECT_TRUE(cents[1].startsWith("Start after 1×ATR ≈ 7 ticks")) << cents[1].toStdString();
    // Without an ATR value the start and trail distances can't be worked out, so one notice
    // replaces them and the step line remains.
    EXPECT_EQ(trading::trailWorthLines(atrPlan(std::nullopt), quarter, std::nullopt),
              (std::vector<QString>{"ATR(14): not known yet (too few bars)",
                                    "Step: 4 ticks = 1.00 pts = 1.00 ZLD"}));
}

TEST_F(TrailTexts, DescriptionsAndSummaries) {
    TrailPlan ticks;
    TrailPlan ticksOnBars = ticks;
    ticksOnBars.update = TrailUpdate::barClose;
    ticksOnBars.interval = QStringLiteral("15");
    // Break-even is set on top of the ATR plan because it adds words to the summary but none to
    // the description.
    TrailPlan breakEven = atrPlan();
    breakEven.breakEven = true;
    // For ATR plans the description names the interval once, beside the ATR, and says just "on bar
    // close", while the summary repeats it as "on 5m bar close". A tick plan on bars has no ATR to
    // carry the interval, so its description says "on 15m bar close".
    const struct {
        TrailPlan plan;
        const char* description;
        const char* summary;
    } rows[] = {
        {ticks, "10t, every tick", "start +20t, trail 10t, step 4t, every tick"},
        {ticksOnBars, "10t, on 15m bar close", "start +20t, trail 10t, step 4t, on 15m bar close"},
        {breakEven, "1.5×ATR(14) 5m, on bar close",
         "start 1×ATR, trail 1.5×ATR(14) 5m, step 4t, on 5m bar close, break-even first"},
        {atrPlan(std::nullopt), "1.5×ATR(14) ?, on bar close",
         "start 1×ATR, trail 1.5×ATR(14) ?, step 4t, on ? bar close"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(trading::trailPlanDescription(row.plan), row.description);
        EXPECT_EQ(trading::trailPlanSummary(row.plan), row.summary);
    }
}

TEST_F(TrailTexts, StateSentenceInEachPhase) {
    const trading::TrailUnits units{.tickSize = 0.25};
    TrailPlan ticks;
    const TrailPlan bars = atrPlan();
    // An outlook without prices leaves the bare words "Armed" and "Trailing".
    const TrailOutlook none;
    const TrailOutlook armedAt{.activationPrice = 105.5, .startTicks = 22};
    // A start price without a tick distance is still shown, with "?" in place of the count.
    const TrailOutlook armedNoTicks{.activationPrice = 105.5};
    const TrailOutlook next{.triggerPrice = 107.0, .nextStop = 104.25};
    // The order of precedence shows in the rows. A pause wins and falls back to a general reason
    // when none is given. An unusable outlook reads as waiting for the ATR even though the phase
    // says trailing. A tick plan names just the price, while a bar plan names the bar and its
    // extreme: a high at or above the price for a long, a low at or below it for a short.
    const struct {
        bool isLong;
        TrailOutlook outlook;
        TrailPhase phase;
        TrailPlan plan;
        std::optional<QString> reason;
        const char* text;
    } rows[] = {
        {true, none, TrailPhase::paused, ticks, QStringLiteral("no CLD position"),
         "Paused: no CLD position"},
        {true, none, TrailPhase::paused, ticks, std::nullopt,
         "Paused: the exchange refused a move"},
        {true, TrailOutlook::unusableOutlook(), TrailPhase::trailing, bars, std::nullopt,
         "Armed: waiting for ATR(14) of 5m bars"},
        {true, none, TrailPhase::armed, ticks, std::nullopt, "Armed"},
        {true, armedAt, TrailPhase::armed, ticks, std::nullopt,
         "Armed: starts at 105.50 (+22 ticks)"},
        {false, armedNoTicks, TrailPhase::armed, bars, std::nullopt,
         "Armed: starts on a 5m bar closing with a low ≤ 105.50 (+? ticks)"},
        {true, none, TrailPhase::trailing, ticks, std::nullopt, "Trailing"},
        {true, next, TrailPhase::trailing, ticks, std::nullopt,
         "Trailing: next move at 107.00 → stop 104.25"},
        {true, next, TrailPhase::trailing, bars, std::nullopt,
         "Trailing: next 5m bar closing with a high ≥ 107.00 → stop 104.25"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(trading::trailStateText(row.isLong, row.outlook, row.phase, row.plan, row.reason,
                                          units),
                  row.text);
    }
}

TEST_F(TrailTexts, ChoiceOptionsAndProblemSentences) {
    // The caller's prefix goes in front of each key, so two editors with different prefixes get
    // different keys for the same choice.
    const auto distance = trading::trailDistanceOptions("trail-plan");
    ASSERT_EQ(distance.size(), 2u);
    EXPECT_EQ(distance[0].key, "trail-plan-distance-ticks");
    EXPECT_EQ(distance[1].key, "trail-plan-distance-atr");
    EXPECT_EQ(distance[1].value, TrailDistance::atr);
    // The interval label is passed in ready-made and appears in the bar choice's text.
    const auto update = trading::trailUpdateOptions("ticket-trail", "5m");
    EXPECT_EQ(update[0].key, "ticket-trail-update-tick");
    EXPECT_EQ(update[1].key, "ticket-trail-update-bar");
    EXPECT_EQ(update[1].text, "On bar close (5m)");
    EXPECT_EQ(trading::trailProblemSentence(broker::TrailProblem::stepBelowTick),
              "The step must be at least one tick.");
}

TEST_F(TrailTexts, TheEditorsPlan) {
    const market::Timeframe fiveMinutes{market::IntervalUnit::minute, 5};
    // The starting plan supplies what the draft's text fields don't hold: the break-even offset of
    // 3 must survive the round trip.
    TrailPlan starting;
    starting.breakEvenOffsetTicks = 3;
    starting.interval = QStringLiteral("60");
    trading::TrailPlanDraft draft = trading::TrailPlanDraft::of(starting);
    EXPECT_EQ(draft.multiple, "1.5");
    // Surrounding spaces are ignored, so this is read as 30. Text that isn't a whole number, or is
    // empty, becomes 0 instead of keeping the starting value.
    draft.start = " 30 ";
    draft.by = "2.5";  // not an integer
    draft.step = "";
    TrailPlan plan = trading::trailPlanOf(draft, starting, fiveMinutes);
    EXPECT_EQ(plan.startAfterTicks, 30);
    EXPECT_EQ(plan.trailByTicks, 0);
    EXPECT_EQ(plan.stepTicks, 0);
    EXPECT_EQ(plan.breakEvenOffsetTicks, 3) << "carried over";
    EXPECT_EQ(plan.interval, "60") << "ticks, every tick: the starting interval";

    draft.distance = TrailDistance::atr;
    // Must come before the draft is read: "2,5" is parsed with the current locale's decimal mark.
    Fmt::setCurrent(Fmt::forLocale(AppLocale::de));
    draft.multiple = "2,5";
    plan = trading::trailPlanOf(draft, starting, fiveMinutes);
    EXPECT_EQ(plan.atrMultiple, 2.5);
    EXPECT_EQ(plan.interval, "5") << "the chart's interval";
    // Ticks alone need no bars, but updating on bar close does, so the chart's 5 replaces the
    // starting 60 here too.
    draft.distance = TrailDistance::ticks;
    draft.update = TrailUpdate::barClose;
    EXPECT_EQ(trading::trailPlanOf(draft, starting, fiveMinutes).interval, "5");
}

}  // namespace
}  // namespace pm::test
