// The light markup of the model's replies: code fences (the open one too), headings and
// paragraphs, bold and inline code runs, finished and still open.

#include "app/strategy/assistant/reply_markup.h"

#include <gtest/gtest.h>

namespace pm::app::strategy {
namespace reply_markup_test {

using Kind = ReplyBlock::Kind;
using Style = InlineRun::Style;

// These small builders let a table row list its blocks and runs in reading order. The tests
// compare whole values, so a right text of the wrong kind or style fails as well.
ReplyBlock prose(const QString& text) {
    return {.kind = Kind::prose, .text = text};
}
ReplyBlock code(const QString& text) {
    return {.kind = Kind::code, .text = text};
}
InlineRun plain(const QString& text) {
    return {.style = Style::plain, .text = text};
}
InlineRun bold(const QString& text) {
    return {.style = Style::bold, .text = text};
}
InlineRun codeRun(const QString& text) {
    return {.style = Style::code, .text = text};
}

TEST(ReplyBlocks, CutsTheReplyAtItsFences) {
    struct Case {
        const char* name;
        QString text;
        std::vector<ReplyBlock> blocks;
    };
    // Prose keeps the line breaks that touch a fence: the one after a closing fence begins the
    // next piece, as in "\nThen save it.". Code loses its info word and the breaks around its
    // body. An open fence gives a code block at once, empty until its first line ends, and
    // trailing blanks are cut so that a half-typed ending does not show. In "Say ```hi``` there"
    // all that follows the first backquotes reads as an info line still being typed.
    const Case cases[] = {
        {"prose only", "Just words.", {prose("Just words.")}},
        {"blank", "  \n ", {}},
        {"prose, block, prose",
         "Look:\n```strategy\nscore close\npick top 3\n```\nThen save it.",
         {prose("Look:\n"), code("score close\npick top 3"), prose("\nThen save it.")}},
        {"blank prose between blocks is dropped",
         "```\na\n```\n  \n```js\nb\n```",
         {code("a"), code("b")}},
        {"crlf around the body", "```py\r\nx = 1\r\n```", {code("x = 1")}},
        {"open fence with its info word only",
         "First line.\n```strategy",
         {prose("First line.\n"), code("")}},
        {"open fence, one line of the body",
         "First line.\n```strategy\nscore close",
         {prose("First line.\n"), code("score close")}},
        {"open fence, two lines and trailing space",
         "First.\n```\nscore close\npick top 3\n  ",
         {prose("First.\n"), code("score close\npick top 3")}},
        {"open fence after a closed block",
         "```\na\n```\nmore\n```\nb",
         {code("a"), prose("\nmore\n"), code("b")}},
        {"three backquotes without a line break are an open fence",
         "Say ```hi``` there",
         {prose("Say "), code("")}},
    };
    for (const Case& c : cases) {
        // The comparison covers order and number as well, so a blank piece that was kept as an
        // empty block would fail.
        EXPECT_EQ(replyBlocks(c.text), c.blocks) << c.name;
    }
}

TEST(ProseBlocks, HeadingsAndParagraphs) {
    struct Case {
        const char* name;
        QString piece;
        std::vector<ProseBlock> blocks;
    };
    // Level 0 is a paragraph, and 1 to 6 is the number of hashes. Rows leave out "first" after the
    // opening block, which expects false there. Headings alone split the piece: "One.\n\nTwo."
    // stays one block with its blank line. Three spaces before the hashes still make a heading,
    // four make a plain line, whose indent is trimmed. Hashes go from the end of "## Title ##" but
    // stay inside "# C# tips".
    const Case cases[] = {
        {"a first heading",
         "# Title\nBody",
         {{.level = 1, .text = "Title", .first = true}, {.level = 0, .text = "Body"}}},
        {"seven hashes are a plain line",
         "####### Not a heading",
         {{.level = 0, .text = "####### Not a heading", .first = true}}},
        {"a closing run of hashes goes",
         "## Title ##",
         {{.level = 2, .text = "Title", .first = true}}},
        {"up to three spaces before",
         "Intro\n   ### Third\n    #### Indented",
         {{.level = 0, .text = "Intro", .first = true},
          {.level = 3, .text = "Third"},
          {.level = 0, .text = "#### Indented"}}},
        {"a heading after a paragraph has space above",
         "Para\n###### Six",
         {{.level = 0, .text = "Para", .first = true}, {.level = 6, .text = "Six"}}},
        {"no space after the hashes is a plain line",
         "#Title",
         {{.level = 0, .text = "#Title", .first = true}}},
        {"blank lines stay inside one paragraph",
         "One.\n\nTwo.",
         {{.level = 0, .text = "One.\n\nTwo.", .first = true}}},
        {"the piece is trimmed",
         "\n\n  Words  \n\n",
         {{.level = 0, .text = "Words", .first = true}}},
        {"lists and quotes show as typed",
         "- a\n> b\n* c",
         {{.level = 0, .text = "- a\n> b\n* c", .first = true}}},
        {"heading text keeps inner hashes",
         "# C# tips",
         {{.level = 1, .text = "C# tips", .first = true}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proseBlocks(c.piece), c.blocks) << c.name;
    }
}

// The second argument tells whether the text may still grow. If so, a marker without its partner
// starts a run that reaches to the end; if not, it shows as typed.
TEST(InlineRuns, BoldAndCodeFinishedAndOpen) {
    struct Case {
        const char* name;
        QString text;
        bool open;
        std::vector<InlineRun> runs;
    };
    // In "x `code ** y" the backquote stands at index 2 and the stars at 8, so the backquote opens
    // the run and the stars become part of the code. Runs do not nest: "**`x`**" is one bold run
    // with its backquotes in the text. In "**a** b**" the nearest pair closes the bold and the
    // third pair is left as typed. "done **" would open a bold run with no text, which is dropped
    // along with its stars, so bare markers do not flash up while streaming.
    const Case cases[] = {
        {"bold and code without markers",
         "Use **more** of `close` now",
         false,
         {plain("Use "), bold("more"), plain(" of "), codeRun("close"), plain(" now")}},
        {"a lone pair of stars shows as typed when finished", "a ** b", false, {plain("a ** b")}},
        {"a lone pair of stars opens bold while streaming",
         "a **bold so far",
         true,
         {plain("a "), bold("bold so far")}},
        {"a lone backquote opens code while streaming",
         "run `ta.rsi(14",
         true,
         {plain("run "), codeRun("ta.rsi(14")}},
        {"the first open marker wins", "x `code ** y", true, {plain("x "), codeRun("code ** y")}},
        {"bold across a line break is not bold", "**a\nb**", false, {plain("**a\nb**")}},
        {"code across a line break is one run", "`a\nb`", false, {codeRun("a\nb")}},
        {"bold is tried first", "**`x`**", false, {bold("`x`")}},
        {"the shortest bold", "**a** b**", false, {bold("a"), plain(" b**")}},
        {"empty bold and code stay as typed", "**** ``", false, {plain("**** ``")}},
        {"single stars and underscores stay", "*a* _b_", true, {plain("*a* _b_")}},
        {"markup-like text is plain", "<b>hi</b>", false, {plain("<b>hi</b>")}},
        {"markers at the very end while streaming", "done **", true, {plain("done ")}},
        {"empty", "", true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inlineRuns(c.text, c.open), c.runs) << c.name;
    }
}

}  // namespace reply_markup_test
}  // namespace pm::app::strategy
