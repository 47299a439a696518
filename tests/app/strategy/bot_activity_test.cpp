/*
 * Exercises the texts that tell what a trading bot is doing: its heartbeat, its versions, the
 * state of each pick with the reason behind it, and the card for the last rebalance. Wire structs
 * or JSON event details go in, and finished English phrases are compared. The current time is an
 * argument of the functions that need one, so the fixture can fix it at noon and the tests don't
 * depend on the clock. The same reasons come back at several levels: alone, inside a pick's
 * sentence and inside the card's lines, so a change of wording usually touches more than one test.
 * The last tests cover the small helpers for values, expressions and colours.
 */
#include "app/strategy/bot_activity.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "own_catalog.h"

namespace pm::app::strategy {
namespace {

constexpr std::int64_t kMinute = 60'000;

// Gives each test a fresh catalog with two contracts, a formatter for English and a fixed current
// time. Expected times are built with the helpers below, not written out, because the result
// depends on the machine's time zone.
class BotActivity : public ::testing::Test {
  protected:
    // Only ABC and FINE are installed. The rebalance card also names symbols such as BTC and CPR
    // that the catalog doesn't hold, and those must still get their lines.
    void SetUp() override {
        api::ContractWire abc;
        abc.symbol = QStringLiteral("ABC");
        abc.tickSize = 0.01;
        api::ContractWire fine;
        fine.symbol = QStringLiteral("FINE");
        fine.tickSize = 0.00001;
        own.install({abc, fine});
    }

    // Uses the same conversion and formatter as the code under test, so the expectation holds in
    // any time zone.
    QString localTime(std::int64_t ms) const {
        return fmt.time(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime());
    }
    // Day and time are joined by one plain space, which is the form rebalanceTimeText has to
    // match.
    QString localDayAndTime(std::int64_t ms) const {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
        return fmt.dayMonth(at) + u' ' + fmt.time(at);
    }

    const i18n::Translations texts;
    const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    pm::test::OwnCatalog own;
    // Noon of a local day, so that a few hours either way stay on it.
    const std::int64_t now =
        QDateTime(QDate(2026, 12, 19), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch();
};

TEST_F(BotActivity, TheHeartbeatTellsOfTheLastAndNextCheckAndTheNextRebalance) {
    // The parts are compared as a list, so their order and number count as well as their words.
    struct Case {
        HeartbeatTimes times;
        QStringList parts;
    };
    // Minutes are cut off, not rounded: 59 min and 59.999 s ago is still "59 min ago", and 59 min
    // 59 s ahead is "in 59 min". From 60 minutes on, hours are written with their minutes, even
    // when these are 0. A last check that lies in the future reads as "just now", and a next check
    // already past as "any moment". An unset next check drops its part, while an unset rebalance
    // is said in words.
    const std::vector<Case> cases = {
        {{.lastCheckMs = std::nullopt,
          .nextCheckMs = std::nullopt,
          .nextRebalanceMs = std::nullopt},
         {"Not checked yet", "no rebalance scheduled"}},
        {{.lastCheckMs = now - 59 * kMinute - 59'999,
          .nextCheckMs = now + 90 * kMinute,
          .nextRebalanceMs = std::nullopt},
         {"Checked 59 min ago", "next check in 1 h 30 min", "no rebalance scheduled"}},
        {{.lastCheckMs = now - 60 * kMinute,
          .nextCheckMs = now - 1,
          .nextRebalanceMs = std::nullopt},
         {"Checked 1 h 0 min ago", "next check any moment", "no rebalance scheduled"}},
        {{.lastCheckMs = now + 5 * kMinute,
          .nextCheckMs = now + 59 * kMinute + 59'000,
          .nextRebalanceMs = now + 2 * 60 * kMinute},
         {"Checked just now", "next check in 59 min",
          "next rebalance " + localTime(now + 2 * 60 * kMinute)}},
        {{.lastCheckMs = now - 30'000,
          .nextCheckMs = std::nullopt,
          .nextRebalanceMs = std::nullopt},
         {"Checked just now", "no rebalance scheduled"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heartbeatParts(texts, fmt, c.times, now), c.parts)
            << c.parts.join(" | ").toStdString();
}

TEST_F(BotActivity, ARebalanceTwentyHoursAheadShowsItsDay) {
    // From noon, both 19 h 59 min and 20 h ahead fall on the next day, at 07:59 and 08:00. Only
    // the second shows its day, so the rule goes by the distance in time and not by the change of
    // date.
    const std::int64_t justUnder = now + 19 * 60 * kMinute + 59 * kMinute;
    const std::int64_t twenty = now + 20 * 60 * kMinute;
    EXPECT_EQ(rebalanceTimeText(fmt, justUnder, now), localTime(justUnder));
    EXPECT_EQ(rebalanceTimeText(fmt, twenty, now), localDayAndTime(twenty));
    // The limit works forwards only: a time 30 hours in the past is still shown without its day.
    EXPECT_EQ(rebalanceTimeText(fmt, now - 30 * 60 * kMinute, now),
              localTime(now - 30 * 60 * kMinute));
}

TEST_F(BotActivity, TheVersionLabelNamesTheWaitingVersionWithItsTime) {
    const std::int64_t next = now + 30 * kMinute;
    // The state between saving and applying: version 5 exists, 4 still trades, and 5 takes over at
    // the next rebalance.
    const BotVersions waiting{
        .version = 5, .tradingVersion = 4, .pendingVersion = 5, .nextRebalanceMs = next};
    EXPECT_EQ(botVersionParts(texts, fmt, waiting, now),
              (QStringList{"v4 trading", "v5 from " + localTime(next)}));
    // The same wait without a scheduled time, where the text falls back on words instead of a
    // clock time.
    BotVersions unscheduled = waiting;
    unscheduled.nextRebalanceMs.reset();
    EXPECT_EQ(botVersionParts(texts, fmt, unscheduled, now),
              (QStringList{"v4 trading", "v5 from the next rebalance"}));
    // With the newest version already trading, one part is enough, and the time of the next
    // rebalance isn't mentioned although it is set.
    const BotVersions same{
        .version = 5, .tradingVersion = 5, .pendingVersion = std::nullopt, .nextRebalanceMs = next};
    EXPECT_EQ(botVersionParts(texts, fmt, same, now), QStringList{"v5"});
    // A bot with no versions set gives no parts at all, not a label with an empty number.
    EXPECT_TRUE(botVersionParts(texts, fmt, {}, now).isEmpty());

    // The version is added to a heading only while the trading one lags behind, since only then
    // could the reader take the picks for those of the newest version. The button's label follows
    // the same distinction.
    EXPECT_EQ(ofTradingVersion(texts, waiting, "Picks"), "Picks · v4");
    EXPECT_EQ(ofTradingVersion(texts, same, "Picks"), "Picks");
    EXPECT_EQ(rebalanceNowLabel(texts, waiting), "Apply v5 now");
    EXPECT_EQ(rebalanceNowLabel(texts, same), "Rebalance now");
}

// Carries the rule twice: whole, as pickExpressions returns it, and split into sides, operator and
// values, from which the sentence is built. The values stay at 55.25 and 70 whatever holds says.
api::StrategyPickReasonWire rsiExit(bool holds) {
    api::StrategyPickReasonWire reason;
    reason.kind = QStringLiteral("exitIf");
    reason.expression = QStringLiteral("ta.rsi(close, 14) > 70");
    reason.leftText = QStringLiteral("ta.rsi(close, 14)");
    reason.op = QStringLiteral(">");
    reason.rightText = QStringLiteral("70");
    reason.left = 55.25;
    reason.right = 70;
    reason.holds = holds;
    return reason;
}

TEST_F(BotActivity, APickReadsAsItsStateAndTheReasonsBehindIt) {
    api::StrategyPickWire held;
    held.symbol = QStringLiteral("ABC");
    held.state = QStringLiteral("held");
    // While the rule doesn't hold, the sentence names the level that would trigger the exit:
    // "exits above 70". The right side is a plain number, so it is written once, without the "at"
    // that follows an indicator.
    held.exits = std::vector{rsiExit(false)};
    EXPECT_EQ(pickSentence(texts, fmt, held, own.catalog, now),
              "held, RSI(14) is 55.25, exits above 70");
    EXPECT_EQ(pickExpressions(held), "ta.rsi(close, 14) > 70");

    // The wording follows the holds flag and doesn't compare the values again: 55.25 isn't above
    // 70, yet the text says "above 70" because the flag is true.
    held.exits = std::vector{rsiExit(true)};
    EXPECT_EQ(pickSentence(texts, fmt, held, own.catalog, now), "held, RSI(14) is 55.25, above 70");

    // A kind this code doesn't know must not spoil the sentence: the state is still told, and the
    // reason is left out.
    api::StrategyPickReasonWire unknown;
    unknown.kind = QStringLiteral("somethingNew");
    api::StrategyPickWire waiting;
    waiting.symbol = QStringLiteral("ABC");
    waiting.state = QStringLiteral("waiting");
    waiting.reason = unknown;
    EXPECT_EQ(pickSentence(texts, fmt, waiting, own.catalog, now), "waiting to enter");
    EXPECT_EQ(pickExpressions(waiting), "");
}

TEST_F(BotActivity, ReasonsOfEachKind) {
    // Sets the kind alone, so the cases that use it bare show what the text falls back on when
    // details are absent.
    const auto reason = [](const char* kind) {
        api::StrategyPickReasonWire wire;
        wire.kind = kind;
        return wire;
    };
    // Starts from the RSI rule and keeps its operator, ">". The spaces around the right side are
    // deliberate: the name has to be trimmed before it is shortened to SMA(50).
    api::StrategyPickReasonWire smaTarget = rsiExit(false);
    smaTarget.kind = QStringLiteral("enterOnlyIf");
    smaTarget.leftText = QStringLiteral("close");
    smaTarget.left = 99.0;
    smaTarget.rightText = QStringLiteral(" ta.sma(close, 50) ");
    smaTarget.right = 101.5;
    // Without the left value there is nothing to compare, so the text says so and leaves the
    // target out, even though the right value is still set.
    api::StrategyPickReasonWire noValue = smaTarget;
    noValue.left.reset();
    // With only the whole expression and no sides, the rule is quoted as written, and its ta call
    // isn't shortened.
    api::StrategyPickReasonWire plain = reason("enterOnlyIf");
    plain.expression = QStringLiteral("ta.ema(close, 9)@4h > x");
    api::StrategyPickReasonWire waits = reason("afterExitWait");
    // The code adds the cause to the sentence; the bare "refused" among the cases below ends
    // before the comma.
    api::StrategyPickReasonWire refused = reason("refused");
    refused.code = QStringLiteral("positionLimit");
    // Three hours ahead shows only the time, while the 24 hours of the next one pass the 20-hour
    // limit and bring in the day, as in rebalanceTimeText.
    api::StrategyPickReasonWire today = reason("exitAfter");
    today.atMs = now + 3 * 60 * kMinute;
    api::StrategyPickReasonWire tomorrow = reason("exitAfter");
    tomorrow.atMs = now + 24 * 60 * kMinute;
    // What the floor's rebalance records of a contract that a skip if left out.
    api::StrategyPickReasonWire skipRule = reason("skipIf");
    skipRule.expression = QStringLiteral("volume < 1000");
    skipRule.leftText = QStringLiteral("volume");
    skipRule.op = QStringLiteral("<");
    skipRule.rightText = QStringLiteral("1000");
    skipRule.left = 500.0;
    skipRule.right = 1000.0;
    skipRule.holds = true;
    // A compound rule has no single pair of sides, so it is quoted whole and followed by "holds".
    api::StrategyPickReasonWire skipPlain = reason("skipIf");
    skipPlain.expression = QStringLiteral("ta.rsi(close, 14) > 70 and volume > 0");
    api::StrategyPickReasonWire noScore = reason("noScore");
    noScore.expression = QStringLiteral("ta.roc(close, 168)");
    // What the floor's rebalance records of a holding the margin left for it holds below its
    // share (the percentage of its share it holds, one contract's margin), of a pick whose share
    // buys no contract (its share, the price of one) and of one whose risk buys none (its risk,
    // one contract's loss at its stop).
    const auto figures = [&](const char* kind, double left, double right) {
        api::StrategyPickReasonWire wire = reason(kind);
        wire.left = left;
        wire.right = right;
        return wire;
    };
    // The margin sentence can't be told without its figures, so there is no text at all instead of
    // one with gaps.
    api::StrategyPickReasonWire marginWithoutFigures = reason("margin");

    // The use matters for rules that compare: the same reason reads "needs above" when entering
    // and "exits above" when leaving. A text of nullopt means there is nothing to say, which
    // differs from an empty string.
    struct Case {
        api::StrategyPickReasonWire reason;
        ReasonUse use;
        std::optional<QString> text;
    };
    // Small percentages keep two significant digits: 39.33 becomes 39, 4.46 becomes 4.5 and 0.37
    // stays. Large amounts lose their decimals, 16,583.33 to 16,583 and 1234.5 to 1,235, while
    // small ones keep two, 40.00 and 42.13.
    const std::vector<Case> cases = {
        {smaTarget, ReasonUse::enter, "close is 99, needs above SMA(50) at 101.5"},
        {smaTarget, ReasonUse::exit, "close is 99, exits above SMA(50) at 101.5"},
        {noValue, ReasonUse::enter, "close has no value yet"},
        {plain, ReasonUse::enter, "ta.ema(close, 9)@4h > x doesn't hold yet"},
        {waits, ReasonUse::enter, "sits out 1 more rebalance after its exit"},
        {refused, ReasonUse::enter, "the order was refused, over the position limit"},
        {reason("refused"), ReasonUse::enter, "the order was refused"},
        {today, ReasonUse::enter, "exits after " + localTime(*today.atMs)},
        {tomorrow, ReasonUse::enter, "exits after " + localDayAndTime(*tomorrow.atMs)},
        {reason("exitAfter"), ReasonUse::enter, "held as long as exit after allows"},
        {reason("rebalance"), ReasonUse::enter, "the rebalance is selling it"},
        {reason("positionLimit"), ReasonUse::enter, "held to its position limit"},
        {skipRule, ReasonUse::enter, "volume is 500, below 1,000"},
        {skipPlain, ReasonUse::enter, "ta.rsi(close, 14) > 70 and volume > 0 holds"},
        {reason("skipIf"), ReasonUse::enter, "skip if holds"},
        {noScore, ReasonUse::enter, "ROC(168) has no value yet"},
        {reason("noScore"), ReasonUse::enter, "score has no value yet"},
        {figures("margin", 39.33, 600), ReasonUse::enter,
         "the margin left for it pays for 39% of its share, at 600 ZLD a contract"},
        {figures("margin", 4.46, 2800), ReasonUse::enter,
         "the margin left for it pays for 4.5% of its share, at 2,800 ZLD a contract"},
        {figures("margin", 0.37, 700), ReasonUse::enter,
         "the margin left for it pays for 0.37% of its share, at 700 ZLD a contract"},
        {figures("belowContract", 16'583.33, 16'688), ReasonUse::enter,
         "its share, 16,583 ZLD, buys less than one contract at 16,688"},
        {figures("belowContract", 40, 42.125), ReasonUse::enter,
         "its share, 40.00 ZLD, buys less than one contract at 42.13"},
        {figures("riskBelowContract", 1000, 1234.5), ReasonUse::enter,
         "one contract loses 1,235 ZLD at its stop, more than its risk of 1,000 ZLD"},
        {marginWithoutFigures, ReasonUse::enter, std::nullopt},
        {reason("noSuchKind"), ReasonUse::enter, std::nullopt},
    };
    // The 2 is the number of decimals for the values compared. Trailing zeros still go, so 99.0
    // reads "99" and 101.5 keeps its one decimal.
    for (const Case& c : cases)
        EXPECT_EQ(reasonText(texts, fmt, c.reason, now, 2, c.use), c.text)
            << c.reason.kind.toStdString();
}

TEST_F(BotActivity, TheLastRebalanceCardTellsWhatWaitsAndWhy) {
    // The event carries its details as JSON text, so the function has to parse it and cope with
    // whatever fields are there.
    const auto rebalance = [&](const char* detail) {
        return api::StrategyEventWire{
            .atMs = now, .kind = QStringLiteral("rebalance"), .detail = QString::fromUtf8(detail)};
    };
    // The raw string needs its own delimiter, json, because the text contains a bracket followed
    // by a quote, which would end a plain one. The number 7 in the waiting list isn't an object
    // and must be passed over without losing its neighbours.
    const LastRebalanceText manual = lastRebalanceText(
        texts, fmt, own.catalog,
        rebalance(
            R"json({"manual": true, "outcome": {"ranked": 4, "picks": ["ABC"], "buys": ["ABC"],
            "sells": [], "waiting": [{"symbol": "AAA"}, {"symbol": "ABC", "reason": {
            "kind": "enterOnlyIf", "expression": "ta.rsi(close, 14) < 30",
            "leftText": "ta.rsi(close, 14)", "op": "<", "rightText": "30", "left": 55.25,
            "right": 30, "holds": false}}, 7], "skipped": [{"symbol": "FINE", "reason":
            {"kind": "trader"}}, {"symbol": "NEW", "reason": {"kind": "somethingNew"}},
            {"symbol": "BTC", "reason": {"kind": "skipIf", "expression": "ta.rsi(close, 14) > 70",
            "leftText": "ta.rsi(close, 14)", "op": ">", "rightText": "70", "left": 81.5,
            "right": 70, "holds": true}}, {"symbol": "CPR", "reason": {"kind": "noScore",
            "expression": "ta.roc(close, 168)"}}], "offShare": [{"symbol": "COF", "reason":
            {"kind": "entering"}}, {"symbol": "GLD", "reason": {"kind": "positionLimit"}},
            {"symbol": "ZZZ"}]}})json"),
        now);
    EXPECT_EQ(manual.caption, "Last rebalance " + localTime(now) + " · by hand");
    EXPECT_EQ(manual.sentence, "Rebalanced by hand: ranked 4 contracts, picked ABC, bought ABC")
        << "no waiting count on the card";
    // Two waiting, four skipped and three off their share make nine lines, in that order; the
    // stray 7 adds none. The check stops the test before the indexing below.
    ASSERT_EQ(manual.lines.size(), 9u);
    // Without a reason the line ends in "waiting to enter"; with one, as in the next line, it is
    // "waiting:" followed by the reason.
    EXPECT_EQ(manual.lines[0].text, "AAA waiting to enter");
    EXPECT_EQ(manual.lines[0].expression, "");
    EXPECT_EQ(manual.lines[1].text, "ABC waiting: RSI(14) is 55.25, needs below 30");
    // The expression stays as it was written, beside a text that shows the shortened form.
    EXPECT_EQ(manual.lines[1].expression, "ta.rsi(close, 14) < 30");
    EXPECT_EQ(manual.lines[2].text, "FINE skipped: you trade it yourself");
    EXPECT_EQ(manual.lines[3].text, "NEW skipped") << "a reason of an unknown kind";
    // BTC isn't in the catalog, yet its values are still written, here as 81.5.
    EXPECT_EQ(manual.lines[4].text, "BTC skipped: RSI(14) is 81.5, above 70");
    EXPECT_EQ(manual.lines[4].expression, "ta.rsi(close, 14) > 70");
    EXPECT_EQ(manual.lines[5].text, "CPR skipped: ROC(168) has no value yet");
    EXPECT_EQ(manual.lines[6].text, "COF not at its share: its order is working, not filled yet");
    EXPECT_EQ(manual.lines[7].text, "GLD not at its share: held to its position limit");
    EXPECT_EQ(manual.lines[8].text, "ZZZ not at its share") << "without a reason";

    // An event in another form, with candidates and no outcome. Only entries with a rank are
    // counted, so three candidates give "2 contracts ranked", and with no manual flag the caption
    // has no "by hand".
    const LastRebalanceText older =
        lastRebalanceText(texts, fmt, own.catalog,
                          rebalance(R"({"candidates": [{"rank": 1}, {"rank": 2}, {}]})"), now);
    EXPECT_EQ(older.caption, "Last rebalance " + localTime(now));
    EXPECT_EQ(older.sentence, "Rebalanced: 2 contracts ranked");
    EXPECT_TRUE(older.lines.empty());
}

TEST(BotActivityTexts, ValuesKeepOnlyTheDecimalsThatCount) {
    const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    struct Case {
        int decimals;
        double value;
        const char* text;
    };
    // The decimals are an upper limit, and trailing zeros are dropped: 72.0 is "72". A value too
    // small for that limit gets more of them so that it doesn't read as zero or lose its meaning:
    // 0.00012 at 2 decimals is "0.0001", and 0.25 at none is still "0.25". NaN is written as "--".
    const Case cases[] = {
        {2, 1.5, "1.5"},        {2, 72.0, "72"},         {2, 1234.5678, "1,234.57"},
        {2, 0.00012, "0.0001"}, {5, 1.23456, "1.23456"}, {2, -0.5, "-0.5"},
        {0, 0.25, "0.25"},      {2, std::nan(""), "--"}};
    for (const Case& c : cases)
        EXPECT_EQ(valueText(fmt, c.decimals, c.value), c.text) << c.value;
}

TEST(BotActivityTexts, TaCallsAreShortened) {
    // The first argument is dropped only when it is close, so highest keeps its high and MACD its
    // nested call. The nested call also shows that arguments are split at outer commas only. A
    // call without arguments loses its brackets, and a timeframe such as @1h stays. Text with
    // unbalanced brackets, a plain comparison or an upper-case name is returned unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"ta.sma(close, 20)@1h", "SMA(20)@1h"},
        {"ta.rsi(close, 14)", "RSI(14)"},
        {"ta.highest(high, 20)", "highest(high, 20)"},
        {"ta.obv()", "OBV"},
        {"  ta.macd(ta.ema(close, 3), 12, 26)  ", "MACD(ta.ema(close, 3), 12, 26)"},
        {"ta.sma(close, 20))", "ta.sma(close, 20))"},
        {"ta.sma((close, 20)", "ta.sma((close, 20)"},
        {"close > open", "close > open"},
        {"ta.SMA(close, 20)", "ta.SMA(close, 20)"},
    };
    for (const auto& [expression, shortened] : cases)
        EXPECT_EQ(shortExpression(expression), shortened) << expression;
}

TEST(BotActivityTexts, PickStatesHaveTheirColours) {
    const terminal::TerminalTheme& theme = terminal::TerminalTheme::builtInLight();
    // The chart's soft text colour is optional in a theme, and the plain text colour takes its
    // place when it is unset.
    const std::uint32_t soft = theme.chart->textSoft.value_or(theme.chart->text);
    EXPECT_EQ(pickStateColor(theme, "held"), theme.chart->up);
    EXPECT_EQ(pickStateColor(theme, "waiting"), theme.chrome.warning);
    EXPECT_EQ(pickStateColor(theme, "exiting"), theme.chart->down);
    EXPECT_EQ(pickStateColor(theme, "skipped"), soft);
    // An unknown state gets the same quiet colour as a skipped pick, so a new state still shows
    // without being taken for a gain or a loss.
    EXPECT_EQ(pickStateColor(theme, "other"), soft);
    const i18n::Translations texts;
    // A state without a translation is shown as the word that came in.
    EXPECT_EQ(pickStateWord(texts, "other"), "other");
}

}  // namespace
}  // namespace pm::app::strategy
