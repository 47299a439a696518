// Proposals in the model's replies: the code fence, the split into strategy and prose, the note
// and the canonical text, and the trader's texts for refused strategy actions.

#include "app/strategy/assistant/proposal_text.h"

#include <gtest/gtest.h>

#include "api/generated/records.h"

namespace pm::app::strategy {
namespace proposal_text_test {

// The body ends without a line break, so each case can put its own ending before the closing
// fence: a plain break, trailing spaces or a CRLF. The expected strategy is then kBody plus one
// line break, whatever stood there.
const QString kBody = QStringLiteral(
    "strategy \"Mine\"\nuniverse all\nscore close\npick top 3\n"
    "rebalance hourly");

TEST(SplitProposal, TakesTheLastStrategyBlockAndKeepsTheRestAsProse) {
    struct Case {
        const char* name;
        QString reply;
        std::optional<QString> strategy;
        QString prose;
    };
    const QString block = "```strategy\n" + kBody + "\n```";
    // An untagged or capitalised block is expected to count when its body holds the line naming
    // the strategy; the capitalised one with just a score line stays in the prose, fence included.
    // Cutting a block out closes the gap: six line breaks are left between "Here it is:" and "Try
    // it.", and two are expected. With CRLF the inner breaks stay as they came, while the end is
    // still a single line feed.
    const Case cases[] = {
        {"no block", "  Just words.\n", std::nullopt, "Just words."},
        {"only a block", block, kBody + "\n", ""},
        {"prose and block", "Here it is:\n\n" + block + "\n\n\n\nTry it.", kBody + "\n",
         "Here it is:\n\nTry it."},
        {"trailing space in the body", "```strategy\n" + kBody + "  \n\n```", kBody + "\n", ""},
        {"crlf", "```strategy\r\n" + QString(kBody).replace("\n", "\r\n") + "\r\n```",
         QString(kBody).replace("\n", "\r\n") + "\n", ""},
        {"untagged block with a name line", "```\n" + kBody + "\n```", kBody + "\n", ""},
        {"Strategy tag without a name line", "```Strategy\nscore close\n```", std::nullopt,
         "```Strategy\nscore close\n```"},
        {"Strategy tag with a name line", "```Strategy\n" + kBody + "\n```", kBody + "\n", ""},
        {"another code block stays", "```python\nprint(1)\n```\n" + block, kBody + "\n",
         "```python\nprint(1)\n```"},
        {"two blocks: the last", "```strategy\nstrategy \"A\"\n```\nthen\n" + block, kBody + "\n",
         "```strategy\nstrategy \"A\"\n```\nthen"},
        {"info word with spaces", "```  strategy \t\n" + kBody + "\n```", kBody + "\n", ""},
    };
    for (const Case& c : cases) {
        const SplitProposal split = splitProposal(c.reply);
        // The optional itself is compared, so a reply without a strategy is told apart from one
        // with an empty strategy.
        EXPECT_EQ(split.strategy, c.strategy) << c.name;
        EXPECT_EQ(split.prose, c.prose) << c.name;
    }
}

TEST(SplitProposal, TheFenceCapturesTheInfoWordAndTheShortestBody) {
    // Both fences would match, and the first one is taken. A greedy body would run on to the last
    // fence and capture the words between the two blocks as well.
    const auto match = strategyFence().match("a ```js\nx\n``` b ```strategy\ny\n```");
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(1), "js");
    EXPECT_EQ(match.captured(2), "x");
    // The info word has to end at a line break, so backquotes opened and closed on one line are no
    // block.
    EXPECT_FALSE(strategyFence().match("```strategy no newline```").hasMatch());
}

TEST(NoteOf, FirstParagraphWithoutMarksOnOneLineAndAtMost200Characters) {
    struct Case {
        const char* name;
        QString prose;
        QString note;
    };
    // Lengths are QString's UTF-16 units, in which the emoji takes two. 250 letters are cut to 199
    // plus the ellipsis, 200 in all. After 198 letters the emoji fills units 199 and 200, so a cut
    // at 199 would halve it and it goes whole; after 197 it ends at 199 and stays. A first
    // paragraph of marks alone counts as blank, and the next one is taken.
    const Case cases[] = {
        {"empty", "", ""},
        {"marks and spaces", "## **Slow**  _momentum_\n`basket` > ok\n\nSecond.",
         "Slow momentum basket ok"},
        {"blank first paragraph", "***\n \n\nReal note.", "Real note."},
        {"exactly 200", QString(200, u'a'), QString(200, u'a')},
        {"250", QString(250, u'b'), QString(199, u'b') + QStringLiteral("\u2026")},
        {"a character across the cut", QString(198, u'c') + QStringLiteral("\U0001F600 and on"),
         QString(198, u'c') + QStringLiteral("\u2026")},
        {"a character before the cut", QString(197, u'c') + QStringLiteral("\U0001F600 and on"),
         QString(197, u'c') + QStringLiteral("\U0001F600\u2026")},
        {"line and paragraph separators", QStringLiteral("One\u2028two\u2029three\u0085four"),
         "One two three four"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(noteOf(c.prose), c.note) << c.name;
    }
}

TEST(CanonicalStrategy, FormatsWhatParsesAndTrimsWhatDoesNot) {
    const QString messy =
        "strategy  \"Mine\"\nuniverse all\n\nscore close - close[1]\npick top 3\n"
        "rebalance hourly\n";
    // Formatting canonical text again must change nothing. Text that merely got trimmed would pass
    // this too, so the next check shows that the formatter ran: trimming leaves the double space
    // inside the first line.
    EXPECT_EQ(canonicalStrategy(messy), canonicalStrategy(canonicalStrategy(messy)));
    EXPECT_FALSE(canonicalStrategy(messy).contains("  \""));
    // Text that does not parse loses its outer blanks and keeps its inner spacing.
    EXPECT_EQ(canonicalStrategy("  not ( a strategy \n"), "not ( a strategy");
}

TEST(RefusalText, NamesEachRefusalAndFallsBackForOtherFailures) {
    // The exception is wrapped without being thrown, as refusalText takes an exception pointer.
    // The defaults leave limit and errors unset, so a row gives just what its refusal carries.
    const auto refusal = [](api::StrategyRefusal code, std::optional<std::int64_t> limit = {},
                            std::optional<std::vector<api::StrategyErrorWire>> errors = {}) {
        api::StrategyRefusedException e;
        e.code = code;
        e.limit = limit;
        e.errors = std::move(errors);
        return std::make_exception_ptr(e);
    };
    // The expected text shows the line and the message; the column does not appear in it.
    api::StrategyErrorWire error;
    error.line = 3;
    error.col = 1;
    error.message = "unknown name foo";
    using R = api::StrategyRefusal;
    // An empty error list gives the sentence without brackets. A lookback refusal without a limit
    // speaks of 120 days, with a limit of 30 it speaks of 30. The last two rows are the fallbacks:
    // noVersion shows its code's name, and a foreign exception gets a general sentence that does
    // not let "boom" through to the trader.
    const std::pair<std::exception_ptr, QString> rows[] = {
        {refusal(R::doesNotCheck, {}, std::vector{error}),
         "The strategy has errors (line 3: unknown name foo)."},
        {refusal(R::doesNotCheck, {}, std::vector<api::StrategyErrorWire>{}),
         "The strategy has errors."},
        {refusal(R::busy), "Another backtest is still running. Please wait for it."},
        {refusal(R::tooMany), "Too many backtests this hour. Please try again later."},
        {refusal(R::tooLong), "The backtest took too long."},
        {refusal(R::badSweep), "The backtest's settings are out of range."},
        {refusal(R::lookbackTooLong),
         "Simulated history warms a strategy up for at most 120 days, and this one looks back "
         "further. Shorten its longest lookback, or wait for real history."},
        {refusal(R::lookbackTooLong, 30),
         "Simulated history warms a strategy up for at most 30 days, and this one looks back "
         "further. Shorten its longest lookback, or wait for real history."},
        {refusal(R::noVersion), "Refused (noVersion)."},
        {std::make_exception_ptr(std::runtime_error("boom")),
         "That did not go through. Please try again."},
    };
    // Inside the loop "error" is the row's exception pointer and hides the strategy error declared
    // above.
    for (const auto& [error, text] : rows) {
        EXPECT_EQ(refusalText(error), text);
    }
}

}  // namespace proposal_text_test
}  // namespace pm::app::strategy
