// The texts and choices of the chat's entry views: tool lines by outcome, usage lines and their
// hover, and a proposal card's title and actions by the proposal's and the bot's state.

#include "app/strategy/assistant/chat_entry_texts.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {
namespace chat_entry_texts_test {

// Both members are shared by every case: the expected strings below are English, so the texts and
// the number format have to stay in English together.
class ChatEntryTexts : public ::testing::Test {
  protected:
    const i18n::Translations texts;
    const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
};

// Sets the two returns and nothing else, so a report from here has no kill day and is not marked
// as simulated; a case that needs either sets it on a copy.
api::BacktestReportWire reportOf(double earlier, double heldBack) {
    api::BacktestReportWire report;
    report.earlier.returnPercent = earlier;
    report.heldBack.returnPercent = heldBack;
    return report;
}

// The tool is optional because a call can name a tool that does not exist. Such a result is passed
// as nullopt, and its line reads "A ? call did not go through".
StrategyToolResult resultOf(std::optional<StrategyTool> tool, bool ok) {
    StrategyToolResult result;
    result.tool = tool;
    result.ok = ok;
    return result;
}

// Text and icon are checked from the same result, because they can disagree: a backtest marked ok
// but without a report reads as a failed call and still keeps the backtest icon.
TEST_F(ChatEntryTexts, ToolLineTextsByOutcome) {
    // Taken from the formatter, so the expected strings hold whichever character it uses for
    // negative numbers.
    const QString minus = fmt.minusSign();
    // Noon in local time, turned into milliseconds and back with toLocalTime(), so the expected
    // day is 9 March in whatever time zone the test runs.
    const std::int64_t killedAt = QDateTime(QDate(2026, 3, 9), QTime(12, 0)).toMSecsSinceEpoch();
    const QString killDay = fmt.dayMonth(QDateTime::fromMSecsSinceEpoch(killedAt).toLocalTime());

    StrategyToolResult contracts = resultOf(StrategyTool::listContracts, true);
    // Four digits, so that the thousands separator shows: 1234 becomes "1,234".
    contracts.count = 1234;
    // The count is left unset here, and the line is expected to show 0 in its place.
    StrategyToolResult noCount = resultOf(StrategyTool::listContracts, true);
    StrategyToolResult checked = resultOf(StrategyTool::checkStrategy, true);
    checked.name = "Momentum";
    StrategyToolResult backtest = resultOf(StrategyTool::backtest, true);
    // Returns are shown with one decimal and a sign on gains too: 12.345 becomes +12.3%, and -3.21
    // becomes the minus sign followed by 3.2%.
    backtest.backtest = reportOf(12.345, -3.21);
    // A copy of the same report, so the different sentence comes from the swept flag alone. It
    // leaves out the +12.3% of the earlier history.
    StrategyToolResult swept = backtest;
    swept.swept = true;
    StrategyToolResult killedSimulated = backtest;
    // With both marks set, the kill day has to come before the simulated note; the next result
    // sets the second mark alone to show that neither depends on the other.
    killedSimulated.backtest->killedAtMs = killedAt;
    killedSimulated.backtest->simulated = true;
    StrategyToolResult simulatedOnly = backtest;
    simulatedOnly.backtest->simulated = true;
    // Marked ok, but with no report to take returns from.
    StrategyToolResult noReport = resultOf(StrategyTool::backtest, true);
    StrategyToolResult explained = resultOf(StrategyTool::explainTrade, true);
    explained.symbol = "CLD";
    StrategyToolResult today = resultOf(StrategyTool::botReport, true);
    today.period = "today";
    StrategyToolResult week = resultOf(StrategyTool::botReport, true);
    week.period = "week";
    StrategyToolResult sinceVersion = resultOf(StrategyTool::botReport, true);
    sinceVersion.period = "version";

    struct Case {
        const char* name;
        StrategyToolResult result;
        QString text;
        ToolLineIcon icon;
    };
    // A failed check has a sentence of its own, since finding errors is an answer; the other
    // failures share one sentence with the tool's name in it. Failures come first in the table,
    // then the tools that went through.
    const Case cases[] = {
        {"check with errors", resultOf(StrategyTool::checkStrategy, false),
         "Checked the strategy and found errors", ToolLineIcon::failed},
        {"another tool failed", resultOf(StrategyTool::explainTrade, false),
         "A explain_trade call did not go through", ToolLineIcon::failed},
        {"no such tool", resultOf(std::nullopt, false), "A ? call did not go through",
         ToolLineIcon::failed},
        {"contracts", contracts, "Read the list of contracts (1,234)", ToolLineIcon::listContracts},
        {"contracts without a count", noCount, "Read the list of contracts (0)",
         ToolLineIcon::listContracts},
        {"check", checked, "Checked \"Momentum\": no errors", ToolLineIcon::checkStrategy},
        {"check without a name", resultOf(StrategyTool::checkStrategy, true),
         "Checked \"\": no errors", ToolLineIcon::checkStrategy},
        {"backtest", backtest,
         "Backtested: +12.3% over the earlier history, " + minus + "3.2% over the last 14 days",
         ToolLineIcon::backtest},
        {"swept backtest names only the held-back return", swept,
         "Backtested several settings: the best made " + minus + "3.2% over the last 14 days",
         ToolLineIcon::backtest},
        {"kill switch, then simulated", killedSimulated,
         "Backtested: +12.3% over the earlier history, " + minus +
             "3.2% over the last 14 days (kill switch on " + killDay + ") (simulated history)",
         ToolLineIcon::backtest},
        {"simulated only", simulatedOnly,
         "Backtested: +12.3% over the earlier history, " + minus +
             "3.2% over the last 14 days (simulated history)",
         ToolLineIcon::backtest},
        {"backtest without a report keeps its icon", noReport, "A backtest call did not go through",
         ToolLineIcon::backtest},
        {"explain", explained, "Looked at why your bot traded CLD", ToolLineIcon::explainTrade},
        {"report today", today, "Read today's report", ToolLineIcon::botReport},
        {"report week", week, "Read the last 7 days' report", ToolLineIcon::botReport},
        {"report since a version", sinceVersion, "Read the report since a version",
         ToolLineIcon::botReport},
    };
    for (const Case& c : cases) {
        // Non-fatal checks with the case's name in the message, so one wrong line does not hide
        // the results of the cases after it.
        EXPECT_EQ(toolLineText(texts, fmt, c.result), c.text) << c.name;
        EXPECT_EQ(toolLineIcon(c.result), c.icon) << c.name;
    }
}

// The cost is optional: where it is missing, its part goes together with the separator before it,
// instead of showing as zero.
TEST_F(ChatEntryTexts, UsageLinesWithAndWithoutCost) {
    // The cost keeps four decimals, as a single step can cost about a cent: 0.0123 is shown as
    // $0.0123.
    const OpenRouterUsage priced{.promptTokens = 12345, .completionTokens = 678, .cost = 0.0123};
    const OpenRouterUsage unpriced{.promptTokens = 1200, .completionTokens = 30};
    EXPECT_EQ(usageLine(texts, fmt, priced), "12,345 in · 678 out · $0.0123");
    EXPECT_EQ(usageLine(texts, fmt, unpriced), "1,200 in · 30 out");

    // A single step gives no hover text, because it would repeat the usage line. From two steps on
    // there is one line per step, numbered from 1 and joined by a line break without one at the
    // end.
    const std::vector<OpenRouterUsage> one{priced};
    EXPECT_EQ(usageHover(texts, fmt, one), std::nullopt);
    const std::vector<OpenRouterUsage> two{priced, unpriced};
    EXPECT_EQ(usageHover(texts, fmt, two),
              "Step 1: 12,345 in · 678 out · $0.0123\nStep 2: 1,200 in · 30 out");
}

TEST_F(ChatEntryTexts, ProposalActionsByState) {
    // The defaults give a change to existing text. The base decides the title: "old" gives
    // "Proposed change", while a base of nothing but white space counts as empty and gives
    // "Proposed strategy".
    const auto proposalIn = [](StrategyProposalState state, QString base = "old",
                               std::optional<std::int64_t> saved = std::nullopt) {
        StrategyProposal proposal;
        proposal.base = std::move(base);
        proposal.text = "new";
        proposal.state = state;
        proposal.savedVersion = saved;
        return proposal;
    };
    using State = StrategyProposalState;
    // The save label names the version that would come next: newest 5 gives "Save v6", and a bot
    // without versions gives "Save v1". Against a proposal saved as v4, this bot has moved on.
    const ProposalBotFacts five{.newestVersion = 5};
    // The same saved proposal is the newest version here, which is what lets its card offer the
    // start button.
    const ProposalBotFacts four{.newestVersion = 4};

    struct Case {
        const char* name;
        StrategyProposal proposal;
        ProposalBotFacts bot;
        ProposalActions actions;
    };
    // Fields that a case leaves out keep their defaults, and the whole value is compared. Starting
    // needs the saved version to be the newest and the bot not to be running: v4 against v5 shows
    // no button, v4 against v4 does. A paused bot changes the label, and a busy one keeps the
    // button but disables it. The start label is filled in even where the button is hidden, so it
    // says nothing about visibility.
    const Case cases[] = {
        {"open over a draft",
         proposalIn(State::open),
         five,
         {.title = "Proposed change",
          .showDiff = true,
          .showDiscard = true,
          .showSave = true,
          .saveEnabled = true,
          .saveLabel = "Save v6"}},
        {"open without versions, blank base",
         proposalIn(State::open, " \n "),
         {},
         {.title = "Proposed strategy",
          .showDiff = true,
          .showDiscard = true,
          .showSave = true,
          .saveEnabled = true,
          .saveLabel = "Save v1"}},
        {"saving",
         proposalIn(State::saving),
         five,
         {.title = "Proposed change",
          .showDiff = true,
          .showDiscard = true,
          .showSave = true,
          .saveEnabled = false,
          .saveLabel = "Saving…"}},
        {"v4 saved while v5 exists: no start",
         proposalIn(State::saved, "old", 4),
         five,
         {.title = "Proposed change",
          .showDiff = true,
          .stateText = "Saved as v4",
          .startLabel = "Start bot"}},
        {"v4 saved and newest",
         proposalIn(State::saved, "old", 4),
         four,
         {.title = "Proposed change",
          .showDiff = true,
          .stateText = "Saved as v4",
          .showStart = true,
          .startEnabled = true,
          .startLabel = "Start bot"}},
        {"paused: resume",
         proposalIn(State::saved, "old", 4),
         {.newestVersion = 4, .paused = true},
         {.title = "Proposed change",
          .showDiff = true,
          .stateText = "Saved as v4",
          .showStart = true,
          .startEnabled = true,
          .startLabel = "Resume bot"}},
        {"running: no start",
         proposalIn(State::saved, "old", 4),
         {.newestVersion = 4, .running = true},
         {.title = "Proposed change",
          .showDiff = true,
          .stateText = "Saved as v4",
          .startLabel = "Start bot"}},
        {"busy: start disabled",
         proposalIn(State::saved, "old", 4),
         {.newestVersion = 4, .busy = true},
         {.title = "Proposed change",
          .showDiff = true,
          .stateText = "Saved as v4",
          .showStart = true,
          .startEnabled = false,
          .startLabel = "Start bot"}},
        {"saved without a number",
         proposalIn(State::saved),
         {},
         {.title = "Proposed change",
          .showDiff = true,
          .stateText = "Saved as v0",
          .startLabel = "Start bot"}},
        {"discarded: neither diff nor backtest",
         proposalIn(State::discarded),
         five,
         {.title = "Proposed change", .stateText = "Discarded", .discarded = true}},
    };
    for (const Case& c : cases) {
        // Takes the proposal and the bot's facts separately, so the same saved proposal can give
        // different cards as the bot changes.
        EXPECT_EQ(proposalActions(texts, c.proposal, c.bot), c.actions) << c.name;
    }
}

}  // namespace chat_entry_texts_test
}  // namespace pm::app::strategy
