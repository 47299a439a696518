/*
 * Checks how a bot's stored events and its fills turn into text, colours and one merged list. An
 * event carries its detail as raw JSON text, so many cases feed broken or mistyped detail and
 * expect a readable sentence rather than a failure. Refusals are tested as exception pointers, of
 * which some give a text and others none. The row tests build on the same fixture and join fills
 * with target and stop events close to them in time.
 */
#include "app/strategy/bot_events.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "core/errors.h"
#include "own_catalog.h"

namespace pm::app::strategy {
namespace {

// The detail is passed on as text and not parsed here, which lets a case hand over something that
// is not JSON. The time matters just to the row tests, so it defaults to 0.
api::StrategyEventWire event(const char* kind, const char* detail, std::int64_t atMs = 0) {
    return {.atMs = atMs, .version = 1, .kind = kind, .detail = detail};
}

// The sentences are compared word for word, so numbers and times are formatted for a fixed English
// locale. The rows fixture below inherits these members.
class BotEvents : public ::testing::Test {
  protected:
    const i18n::Translations texts;
    const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    const terminal::TerminalTheme& theme = terminal::TerminalTheme::builtInDark();
};

TEST_F(BotEvents, EachKindReadsAsItsSentence) {
    struct Case {
        const char* kind;
        const char* detail;
        const char* sentence;
    };
    // Wrong types fall back field by field. A symbol that is missing or not text reads as empty,
    // hence "Entered : ", and a count that is no number reads as a single refusal. A count of
    // 1e300 is held at 2147483647 instead of overflowing an int. Without an outcome, a rebalance
    // counts the candidates that have a rank: of 1, 2, 3, null and a missing one, three. With an
    // outcome, "x" for ranked reads as 0 and text in place of a list of picks reads as none, while
    // a waiting entry with an empty reason still counts. An unknown kind or state shows the kind
    // itself.
    const Case cases[] = {
        {"entry", R"({"symbol":"AAA","skipped":"noRoom"})",
         "Didn't enter AAA: no room in the cap or margin"},
        {"entry", R"({"symbol":"AAA","skipped":"taken"})",
         "Didn't enter AAA: you trade it yourself now"},
        {"entry", "not json", "Entered : its enter only if held"},
        {"entry", R"({"symbol":7})", "Entered : its enter only if held"},
        {"add", R"({"symbol":"AAA"})", "Added to AAA"},
        {"exit", R"({"symbol":"AAA","reason":"exitIf"})", "Exited AAA: its exit if held"},
        {"exit", R"({"symbol":"AAA","reason":"exitAfter"})",
         "Exited AAA: held as long as exit after allows"},
        {"exit", R"({"symbol":"AAA"})", "Exited AAA"},
        {"target", R"({"symbol":"AAA"})", "Target filled in AAA"},
        {"stop", R"({"symbol":"AAA"})", "Stop filled in AAA"},
        {"kill", "{}", "Kill switch hit, everything closed, paused"},
        {"refusal", R"({"symbol":"AAA"})", "Order refused in AAA"},
        {"refusal", R"({"symbol":"AAA","count":4})", "4 orders refused, the first in AAA"},
        {"refusal", R"({"symbol":"AAA","count":"many"})", "Order refused in AAA"},
        {"refusal", R"({"symbol":"AAA","count":1e300})",
         "2147483647 orders refused, the first in AAA"},
        {"state", R"({"state":"running"})", "Started"},
        {"state", R"({"state":"paused","reason":"kill"})", "Paused by the kill switch"},
        {"state", R"({"state":"paused","reason":"liquidation"})",
         "Paused, the account was liquidated"},
        {"state", R"({"state":"paused"})", "Paused"},
        {"state", R"({"state":"stopped"})", "Stopped"},
        {"state", R"({"state":"none"})", "state"},
        {"somethingNew", "{}", "somethingNew"},
        {"rebalance", R"({"candidates":[{"rank":1},{"rank":2},{"rank":3},{"rank":null},{}]})",
         "Rebalanced: 3 contracts ranked"},
        {"rebalance", R"({"outcome":{"ranked":12,"picks":["A","B","C"],"buys":["C"]}})",
         "Rebalanced: ranked 12 contracts, picked A, B and C, bought C"},
        {"rebalance",
         R"({"outcome":{"ranked":0,"waiting":[{"symbol":"A"},{"symbol":"B","reason":{}}]}})",
         "Rebalanced: ranked 0 contracts, picked none, bought and sold nothing, 2 waiting"},
        {"rebalance", R"({"manual":true,"outcome":{"ranked":1,"picks":["A"],"sells":["B","C"]}})",
         "Rebalanced by hand: ranked 1 contract, picked A, sold B and C"},
        {"rebalance", R"({"outcome":{"ranked":"x","picks":"A"}})",
         "Rebalanced: ranked 0 contracts, picked none, bought and sold nothing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventSentence(texts, event(c.kind, c.detail)), QString::fromUtf8(c.sentence))
            << c.kind << " " << c.detail;
}

TEST_F(BotEvents, AnOutcomeKeepsReadableReasonsAndDropsTheRest) {
    // The two adjacent literals join into one JSON text. Its waiting list holds two objects and
    // the bare text "C", which is dropped because it has no symbol to read, so two entries remain.
    // D has no reason at all and is still kept under skipped.
    const core::Json detail = eventDetail(event(
        "rebalance",
        R"({"outcome":{"waiting":[{"symbol":"A","reason":{"kind":"notYet","expression":"x > 1"}},)"
        R"({"symbol":"B","reason":{"expression":3}},"C"],"skipped":[{"symbol":"D"}]}})"));
    const std::optional<RebalanceOutcome> outcome = rebalanceOutcome(detail);
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->waiting.size(), 2u);
    EXPECT_EQ(outcome->waiting[0].first, "A");
    // The reason is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(outcome->waiting[0].second);
    EXPECT_EQ(outcome->waiting[0].second->kind, "notYet");
    EXPECT_EQ(outcome->waiting[1].first, "B");
    EXPECT_FALSE(outcome->waiting[1].second);  // no kind, and an expression that is no text
    ASSERT_EQ(outcome->skipped.size(), 1u);
    // The detail has no "manual" field, and its absence reads as false.
    EXPECT_FALSE(outcome->manual);
}

TEST_F(BotEvents, MarksAndStatesHaveTheirColoursAndWords) {
    EXPECT_EQ(eventColor(theme, event("refusal", "{}")), theme.chart->down);
    EXPECT_EQ(eventColor(theme, event("kill", "{}")), theme.chart->down);
    EXPECT_EQ(eventColor(theme, event("entry", "{}")), theme.chart->up);
    EXPECT_EQ(eventColor(theme, event("exit", "{}")), theme.chrome.warning);
    EXPECT_EQ(eventColor(theme, event("rebalance", "{}")), theme.chrome.accent);
    // A state the bot can't be in after an event still gets a colour, the accent one, so a row is
    // never left without a mark here.
    EXPECT_EQ(eventColor(theme, event("state", R"({"state":"none"})")), theme.chrome.accent);

    EXPECT_EQ(botStateWord(texts, "running"), "Running");
    EXPECT_EQ(botStateWord(texts, "paused"), "Paused");
    EXPECT_EQ(botStateWord(texts, "stopped"), "Stopped");
    EXPECT_EQ(botStateWord(texts, "none"), "Not set up");
    // An unknown state reads the same as "none" instead of showing the raw word.
    EXPECT_EQ(botStateWord(texts, "???"), "Not set up");
    EXPECT_EQ(botStateColor(theme, "paused"), theme.chrome.warning);
    // The theme's soft text colour is optional, so the expected value falls back to the normal
    // text colour in the same way.
    EXPECT_EQ(botStateColor(theme, "stopped"), theme.chart->textSoft.value_or(theme.chart->text));
}

TEST_F(BotEvents, OnlyAStrategyRefusalHasAText) {
    // The clock is set to 10:00 in the machine's own time zone because the retry time is shown as
    // local time. With a fixed zone such as UTC the expected "10:10" would depend on where the
    // test runs.
    const QDateTime now(QDate(2026, 12, 19), QTime(10, 0), QTimeZone::systemTimeZone());
    // Wraps the refusal in an exception pointer without throwing it, the form in which
    // botRefusalText takes it.
    const auto refused = [](api::StrategyRefusal code, std::optional<std::int64_t> limit,
                            std::optional<std::int64_t> retryAfterMs) {
        api::StrategyRefusedException refusal;
        refusal.code = code;
        refusal.limit = limit;
        refusal.retryAfterMs = retryAfterMs;
        return std::make_exception_ptr(refusal);
    };
    // The retry time is now plus the wait: 600'000 ms is ten minutes, so 10:00 becomes 10:10.
    // Without a limit in the refusal the text says 3, and without a wait it names the present
    // time, 10:00.
    EXPECT_EQ(
        botRefusalText(texts, fmt, refused(api::StrategyRefusal::rateLimited, 3, 600'000), now),
        "You rebalanced by hand 3 times in the last hour. Try again at 10:10.");
    EXPECT_EQ(botRefusalText(texts, fmt,
                             refused(api::StrategyRefusal::rateLimited, std::nullopt, 60'000), now),
              "You rebalanced by hand 3 times in the last hour. Try again at 10:01.");
    EXPECT_EQ(botRefusalText(texts, fmt,
                             refused(api::StrategyRefusal::rateLimited, 5, std::nullopt), now),
              "You rebalanced by hand 5 times in the last hour. Try again at 10:00.");
    EXPECT_EQ(botRefusalText(texts, fmt, refused(api::StrategyRefusal::notRunning, {}, {}), now),
              "The bot isn't running.");
    EXPECT_EQ(botRefusalText(texts, fmt, refused(api::StrategyRefusal::unavailable, {}, {}), now),
              "The Bot is closed for now.");
    // The other refusals a start, pause or stop can meet.
    const std::pair<api::StrategyRefusal, const char*> actions[] = {
        {api::StrategyRefusal::alreadyRunning, "Running"},
        {api::StrategyRefusal::notStarted, "The bot isn't running."},
        {api::StrategyRefusal::noVersion, "No version saved yet."},
        {api::StrategyRefusal::doesNotCheck, "The strategy has errors."},
    };
    for (const auto& [code, text] : actions) {
        EXPECT_EQ(botRefusalText(texts, fmt, refused(code, {}, {}), now), text)
            << static_cast<int>(code);
    }
    // Being busy, a timeout and a null pointer all give no text, so a caller must be ready for
    // std::nullopt and can't take it to mean that nothing failed.
    EXPECT_EQ(botRefusalText(texts, fmt, refused(api::StrategyRefusal::busy, {}, {}), now),
              std::nullopt);
    EXPECT_EQ(botRefusalText(texts, fmt, std::make_exception_ptr(core::TimeoutError("slow")), now),
              std::nullopt);
    EXPECT_EQ(botRefusalText(texts, fmt, nullptr, now), std::nullopt);
}

class EventRows : public BotEvents {
  protected:
    // Fills in the fixture's members so that a test names just its events, fills and limit.
    // Without a limit all rows come back. No test here installs a contract in the catalog, and a
    // price of 2.5 then reads with two decimals.
    std::vector<BotEventRow> rows(const std::vector<api::StrategyEventWire>& events,
                                  const std::vector<BotFill>& fills,
                                  std::optional<std::size_t> limit = std::nullopt) {
        return eventRows({.texts = texts,
                          .fmt = fmt,
                          .theme = theme,
                          .catalog = own.catalog,
                          .events = events,
                          .fills = fills,
                          .limit = limit});
    }

    static constexpr std::int64_t kTen = 36'000'000;  // 10:00:00 of 1970-01-01
    pm::test::OwnCatalog own;
};

BotFill buy(const char* symbol, std::int64_t atMs) {
    return {.buy = true, .price = 2.5, .quantity = 1, .symbol = symbol, .timeMs = atMs};
}

TEST_F(EventRows, AFillTakesThePlaceOfTheTargetItCarriedOut) {
    // The event comes 4 seconds after the fill (10:00:06 against 10:00:02), near enough for the
    // two to become one row, which keeps the fill's sentence and adds the event's kind.
    const auto within =
        rows({event("target", R"({"symbol":"AAA"})", kTen + 6000)}, {buy("AAA", kTen + 2000)});
    ASSERT_EQ(within.size(), 1u);
    EXPECT_EQ(within[0].text, "Bought 1 AAA at 2.50 (target)");
    EXPECT_EQ(within[0].mark, theme.chart->up);
    EXPECT_EQ(within[0].symbol, "AAA");

    // With 6 seconds between them the two stay separate rows, and the fill no longer mentions the
    // target. The event is the later one, so it is listed first. The two cases place the limit
    // somewhere from 4 to 6 seconds without fixing it exactly.
    const auto apart =
        rows({event("target", R"({"symbol":"AAA"})", kTen + 8000)}, {buy("AAA", kTen + 2000)});
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].text, "Target filled in AAA");
    EXPECT_EQ(apart[1].text, "Bought 1 AAA at 2.50");

    // Two fills of one stop both carry it; another symbol's stop stays listed.
    const auto two = rows(
        {event("stop", R"({"symbol":"AAA"})", kTen), event("stop", R"({"symbol":"BBB"})", kTen)},
        {buy("AAA", kTen - 1000), buy("AAA", kTen + 1000)});
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0].text, "Bought 1 AAA at 2.50 (stop)");
    EXPECT_EQ(two[1].text, "Stop filled in BBB");
    EXPECT_EQ(two[2].text, "Bought 1 AAA at 2.50 (stop)");
}

TEST_F(EventRows, RowsComeNewestFirstUpToTheLimit) {
    // The events are given out of time order, at +1, +5, +3 and +3, so the rows must be sorted and
    // not just reversed. Add and rebalance share a time, and add, given first, comes first.
    const std::vector<api::StrategyEventWire> events = {
        event("kill", "{}", kTen + 1), event("state", R"({"state":"running"})", kTen + 5),
        event("add", R"({"symbol":"AAA"})", kTen + 3), event("rebalance", "{}", kTen + 3)};
    // The limit counts fills and events together and is applied after sorting: of five rows the
    // newest three stay, and the rebalance and the kill fall away.
    const auto limited = rows(events, {buy("CCC", kTen + 3)}, 3);
    ASSERT_EQ(limited.size(), 3u);
    EXPECT_EQ(limited[0].text, "Started");
    EXPECT_EQ(limited[1].text, "Bought 1 CCC at 2.50");  // equal times: the fill first
    EXPECT_EQ(limited[2].text, "Added to AAA");
    // Without a limit the list reaches its oldest entry, the kill at +1. Its detail names no
    // symbol, which the next check expects as std::nullopt, not as empty text.
    EXPECT_EQ(rows(events, {}).back().text, "Kill switch hit, everything closed, paused");
    EXPECT_EQ(rows(events, {}).back().symbol, std::nullopt);
    EXPECT_TRUE(rows({}, {}).empty());
}

}  // namespace
}  // namespace pm::app::strategy
