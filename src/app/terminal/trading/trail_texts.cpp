/*
 * Words a trailing stop for display and converts the plan editor's fields to and from a plan.
 * Language and number format are looked up at the time of each call, so a returned string keeps
 * the language it was made in and has to be built again after a switch. The worth lines send a
 * plan's distances through TrailUnits, which converts between ticks and price distances. The
 * one-line texts share barsOf, ticksShort and atrTimesOf, so a plan reads alike in its description
 * and its summary. TrailPlanDraft::of and trailPlanOf are the two halves of the editor's round
 * trip.
 */
#include "app/terminal/trading/trail_texts.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/refusal_texts.h"
#include "app/i18n/translations.h"
#include "core/number_text.h"
#include "market/market_records.h"

namespace pm::app::terminal::trading {

namespace {

// Counts beyond this are no distance anyone means; keeps the cast defined.
constexpr double kLargestCount = 9.0e15;

const auto& texts() {
    return i18n::t().trail;
}

// Casts to an integer without undefined behaviour. The NaN test has to come first because
// std::clamp hands NaN back unchanged; infinities end at plus or minus kLargestCount. The cast
// itself cuts off a fraction, so both callers round or take the ceiling beforehand.
std::int64_t saturatedCount(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::clamp(value, -kLargestCount, kLargestCount));
}

// The interval's label, or none when the plan has no readable interval.
std::optional<QString> barsOf(const broker::TrailPlan& plan) {
    if (const auto timeframe = plan.timeframe()) {
        return timeframe->label();
    }
    // Callers choose what to show for a missing interval: a question mark in running text, an
    // empty string in the ATR name of trailWorthLines.
    return std::nullopt;
}

QString ticksShort(std::int64_t count) {
    return texts().ticksShort({.ticks = count});
}

QString atrTimesOf(const broker::TrailPlan& plan) {
    return texts().atrTimesOf({.bars = barsOf(plan).value_or(QStringLiteral("?")),
                               .length = plan.atrLength,
                               .n = trailNumber(plan.atrMultiple)});
}

// Start ticks of an ATR plan; the slack keeps 0.07 / 0.01 at 7, not 8.
std::optional<std::int64_t> atrStartTicks(const broker::TrailPlan& plan, std::optional<double> atr,
                                          double tick) {
    // The negated comparisons also catch NaN, which a plain <= 0.0 test would let through. A zero
    // tick has to stop here because it is the divisor below.
    if (!atr || !(*atr > 0.0) || !(tick > 0.0)) {
        return std::nullopt;
    }
    // Rounds up to whole ticks: 1.5 times an ATR of 2.30 at a tick of 0.25 is 3.45 / 0.25 = 13.8,
    // so 14.
    const double ticks = std::ceil(plan.startAfterAtr * *atr / tick - 0.000000001);
    // A multiple of 0 would come out as 0 ticks; the result is held at 1 or more.
    return std::max<std::int64_t>(1, saturatedCount(ticks));
}

}  // namespace

QString trailNumber(double value) {
    if (!std::isfinite(value)) {
        return QStringLiteral("—");
    }
    // The size check guards the cast to a 64-bit integer. Larger whole values take the
    // fixed-decimals path, where their zeros after the point are stripped again.
    if (value == std::round(value) && std::abs(value) < kLargestCount) {
        return QString::number(static_cast<std::int64_t>(value));
    }
    // 1.5 becomes "1.5000" and then "1.5"; 0.00001 becomes "0.0000", then "0.", and loses its
    // point below to end as "0". Stripping zeros is harmless to whole digits only because a
    // decimal point is still in the text at this stage.
    QString text = core::doubleToFixedQString(value, std::abs(value) >= 100.0 ? 2 : 4);
    static const QRegularExpression trailingZeros(QStringLiteral("0+$"));
    text.remove(trailingZeros);
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    // The locale's mark goes in last, since the steps above look for a plain point.
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0) {
        text.replace(point, 1, decimalMark(i18n::Fmt::current()));
    }
    return text;
}

QString decimalMark(const i18n::Fmt& fmt) {
    // Formats a sample and takes its second character, "," from "0,5". A text too short to hold a
    // mark falls back to a point.
    const QString half = fmt.number(0.5, 1);
    return half.size() >= 2 ? half.mid(1, 1) : QStringLiteral(".");
}

// --- Units -------------------------------------------------------------------------------------

int TrailUnits::decimals() const {
    // At least two decimals, so prices on a tick of 1 still read like amounts, and more where a
    // finer tick needs them.
    return std::max(2, market::ContractSpecs::decimalsForTick(tickSize));
}

QString TrailUnits::price(double value) const {
    return i18n::Fmt::current().number(value, decimals());
}

QString TrailUnits::pointsText(double distance) const {
    return texts().points({.n = i18n::Fmt::current().number(distance, decimals())});
}

QString TrailUnits::ticksText(std::int64_t count) const {
    // The count goes in twice, once as formatted digits to show and once as the raw integer.
    return texts().ticks(
        {.count = i18n::Fmt::current().number(static_cast<double>(count), 0), .n = count});
}

QString TrailUnits::ticks(std::int64_t count) const {
    // The one product feeds both the points and the money: 20 ticks of 0.25 give 5.00 for each.
    const double distance = static_cast<double>(count) * tickSize;
    return texts().ticksWorth({.money = i18n::Fmt::current().zld(distance),
                               .points = pointsText(distance),
                               .ticks = ticksText(count)});
}

QString TrailUnits::points(double distance) const {
    // The inverse of ticks(): 5.00 / 0.25 = 20. The quotient is rounded, so a distance between two
    // ticks shows the nearest count while its points stay exact. Without a usable tick size the
    // count reads 0 instead of dividing by zero.
    const std::int64_t count = tickSize > 0.0 ? saturatedCount(std::round(distance / tickSize)) : 0;
    return texts().pointsWorth({.money = i18n::Fmt::current().zld(distance),
                                .points = pointsText(distance),
                                .ticks = ticksText(count)});
}

// --- Choices -----------------------------------------------------------------------------------

std::vector<TrailChoiceOption<broker::TrailDistance>> trailDistanceOptions(const QString& prefix) {
    return {
        {.key = prefix + QStringLiteral("-distance-ticks"),
         .text = texts().distanceTicks(),
         .tooltip = texts().distanceTicksTip(),
         .value = broker::TrailDistance::ticks},
        {.key = prefix + QStringLiteral("-distance-atr"),
         .text = texts().distanceAtr(),
         .tooltip = texts().distanceAtrTip(),
         .value = broker::TrailDistance::atr},
    };
}

std::vector<TrailChoiceOption<broker::TrailUpdate>> trailUpdateOptions(
    const QString& prefix, const QString& intervalLabel) {
    return {
        {.key = prefix + QStringLiteral("-update-tick"),
         .text = texts().everyTick(),
         .tooltip = texts().everyTickTip(),
         .value = broker::TrailUpdate::tick},
        {.key = prefix + QStringLiteral("-update-bar"),
         .text = texts().onBarClose({.interval = intervalLabel}),
         .tooltip = texts().onBarCloseTip(),
         .value = broker::TrailUpdate::barClose},
    };
}

// --- Worth, description, summary ----------------------------------------------------------------

std::vector<QString> trailWorthLines(const broker::TrailPlan& plan, const TrailUnits& units,
                                     std::optional<double> atr) {
    // Built before the branches because the step is a tick count under both kinds of distance and
    // closes each of the returned lists.
    const QString step = texts().stepWorth({.worth = units.ticks(plan.stepTicks)});
    if (plan.distance == broker::TrailDistance::ticks) {
        return {texts().startAfterWorth({.worth = units.ticks(plan.startAfterTicks)}),
                texts().trailByWorth({.worth = units.ticks(plan.trailByTicks)}), step};
    }
    // An empty interval can leave a blank at the edge of the name, which trimmed() removes.
    const QString name =
        texts()
            .atrOfBars({.bars = barsOf(plan).value_or(QString()), .length = plan.atrLength})
            .trimmed();
    const auto startTicks = atrStartTicks(plan, atr, units.tickSize);
    const auto trailTicks = plan.trailTicks(atr, units.tickSize);
    // Without an ATR, or with one that gives no tick count, the start and trail distances cannot
    // be priced. The list then shrinks from four lines to two, so callers must not rely on a fixed
    // length.
    if (!atr || !startTicks || !trailTicks) {
        return {texts().atrUnknown({.atr = name}), step};
    }
    return {texts().atrNow({.atr = name, .worth = units.points(*atr)}),
            texts().startAfterAtrWorth(
                {.n = trailNumber(plan.startAfterAtr), .worth = units.ticks(*startTicks)}),
            texts().trailByAtrWorth(
                {.n = trailNumber(plan.atrMultiple), .worth = units.ticks(*trailTicks)}),
            step};
}

QString trailPlanDescription(const broker::TrailPlan& plan) {
    const bool atr = plan.distance == broker::TrailDistance::atr;
    const QString how = atr ? atrTimesOf(plan) : ticksShort(plan.trailByTicks);
    QString when;
    if (plan.update == broker::TrailUpdate::tick) {
        when = texts().everyTickLower();
    } else if (atr) {
        when = texts().onBarCloseLower();  // the ATR text names the bars already
    } else {
        when = texts().onBarsCloseLower({.bars = barsOf(plan).value_or(QStringLiteral("?"))});
    }
    return texts().description({.how = how, .when = when});
}

QString trailPlanSummary(const broker::TrailPlan& plan) {
    const bool atr = plan.distance == broker::TrailDistance::atr;
    const QString start = atr ? texts().atrTimes({.n = trailNumber(plan.startAfterAtr)})
                              : QStringLiteral("+") + ticksShort(plan.startAfterTicks);
    // The ATR form already names its bars, yet a bar-close plan names them again in `when`;
    // trailPlanDescription avoids that repetition, the summary does not.
    const QString trail = atr ? atrTimesOf(plan) : ticksShort(plan.trailByTicks);
    const QString when =
        plan.update == broker::TrailUpdate::tick
            ? texts().everyTickLower()
            : texts().onBarsCloseLower({.bars = barsOf(plan).value_or(QStringLiteral("?"))});
    QString text = texts().summary(
        {.start = start, .step = ticksShort(plan.stepTicks), .trail = trail, .when = when});
    if (plan.breakEven) {
        text += texts().breakEvenFirst();
    }
    return text;
}

// --- Live state --------------------------------------------------------------------------------

QString trailStateText(bool isLong, const broker::TrailOutlook& outlook, broker::TrailPhase phase,
                       const broker::TrailPlan& plan, const std::optional<QString>& reason,
                       const TrailUnits& units) {
    // A pause is reported ahead of everything else, whatever prices the outlook still carries.
    if (phase == broker::TrailPhase::paused) {
        return texts().paused({.reason = reason.value_or(texts().pausedDefault())});
    }
    const QString bars = barsOf(plan).value_or(QStringLiteral("?"));
    // Tested before the phase, because an unusable outlook means waiting for the ATR and its
    // prices are not to be shown.
    if (outlook.unusable) {
        return texts().armedWaitingAtr({.bars = bars, .length = plan.atrLength});
    }
    // A long position is measured by the bar's high and a short one by its low. The word is used
    // only in the bar-close sentences; the tick sentences give the price alone.
    const QString extreme = isLong ? texts().highAtLeast() : texts().lowAtMost();
    const bool barClose = plan.update == broker::TrailUpdate::barClose;
    if (phase == broker::TrailPhase::armed) {
        if (!outlook.activationPrice) {
            return texts().armed();
        }
        const QString price = units.price(*outlook.activationPrice);
        const QString when =
            barClose ? texts().startsOnBar({.bars = bars, .extreme = extreme, .price = price})
                     : texts().startsAt({.price = price});
        const QString ticks = outlook.startTicks ? i18n::Fmt::current().number(
                                                       static_cast<double>(*outlook.startTicks), 0)
                                                 : QStringLiteral("?");
        return texts().armedWhen({.ticks = ticks, .when = when});
    }
    // Both prices are needed for the full sentence; if either is missing, the plain "trailing"
    // text is used.
    if (!outlook.triggerPrice || !outlook.nextStop) {
        return texts().trailing();
    }
    const QString price = units.price(*outlook.triggerPrice);
    const QString next = barClose
                             ? texts().nextBar({.bars = bars, .extreme = extreme, .price = price})
                             : texts().nextMove({.price = price});
    return texts().trailingNext({.next = next, .stop = units.price(*outlook.nextStop)});
}

QString trailRunsOnServer() {
    return texts().runsOnServer();
}

QString trailProblemSentence(broker::TrailProblem problem) {
    QString text = i18n::trailProblemText(problem);
    // An empty problem text stays empty, so the caller does not get a lone full stop.
    if (text.isEmpty()) {
        return text;
    }
    text.replace(0, 1, text.left(1).toUpper());
    return texts().problemSentence({.problem = text});
}

// --- The editor's plan -------------------------------------------------------------------------

std::int64_t trailWholeNumber(const QString& text) {
    bool ok = false;
    // Reads plain digits without the locale: " 12 " gives 12, while "2.5", an empty field or a
    // number too large for 64 bits gives 0. A negative number passes through, so range checks
    // belong to the plan.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

double trailRealNumber(const QString& text) {
    return i18n::Fmt::current().parse(text.trimmed()).value_or(0.0);
}

// Real numbers are written with trailNumber, in the locale's decimal mark, because trailRealNumber
// reads them back through the same locale. At most four decimals survive the trip, so opening and
// saving a plan can shorten a longer multiple.
TrailPlanDraft TrailPlanDraft::of(const broker::TrailPlan& plan) {
    return TrailPlanDraft{
        .start = QString::number(plan.startAfterTicks),
        .by = QString::number(plan.trailByTicks),
        .step = QString::number(plan.stepTicks),
        .startAtr = trailNumber(plan.startAfterAtr),
        .multiple = trailNumber(plan.atrMultiple),
        .length = QString::number(plan.atrLength),
        .breakEven = plan.breakEven,
        .distance = plan.distance,
        .update = plan.update,
    };
}

broker::TrailPlan trailPlanOf(const TrailPlanDraft& draft, const broker::TrailPlan& starting,
                              const market::Timeframe& chart) {
    broker::TrailPlan plan = starting.copyWith({
        .startAfterTicks = trailWholeNumber(draft.start),
        .trailByTicks = trailWholeNumber(draft.by),
        .stepTicks = trailWholeNumber(draft.step),
        .breakEven = draft.breakEven,
        .distance = draft.distance,
        .atrMultiple = trailRealNumber(draft.multiple),
        .atrLength = trailWholeNumber(draft.length),
        .startAfterAtr = trailRealNumber(draft.startAtr),
        .update = draft.update,
    });
    // Asked of the new plan, so the draft's distance and update decide, not those of the starting
    // plan. A plan by ticks on every tick uses no bars and is left alone.
    if (plan.distance == broker::TrailDistance::atr ||
        plan.update == broker::TrailUpdate::barClose) {
        plan.interval = chart.code();
    }
    return plan;
}

}  // namespace pm::app::terminal::trading
