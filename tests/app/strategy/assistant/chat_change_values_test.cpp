// How the assistant reads the values of a change, against the local model server and the local
// floor server: each ask in a chat of its own on a strategy in the editor, judged by the card's
// whole diff against the editor's text and by the reply, which names the text it read, lists
// exactly the lines of that diff and says nothing that contradicts it; or, where the ask cannot
// be read whole, by a reply that changes nothing and says what it could not place.

#include "app/strategy/assistant/chat_session.h"

#include <gtest/gtest.h>

#include "app/strategy/editor/strategy_diff.h"
#include "chat_fixture.h"
#include "model_server/change_source.h"
#include "model_server/strategy_lines.h"

namespace pm::app::strategy {
namespace chat_change_values_test {

// The floor's Hourly momentum as a trader has it: a skip and an exit on one SMA, a keep rule.
const QString kHourly = QStringLiteral(
    "strategy \"Hourly momentum\"\nuniverse agri, indices, ETH, GLD\n"
    "skip if close < ta.sma(close, 20) on 1h\nscore ta.roc(close, 6) on 1h\npick top 3\n"
    "rebalance hourly\nkeep while rank <= 5\nexit if close < ta.sma(close, 20) on 1h\n"
    "stop 2 * ta.atr(14) on 1h\n");
// The assistant's own starters: a lookback input, and a score around its mean.
const QString kSlow = QStringLiteral(
    "strategy \"Slow momentum\"\n"
    "universe agri, devTools, frameworks, indices, languages, runtimes, ETH, GLD\n"
    "input lookback = 336 (72..720)\nscore ta.roc(close, lookback)\npick top 3\nweight equal\n"
    "rebalance daily at 00:00 UTC\nkeep while rank <= 5\nstop 3 * ta.atr(14) on 1d\n"
    "kill at drawdown 15%\n");
const QString kMean = QStringLiteral(
    "strategy \"Back to the mean\"\n"
    "universe agri, devTools, frameworks, indices, languages, runtimes, ETH, GLD\n"
    "input length = 240 (48..720)\n"
    "score (ta.sma(close, length) - close) / ta.sma(close, length)\npick top 4\nweight equal\n"
    "rebalance every 12h\nexit after 10 days\nstop 3 * ta.atr(14) on 1d\nkill at drawdown 15%\n");
// A trader's own: a cap, a negative level, an exit after in hours and a target.
const QString kDips = QStringLiteral(
    "strategy \"Dips\"\ncap 20000\nuniverse all\nskip if ta.roc(close, 24) < -5\n"
    "score ta.rsi(close, 14) ascending on 1h\npick top 4\nrebalance every 4h\n"
    "exit after 36 hours\nstop 2 * ta.atr(14) on 1h\ntarget 4 * ta.atr(14) on 1h\n");
// Blank lines and a comment of the trader's.
const QString kTrend = QStringLiteral(
    "strategy \"Trend three\"\nuniverse crypto, indices\n\ninput lookback = 240 (72..720)\n\n"
    "score ta.roc(close, lookback)\npick top 3\nweight equal\nrebalance every 12h\n"
    "keep while rank <= 5\n\nstop 3 * ta.atr(14) on 1d # wide on purpose\n"
    "target 6 * ta.atr(14) on 1d\nkill at drawdown 15%\n");
const QString kRsi = QStringLiteral(
    "strategy \"RSI rebound\"\nuniverse agri, indices, ETH, GLD\n"
    "skip if ta.rsi(close, 14) > 70 on 1h\nscore ta.rsi(close, 14) ascending on 1h\npick top 4\n"
    "rebalance every 4h\nexit if ta.rsi(close, 14) > 70 on 1h\nstop 2 * ta.atr(14) on 1h\n"
    "kill at drawdown 10%\n");

struct Ask {
    QString text;  // the editor's strategy
    QString ask;
    // The card's diff against the editor's text: its removed and its added lines, in order.
    // Both empty: no proposal.
    QStringList removed, added;
    // With a proposal, how the reply names the diff ("Changed in …: <named>."); without, what it
    // says it could not place ("…, so I changed nothing: <named>.").
    QString named;
    QString note = {};  // a sentence of the reply after "Every other line is as it was."
};

std::pair<QStringList, QStringList> diffOf(const StrategyProposal& proposal) {
    QStringList removed, added;
    for (const StrategyDiffLine& line : diffStrategy(proposal.base, proposal.text)) {
        if (line.kind == StrategyDiffKind::removed)
            removed << line.text;
        if (line.kind == StrategyDiffKind::added)
            added << line.text;
    }
    return {removed, added};
}

class ChangeValues : public test::ChatOnTheFloor {
  protected:
    void expectEach(const std::vector<Ask>& asks) {
        for (const Ask& c : asks) {
            SCOPED_TRACE(c.ask.toStdString());
            session->clear();
            controller->edit(c.text);
            send(c.ask);
            ASSERT_FALSE(session->error()) << session->error()->toStdString();
            const auto proposals = entriesOf<StrategyProposal>();
            const auto replies = entriesOf<StrategyAssistantEntry>();
            ASSERT_FALSE(replies.empty());
            const QString reply = replies.back()->text;
            const QString name = *models::nameOf(c.text);
            if (c.removed.isEmpty() && c.added.isEmpty()) {
                EXPECT_TRUE(proposals.empty()) << proposals.front()->text.toStdString();
                EXPECT_TRUE(reply.startsWith(
                    QStringLiteral("I could not tell which line of your %1 in the editor that "
                                   "changes, so I changed nothing: %2. I can change any of its "
                                   "lines: ")
                        .arg(name, c.named)))
                    << reply.toStdString();
                continue;
            }
            ASSERT_EQ(proposals.size(), 1u) << reply.toStdString();
            const StrategyProposal& proposal = *proposals.front();
            EXPECT_EQ(proposal.base, c.text);
            const auto [removed, added] = diffOf(proposal);
            EXPECT_EQ(removed, c.removed) << proposal.text.toStdString();
            EXPECT_EQ(added, c.added) << proposal.text.toStdString();
            // The reply lists exactly the lines of the card's diff, each as it was and as it is,
            // then its one sentence of what else that makes so, then the backtest's figures.
            const QStringList listed = models::describeChanges(
                proposal.base.trimmed().split(u'\n'), proposal.text.trimmed().split(u'\n'));
            EXPECT_EQ(listed.join(QStringLiteral("; ")), c.named);
            EXPECT_TRUE(reply.startsWith(
                QStringLiteral("Changed in your %1 in the editor: %2. Every other line is as it "
                               "was. %3%4 made ")
                    .arg(name, c.named, c.note.isEmpty() ? QString() : c.note + u' ', name)))
                << reply.toStdString();
            for (const char* contradiction : {"did not say", "stays", "could not", "nothing"}) {
                EXPECT_FALSE(reply.contains(QLatin1String(contradiction))) << reply.toStdString();
            }
            EXPECT_TRUE(proposal.backtest) << "the change was backtested";
        }
    }
};

const QString kHourlyStop = QStringLiteral("stop 2 * ta.atr(14) on 1h");
const QString kHourlySkip = QStringLiteral("skip if close < ta.sma(close, 20) on 1h");
const QString kHourlyExit = QStringLiteral("exit if close < ta.sma(close, 20) on 1h");
const QString kMeanScore =
    QStringLiteral("score (ta.sma(close, length) - close) / ta.sma(close, length)");
const QString kTrendStop = QStringLiteral("stop 3 * ta.atr(14) on 1d # wide on purpose");

// A number goes with the line its noun names, before or after it; two or more changes in one ask
// each go to their own line, a clause that only gives the value goes to the line the clause before
// named, and a change it cannot place changes nothing.
TEST_F(ChangeValues, EachNumberGoesWithTheLineItsNounNames) {
    expectEach({
        {kHourly,
         "stop 3 atr and 4 picks",
         {"pick top 3", kHourlyStop},
         {"pick top 4", "stop 3 * ta.atr(14) on 1h"},
         "pick top 3 → top 4; stop 2 × ATR → 3 × ATR"},
        {kDips,
         "target 5 atr and 2 picks",
         {"pick top 4", "target 4 * ta.atr(14) on 1h"},
         {"pick top 2", "target 5 * ta.atr(14) on 1h"},
         "pick top 4 → top 2; target 4 × ATR → 5 × ATR"},
        {kHourly,
         "2 picks and a 1.5 ATR stop",
         {"pick top 3", kHourlyStop},
         {"pick top 2", "stop 1.5 * ta.atr(14) on 1h"},
         "pick top 3 → top 2; stop 2 × ATR → 1.5 × ATR"},
        {kDips,
         "a 6 ATR target, stop 2.5 and top 5",
         {"pick top 4", "stop 2 * ta.atr(14) on 1h", "target 4 * ta.atr(14) on 1h"},
         {"pick top 5", "stop 2.5 * ta.atr(14) on 1h", "target 6 * ta.atr(14) on 1h"},
         "pick top 4 → top 5; stop 2 × ATR → 2.5 × ATR; target 4 × ATR → 6 × ATR"},
        {kMean,
         "top 3 and exit after a week",
         {"pick top 4", "exit after 10 days"},
         {"pick top 3", "exit after 7 days"},
         "pick top 4 → top 3; exit after 10 days → 7 days"},
        {kMean,
         "pick 5, exit after two weeks and a 2 ATR stop",
         {"pick top 4", "exit after 10 days", "stop 3 * ta.atr(14) on 1d"},
         {"pick top 5", "exit after 14 days", "stop 2 * ta.atr(14) on 1d"},
         "pick top 4 → top 5; exit after 10 days → 14 days; stop 3 × ATR → 2 × ATR"},
        {kTrend,
         "rebalance every 8 hrs and exit after two weeks",
         {"rebalance every 12h"},
         {"rebalance every 8h", "exit after 14 days"},
         "rebalance every 12h → every 8h; added exit after 14 days"},
        {kHourly,
         "change the keep rule to 8 and 4 picks",
         {"pick top 3", "keep while rank <= 5"},
         {"pick top 4", "keep while rank <= 8"},
         "pick top 3 → top 4; keep while rank <= 5 → 8"},
        {kHourly,
         "could you make the stop a bit tighter, like 1.5 ATR instead of 2",
         {kHourlyStop},
         {"stop 1.5 * ta.atr(14) on 1h"},
         "stop 2 × ATR → 1.5 × ATR"},
        {kHourly,
         "make the stop tighter, say 1 ATR, and hold 2",
         {"pick top 3", kHourlyStop},
         {"pick top 2", "stop 1 * ta.atr(14) on 1h"},
         "pick top 3 → top 2; stop 2 × ATR → 1 × ATR"},
        {kTrend,
         "halve the stop and double the target",
         {kTrendStop, "target 6 * ta.atr(14) on 1d"},
         {"stop 1.5 * ta.atr(14) on 1d # wide on purpose", "target 12 * ta.atr(14) on 1d"},
         "stop 3 × ATR → 1.5 × ATR; target 6 × ATR → 12 × ATR"},
        {kHourly,
         "remove the stop and the filter",
         {kHourlySkip, kHourlyStop},
         {},
         "removed " + kHourlySkip + "; removed stop 2 × ATR"},
        // What it cannot place: nothing changes, the other lines named included.
        {kHourly,
         "top 2 and a tighter stop",
         {},
         {},
         "you did not say what to make of stop 2 × ATR"},
        {kHourly, "stop 3 atr, 4", {}, {}, "no line is named for 4"},
        {kTrend, "one fewer pick and one more keep", {}, {}, "no line is named for \"1 more\""},
    });
}

// Numbers in words to a million, thousands as "k", weeks and "hrs", and the name of a line or a
// word of a change one letter off.
TEST_F(ChangeValues, NumbersInWordsUnitsAndMistypedNames) {
    const QString slowLookback = QStringLiteral("input lookback = 336 (72..720)");
    expectEach({
        {kSlow,
         "lookback two hundred forty",
         {slowLookback},
         {"input lookback = 240 (72..720)"},
         "input lookback 336 (72..720) → 240 (72..720)"},
        {kTrend,
         "lookback one hundred and twenty",
         {"input lookback = 240 (72..720)"},
         {"input lookback = 120 (72..720)"},
         "input lookback 240 (72..720) → 120 (72..720)"},
        {kSlow,
         "lookback seventy-two",
         {slowLookback},
         {"input lookback = 72 (72..720)"},
         "input lookback 336 (72..720) → 72 (72..720)"},
        {kDips, "cap three thousand five hundred", {"cap 20000"}, {"cap 3500"}, "cap 20000 → 3500"},
        {kDips,
         "raise the cap to twenty five thousand",
         {"cap 20000"},
         {"cap 25000"},
         "cap 20000 → 25000"},
        {kDips, "cap a million", {"cap 20000"}, {"cap 1000000"}, "cap 20000 → 1000000"},
        {kDips, "cap 2.5k", {"cap 20000"}, {"cap 2500"}, "cap 20000 → 2500"},
        {kDips,
         "exit after one hundred twenty hours",
         {"exit after 36 hours"},
         {"exit after 120 hours"},
         "exit after 36 hours → 120 hours"},
        {kHourly,
         "change the 20 in the skip rule to twenty five",
         {kHourlySkip},
         {"skip if close < ta.sma(close, 25) on 1h"},
         kHourlySkip + " → skip if close < ta.sma(close, 25) on 1h"},
        {kHourly,
         "every 4 hrs",
         {"rebalance hourly"},
         {"rebalance every 4h"},
         "rebalance hourly → every 4h"},
        {kMean,
         "exit after a day",
         {"exit after 10 days"},
         {"exit after 1 day"},
         "exit after 10 days → 1 day"},
        {kDips,
         "hold 5 and exit after 48 hrs",
         {"pick top 4", "exit after 36 hours"},
         {"pick top 5", "exit after 48 hours"},
         "pick top 4 → top 5; exit after 36 hours → 48 hours"},
        {kHourly,
         "set the stpo to 3 ATR",
         {kHourlyStop},
         {"stop 3 * ta.atr(14) on 1h"},
         "stop 2 × ATR → 3 × ATR"},
        {kHourly,
         "rebalence every six hours",
         {"rebalance hourly"},
         {"rebalance every 6h"},
         "rebalance hourly → every 6h"},
        {kDips,
         "targte 5 atr",
         {"target 4 * ta.atr(14) on 1h"},
         {"target 5 * ta.atr(14) on 1h"},
         "target 4 × ATR → 5 × ATR"},
        {kSlow,
         "lookbak 240",
         {slowLookback},
         {"input lookback = 240 (72..720)"},
         "input lookback 336 (72..720) → 240 (72..720)"},
        {kHourly, "pikc 4", {"pick top 3"}, {"pick top 4"}, "pick top 3 → top 4"},
        {kHourly,
         "trial by 1 atr",
         {},
         {"trail after 2 atr by 1 atr"},
         "added trail after 2 atr by 1 atr"},
    });
}

// Halve, double, one more, a share and an amount after a verb that moves the value: reckoned
// from the line's own value; a value the words give with a way ("a bit tighter, like 1.5") goes
// that way or is asked about.
TEST_F(ChangeValues, RelativeChangesAreReckonedFromTheLinesOwnValue) {
    const QString rsiExit = QStringLiteral("exit if ta.rsi(close, 14) > 70 on 1h");
    expectEach({
        {kMean,
         "halve the stop",
         {"stop 3 * ta.atr(14) on 1d"},
         {"stop 1.5 * ta.atr(14) on 1d"},
         "stop 3 × ATR → 1.5 × ATR"},
        {kHourly, "one more pick", {"pick top 3"}, {"pick top 4"}, "pick top 3 → top 4"},
        {kSlow,
         "double the lookback",
         {"input lookback = 336 (72..720)"},
         {"input lookback = 672 (72..720)"},
         "input lookback 336 (72..720) → 672 (72..720)"},
        {kMean, "one fewer pick", {"pick top 4"}, {"pick top 3"}, "pick top 4 → top 3"},
        {kHourly, "two more picks", {"pick top 3"}, {"pick top 5"}, "pick top 3 → top 5"},
        {kDips, "increase the cap by 5000", {"cap 20000"}, {"cap 25000"}, "cap 20000 → 25000"},
        {kHourly,
         "lower the stop by 0.5 ATR",
         {kHourlyStop},
         {"stop 1.5 * ta.atr(14) on 1h"},
         "stop 2 × ATR → 1.5 × ATR"},
        {kSlow,
         "lengthen the lookback by 24",
         {"input lookback = 336 (72..720)"},
         {"input lookback = 360 (72..720)"},
         "input lookback 336 (72..720) → 360 (72..720)"},
        {kDips, "raise the cap by 10%", {"cap 20000"}, {"cap 22000"}, "cap 20000 → 22000"},
        {kTrend,
         "make the target 50% wider",
         {"target 6 * ta.atr(14) on 1d"},
         {"target 9 * ta.atr(14) on 1d"},
         "target 6 × ATR → 9 × ATR"},
        {kHourly,
         "tighten the stop by 20%",
         {kHourlyStop},
         {"stop 1.6 * ta.atr(14) on 1h"},
         "stop 2 × ATR → 1.6 × ATR"},
        {kTrend,
         "lower the kill switch by 5",
         {"kill at drawdown 15%"},
         {"kill at drawdown 10%"},
         "kill at drawdown 15% → 10%"},
        {kDips,
         "extend the exit by 12 hours",
         {"exit after 36 hours"},
         {"exit after 48 hours"},
         "exit after 36 hours → 48 hours"},
        {kHourly,
         "double the SMA length in the skip rule",
         {kHourlySkip},
         {"skip if close < ta.sma(close, 40) on 1h"},
         kHourlySkip + " → skip if close < ta.sma(close, 40) on 1h"},
        {kRsi,
         "halve the RSI exit level",
         {rsiExit},
         {"exit if ta.rsi(close, 14) > 35 on 1h"},
         rsiExit + " → exit if ta.rsi(close, 14) > 35 on 1h"},
        {kHourly,
         "make the stop a little wider, say 3 ATR",
         {kHourlyStop},
         {"stop 3 * ta.atr(14) on 1h"},
         "stop 2 × ATR → 3 × ATR"},
        // What the line's value cannot give, or words that go the other way: asked about.
        {kHourly,
         "halve the picks",
         {},
         {},
         "the pick `pick top 3` cannot be 1.5: pick top takes a whole number from 1 to 10"},
        {kTrend,
         "raise the kill switch by 5%",
         {},
         {},
         "the kill switch `kill at drawdown 15%`: it is a percentage itself, so \"raise by 5%\" "
         "could be a share of it or points of it: say the new value"},
        {kDips,
         "extend the exit by a day",
         {},
         {},
         "the exit after `exit after 36 hours`: it is 36 hours now, and \"extend by 1 day\" is in "
         "another unit: say the new value"},
        {kHourly,
         "a bit tighter stop, like 3 ATR",
         {},
         {},
         "the stop `stop 2 * ta.atr(14) on 1h` is 2 ATR now, and 3 ATR is more than that, not "
         "less"},
        {kSlow,
         "raise the lookback to 100",
         {},
         {},
         "the input `input lookback = 336 (72..720)` is 336 now, and 100 is less than that, not "
         "more"},
        {kHourly, "double the trail", {}, {}, "it has no trail"},
    });
}

// A number keeps its sign; a value a line cannot take, alone or beside another line, is named
// with why, and nothing changes.
TEST_F(ChangeValues, SignsAndValuesALineCannotTake) {
    const QString stop = QStringLiteral("the stop `stop 2 * ta.atr(14) on 1h` cannot be ");
    const QString distance = QStringLiteral(": a stop is a distance from the entry, more than 0");
    expectEach({
        {kHourly, "stop at -2 ATR", {}, {}, stop + "-2 ATR" + distance},
        {kHourly, "stop at minus 2 ATR", {}, {}, stop + "-2 ATR" + distance},
        {kHourly, "set the stop to -3", {}, {}, stop + "-3" + distance},
        {kDips,
         "target negative 4 ATR",
         {},
         {},
         "the target `target 4 * ta.atr(14) on 1h` cannot be -4 ATR: a target is a distance from "
         "the entry, more than 0"},
        {kDips,
         "pick top -2",
         {},
         {},
         "the pick `pick top 4` cannot be -2: pick top takes a whole number from 1 to 10"},
        {kTrend,
         "kill at minus fifteen percent",
         {},
         {},
         "the kill switch `kill at drawdown 15%` cannot be -15%: kill at drawdown takes 1% to 90%"},
        {kSlow,
         "set the lookback to 1000",
         {},
         {},
         "the input `input lookback = 336 (72..720)` cannot take 1000: its range is 72 to 720"},
        {kDips,
         "exit after 2000 hours",
         {},
         {},
         "the exit after `exit after 36 hours` cannot be 2000 hours: exit after takes a whole "
         "number from 1 to 1,000"},
        {kHourly,
         "hold three thousand",
         {},
         {},
         "the pick `pick top 3` cannot be 3000: pick top takes a whole number from 1 to 10"},
        {kHourly,
         "rebalance every 5 hours",
         {},
         {},
         "the rebalance `rebalance hourly` cannot be set to 5 hours: a rebalance runs hourly, "
         "every 2, 3, 4, 6, 8 or 12 hours, daily or weekly"},
        {kHourly,
         "keep while rank <= 2",
         {},
         {},
         "`keep while rank <= 2` would be less than `pick top 3`: the keep rule ranks at least as "
         "far as the pick"},
        {kHourly,
         "pick 6",
         {},
         {},
         "`keep while rank <= 5` would be less than `pick top 6`: the keep rule ranks at least as "
         "far as the pick"},
        {kHourly,
         "set the stop to 3 target 6",
         {},
         {},
         "a target of 6 needs its unit: say \"6 ATR\" or \"6%\""},
        // Where the line takes it: a negative level, and the pick beside the keep rule it needs.
        {kDips,
         "change the -5 in the skip rule to -3",
         {"skip if ta.roc(close, 24) < -5"},
         {"skip if ta.roc(close, 24) < -3"},
         "skip if ta.roc(close, 24) < -5 → skip if ta.roc(close, 24) < -3"},
        {kDips,
         "skip when the ROC is below minus eight",
         {"skip if ta.roc(close, 24) < -5"},
         {"skip if ta.roc(close, 24) < -8"},
         "skip if ta.roc(close, 24) < -5 → skip if ta.roc(close, 24) < -8"},
        {kHourly,
         "pick 6 and keep the top 8",
         {"pick top 3", "keep while rank <= 5"},
         {"pick top 6", "keep while rank <= 8"},
         "pick top 3 → top 6; keep while rank <= 5 → 8"},
    });
}

// A study in place of another keeps the line's arguments (its inputs too), its place and its sign
// where the two are moving averages; a score by another indicator says which input it leaves;
// a study, line or value the text does not have is named back.
TEST_F(ChangeValues, AStudyInPlaceOfAnotherAndWhatTheTextLacks) {
    const QString emaScore =
        QStringLiteral("score (ta.ema(close, length) - close) / ta.ema(close, length)");
    expectEach({
        {kMean,
         "use an EMA for the mean instead of the SMA",
         {kMeanScore},
         {emaScore},
         kMeanScore + " → " + emaScore},
        {kMean, "use an EMA for the mean", {kMeanScore}, {emaScore}, kMeanScore + " → " + emaScore},
        {kMean,
         "switch the score from SMA to EMA",
         {kMeanScore},
         {emaScore},
         kMeanScore + " → " + emaScore},
        {kHourly,
         "swap the SMA in the skip rule for an EMA",
         {kHourlySkip},
         {"skip if close < ta.ema(close, 20) on 1h"},
         kHourlySkip + " → skip if close < ta.ema(close, 20) on 1h"},
        {kHourly,
         "use a WMA instead of the SMA in both the skip and the exit rule",
         {kHourlySkip, kHourlyExit},
         {"skip if close < ta.wma(close, 20) on 1h", "exit if close < ta.wma(close, 20) on 1h"},
         kHourlySkip + " → skip if close < ta.wma(close, 20) on 1h; " + kHourlyExit +
             " → exit if close < ta.wma(close, 20) on 1h"},
        {kHourly,
         "replace the SMA with a hull moving average in the exit rule",
         {kHourlyExit},
         {"exit if close < ta.hma(close, 20) on 1h"},
         kHourlyExit + " → exit if close < ta.hma(close, 20) on 1h"},
        {kHourly,
         "use a 30 period EMA in the skip rule",
         {kHourlySkip},
         {"skip if close < ta.ema(close, 30) on 1h"},
         kHourlySkip + " → skip if close < ta.ema(close, 30) on 1h"},
        {kSlow,
         "rank by RSI",
         {"score ta.roc(close, lookback)"},
         {"score ta.rsi(close, 14)"},
         "score ta.roc(close, lookback) → score ta.rsi(close, 14)",
         "The input `lookback` is no longer used by any line."},
        {kHourly, "scrap the filter", {kHourlySkip}, {}, "removed " + kHourlySkip},
        {kDips, "ditch the target", {"target 4 * ta.atr(14) on 1h"}, {}, "removed target 4 × ATR"},
        // What the text does not have, named back.
        {kSlow,
         "change the RSI to 80",
         {},
         {},
         "no line uses RSI, so there is no RSI to set to 80"},
        {kHourly,
         "set the MACD to 12",
         {},
         {},
         "no line uses MACD, so there is no MACD to set to 12"},
        {kMean,
         "use RSI instead of the SMA",
         {},
         {},
         "the score `" + kMeanScore +
             "` uses the SMA inside its expression, and the RSI cannot take its place there: "
             "write the line you want between backticks"},
        {kHourly,
         "use EMA instead of SMA",
         {},
         {},
         "SMA stands in 2 lines, `" + kHourlySkip + "` and `" + kHourlyExit + "`: say which"},
        {kTrend,
         "change the target to 4 ATR instead of 5",
         {},
         {},
         "the target `target 6 * ta.atr(14) on 1d` has no 5"},
        {kHourly, "tighten the trail to 1 ATR", {}, {}, "it has no trail"},
    });
}

}  // namespace chat_change_values_test
}  // namespace pm::app::strategy
