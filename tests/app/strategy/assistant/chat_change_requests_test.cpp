// The assistant's change requests against the local model server and the local floor server:
// each ask in a chat of its own on a strategy in the editor, the card's diff against the
// editor's text, and what the reply says of it.

#include "app/strategy/assistant/chat_session.h"

#include <gtest/gtest.h>

#include "app/strategy/editor/strategy_diff.h"
#include "chat_fixture.h"
#include "model_server/change_source.h"
#include "model_server/editor_strategies.h"
#include "model_server/strategy_lines.h"

#include <QRegularExpression>

namespace pm::app::strategy {
namespace chat_change_test {

using test::runTask;
using namespace std::chrono_literals;

// A strategy with a line of every kind a trader names, two skip rules among them, a comment and
// blank lines.
const QString kEveryRule = QStringLiteral(
    "strategy \"Every rule\"\ncap 20000\nuniverse crypto, indices\n\n"
    "input lookback = 24 (2..720)\n\n"
    "skip if close < ta.sma(close, 20) on 1d\nskip if ta.rsi(close, 14) > 80\n"
    "score ta.roc(close, lookback) on 1h\npick top 3\nweight equal\nrebalance every 4h\n"
    "keep while rank <= 5\n\n"
    "exit if ta.rsi(close, 14) > 70 on 1h # take the pop\nexit after 10 days\n"
    "stop 2 * ta.atr(14) on 1d\ntarget 4 * ta.atr(14) on 1d\ntrail after 2 atr by 1 atr\n"
    "after exit wait 2 rebalances\nkill at drawdown 15%\n");
// The trader's own strategy with a comment and blank lines.
const QString kSlowMomentum = QStringLiteral(
    "strategy \"Slow momentum\"\nuniverse all\n\ninput lookback = 336 (72..720)\n\n"
    "score ta.roc(close, lookback)\npick top 2\nweight equal\nrebalance every 4h\n"
    "keep while rank <= 5\n\nstop 3 * ta.atr(14) on 1d # room to breathe\n"
    "target 6 * ta.atr(14) on 1d\nkill at drawdown 15%\n");
// The three starters as a new trader first asked about them.
const QString kDailyTrend = QStringLiteral(
    "strategy \"Daily trend\"\nuniverse all\nskip if close < ta.sma(close, 20) on 1d\n"
    "score ta.roc(close, 5) on 1d\npick top 4\nrebalance daily at 00:05 UTC\n"
    "exit after 10 days\n");
const QString kRsiRebound = QStringLiteral(
    "strategy \"RSI rebound\"\nuniverse all\nscore ta.rsi(close, 14) ascending on 1h\n"
    "pick top 5\nrebalance every 4h\nexit if ta.rsi(close, 14) > 70 on 1h\n"
    "stop 2 * ta.atr(14) on 1h\nkill at drawdown 10%\n");
const QString kHourlyMomentum = QStringLiteral(
    "strategy \"Hourly momentum\"\nuniverse all\nscore close - close[1] on 1h\npick top 3\n"
    "rebalance hourly\nexit if close < ta.sma(close, 20) on 1h\nstop 2 * ta.atr(14) on 1h\n");

struct ChangeCase {
    QString text;  // the editor's strategy
    QString ask;
    // The one line each way of the card's diff (removed empty: a line added; added empty: one
    // removed), and how the reply names that change. Both lines empty: no proposal, and `named`
    // is what the reply says it could not map, or the line it found as asked for already ("has
    // that already: …"), which needs no backtest.
    QString removed, added;
    QString named;
};

using test::diffOf;

class ChangeRequests : public test::ChatOnTheFloor {
  protected:
    // Each ask in a chat of its own on its strategy in the editor: the card's diff against the
    // editor's text holds exactly the line named, and the reply names that change and no other;
    // an ask it cannot map proposes nothing and says what it could not map and what it can
    // change.
    void expectEach(const std::vector<ChangeCase>& cases) {
        for (const ChangeCase& c : cases) {
            SCOPED_TRACE(c.ask.toStdString());
            const auto answer = answerOnItsOwn(c.text, c.ask);
            ASSERT_TRUE(answer);
            const auto& [proposals, reply] = *answer;
            if (c.removed.isEmpty() && c.added.isEmpty()) {
                EXPECT_TRUE(proposals.empty()) << proposals.front()->text.toStdString();
                EXPECT_TRUE(reply.contains(c.named)) << reply.toStdString();
                EXPECT_FALSE(reply.contains("Changed")) << reply.toStdString();
                if (!c.named.contains("has that already")) {
                    EXPECT_TRUE(reply.startsWith("I could not tell which line"))
                        << reply.toStdString();
                    EXPECT_TRUE(reply.contains("I can change any of its lines: "))
                        << reply.toStdString();
                }
                continue;
            }
            ASSERT_EQ(proposals.size(), 1u) << reply.toStdString();
            EXPECT_EQ(proposals.front()->base, c.text);
            const auto [removed, added] = diffOf(*proposals.front());
            EXPECT_EQ(removed, c.removed.isEmpty() ? QStringList{} : QStringList{c.removed});
            EXPECT_EQ(added, c.added.isEmpty() ? QStringList{} : QStringList{c.added});
            EXPECT_TRUE(reply.startsWith(
                QStringLiteral("Changed in your %1 in the editor: %2. Every other line is as it "
                               "was. ")
                    .arg(*models::nameOf(c.text), c.named)))
                << reply.toStdString();
            ASSERT_TRUE(proposals.front()->backtest) << "the change was backtested";
        }
    }
};

TEST_F(ChangeRequests, TheSkipScoreExitAndInputLinesByTheirKindStudyOrNumber) {
    const QString skipSma = QStringLiteral("skip if close < ta.sma(close, 20) on 1d");
    const QString skipRsi = QStringLiteral("skip if ta.rsi(close, 14) > 80");
    const QString exitRsi = QStringLiteral("exit if ta.rsi(close, 14) > 70 on 1h");
    const QString pop = QStringLiteral(" # take the pop");
    const QString score = QStringLiteral("score ta.roc(close, lookback) on 1h");
    const QString input = QStringLiteral("input lookback = 24 (2..720)");
    const auto to = [](const QString& was, const QString& is) { return was + " → " + is; };
    expectEach({
        {kEveryRule,
         "Change the SMA length in the skip rule from 20 to 50. Keep everything "
         "else the same.",
         skipSma, "skip if close < ta.sma(close, 50) on 1d",
         to(skipSma, "skip if close < ta.sma(close, 50) on 1d")},
        {kEveryRule, "Skip when the RSI is above 85 instead of 80", skipRsi,
         "skip if ta.rsi(close, 14) > 85", to(skipRsi, "skip if ta.rsi(close, 14) > 85")},
        {kEveryRule, "Use a 30-day SMA in the skip rule", skipSma,
         "skip if close < ta.sma(close, 30) on 1d",
         to(skipSma, "skip if close < ta.sma(close, 30) on 1d")},
        {kEveryRule, "Remove the RSI skip rule", skipRsi, {}, "removed " + skipRsi},
        {kEveryRule, "Exit when the RSI is above 75 instead of 70", exitRsi + pop,
         "exit if ta.rsi(close, 14) > 75 on 1h" + pop,
         to(exitRsi, "exit if ta.rsi(close, 14) > 75 on 1h")},
        {kEveryRule, "Set the RSI length in the exit rule to 10", exitRsi + pop,
         "exit if ta.rsi(close, 10) > 70 on 1h" + pop,
         to(exitRsi, "exit if ta.rsi(close, 10) > 70 on 1h")},
        {kEveryRule, "Change the exit from 10 days to 5 days.", "exit after 10 days",
         "exit after 5 days", "exit after 10 days → 5 days"},
        {kEveryRule, "Change the exit after to 36 hours", "exit after 10 days",
         "exit after 36 hours", "exit after 10 days → 36 hours"},
        {kEveryRule, "Change the lookback from 24 to 48", input, "input lookback = 48 (2..720)",
         "input lookback 24 (2..720) → 48 (2..720)"},
        {kEveryRule, "Change the ROC lookback in the score to 72", input,
         "input lookback = 72 (2..720)", "input lookback 24 (2..720) → 72 (2..720)"},
        {kEveryRule, "Rank by the lowest score instead", score,
         "score ta.roc(close, lookback) ascending on 1h",
         to(score, "score ta.roc(close, lookback) ascending on 1h")},
        {kEveryRule, "Score by RSI instead", score, "score ta.rsi(close, 14) on 1h",
         to(score, "score ta.rsi(close, 14) on 1h")},
        // What it cannot map: nothing proposed, and the reply says why.
        {kEveryRule,
         "Change the SMA length in the score to 50",
         {},
         {},
         "`score ta.roc(close, lookback) on 1h` uses no SMA"},
        {kEveryRule,
         "Change the 30 in the skip rule to 40",
         {},
         {},
         "its 2 lines of the skip rule, `skip if close < ta.sma(close, 20) on 1d` and `skip if "
         "ta.rsi(close, 14) > 80`, have no 30"},
        {kEveryRule,
         "Change the RSI length to 10",
         {},
         {},
         "RSI stands in 2 lines, `skip if ta.rsi(close, 14) > 80` and `exit if ta.rsi(close, 14) > "
         "70 on 1h`: say which"},
        {kEveryRule, "Change the EMA length to 10", {}, {}, "no line uses EMA"},
        {kEveryRule, "Change the exit", {}, {}, "it has an exit rule and an exit after; say which"},
        {kSlowMomentum, "Change it so that it wins more", {}, {}, "changes, so I changed nothing"},
    });
}

TEST_F(ChangeRequests, TheRankingSizingScheduleAndProtectionLinesKeepWhatTheyDoNotSpeakOf) {
    const QString stop = QStringLiteral("stop 2 * ta.atr(14) on 1d");
    const QString trail = QStringLiteral("trail after 2 atr by 1 atr");
    expectEach({
        {kEveryRule, "Change pick top 3 to pick top 2. Nothing else.", "pick top 3", "pick top 2",
         "pick top 3 → top 2"},
        {kEveryRule, "Use 4 picks", "pick top 3", "pick top 4", "pick top 3 → top 4"},
        {kSlowMomentum, "Make it hold 3 instead of 2", "pick top 2", "pick top 3",
         "pick top 2 → top 3"},
        {kEveryRule, "Rebalance daily instead of every 4 hours", "rebalance every 4h",
         "rebalance daily at 00:00 UTC", "rebalance every 4h → daily at 00:00 UTC"},
        {kEveryRule, "Change the schedule to every 8 hours", "rebalance every 4h",
         "rebalance every 8h", "rebalance every 4h → every 8h"},
        {kEveryRule, "Risk at most 1% per position instead of equal weights", "weight equal",
         "size risk 1% per position", "weight equal → size risk 1% per position"},
        {kEveryRule, "Switch the universe to crypto", "universe crypto, indices", "universe crypto",
         "universe crypto, indices → crypto"},
        {kEveryRule, "Change the stop to 3 ATR", stop, "stop 3 * ta.atr(14) on 1d",
         "stop 2 × ATR → 3 × ATR"},
        {kEveryRule, "Set the ATR length of the stop to 20", stop, "stop 2 * ta.atr(20) on 1d",
         "stop 2 * ta.atr(14) on 1d → 2 * ta.atr(20) on 1d"},
        {kEveryRule, "Use a 5% stop", stop, "stop 0.05 * close on 1d",
         "stop 2 * ta.atr(14) on 1d → 0.05 * close on 1d"},
        {kSlowMomentum, "Keep everything else, but change the stop to 2 ATR instead of 3",
         "stop 3 * ta.atr(14) on 1d # room to breathe",
         "stop 2 * ta.atr(14) on 1d # room to breathe", "stop 3 × ATR → 2 × ATR"},
        {kEveryRule, "Change the target from 4 ATR to 6 ATR", "target 4 * ta.atr(14) on 1d",
         "target 6 * ta.atr(14) on 1d", "target 4 × ATR → 6 × ATR"},
        {kEveryRule, "Trail by 0.5 ATR instead", trail, "trail after 2 atr by 0.5 atr",
         "trail after 2 atr by 1 atr → after 2 atr by 0.5 atr"},
        {kEveryRule, "Change the 2 in the trail to 3", trail, "trail after 3 atr by 1 atr",
         "trail after 2 atr by 1 atr → after 3 atr by 1 atr"},
        {kEveryRule, "Remove the trail", trail, {}, "removed " + trail},
        {kEveryRule, "Lower the kill switch to 10%", "kill at drawdown 15%", "kill at drawdown 10%",
         "kill at drawdown 15% → 10%"},
        {kEveryRule, "Change the cap to 5,000", "cap 20000", "cap 5000", "cap 20000 → 5000"},
        {kEveryRule, "Change the keep rule to rank 8", "keep while rank <= 5",
         "keep while rank <= 8", "keep while rank <= 5 → 8"},
        {kEveryRule, "Change the wait after an exit to 3 rebalances",
         "after exit wait 2 rebalances", "after exit wait 3 rebalances",
         "after exit wait 2 rebalances → 3 rebalances"},
        {kEveryRule, "Rename it to \"Fast lane\"", "strategy \"Every rule\"",
         "strategy \"Fast lane\"", "name \"Every rule\" → \"Fast lane\""},
    });
}

// The asks of a new trader on the three starters, on copies of those texts as they were when the
// trader asked, then a number of each line of each starter the floor serves now, named by its
// line's kind.
TEST_F(ChangeRequests, TheStartersLinesByWhatATraderCallsThem) {
    const QString skip = QStringLiteral("skip if close < ta.sma(close, 20) on 1d");
    const QString skipped = QStringLiteral("skip if close < ta.sma(close, 50) on 1d");
    const QString exitRsi = QStringLiteral("exit if ta.rsi(close, 14) > 70 on 1h");
    const QString rsiScore = QStringLiteral("score ta.rsi(close, 14) ascending on 1h");
    const QString exitSma = QStringLiteral("exit if close < ta.sma(close, 20) on 1h");
    std::vector<ChangeCase> cases{
        {kDailyTrend,
         "Change the SMA length in the skip rule from 20 to 50. Keep everything "
         "else the same.",
         skip, skipped, skip + " → " + skipped},
        {kDailyTrend, "Change pick top 4 to pick top 2. Nothing else.", "pick top 4", "pick top 2",
         "pick top 4 → top 2"},
        {kDailyTrend, "Change the exit from 10 days to 5 days.", "exit after 10 days",
         "exit after 5 days", "exit after 10 days → 5 days"},
        {kDailyTrend, "Change exit after 10 days to exit after 5 days.", "exit after 10 days",
         "exit after 5 days", "exit after 10 days → 5 days"},
        {kDailyTrend, "Change the 20 in the skip rule to 50.", skip, skipped,
         skip + " → " + skipped},
        {kDailyTrend, "Change the exit to 15 days", "exit after 10 days", "exit after 15 days",
         "exit after 10 days → 15 days"},
        {kDailyTrend, "Change the lookback from 5 to 10", "score ta.roc(close, 5) on 1d",
         "score ta.roc(close, 10) on 1d",
         "score ta.roc(close, 5) on 1d → score ta.roc(close, 10) on 1d"},
        {kRsiRebound, "Change RSI above 70 -> 75 in the exit rule", exitRsi,
         "exit if ta.rsi(close, 14) > 75 on 1h",
         exitRsi + " → exit if ta.rsi(close, 14) > 75 on 1h"},
        {kRsiRebound, "Use an RSI length of 10 in the score", rsiScore,
         "score ta.rsi(close, 10) ascending on 1h",
         rsiScore + " → score ta.rsi(close, 10) ascending on 1h"},
        {kRsiRebound, "Rank by CCI instead", rsiScore, "score ta.cci(close, 20) ascending on 1h",
         rsiScore + " → score ta.cci(close, 20) ascending on 1h"},
        {kHourlyMomentum, "Change the SMA in the exit rule to 50", exitSma,
         "exit if close < ta.sma(close, 50) on 1h",
         exitSma + " → exit if close < ta.sma(close, 50) on 1h"},
    };
    expectEach(cases);
}

// Each starter the floor serves now, whatever its lines: the first number of each line that
// holds it once, where no other line of that kind holds it, named by the line's kind.
TEST_F(ChangeRequests, ANumberOfEachLineOfTheFloorsStartersByItsLinesKind) {
    runTask(controller->loadTemplates(), 20s);
    ASSERT_TRUE(controller->templates());
    ASSERT_FALSE(controller->templates()->empty());
    const std::vector<std::pair<QString, QString>> kinds{{"skip if ", "skip rule"},
                                                         {"score ", "score"},
                                                         {"pick ", "pick"},
                                                         {"exit if ", "exit rule"},
                                                         {"exit after ", "exit after"},
                                                         {"stop ", "stop"},
                                                         {"target ", "target"},
                                                         {"kill at ", "kill switch"},
                                                         {"cap ", "cap"},
                                                         {"keep while ", "keep rule"},
                                                         {"trail ", "trail"}};
    const auto kindOf = [&](const QString& line) -> std::optional<std::pair<QString, QString>> {
        for (const auto& kind : kinds) {
            if (line.trimmed().startsWith(kind.first)) {
                return kind;
            }
        }
        return std::nullopt;
    };
    const auto holding = [](const QString& line, const QString& n) {
        return line.section(u'#', 0, 0)
            .count(QRegularExpression(QStringLiteral("(?<![\\w.\\[])%1(?![\\w.:])").arg(n)));
    };
    static const QRegularExpression number(
        QStringLiteral("(?<![\\w.])\\d+(?:\\.\\d+)?(?![\\w.:])"));
    std::vector<ChangeCase> cases;
    for (const api::StrategyTemplateWire& starter : *controller->templates()) {
        const QStringList lines = starter.text.split(u'\n');
        for (const QString& line : lines) {
            const auto kind = kindOf(line);
            const auto first = number.match(line.section(u'#', 0, 0));
            if (!kind || !first.hasMatch() || holding(line, first.captured(0)) != 1 ||
                std::count_if(lines.begin(), lines.end(), [&](const QString& other) {
                    return kindOf(other) == kind && holding(other, first.captured(0)) > 0;
                }) != 1) {
                continue;
            }
            const double was = first.captured(0).toDouble();
            const QString becomes = QString::number(was >= 10 ? was - 1 : was + 1, 'g', 12);
            QString changed = line;
            changed.replace(first.capturedStart(), first.capturedLength(), becomes);
            cases.push_back({starter.text,
                             QStringLiteral("Change the %1 in the %2 to %3")
                                 .arg(first.captured(0), kind->second, becomes),
                             line, changed,
                             models::describeChange(line.section(u'#', 0, 0).trimmed(),
                                                    changed.section(u'#', 0, 0).trimmed())});
        }
    }
    ASSERT_GE(cases.size(), 6u) << "a number in most lines of the starters";
    // The floor backtests 30 texts an hour for a trader.
    cases.resize(std::min<std::size_t>(cases.size(), 28));
    expectEach(cases);
}

// The floor's Hourly momentum as a trader has it now: a skip and an exit on one SMA, a keep rule.
using test::editor_strategies::kHourly;

// The words traders write for one line, whatever the verb or its spelling: a value in words, a
// time without "at", one contract out, "on the daily", the keep rule's "top 4", the two lines
// "both" names; a line the text does not have; an ask about the unsaved proposal the editor's
// text could answer; and a new strategy only where asked for, which says whose place it takes.
TEST_F(ChangeRequests, TheWordsTradersWriteNameTheLineWhateverTheVerb) {
    const QString stop = QStringLiteral("stop 2 * ta.atr(14) on 1h");
    const QString skip = QStringLiteral("skip if close < ta.sma(close, 20) on 1h");
    const QString exitSma = QStringLiteral("exit if close < ta.sma(close, 20) on 1h");
    const QString exitRsi = QStringLiteral("exit if ta.rsi(close, 14) > 70 on 1h");
    const QString daily = QStringLiteral("rebalance daily at 00:05 UTC");
    // The stop as it is already: the line found, without a backtest.
    const QString has = QStringLiteral(
        "Your Hourly momentum in the editor has that already: stop 2 × ATR. What should change?");
    expectEach({
        {kHourly, "Bump the stop to 3 ATR.", stop, "stop 3 * ta.atr(14) on 1h",
         "stop 2 × ATR → 3 × ATR"},
        {kHourly, "Move the stop to 2 ATR.", {}, {}, has},
        {kHourly, "Try a 2 ATR stop.", {}, {}, has},
        {kHourly, "Cut the pick count to 2.", "pick top 3", "pick top 2", "pick top 3 → top 2"},
        {kHourly, "Set the stop to 2 ATR", {}, {}, has},
        {kHourly, "Go with a four ATR stop", stop, "stop 4 * ta.atr(14) on 1h",
         "stop 2 × ATR → 4 × ATR"},
        {kHourly, "I'd like the stop at 2 ATR", {}, {}, has},
        {kHourly, "Could the stop be 2 ATR?", {}, {}, has},
        {kHourly, "Chnage the stop to 2 ATR.", {}, {}, has},
        {kHourly,
         "Kill at 15% drawdown.",
         {},
         "kill at drawdown 15%",
         "added kill at drawdown 15%"},
        {kHourly, "Tighten the keep rule to the top 4.", "keep while rank <= 5",
         "keep while rank <= 4", "keep while rank <= 5 → 4"},
        {kHourly, "Change the skip filter to the 50 SMA on the daily.", skip,
         "skip if close < ta.sma(close, 50) on 1d",
         skip + " → skip if close < ta.sma(close, 50) on 1d"},
        {kHourly, "Drop ETH from the universe.", "universe agri, indices, ETH, GLD",
         "universe agri, indices, GLD", "universe agri, indices, ETH, GLD → agri, indices, GLD"},
        {kDailyTrend, "Change the rebalance to 00:10 UTC.", daily, "rebalance daily at 00:10 UTC",
         "rebalance daily at 00:05 UTC → daily at 00:10 UTC"},
        {kRsiRebound, "Exit when the RSI is over seventy five", exitRsi,
         "exit if ta.rsi(close, 14) > 75 on 1h",
         exitRsi + " → exit if ta.rsi(close, 14) > 75 on 1h"},
        {kDailyTrend, "Lower the cap from 20,000 to 10,000.", {}, {}, "nothing: it has no cap."},
    });

    // "Both": each line named, once, as the card's diff holds them.
    session->clear();
    controller->edit(kHourly);
    send("Change the SMA length to 50 in both the skip and the exit rule.");
    auto proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 1u);
    const auto [removed, added] = diffOf(*proposals.back());
    EXPECT_EQ(removed, (QStringList{skip, exitSma}));
    EXPECT_EQ(added, (QStringList{"skip if close < ta.sma(close, 50) on 1h",
                                  "exit if close < ta.sma(close, 50) on 1h"}));
    EXPECT_TRUE(entriesOf<StrategyAssistantEntry>().back()->text.startsWith(
        QStringLiteral("Changed in your Hourly momentum in the editor: %1 → skip if close < "
                       "ta.sma(close, 50) on 1h; %2 → exit if close < ta.sma(close, 50) on 1h. "
                       "Every other line is as it was. ")
            .arg(skip, exitSma)))
        << entriesOf<StrategyAssistantEntry>().back()->text.toStdString();

    // A second ask is read against the unsaved proposal, and its reply says so.
    session->clear();
    controller->edit(kDailyTrend);
    send("Change the SMA length in the skip rule from 20 to 50.");
    send("Change the 20 in the skip rule to 30.");
    EXPECT_EQ(entriesOf<StrategyProposal>().size(), 1u);
    EXPECT_TRUE(entriesOf<StrategyAssistantEntry>().back()->text.startsWith(
        "I could not tell which line of my unsaved proposal on the card (Daily trend) that "
        "changes, so I changed nothing: the skip rule `skip if close < ta.sma(close, 50) on 1d` "
        "has no 20. Your text in the editor has what you name: to change it there, discard my "
        "proposal and ask again. "))
        << entriesOf<StrategyAssistantEntry>().back()->text.toStdString();

    // Asked for, a new strategy says first that it replaces the trader's.
    session->clear();
    controller->edit(kHourly);
    send("Write me a new basket strategy instead.");
    proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals.front()->base, kHourly);
    const QString reply = entriesOf<StrategyAssistantEntry>().back()->text;
    EXPECT_TRUE(reply.startsWith(
        QStringLiteral("This new strategy, %1, replaces your Hourly momentum in the editor if "
                       "you save it. ")
            .arg(*models::nameOf(proposals.front()->text))))
        << reply.toStdString();
}

// A second ask while the first proposal is open changes that proposal; its card shows it
// against the editor's text, and the reply names both lines the card's diff holds.
TEST_F(ChangeRequests, AFollowUpNamesTheOpenProposalsChangeItKeeps) {
    controller->edit(kDailyTrend);
    send("Change the exit from 10 days to 5 days.");
    send("Change pick top 4 to pick top 2.");
    const auto proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 2u);
    const auto [removed, added] = diffOf(*proposals.back());
    EXPECT_EQ(removed, (QStringList{"pick top 4", "exit after 10 days"}));
    EXPECT_EQ(added, (QStringList{"pick top 2", "exit after 5 days"}));
    EXPECT_TRUE(entriesOf<StrategyAssistantEntry>().back()->text.startsWith(
        "Changed in my unsaved proposal on the card (Daily trend): pick top 4 → top 2. My last "
        "proposal's changes to your text stay: exit after 10 days → 5 days. Every other line is "
        "as it was. "))
        << entriesOf<StrategyAssistantEntry>().back()->text.toStdString();
}

// A change the floor will not backtest, as the floor refuses it: the reply names the text, the
// change and why with the floor's limit, and the value that passes; that value, asked for, is
// backtested and proposed.
TEST_F(ChangeRequests, AChangeTheFloorRefusesToBacktestSaysWhyAndWhatPasses) {
    const auto refused = answerOnItsOwn(kDailyTrend, QStringLiteral("a 200 day SMA in the filter"));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->proposals.empty());
    EXPECT_EQ(refused->reply,
              "The floor did not backtest your Daily trend in the editor as changed (skip if close "
              "< ta.sma(close, 20) on 1d → skip if close < ta.sma(close, 200) on 1d): a backtest "
              "reads at most 120 days of bars before its span, for the lookbacks of every line, "
              "and `skip if close < ta.sma(close, 200) on 1d` would read 201 days "
              "(lookbackTooLong). With 119 in place of 200 it passes, for example \"change the 200 "
              "in the skip rule to 119\". I proposed nothing. How should it go?");
    QString longer = kDailyTrend;
    longer.replace("ta.sma(close, 20)", "ta.sma(close, 200)");
    const auto passing =
        answerOnItsOwn(longer, QStringLiteral("change the 200 in the skip rule to 119"));
    ASSERT_TRUE(passing);
    ASSERT_EQ(passing->proposals.size(), 1u) << passing->reply.toStdString();
    EXPECT_TRUE(passing->proposals.front()->backtest) << "the floor backtested it";
    EXPECT_EQ(diffOf(*passing->proposals.front()).second,
              QStringList{"skip if close < ta.sma(close, 119) on 1d"});
}

}  // namespace chat_change_test
}  // namespace pm::app::strategy
