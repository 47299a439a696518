// The assistant's system prompt: its sections in order, the starters, category ids, the bot's
// sentence and the editor's text as the controller has them, and the table of built-ins.

#include "app/strategy/assistant/system_prompt.h"

#include <gtest/gtest.h>

#include "app/strategy/strategy_controller.h"
#include "floor_server/floor_fixture.h"
#include "strategy_language/functions.h"

namespace pm::app::strategy {
namespace system_prompt_test {

using test::runTask;

TEST(StrategyFunctionTable, OneLinePerBuiltInInTableOrder) {
    const QString table = strategyFunctionTable();
    const QStringList lines = table.split(u'\n');
    EXPECT_EQ(std::size_t(lines.size()), strategy_language::strategyFunctions().size());
    EXPECT_FALSE(table.endsWith(u'\n'));
    for (const char* line :
         {"- ta.sma(source, length) -> number", "- ta.change(source, length = 1) -> number",
          "- ta.tr -> number", "- ta.crossover(a, b) -> condition",
          "- ta.bb(source, length, mult) -> number: .basis, .upper, .lower",
          "- nz(x, replacement = 0) -> number"}) {
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    }
    EXPECT_TRUE(
        lines.front().startsWith("- " + strategy_language::strategyFunctions().all().front().name));
}

TEST(StrategyLanguageGuide, OpensWithTheStatementRulesAndEndsWithTheLimits) {
    const QString guide = strategyLanguageGuide();
    EXPECT_TRUE(
        guide.startsWith("One statement per line; `#` starts a comment; keywords are "
                         "lowercase. `strategy` comes first."));
    EXPECT_TRUE(
        guide.endsWith("- Limits: lengths 1-1,000; at most 128 nodes per line once lets and "
                       "functions are expanded; no strings, loops or recursion."));
    for (const char* group :
         {"\nSetup\n", "\nRanking and sizing (at each rebalance)\n",
          "\nEntries and exits between rebalances\n", "\nBrackets and protection\n",
          "\n<tf> is 5m, 15m, 1h, 4h or 1d; without `on`, a line uses 1h. "
          "Rebalances are hourly at most.\n",
          "\nExpressions (Pine Script's syntax and names)\n"}) {
        EXPECT_TRUE(guide.contains(QString::fromUtf8(group))) << group;
    }
    EXPECT_GT(guide.size(), 3500);
    EXPECT_LT(guide.size(), 5500);
}

class PromptOnTheFloor : public test::FloorTest {
  protected:
    void SetUp() override { signIn(); }
    void TearDown() override {
        controller.reset();
        test::drainEvents();
    }
    QString prompt() const { return strategySystemPrompt(*controller); }

    core::FakeClock clock{server.clock().nowMilliseconds()};
    std::unique_ptr<StrategyController> controller =
        std::make_unique<StrategyController>(StrategyController::Dependencies{
            .strategy = client.strategy, .signIns = manager.authInfo(), .clock = clock});
};

TEST_F(PromptOnTheFloor, SectionsInOrderForAControllerThatKnowsNothingYet) {
    const QString text = prompt();
    EXPECT_TRUE(text.startsWith("You help a trader on PloverMint, a simulated exchange"));
    qsizetype at = 0;
    for (const char* section :
         {"trades.\n\nYou author and explain.", "\n\nThe market: Prices on this exchange",
          "\n\nHow to work\n- Before a first strategy",
          "\n- Backtest at most 3 different drafts per reply, then answer:",
          "\n- A trader's message may start with a note in brackets saying what they did with "
          "your last proposal.\n\nThe strategy language\nOne statement per line",
          "or recursion.\n\nFunctions (arguments as in Pine Script; multi-output functions are "
          "read with a field)\n- ",
          "\n\nStarters that suit this market, as worked examples\n(none available now)",
          "\n\nCategory ids: (call list_contracts).",
          "\n\nThe bot now: The trader has no bot yet: nothing is saved.\nThe strategy text in "
          "the editor now is empty.\n"}) {
        const qsizetype found = text.indexOf(QString::fromUtf8(section), at);
        ASSERT_GE(found, at) << section;
        at = found;
    }
    EXPECT_TRUE(text.endsWith("is empty.\n"));
    controller->edit("   \n ");
    EXPECT_TRUE(prompt().endsWith(" is empty.\n"));
}

TEST_F(PromptOnTheFloor, StartersCategoriesTheBotAndTheEditorAsTheyAreNow) {
    runTask(controller->refresh(), std::chrono::seconds(20));
    ASSERT_TRUE(controller->templates() && !controller->templates()->empty());
    const api::StrategyTemplateWire& first = controller->templates()->front();
    QString text = prompt();
    QString starter = first.name;
    if (first.backtest) {
        starter += QStringLiteral(" (last 14 days in ") +
                   (first.backtest->simulated ? "a simulated" : "its") + " backtest: ";
    }
    EXPECT_TRUE(text.contains("as worked examples\n" + starter)) << text.toStdString();
    EXPECT_TRUE(text.contains("\n```strategy\n" + first.text.trimmed() + "\n```"));

    QStringList categories;
    for (const auto& contract : controller->catalog().contracts()) {
        if (!categories.contains(contract.category)) {
            categories << contract.category;
        }
    }
    categories.sort(Qt::CaseSensitive);
    EXPECT_TRUE(text.contains("\n\nCategory ids: " + categories.join(", ") + ".\n\n"));

    const QString draft = "  " + first.text.trimmed() + "\n\n";
    controller->edit(draft);
    const api::StrategyVersionWire saved =
        runTask(controller->save("first"), std::chrono::seconds(20));
    runTask(controller->start(), std::chrono::seconds(20));
    ASSERT_TRUE(controller->running());
    text = prompt();
    EXPECT_TRUE(text.contains(
        QStringLiteral("\n\nThe bot now: The bot is running, trading version %1 (\"%2\").\n")
            .arg(saved.version)
            .arg(saved.name)))
        << text.toStdString();
    EXPECT_TRUE(
        text.endsWith("The strategy text in the editor now (the trader may have edited it "
                      "by hand):\n```strategy\n" +
                      controller->text().trimmed() + "\n```\n"));
}

}  // namespace system_prompt_test
}  // namespace pm::app::strategy
