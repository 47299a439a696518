// The rules of the settings: pick, size risk, rebalance, keep, resize, exit after, add, the
// targets' shares, move stop, trail, wait and kill.

#include <QString>
#include <algorithm>
#include <iterator>

#include "strategy_language/checker_internal.h"

namespace pm::strategy_language::check_detail {

// Each block handles one optional line and does nothing when that line is absent. A failed rule is
// recorded and the checks go on, so one pass can report several errors. checkStructure has to run
// first, because it fills the targets_ list read here.
void Checker::checkSettings() {
    // 10 to 21. The settings.
    const auto* pick = first<PickStatement>(StatementKind::pick);
    // The pick line is held on to because the keep rule further down compares its rank with pick
    // top.
    if (pick) {
        checkWhole(*pick->top, 10, QStringLiteral("pick top takes 1 to 10"));
        if (pick->shortBottom)
            checkWhole(*pick->shortBottom, 10, QStringLiteral("short bottom takes 1 to 10"));
    }
    if (const auto* s = first<SizeRiskStatement>(StatementKind::sizeRisk)) {
        const double p = s->percent->value;
        // Both bounds pass: 0.1 and 5 are accepted, 0.05 and 5.5 are not.
        if (p < 0.1 || p > 5)
            record(s->percent->pos, QStringLiteral("size risk takes 0.1% to 5%"));
        if (!first<Statement>(StatementKind::stop))
            record(s->pos, QStringLiteral("size risk needs a stop line"));
        // This also catches weight equal, which checkStructure files under the same key as weight.
        // That is why it asks for a plain Statement and not for an expression line.
        if (first<Statement>(StatementKind::weight)) {
            record(s->pos, QStringLiteral("size risk replaces weight: use one or the other"));
        }
    }
    if (const auto* s = first<RebalanceStatement>(StatementKind::rebalance)) {
        static const int allowed[] = {2, 3, 4, 6, 8, 12};
        // The allowed hours are the divisors of 24 between 1 and 24, so the rebalances fall at the
        // same hours each day. 5 is refused, while 1 and 24 are written as hourly and daily.
        if (s->rebalanceKind == RebalanceKind::everyHours &&
            std::find(std::begin(allowed), std::end(allowed), s->hours) == std::end(allowed)) {
            record(
                s->valuePos.value_or(s->pos),
                QStringLiteral("every takes 2, 3, 4, 6, 8 or 12 hours; or write hourly or daily"));
        }
    }
    if (const auto* s = first<KeepStatement>(StatementKind::keep)) {
        // The rank is compared with pick top only once it has passed as a whole number itself.
        // With pick top 5, keep while rank <= 3 is refused and rank <= 5 passes.
        if (checkWhole(*s->rank, 1000, QStringLiteral("keep while rank takes a whole number")) &&
            pick && pick->top->value > s->rank->value) {
            record(s->rank->pos, QStringLiteral("keep while rank <= %1 is less than pick top %2")
                                     .arg(s->rank->text, pick->top->text));
        }
    }
    if (const auto* s = first<ResizeStatement>(StatementKind::resize)) {
        const double p = s->percent->value;
        if (p < 1 || p > 100)
            record(s->percent->pos, QStringLiteral("resize when off by takes 1% to 100%"));
    }
    if (const auto* s = first<ExitAfterStatement>(StatementKind::exitAfter)) {
        checkWhole(*s->count, 1000,
                   QStringLiteral("exit after takes a whole number from 1 to 1,000"));
        // Hours and days are plain lengths of time, so a timeframe on them is refused, even the
        // default 1h.
        if (s->unit != ExitAfterUnit::bars && s->timeframe) {
            record(s->timeframePos.value_or(s->pos),
                   QStringLiteral("only exit after \u2026 bars takes a timeframe"));
        }
    }
    // Only the count and the percentage are judged here; the condition of the same line goes
    // through checkLine.
    if (const auto* s = first<AddStatement>(StatementKind::add)) {
        checkWhole(*s->times, 5, QStringLiteral("add if can add 1 to 5 times"));
        const double p = s->percent->value;
        if (p < 10 || p > 100)
            record(s->percent->pos, QStringLiteral("each add is 10% to 100%"));
    }
    checkTargets();
    if (const auto* s = first<MoveStopStatement>(StatementKind::moveStop)) {
        if (!first<Statement>(StatementKind::stop) || targets_.empty()) {
            record(s->pos, QStringLiteral("move stop to entry needs a stop and a target"));
        }
    }
    if (const auto* s = first<TrailStatement>(StatementKind::trail))
        checkTrail(*s);
    if (const auto* s = first<WaitStatement>(StatementKind::wait)) {
        checkWhole(*s->count, 10, QStringLiteral("after exit wait takes 1 to 10 rebalances"));
    }
    if (const auto* s = first<KillStatement>(StatementKind::kill)) {
        const double p = s->percent->value;
        if (p < 1 || p > 90)
            record(s->percent->pos, QStringLiteral("kill at drawdown takes 1% to 90%"));
    }
}

// Accepts whole numbers from 1 to most, both included, and records the message at the number
// otherwise. The result lets a caller skip rules that build on a valid number. With most at 10, 10
// passes while 0, 2.5 and 11 fail.
bool Checker::checkWhole(const NumberExpr& n, double most, const QString& message) {
    if (isWhole(n.value) && n.value >= 1 && n.value <= most)
        return true;
    record(n.pos, message);
    return false;
}

void Checker::checkTargets() {
    double sum = 0;
    const TargetStatement* withoutSell = nullptr;
    // The sum grows in written order, so the error lands on the target that crosses 100%. Shares
    // of 50, 40 and 20 run to 50, 90 and 110, and the third is reported.
    for (const TargetStatement* t : targets_) {
        if (t->sell) {
            const double percent = t->sell->value;
            if (percent < 1 || percent > 100)
                record(t->sell->pos, QStringLiteral("sell takes 1% to 100%"));
            sum += percent;
            if (sum > 100) {
                record(t->sell->pos, QStringLiteral("the targets sell %1% in all; the most is 100%")
                                         .arg(messageNumber(sum)));
            }
        } else {
            if (withoutSell) {
                record(t->pos, QStringLiteral(
                                   "only one target can leave out sell: it closes what is left"));
            }
            withoutSell = t;
        }
    }
    // This waits for the whole sum, since the target without a share may be written before the
    // others. Shares of 60 and 40 are fine by themselves, but leave nothing for a further target
    // to close.
    if (withoutSell && sum >= 100) {
        record(withoutSell->pos,
               QStringLiteral("this target closes what is left, but the others already sell 100%"));
    }
}

// The rules are independent of each other, so one trail line can collect several errors.
void Checker::checkTrail(const TrailStatement& s) {
    const bool hasStop = first<ExprStatement>(StatementKind::stop) != nullptr;
    const QString unit = s.unit == TrailUnit::atr ? QStringLiteral("atr") : QStringLiteral("ticks");
    if (!hasStop)
        record(s.pos, QStringLiteral("trail needs a stop line: it moves a stop, it places none"));
    if (s.after->value <= 0)
        record(s.after->pos, QStringLiteral("the trail starts after more than 0 ") + unit);
    if (s.by->value <= 0)
        record(s.by->pos, QStringLiteral("the trail follows by more than 0 ") + unit);
    if (s.unit == TrailUnit::ticks) {
        if (!isWhole(s.after->value))
            record(s.after->pos, QStringLiteral("ticks are whole numbers"));
        if (!isWhole(s.by->value))
            record(s.by->pos, QStringLiteral("ticks are whole numbers"));
        if (s.timeframePos)
            record(*s.timeframePos, QStringLiteral("a trail in ticks has no timeframe"));
    }
    // Equal distances are refused too: after 2 by 2 fails, after 3 by 2 passes.
    if (!(s.after->value > s.by->value)) {
        record(s.after->pos,
               QStringLiteral(
                   "a trail starts further out than it follows: after must be more than by"));
    }
    if (s.unit == TrailUnit::atr) {
        // A missing timeframe counts as 1h, which gives 14 * 60 = 840 minutes and passes. Two-hour
        // bars would give 1,680 and fail.
        const StrategyTimeframe tf = s.timeframe.value_or(StrategyTimeframe::h1);
        const int minutes = 14 * timeframeMinutes(tf);
        if (minutes > 1440) {
            record(s.timeframePos.value_or(s.pos),
                   QStringLiteral("a trail's ATR on %1 spans %2 minutes (14 bars); the most is "
                                  "1,440: use 1h or shorter")
                       .arg(timeframeLabel(tf), messageNumber(minutes)));
        }
    }
}
}  // namespace pm::strategy_language::check_detail
