#pragma once

// The assistant's change requests judged by their values, against the local model server and the
// local floor server: the strategies a trader has in the editor, an ask with the card's whole diff
// and the reply it wants, and the fixture that sends each in a chat of its own.

#include <gtest/gtest.h>

#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/editor/strategy_diff.h"
#include "chat_fixture.h"
#include "model_server/change_source.h"
#include "model_server/editor_strategies.h"
#include "model_server/strategy_lines.h"

namespace pm::app::strategy {
namespace chat_change_values_test {

using namespace test::editor_strategies;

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
// The assistant's basket with a resize rule and a weekly rebalance.
const QString kBasket = QStringLiteral(
    "strategy \"Equal basket\"\n"
    "universe agri, devTools, frameworks, indices, languages, runtimes, ETH, GLD\n"
    "input lookback = 168 (24..720)\nscore -ta.stdev(ta.roc(close, 1), lookback)\npick top 5\n"
    "weight equal\nrebalance weekly on monday at 00:00 UTC\nresize when off by 10%\n"
    "stop 4 * ta.atr(14) on 1d\nkill at drawdown 20%\n");

struct Ask {
    QString text;  // the editor's strategy
    QString ask;
    // The card's diff against the editor's text: its removed and its added lines, in order.
    // Both empty: no proposal.
    QStringList removed, added;
    // With a proposal, how the reply names the diff ("Changed in …: <named>."); without, what it
    // says it could not place ("…, so I changed nothing: <named>."), or "has that already: <the
    // lines>" where the text has what the words ask for.
    QString named;
    QString note = {};  // a sentence of the reply after "Every other line is as it was."
};

using test::diffOf;

class ChangeValues : public test::ChatOnTheFloor {
  protected:
    void expectEach(const std::vector<Ask>& asks) {
        for (const Ask& c : asks) {
            SCOPED_TRACE(c.ask.toStdString());
            const auto answer = answerOnItsOwn(c.text, c.ask);
            ASSERT_TRUE(answer);
            const auto& [proposals, reply] = *answer;
            const QString name = *models::nameOf(c.text);
            if (c.removed.isEmpty() && c.added.isEmpty() && c.named.startsWith(u"has that")) {
                EXPECT_TRUE(proposals.empty()) << proposals.front()->text.toStdString();
                EXPECT_EQ(reply, QStringLiteral("Your %1 in the editor %2. What should change?")
                                     .arg(name, c.named));
                continue;
            }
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

}  // namespace chat_change_values_test
}  // namespace pm::app::strategy
