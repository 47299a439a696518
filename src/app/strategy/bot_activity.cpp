/*
 * Puts a running strategy into words: its check times, its versions, why each pick is held or left
 * out, and how the last rebalance went. The controller is read only by the two small functions
 * that copy its times and versions into plain structs; the text functions work from those values,
 * the wire records and a given instant. Pick sentences and rebalance lines both go through
 * reasonText, which chooses the wording by the reason's kind and hands comparisons to
 * conditionText. A reason it has no words for yields no text, and the callers then fall back to
 * the plain state.
 */
#include "app/strategy/bot_activity.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_events.h"
#include "app/strategy/strategy_controller.h"
#include "app/terminal/contract_catalog.h"

namespace pm::app::strategy {

namespace {

constexpr std::int64_t kActivityMinuteMs = 60'000;
// A rebalance at least this far ahead shows its day too.
constexpr std::int64_t kShowDayFromMs = 20 * 60 * kActivityMinuteMs;

QDateTime activityLocalTime(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// The clock is read only when the caller gives no instant.
std::int64_t activityNow(std::optional<std::int64_t> nowMs) {
    return nowMs.value_or(QDateTime::currentMSecsSinceEpoch());
}

// Whole minutes between two instants, cut toward zero, saturated into the texts' integers.
int minutesBetween(std::int64_t fromMs, std::int64_t toMs) {
    // Cutting toward zero makes 59,999 ms count as 0 minutes in either direction. The clamp comes
    // before the cast because a distant instant could exceed what an int holds.
    const std::int64_t minutes = (toMs - fromMs) / kActivityMinuteMs;
    return static_cast<int>(std::clamp<std::int64_t>(minutes, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

QString activityDayAndTime(const i18n::Fmt& fmt, const QDateTime& at) {
    return fmt.dayMonth(at) + u' ' + fmt.time(at);
}

// An instant as a time of day when it falls on today's local date, else with its day.
QString activityWhen(const i18n::Fmt& fmt, std::int64_t atMs, std::int64_t nowMs) {
    // Compared by local calendar date, not by distance: at 23:50 an instant 20 minutes ahead
    // already shows its day.
    const QDateTime at = activityLocalTime(atMs);
    return at.date() == activityLocalTime(nowMs).date() ? fmt.time(at)
                                                        : activityDayAndTime(fmt, at);
}

QString lastCheckPhrase(const i18n::Translations& texts, std::optional<std::int64_t> lastMs,
                        std::int64_t nowMs) {
    const auto& activity = texts.strategy.activity;
    if (!lastMs)
        return activity.notChecked();
    const int minutes = minutesBetween(*lastMs, nowMs);
    // A last check slightly in the future, as after a clock change, also reads as just now.
    if (minutes <= 0)
        return activity.checkedJustNow();
    if (minutes < 60)
        return activity.checkedMinutes({.minutes = minutes});
    // 135 minutes become 2 hours and 15 minutes.
    return activity.checkedHours({.hours = minutes / 60, .minutes = minutes % 60});
}

QString nextCheckPhrase(const i18n::Translations& texts, std::int64_t nextMs, std::int64_t nowMs) {
    const auto& activity = texts.strategy.activity;
    // The arguments run from now to the next check, the reverse of the last check, so an overdue
    // check comes out at 0 or below and reads as due now.
    const int minutes = minutesBetween(nowMs, nextMs);
    if (minutes <= 0)
        return activity.nextCheckNow();
    const QString wait =
        minutes < 60 ? texts.strategy.inMinutes({.minutes = minutes})
                     : texts.strategy.inHours({.hours = minutes / 60, .minutes = minutes % 60});
    return activity.nextCheck({.wait = wait});
}

QString operatorWords(const i18n::Translations& texts, const QString& op) {
    const auto& activity = texts.strategy.activity;
    if (op == u"<")
        return activity.below();
    if (op == u"<=")
        return activity.atMost();
    if (op == u">")
        return activity.above();
    if (op == u">=")
        return activity.atLeast();
    if (op == u"==")
        return activity.equal();
    if (op == u"!=")
        return activity.notEqual();
    // An operator without words is shown as it is spelled.
    return op;
}

// An amount of ZLD as a reason tells it: whole from 100 up, else with its cents.
QString amountText(const i18n::Fmt& fmt, double value) {
    // The choice of decimals looks at the size before rounding and ignores the sign: 250.4 shows
    // as 250 and 99.5 as 99.50.
    return fmt.zld(value, {.decimals = std::abs(value) >= 100 ? 0 : 2, .signed_ = false});
}

// A part of a share in percent, with two figures at least ("39%", "4.5%", "0.37%").
QString percentText(const i18n::Fmt& fmt, double percent) {
    const double size = std::abs(percent);
    return fmt.percent(percent, {.decimals = size >= 10 ? 0 : size >= 1 ? 1 : 2, .signed_ = false});
}

// What a pick's size came to beside its share: the margin left for it pays for part of the share,
// or the share (or the risk) buys less than one contract. None without the two figures.
std::optional<QString> shareText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                 const api::StrategyPickReasonWire& reason, int decimals) {
    const auto& activity = texts.strategy.activity;
    // Either figure missing makes the sentence impossible, and the caller treats the reason as
    // having no text.
    if (!reason.left || !reason.right)
        return std::nullopt;
    // What left and right hold depends on the kind. For margin, left is a percentage and right an
    // amount; for belowContract, left is the share and right a price; for the risk case, left is
    // the risk and right the loss.
    if (reason.kind == u"margin")
        return activity.marginShare(
            {.margin = amountText(fmt, *reason.right), .percent = percentText(fmt, *reason.left)});
    // The price takes the contract's own decimals, unlike the amounts in ZLD.
    if (reason.kind == u"belowContract")
        return activity.belowContract({.price = valueText(fmt, decimals, *reason.right),
                                       .share = amountText(fmt, *reason.left)});
    // Left for riskBelowContract, the last of the three kinds that reasonText sends here.
    return activity.riskBelowContract(
        {.loss = amountText(fmt, *reason.right), .risk = amountText(fmt, *reason.left)});
}

// Tells a literal such as "30" from an expression such as "ta.sma(close, 50)"; empty text is not a
// number.
bool readsAsNumber(const QString& text) {
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

QString conditionText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                      const api::StrategyPickReasonWire& reason, int decimals, ReasonUse use) {
    const auto& activity = texts.strategy.activity;
    // Without a left side and an operator there is no comparison to spell out, so the whole
    // expression is told as holding or not yet. A missing result counts as not yet.
    if (!reason.leftText || !reason.op) {
        const QString expression = shortExpression(reason.expression.value_or(QString()));
        return reason.holds.value_or(false) ? activity.holds({.expression = expression})
                                            : activity.notYet({.expression = expression});
    }
    const QString left = shortExpression(*reason.leftText);
    // A left side that has no value cannot be compared, so the sentence says just that.
    if (!reason.left)
        return activity.noValue({.left = left});
    // Without a right value the target stays as written in the rule.
    QString target = reason.rightText.value_or(QString());
    if (reason.right) {
        const QString value = valueText(fmt, decimals, *reason.right);
        // A literal shows only its formatted value, since naming it would say the number twice; an
        // expression shows its short name with the value.
        target = readsAsNumber(target)
                     ? value
                     : activity.targetAt({.name = shortExpression(target), .value = value});
    }
    const QString value = valueText(fmt, decimals, *reason.left);
    const QString op = operatorWords(texts, *reason.op);
    // A condition that already holds is told as it stands now, whatever the use asked for; only an
    // unmet one is told as something still needed or as an exit level.
    switch (reason.holds.value_or(false) ? ReasonUse::now : use) {
        case ReasonUse::enter:
            return activity.needs({.left = left, .op = op, .target = target, .value = value});
        case ReasonUse::exit:
            return activity.exitsAt({.left = left, .op = op, .target = target, .value = value});
        case ReasonUse::now:
            break;
    }
    return activity.isNow({.left = left, .op = op, .target = target, .value = value});
}

// The keywords of the rules that leave a contract out, as the strategy language spells them in
// every language.
constexpr QStringView kSkipIfKeyword = u"skip if";
// Stands in as the name when a missing score comes without its expression.
constexpr QStringView kScoreKeyword = u"score";

// A contract left out by a skip if: the rule held (that is why it was left out), so it reads
// as the condition now.
QString skipRuleText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                     const api::StrategyPickReasonWire& reason, int decimals) {
    // Works on a copy, as the caller's reason is const. Marking it as held makes conditionText
    // choose the wording for the present state.
    api::StrategyPickReasonWire held = reason;
    held.holds = true;
    // A blank expression would leave the sentence without a subject, so the keyword takes its
    // place.
    if (held.expression.value_or(QString()).trimmed().isEmpty())
        held.expression = kSkipIfKeyword.toString();
    return conditionText(texts, fmt, held, decimals, ReasonUse::now);
}

QString refusedText(const i18n::Translations& texts, const std::optional<QString>& code) {
    const auto& activity = texts.strategy.activity;
    // An absent code equals none of the literals and ends at the general text.
    if (code == u"insufficientMargin")
        return activity.refusedMargin();
    if (code == u"positionLimit")
        return activity.refusedLimit();
    return activity.refusedOther();
}

// Splits call arguments at the commas outside parentheses; none when they don't balance.
std::optional<QStringList> topLevelArguments(const QString& text) {
    // Blank text gives an empty list, meaning a call without arguments; nullopt is kept for
    // brackets that don't balance. "close, ta.sma(high, 5), 20" gives three pieces, as the comma
    // inside the inner call is at depth 1.
    QStringList pieces;
    if (text.trimmed().isEmpty())
        return pieces;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // A closing bracket with none open ends the split at once; the final depth alone would
            // miss ")(", which returns to 0.
            if (--depth < 0)
                return std::nullopt;
        } else if (c == u',' && depth == 0) {
            pieces << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    if (depth != 0)
        return std::nullopt;
    // The last argument has no comma after it, so it is added once the loop is done.
    pieces << text.mid(start).trimmed();
    return pieces;
}

// Indicators that are written in capitals. Others keep their spelling: "ta.highest(high, 20)"
// becomes "highest(high, 20)".
bool isShoutedName(const QString& name) {
    // The array's size is spelled out, so it has to grow with the list; a name beyond it does not
    // compile.
    static constexpr std::array<const char16_t*, 20> kNames = {
        u"sma", u"ema",  u"rma", u"wma", u"hma", u"vwma", u"alma", u"roc", u"rsi", u"atr",
        u"tr",  u"macd", u"bb",  u"cci", u"mfi", u"obv",  u"vwap", u"wpr", u"dmi", u"mom"};
    return std::any_of(kNames.begin(), kNames.end(),
                       [&](const char16_t* known) { return name == QStringView(known); });
}

}  // namespace

QStringList heartbeatParts(const i18n::Translations& texts, const i18n::Fmt& fmt,
                           const HeartbeatTimes& times, std::int64_t nowMs) {
    const auto& activity = texts.strategy.activity;
    // The first and last parts are always there; the next check appears only when its time is
    // known, so the list has two or three entries.
    QStringList parts{lastCheckPhrase(texts, times.lastCheckMs, nowMs)};
    if (times.nextCheckMs)
        parts << nextCheckPhrase(texts, *times.nextCheckMs, nowMs);
    parts << (times.nextRebalanceMs
                  ? activity.nextRebalance(
                        {.time = rebalanceTimeText(fmt, *times.nextRebalanceMs, nowMs)})
                  : activity.noRebalance());
    return parts;
}

QString rebalanceTimeText(const i18n::Fmt& fmt, std::int64_t timeMs, std::int64_t nowMs) {
    const QDateTime at = activityLocalTime(timeMs);
    // Goes by distance, not by date. At 10:00, a rebalance at 05:00 tomorrow is 19 hours ahead and
    // shows only its time; one at 06:00 is exactly 20 hours ahead and shows its day too. A time
    // already past shows without its day.
    return timeMs - nowMs < kShowDayFromMs ? fmt.time(at) : activityDayAndTime(fmt, at);
}

QStringList botVersionParts(const i18n::Translations& texts, const i18n::Fmt& fmt,
                            const BotVersions& versions, std::int64_t nowMs) {
    // No known version means no parts at all, even when a pending one is known.
    if (!versions.version)
        return {};
    // The two-part form needs both the trading and the pending version; with either missing, the
    // plain version is shown.
    if (!versions.pendingVersion || !versions.tradingVersion)
        return {texts.strategy.version({.version = *versions.version})};
    const auto& pending = texts.strategy.pending;
    const std::int64_t waiting = *versions.pendingVersion;
    // First what trades now, then when the waiting version takes over: at a stated time if the
    // next rebalance is known, else simply at the next one.
    return {pending.trading({.version = *versions.tradingVersion}),
            versions.nextRebalanceMs
                ? pending.from({.time = rebalanceTimeText(fmt, *versions.nextRebalanceMs, nowMs),
                                .version = waiting})
                : pending.next({.version = waiting})};
}

QString ofTradingVersion(const i18n::Translations& texts, const BotVersions& versions,
                         const QString& label) {
    // The label is qualified only while two versions are in play; otherwise it comes back
    // untouched.
    if (!versions.pendingVersion || !versions.tradingVersion)
        return label;
    return texts.strategy.pending.of({.label = label, .version = *versions.tradingVersion});
}

QString rebalanceNowLabel(const i18n::Translations& texts, const BotVersions& versions) {
    // Here the pending version alone decides, as the label names no trading version.
    if (!versions.pendingVersion)
        return texts.strategy.activity.rebalanceNow();
    return texts.strategy.pending.applyNow({.version = *versions.pendingVersion});
}

std::optional<QString> reasonText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                  const api::StrategyPickReasonWire& reason,
                                  std::optional<std::int64_t> nowMs, int decimals, ReasonUse use) {
    const auto& activity = texts.strategy.activity;
    const QString& kind = reason.kind;
    // The kinds are matched by their wire spelling. Only the two condition kinds heed the use; the
    // others read the same for entering and exiting.
    if (kind == u"enterOnlyIf" || kind == u"exitIf")
        return conditionText(texts, fmt, reason, decimals, use);
    if (kind == u"entering")
        return activity.entering();
    if (kind == u"afterExitWait") {
        // A missing count is taken as 1, and the wire's 64-bit number is clamped before it is
        // narrowed.
        const int count = static_cast<int>(
            std::clamp<std::int64_t>(reason.rebalances.value_or(1), std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
        return activity.sitsOut({.count = count, .n = count});
    }
    if (kind == u"noRoom")
        return activity.noRoom();
    if (kind == u"refused")
        return refusedText(texts, reason.code);
    if (kind == u"trader")
        return activity.trader();
    if (kind == u"weight")
        return activity.weight();
    if (kind == u"noStop")
        return activity.noStop();
    if (kind == u"noPrice")
        return activity.noPrice();
    if (kind == u"positionLimit")
        return activity.atLimit();
    // This can still give no text, when the reason lacks one of its figures.
    if (kind == u"margin" || kind == u"belowContract" || kind == u"riskBelowContract")
        return shareText(texts, fmt, reason, decimals);
    // The one kind that needs the current instant, to decide whether the exit time must show its
    // day. Without an exit time the general wording is used.
    if (kind == u"exitAfter")
        return reason.atMs ? activity.exitsAfter(
                                 {.time = activityWhen(fmt, *reason.atMs, activityNow(nowMs))})
                           : activity.exitAfter();
    if (kind == u"rebalance")
        return activity.sellingAtRebalance();
    if (kind == u"skipIf")
        return skipRuleText(texts, fmt, reason, decimals);
    // The expression is trimmed before the test, so one made of spaces also falls back to the
    // keyword.
    if (kind == u"noScore") {
        const QString score = reason.expression.value_or(QString()).trimmed();
        return activity.noValue(
            {.left = score.isEmpty() ? kScoreKeyword.toString() : shortExpression(score)});
    }
    // A kind not listed above gives no text instead of showing its raw name.
    return std::nullopt;
}

QString pickStateWord(const i18n::Translations& texts, const QString& state) {
    const auto& activity = texts.strategy.activity;
    if (state == u"held")
        return activity.held();
    if (state == u"waiting")
        return activity.waiting();
    if (state == u"skipped")
        return activity.skipped();
    if (state == u"exiting")
        return activity.exiting();
    // A state without a word of its own is shown as received.
    return state;
}

std::uint32_t pickStateColor(const terminal::TerminalTheme& theme, const QString& state) {
    if (state == u"held")
        return theme.chart->up;
    if (state == u"waiting")
        return theme.chrome.warning;
    if (state == u"exiting")
        return theme.chart->down;
    // Skipped picks and unlisted states share the soft text colour, or the normal text colour in a
    // theme that sets no soft one.
    return theme.chart->textSoft.value_or(theme.chart->text);
}

QString pickSentence(const i18n::Translations& texts, const i18n::Fmt& fmt,
                     const api::StrategyPickWire& pick, const terminal::ContractCatalog& catalog,
                     std::optional<std::int64_t> nowMs) {
    const int decimals = catalog.decimalsOf(pick.symbol);
    // Read once, so that all reasons in the sentence are told against the same instant.
    const std::int64_t now = activityNow(nowMs);
    QStringList reasons;
    const auto add = [&](const api::StrategyPickReasonWire& reason, ReasonUse use) {
        // Reasons without text are dropped here, so the joined sentence has no empty pieces.
        if (std::optional<QString> text = reasonText(texts, fmt, reason, now, decimals, use))
            reasons << *text;
    };
    // For an exiting pick the reason has already come about and is told as the present state; for
    // other picks an unmet condition is told as what entering needs.
    if (pick.reason)
        add(*pick.reason, pick.state == u"exiting" ? ReasonUse::now : ReasonUse::enter);
    // Exit conditions follow the main reason, each told as the level at which it would close the
    // pick.
    if (pick.exits)
        for (const api::StrategyPickReasonWire& exit : *pick.exits)
            add(exit, ReasonUse::exit);
    const QString word = pickStateWord(texts, pick.state);
    // With no reason to give, the state word stands alone.
    if (reasons.isEmpty())
        return word;
    return texts.strategy.activity.stateWhy({.state = word, .why = reasons.join(u"; ")});
}

// Gives the full expressions, not shortened, one per line and in the order of the sentence.
// Reasons without an expression add no line, and a reason that has no words can still add one
// here.
QString pickExpressions(const api::StrategyPickWire& pick) {
    QStringList expressions;
    const auto add = [&](const api::StrategyPickReasonWire& reason) {
        if (reason.expression && !reason.expression->isEmpty())
            expressions << *reason.expression;
    };
    if (pick.reason)
        add(*pick.reason);
    if (pick.exits)
        for (const api::StrategyPickReasonWire& exit : *pick.exits)
            add(exit);
    return expressions.join(u'\n');
}

QString valueText(const i18n::Fmt& fmt, int decimals, double value) {
    // Values below 1 get at least 4 decimals, so that small prices don't collapse to 0.00; the
    // contract's own decimals can raise this further, up to 12.
    const int least = std::isnan(value) || std::abs(value) >= 1.0 ? 2 : 4;
    const int most = std::clamp(std::max(least, decimals), 0, 12);
    // NaN and infinity have no digits to shorten, so they skip the search below.
    if (!std::isfinite(value))
        return fmt.number(value, most);
    // The value as a whole number of its smallest shown units, which is what a shorter form has to
    // reproduce.
    const double full = std::round(value * std::pow(10.0, most));
    int shown = most;
    // Finds the fewest decimals that lose nothing. For 1.5 with 2 decimals, full is 150: k = 0
    // gives 2 × 100 = 200 and fails, k = 1 gives 15 × 10 = 150, so "1.5" is shown. If no shorter
    // form matches, all decimals stay.
    for (int k = 0; k < most; ++k)
        if (std::round(value * std::pow(10.0, k)) * std::pow(10.0, most - k) == full) {
            shown = k;
            break;
        }
    return fmt.number(value, shown);
}

QString shortExpression(const QString& expression) {
    // Matches one whole ta call with an optional suffix after "@", and is compiled once. The
    // argument group is greedy and runs to the last closing bracket, so the split below must check
    // that the brackets balance.
    static const QRegularExpression kTaCall(QStringLiteral(R"(^ta\.([a-z]+)\((.*)\)(@\w+)?$)"));
    const QRegularExpressionMatch match = kTaCall.match(expression.trimmed());
    if (!match.hasMatch())
        return expression;
    std::optional<QStringList> arguments = topLevelArguments(match.captured(2));
    // "ta.sma(close, 20) > ta.sma(close, 50)" also fits the pattern, but its captured middle
    // closes a bracket it never opened, so the expression comes back as written.
    if (!arguments)
        return expression;
    // A leading close is dropped as the usual source: "ta.rsi(close, 14)@1h" becomes "RSI(14)@1h",
    // while "ta.ema(high, 20)" keeps its source as "EMA(high, 20)".
    if (!arguments->isEmpty() && arguments->front() == u"close")
        arguments->removeFirst();
    QString name = match.captured(1);
    if (isShoutedName(name))
        name = name.toUpper();
    QString text = name;
    // With no arguments left the brackets go too: "ta.obv(close)" becomes "OBV".
    if (!arguments->isEmpty())
        text += u'(' + arguments->join(u", ") + u')';
    return text + match.captured(3);
}

HeartbeatTimes heartbeatTimesOf(const StrategyController& controller) {
    return {.lastCheckMs = controller.lastCheck(),
            .nextCheckMs = controller.nextCheck(),
            .nextRebalanceMs = controller.nextRebalance()};
}

// Before a status has arrived both of its versions are empty, and botVersionParts then gives no
// parts. The pending version and the rebalance time come from the controller itself.
BotVersions botVersionsOf(const StrategyController& controller) {
    const std::optional<api::StrategyStatusWire>& status = controller.status();
    return {.version = status ? status->version : std::nullopt,
            .tradingVersion = status ? status->tradingVersion : std::nullopt,
            .pendingVersion = controller.pendingVersion(),
            .nextRebalanceMs = controller.nextRebalance()};
}

LastRebalanceText lastRebalanceText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                    const terminal::ContractCatalog& catalog,
                                    const api::StrategyEventWire& event, std::int64_t nowMs) {
    const auto& activity = texts.strategy.activity;
    const core::Json detail = eventDetail(event);
    const std::optional<RebalanceOutcome> outcome = rebalanceOutcome(detail);
    LastRebalanceText card;
    card.caption = activity.lastRebalance({.time = fmt.time(activityLocalTime(event.atMs))});
    if (outcome && outcome->manual)
        card.caption += activity.separator() + activity.manualTag();
    // An event whose detail yields no outcome gets one sentence made from the detail, and no pick
    // lines.
    if (!outcome) {
        card.sentence = rebalanceSentence(texts, detail);
        return card;
    }
    const QString summary = outcomeSummary(texts, *outcome);
    card.sentence = outcome->manual ? activity.manual({.summary = summary})
                                    : activity.scheduled({.summary = summary});
    enum class Kind { waiting, skipped, offShare };
    const auto addLines = [&](const std::vector<PickWithReason>& pairs, Kind kind) {
        for (const auto& [symbol, reason] : pairs) {
            // Stays empty when the pick carries no reason or reasonText has no words for it; the
            // line then names the symbol with its plain state.
            const std::optional<QString> why =
                reason ? reasonText(texts, fmt, *reason, nowMs, catalog.decimalsOf(symbol))
                       : std::nullopt;
            QString text;
            if (!why)
                text = symbol + u' ' +
                       (kind == Kind::waiting   ? activity.waiting()
                        : kind == Kind::skipped ? activity.skipped()
                                                : activity.offShare());
            else if (kind == Kind::waiting)
                text = activity.waitingWhy({.symbol = symbol, .why = *why});
            else if (kind == Kind::skipped)
                text = activity.skippedWhy({.symbol = symbol, .why = *why});
            else
                text = activity.offShareWhy({.symbol = symbol, .why = *why});
            // The full expression goes along with the line, since the text may hold only its short
            // form; it is empty when there is none.
            card.lines.push_back(
                {.text = text,
                 .expression = reason ? reason->expression.value_or(QString()) : QString()});
        }
    };
    // This order is the order of the card's lines: waiting, then skipped, then off their share.
    addLines(outcome->waiting, Kind::waiting);
    addLines(outcome->skipped, Kind::skipped);
    addLines(outcome->offShare, Kind::offShare);
    return card;
}

}  // namespace pm::app::strategy
