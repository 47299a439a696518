/*
 * Puts the bot's events into words and colours and merges them with its fills into one list,
 * newest first. An event's detail text is parsed into JSON once, then a sentence is chosen by the
 * event's kind and by the detail members that kind uses. Members go through the lenient readers,
 * so odd data leads to a plainer sentence and not to a failure. eventRows parses all details up
 * front, pairs fills with the target or stop events they carried out, and words the remaining
 * events through the same function eventSentence uses. Nothing is kept between calls.
 */
#include "app/strategy/bot_events.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_day.h"
#include "app/strategy/lenient_json.h"

namespace pm::app::strategy {

namespace {

using core::Json;

// A target or stop event carried out by a fill lies at most this far from it.
constexpr std::int64_t kClosingWindowMs = 5000;

// A missing symbol gives the empty text, so the sentence is still built, just without a name in
// it.
QString detailSymbol(const Json& detail) {
    return lenient::text(lenient::member(detail, "symbol")).value_or(QString());
}

// Anything but an array reads as an empty list, so callers needn't tell an absent list from one
// without entries.
QStringList detailTexts(const Json& list) {
    QStringList texts;
    if (list.is_array())
        for (const Json& element : list)
            texts << lenient::quoted(element);
    return texts;
}

// None stands both for a reason that is no object and for one the record's parser throws on;
// callers can't tell the two apart.
std::optional<api::StrategyPickReasonWire> pickReasonOf(const Json& reason) {
    if (!reason.is_object())
        return std::nullopt;
    try {
        return api::StrategyPickReasonWire::fromJson(reason);
    } catch (const std::exception&) {
        // A reason of an unknown form shows as the plain waiting or skipped word.
        return std::nullopt;
    }
}

// Elements that are no objects are dropped, but a symbol whose reason doesn't read stays in the
// list, so it still counts in the size rebalanceSentence reports as waiting.
std::vector<PickWithReason> picksWithReasons(const Json& list) {
    std::vector<PickWithReason> picks;
    if (!list.is_array())
        return picks;
    for (const Json& element : list)
        if (element.is_object())
            picks.emplace_back(lenient::quoted(lenient::member(element, "symbol")),
                               pickReasonOf(lenient::member(element, "reason")));
    return picks;
}

// A count that only a plural form reads; saturated into the texts' integer range.
int textCount(std::int64_t value) {
    // Clamped before the cast because narrowing would wrap: 3,000,000,000 becomes 2,147,483,647
    // and not a negative count.
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Only the two skip words handled here change the sentence; an absent or different value reads as
// a plain entry.
QString entrySentence(const i18n::Translations& texts, const Json& detail) {
    const auto& today = texts.strategy.today;
    const QString symbol = detailSymbol(detail);
    const std::optional<QString> skipped = lenient::text(lenient::member(detail, "skipped"));
    if (skipped == u"taken")
        return today.entryTaken({.symbol = symbol});
    if (skipped == u"noRoom")
        return today.entryNoRoom({.symbol = symbol});
    return today.entry({.symbol = symbol});
}

// As with entries, a reason other than the two handled here falls back to the plain exit sentence.
QString exitSentence(const i18n::Translations& texts, const Json& detail) {
    const auto& today = texts.strategy.today;
    const QString symbol = detailSymbol(detail);
    const std::optional<QString> reason = lenient::text(lenient::member(detail, "reason"));
    if (reason == u"exitIf")
        return today.exitIf({.symbol = symbol});
    if (reason == u"exitAfter")
        return today.exitAfter({.symbol = symbol});
    return today.exit({.symbol = symbol});
}

// None for a state without a sentence, which makes eventKindSentence go on to its generic text. A
// pause without a known reason still reads as paused.
std::optional<QString> stateSentence(const i18n::Translations& texts, const Json& detail) {
    const auto& today = texts.strategy.today;
    const std::optional<QString> state = lenient::text(lenient::member(detail, "state"));
    if (state == u"running")
        return today.started();
    if (state == u"stopped")
        return today.stopped();
    if (state != u"paused")
        return std::nullopt;
    const std::optional<QString> reason = lenient::text(lenient::member(detail, "reason"));
    if (reason == u"kill")
        return today.pausedKill();
    if (reason == u"liquidation")
        return today.pausedLiquidation();
    return today.paused();
}

QString refusalSentence(const i18n::Translations& texts, const Json& detail) {
    // A refusal event without a readable count stands for one refusal.
    const int count = textCount(lenient::whole(lenient::member(detail, "count")).value_or(1));
    return texts.strategy.today.refusal(
        {.count = count, .n = count, .symbol = detailSymbol(detail)});
}

// Takes the parsed detail as an argument so that eventRows, which has already read it, doesn't
// parse the text again. Kinds are matched exactly, including case.
QString eventKindSentence(const i18n::Translations& texts, const QString& kind,
                          const Json& detail) {
    const auto& today = texts.strategy.today;
    if (kind == u"rebalance")
        return rebalanceSentence(texts, detail);
    if (kind == u"entry")
        return entrySentence(texts, detail);
    if (kind == u"add")
        return today.add({.symbol = detailSymbol(detail)});
    if (kind == u"exit")
        return exitSentence(texts, detail);
    if (kind == u"target")
        return today.target({.symbol = detailSymbol(detail)});
    if (kind == u"stop")
        return today.stop({.symbol = detailSymbol(detail)});
    if (kind == u"kill")
        return today.kill();
    if (kind == u"refusal")
        return refusalSentence(texts, detail);
    // A state event without a sentence falls through to the line below, which shows the kind's own
    // text as it does for kinds not handled here.
    if (kind == u"state")
        if (std::optional<QString> sentence = stateSentence(texts, detail))
            return *sentence;
    return today.other({.text = kind});
}

// An event read once for the merge with the fills.
struct ReadBotEvent {
    // Points into the caller's event list and owns nothing, so the list must outlive this record
    // and stay unchanged meanwhile.
    const api::StrategyEventWire* event;
    Json detail;
    std::optional<QString> symbol;
};

// These are the same two kinds botFillSentence has a wrapping for. A kind added only here would
// hide its event behind a fill whose sentence doesn't mention it.
bool closesAPosition(const api::StrategyEventWire& event) {
    return event.kind == u"target" || event.kind == u"stop";
}

}  // namespace

Json eventDetail(const api::StrategyEventWire& event) {
    return lenient::parseObject(event.detail);
}

std::optional<RebalanceOutcome> rebalanceOutcome(const Json& detail) {
    const Json& outcome = lenient::member(detail, "outcome");
    if (!outcome.is_object())
        return std::nullopt;
    // The manual flag is read from the detail itself; everything else comes from the outcome
    // object inside it. Lists that are missing read as empty and a missing ranked count as 0.
    return RebalanceOutcome{
        .buys = detailTexts(lenient::member(outcome, "buys")),
        .manual = lenient::isTrue(lenient::member(detail, "manual")),
        .offShare = picksWithReasons(lenient::member(outcome, "offShare")),
        .picks = detailTexts(lenient::member(outcome, "picks")),
        .ranked = lenient::whole(lenient::member(outcome, "ranked")).value_or(0),
        .sells = detailTexts(lenient::member(outcome, "sells")),
        .skipped = picksWithReasons(lenient::member(outcome, "skipped")),
        .waiting = picksWithReasons(lenient::member(outcome, "waiting")),
    };
}

QString symbolList(const i18n::Translations& texts, const QStringList& symbols) {
    // Lists of none or one are settled first, as the code below needs a last symbol and at least
    // one before it. For A, B, C the last is C and the rest is A and B joined by the comma text.
    if (symbols.size() < 2)
        return symbols.isEmpty() ? QString() : symbols.front();
    const auto& activity = texts.strategy.activity;
    return activity.listAnd({.last = symbols.back(),
                             .rest = symbols.first(symbols.size() - 1).join(activity.listComma())});
}

// The waiting contracts are left out on purpose of the parts: rebalanceSentence adds their count
// itself, so a text that lists them one by one can use this summary alone.
QString outcomeSummary(const i18n::Translations& texts, const RebalanceOutcome& outcome) {
    const auto& activity = texts.strategy.activity;
    const int ranked = textCount(outcome.ranked);
    QStringList parts{activity.ranked({.count = ranked, .n = ranked})};
    parts << (outcome.picks.isEmpty()
                  ? activity.pickedNone()
                  : activity.picked({.symbols = symbolList(texts, outcome.picks)}));
    // Said only when both lists are empty; with buys alone, the summary names the buys and stays
    // silent about sells.
    if (outcome.buys.isEmpty() && outcome.sells.isEmpty())
        parts << activity.noTrades();
    if (!outcome.buys.isEmpty())
        parts << activity.bought({.symbols = symbolList(texts, outcome.buys)});
    if (!outcome.sells.isEmpty())
        parts << activity.sold({.symbols = symbolList(texts, outcome.sells)});
    return parts.join(activity.listComma());
}

QString rebalanceSentence(const i18n::Translations& texts, const Json& detail) {
    const auto& activity = texts.strategy.activity;
    const std::optional<RebalanceOutcome> outcome = rebalanceOutcome(detail);
    if (!outcome) {
        int ranked = 0;
        const Json& candidates = lenient::member(detail, "candidates");
        // Counts the candidates that were given a rank: ranks 1, null and 2 make 2. Elements that
        // are no objects don't count.
        if (candidates.is_array())
            for (const Json& candidate : candidates)
                if (candidate.is_object() && !lenient::member(candidate, "rank").is_null())
                    ++ranked;
        return texts.strategy.today.rebalance({.count = ranked, .n = ranked});
    }
    QStringList parts{outcomeSummary(texts, *outcome)};
    if (!outcome->waiting.empty()) {
        const int waiting = textCount(static_cast<std::int64_t>(outcome->waiting.size()));
        parts << activity.waitingCount({.count = waiting, .n = waiting});
    }
    const QString summary = parts.join(activity.listComma());
    return outcome->manual ? activity.manual({.summary = summary})
                           : activity.scheduled({.summary = summary});
}

// Parses the detail on each call; code that needs the detail for more than the sentence does
// better to read it once, as eventRows does.
QString eventSentence(const i18n::Translations& texts, const api::StrategyEventWire& event) {
    return eventKindSentence(texts, event.kind, eventDetail(event));
}

// Kinds not named here, such as rebalance, add and state, take the accent colour, and so does a
// kind that is unknown.
std::uint32_t eventColor(const terminal::TerminalTheme& theme,
                         const api::StrategyEventWire& event) {
    const QString& kind = event.kind;
    if (kind == u"entry" || kind == u"target")
        return theme.chart->up;
    if (kind == u"stop" || kind == u"kill" || kind == u"refusal")
        return theme.chart->down;
    if (kind == u"exit")
        return theme.chrome.warning;
    return theme.chrome.accent;
}

QString botStateWord(const i18n::Translations& texts, const QString& state) {
    const auto& words = texts.strategy.state;
    if (state == u"running")
        return words.running();
    if (state == u"paused")
        return words.paused();
    if (state == u"stopped")
        return words.stopped();
    return words.none();
}

std::uint32_t botStateColor(const terminal::TerminalTheme& theme, const QString& state) {
    if (state == u"running")
        return theme.chart->up;
    if (state == u"paused")
        return theme.chrome.warning;
    // Stopped and unknown states share the soft text colour, or the normal one in a theme that
    // sets no soft one.
    return theme.chart->textSoft.value_or(theme.chart->text);
}

std::optional<QString> botRefusalText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                      const std::exception_ptr& error,
                                      std::optional<QDateTime> now) {
    // Rethrowing a null exception_ptr is undefined behaviour, so no error has to be answered
    // before the try.
    if (!error)
        return std::nullopt;
    try {
        // An exception_ptr can't be inspected directly; rethrowing it here lets the handlers sort
        // it by type.
        std::rethrow_exception(error);
    } catch (const api::StrategyRefusedException& refusal) {
        const auto& activity = texts.strategy.activity;
        switch (refusal.code) {
            case api::StrategyRefusal::rateLimited: {
                // The wait is added to the local time: from 14:00:00, a wait of 90,000 ms leads to
                // 14:01:30. Without a wait the text names the present moment, and without a limit
                // it says 3.
                const QDateTime from = now.value_or(QDateTime::currentDateTime()).toLocalTime();
                return activity.rateLimited(
                    {.limit = fmt.number(static_cast<double>(refusal.limit.value_or(3)), 0),
                     .time = fmt.time(from.addMSecs(refusal.retryAfterMs.value_or(0)))});
            }
            case api::StrategyRefusal::notRunning:
            case api::StrategyRefusal::notStarted:
                return activity.notRunning();
            case api::StrategyRefusal::unavailable:
                return activity.unavailable();
            case api::StrategyRefusal::alreadyRunning:
                return texts.strategy.state.running();  // a start the bot already had
            case api::StrategyRefusal::noVersion:
                return texts.strategy.versions.none();
            case api::StrategyRefusal::doesNotCheck:
                return texts.strategyChat.refusal.doesNotCheck();
            default:
                // A refusal code without words of its own is answered like an unrelated failure,
                // so the caller has to have a general text ready.
                return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<BotEventRow> eventRows(const BotEventRowsArgs& args) {
    std::vector<ReadBotEvent> events;
    events.reserve(args.events.size());
    // The target and stop events of each symbol, in their given order: the ones a fill may have
    // carried out.
    QHash<QString, std::vector<std::size_t>> closingBySymbol;
    for (const api::StrategyEventWire& event : args.events) {
        Json detail = eventDetail(event);
        std::optional<QString> symbol = lenient::text(lenient::member(detail, "symbol"));
        // Must run before the push below: events.size() is then the index this event is about to
        // get, and the symbol hasn't been moved away yet.
        if (symbol && closesAPosition(event))
            closingBySymbol[*symbol].push_back(events.size());
        events.push_back(
            {.event = &event, .detail = std::move(detail), .symbol = std::move(symbol)});
    }

    // Marks events already told by a fill. The search below doesn't look at it, so two fills near
    // one stop event both read as that stop's, and the event is hidden just once.
    std::vector<bool> consumed(events.size(), false);
    std::vector<BotEventRow> rows;
    rows.reserve(args.fills.size() + events.size());
    for (const BotFill& fill : args.fills) {
        std::optional<QString> closedBy;
        const auto closing = closingBySymbol.constFind(fill.symbol);
        // The window reaches both ways and includes its ends: for an event at 20,000 ms, fills
        // from 15,000 to 25,000 match and one at 25,001 doesn't.
        if (closing != closingBySymbol.cend())
            for (const std::size_t i : *closing)
                if (std::llabs(events[i].event->atMs - fill.timeMs) <= kClosingWindowMs) {
                    consumed[i] = true;
                    closedBy = events[i].event->kind;
                    // The first match in the given order wins, even if a later event lies closer
                    // in time.
                    break;
                }
        // The mark follows the side of the fill, bought or sold, also when a target or stop wraps
        // its sentence.
        rows.push_back(
            {.atMs = fill.timeMs,
             .mark = fill.buy ? args.theme.chart->up : args.theme.chart->down,
             .symbol = fill.symbol,
             .text = botFillSentence(args.texts, args.fmt, fill, closedBy, args.catalog)});
    }
    // Events are added after all fills; the stable sort below depends on this to put fills first
    // at equal times.
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (consumed[i])
            continue;
        const ReadBotEvent& read = events[i];
        rows.push_back({.atMs = read.event->atMs,
                        .mark = eventColor(args.theme, *read.event),
                        .symbol = read.symbol,
                        .text = eventKindSentence(args.texts, read.event->kind, read.detail)});
    }
    // Newest first; equal times keep their order, fills before events. The order is worked out
    // on indices and only the rows kept are moved, each once.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows[a].atMs > rows[b].atMs; });
    // Applied after sorting, so a limit of 2 on rows at 10, 30 and 20 keeps 30 and 20. No limit,
    // or one above the number of rows, keeps them all.
    const std::size_t kept = std::min(order.size(), args.limit.value_or(order.size()));
    std::vector<BotEventRow> newestFirst;
    newestFirst.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        newestFirst.push_back(std::move(rows[order[i]]));
    }
    return newestFirst;
}

}  // namespace pm::app::strategy
