// The chat's entry views offscreen: the trader's bubble on the trailing side, the reply's styles
// and its cut-off note, outside text shown as typed, a streaming reply updated in place, usage
// and tool lines, and the proposal card's actions over the floor's bot.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/strategy/assistant/proposal_text.h"
#include "app/strategy/assistant/ui/assistant_text.h"
#include "app/strategy/assistant/ui/proposal_card.h"
#include "app/strategy/assistant/ui/tool_line.h"
#include "app/strategy/assistant/ui/user_bubble.h"
#include "app/strategy/ui/backtest_views.h"
#include "app/strategy/ui/strategy_diff_view.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "chat_fixture.h"
#include "support/widget_probes.h"

namespace reply_views_test {

using namespace pm::app::strategy;
using namespace pm::app::strategy::ui;
using pm::app::terminal::argb;
using pm::app::terminal::WindowContext;
using pm::test::processEventsUntil;
using pm::test::rendered;
using pm::test::runTask;
using pm::test::settle;

// ReplyViews gives its column no margins, so a view there is as wide as the window and the
// expected edges follow from this width: 12 from the near side makes 368, and 40 is kept clear on
// the far side.
constexpr int kColumnWidth = 380;

// Each channel may differ by the tolerance on its own. A pixel that is half clear or more matches
// no colour, so an unpainted spot does not pass for a dark one. Flat grounds are checked with 4;
// the default of 40 leaves room for the smoothed edges of letters.
bool nearColour(const QColor& seen, const QColor& wanted, int tolerance = 40) {
    return seen.alpha() > 128 && std::abs(seen.red() - wanted.red()) <= tolerance &&
           std::abs(seen.green() - wanted.green()) <= tolerance &&
           std::abs(seen.blue() - wanted.blue()) <= tolerance;
}

int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40) {
    int count = 0;
    // Cutting the area to the image keeps pixelColor from reading outside it. The right and bottom
    // of a QRect are its last column and row, hence the inclusive loops; an empty rectangle gives
    // no turns and a count of 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += nearColour(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// The lines a tooltip shows: QToolTip reads a text that looks like markup as rich text, which
// folds line breaks into spaces.
QStringList tipLines(const QString& tip) {
    QTextDocument document;
    if (Qt::mightBeRichText(tip)) {
        document.setHtml(tip);
    } else {
        document.setPlainText(tip);
    }
    // At this width the tips tested here do not wrap, so each line found comes from a break in the
    // text.
    document.setTextWidth(4000);
    (void)document.size();  // lays the blocks out
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A forced break inside a paragraph leaves one block with several layout lines, so the
        // lines are read from the layout instead of counting blocks.
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << block.text().mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    return lines;
}

// Each fragment of a document as "text|pixel size|weight|italic|family", blocks apart, with
// each block's margins and line height: what two documents must share to look the same.
QStringList documentLook(const QTextDocument& document) {
    QStringList look;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // Every block opens with an entry of its own, so the same fragments divided differently
        // over blocks give different lists.
        look << QStringLiteral("block %1 %2 %3")
                    .arg(format.topMargin())
                    .arg(format.bottomMargin())
                    .arg(format.lineHeight());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QFont font = fragment.charFormat().font();
            look << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(fragment.text())
                        .arg(font.pixelSize())
                        .arg(font.weight())
                        .arg(font.italic())
                        .arg(font.family());
        }
    }
    return look;
}

const QTextDocument& documentOf(QWidget* block) {
    // The block must hold a text edit, as the result of the search is used at once. The reference
    // belongs to that edit and is good only while the edit keeps its document.
    return *block->findChild<QTextEdit*>()->document();
}

// The fragment of the document whose text is `text`.
std::optional<QTextCharFormat> formatOf(const QTextDocument& document, const QString& text) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a stretch of one character format, so the whole text has to match,
            // spaces included: finding "Body " also shows that the format changes right after the
            // space.
            if (it.fragment().text() == text) {
                return it.fragment().charFormat();
            }
        }
    }
    // Callers assert on the result before they use it, so a fragment that is missing or split
    // differently fails as that and not as a wrong colour or weight.
    return std::nullopt;
}

// Places views one under another in a shown window that carries the terminal's context. The window
// owns the column and the views, so a test deletes a view itself only when it wants it gone before
// the end.
class ReplyViews : public ::testing::Test {
  protected:
    void SetUp() override {
        window->resize(kColumnWidth, 600);
        // The flag "styled" is read here, once, so it has to be set before SetUp runs.
        WindowContext::install(window.get(), {.styleWindow = styled});
        column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The stretch stays last and takes the spare height, so the views keep to the top at their
        // own heights.
        column->addStretch(1);
    }

    template <typename View>
    View* place(View* view) {
        // The new view goes in just before the stretch, below the views placed earlier.
        column->insertWidget(column->count() - 1, view);
        // A widget counts as visible only when its window is shown, and its geometry is final only
        // after the layout has run. Tests read both straight after this call.
        window->show();
        column->activate();
        settle();
        return view;
    }

    // The theme is read from the window at each call, so after a change of theme this gives the
    // new one.
    pm::app::terminal::TerminalTheme theme() const { return WindowContext::themeOf(window.get()); }

    bool styled = false;  // the window's palette and style sheet, as in the app
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QVBoxLayout* column = nullptr;
};

// The constructor runs before SetUp, which is early enough for the flag to reach the window's
// context; setting it in a test's body would be too late.
class StyledReplyViews : public ReplyViews {
  protected:
    StyledReplyViews() { styled = true; }
};

// The app's style sheet gives text edits an input field's fill, border and padding; the reply's
// texts take none of them.
TEST_F(StyledReplyViews, TextsKeepTheirGroundUnderTheAppStyle) {
    AssistantText* reply = place(new AssistantText({.text = "Hi.\n```\nx\n```"}, window.get()));
    ASSERT_EQ(reply->blockCount(), 2);
    const QImage image = rendered(*reply);
    const QRect code = reply->block(1)->geometry();
    // The edit sits somewhere below its block, so its corner is mapped into the reply's
    // coordinates, the same ones the block's geometry and the rendered image use.
    const QRect text(reply->block(1)->findChild<QTextEdit*>()->mapTo(reply, QPoint()),
                     reply->block(1)->findChild<QTextEdit*>()->size());
    // The 8 pixels are the code block's own padding; any padding or border from the style sheet
    // would add to them.
    EXPECT_EQ(text.left() - code.left(), 8) << "no padding of the style sheet";
    const QColor sunken = argb(theme().chrome.sunken);
    // The sampled point lies near the edit's right edge, far from the single letter "x". The
    // block's sunken colour shows there only if the edit paints no fill over it.
    EXPECT_TRUE(nearColour(image.pixelColor(text.right() - 2, text.center().y()), sunken, 4))
        << "the text's own ground is clear";

    UserBubble* bubble = place(new UserBubble({.text = "Ok"}, window.get()));
    const QRect box = bubble->bubble()->geometry();
    const QImage bubbleImage = rendered(*bubble);
    // Twelve pixels in from the right edge is clear of the border.
    EXPECT_TRUE(nearColour(bubbleImage.pixelColor(box.right() - 12, box.center().y()),
                           argb(theme().chrome.raised), 4));
}

TEST_F(ReplyViews, TheBubbleSitsOnTheTrailingSideTheReplyOnTheLeadingMirroredRightToLeft) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The direction is set before the views are built, and both are deleted at the end of
        // their part, so the second round starts with an empty column.
        window->setLayoutDirection(direction);
        UserBubble* bubble = place(new UserBubble({.text = "Make it safer"}, window.get()));
        const QRect box = bubble->bubble()->geometry();
        const bool rtl = direction == Qt::RightToLeft;
        if (rtl) {
            EXPECT_EQ(box.left(), 12);
            EXPECT_LT(box.right(), kColumnWidth - 40);
        } else {
            // The right of a QRect is its last pixel, so one is added to get the edge: the last
            // pixel is 367 and the edge 368, which is 380 less 12.
            EXPECT_EQ(box.right() + 1, kColumnWidth - 12);
            EXPECT_GT(box.left(), 40);
        }
        const QImage image = rendered(*bubble);
        const QColor raised = argb(theme().chrome.raised);
        // Inside the padding, clear of the text and of the border.
        EXPECT_TRUE(nearColour(image.pixelColor(box.left() + 5, box.center().y()), raised, 4));
        const int farSide = rtl ? kColumnWidth - 20 : 20;
        // Beside the bubble nothing may be painted, so the far side must be fully clear and not
        // just of another colour.
        EXPECT_EQ(image.pixelColor(farSide, box.center().y()).alpha(), 0);
        delete bubble;

        // The model's reply reads from the other side.
        AssistantText* reply = place(new AssistantText({.text = "Sure."}, window.get()));
        const QRect text = reply->block(0)->geometry();
        // Both gaps are measured from the reading side. Left to right the text covers pixels 12 to
        // 339, so 380 - 1 - 339 leaves 40 on the right; right to left the two gaps change places.
        EXPECT_EQ(rtl ? kColumnWidth - 1 - text.right() : text.left(), 12);
        EXPECT_EQ(rtl ? text.left() : kColumnWidth - 1 - text.right(), 40);
        delete reply;
    }
}

TEST_F(ReplyViews, ALongMessageFillsTheColumnAndWraps) {
    UserBubble* shortOne = place(new UserBubble({.text = "Short"}, window.get()));
    UserBubble* longOne = place(new UserBubble(
        {.text = QString("Make the bot trade only the four largest contracts, ").repeated(6)},
        window.get()));
    const QRect box = longOne->bubble()->geometry();
    // At its widest the bubble reaches from 40 to 368, so it is 328 pixels wide, and longer text
    // has to wrap.
    EXPECT_EQ(box.left(), 40);
    EXPECT_EQ(box.right() + 1, kColumnWidth - 12);
    EXPECT_GT(box.height(), 3 * shortOne->bubble()->height()) << "wrapped over several lines";
    // The view is at least 8 pixels taller than its bubble, which leaves space between entries.
    EXPECT_GE(longOne->height(), box.height() + 8);
}

TEST_F(ReplyViews, OutsideTextShowsAsTyped) {
    const QString typed = "<b>not bold</b> <img src=x> &amp; **yes**";
    AssistantText* reply = place(new AssistantText({.text = typed}, window.get()));
    ASSERT_EQ(reply->blockCount(), 1);
    // The stars are the one piece of markup the reply takes out; tags and the entity stay letter
    // for letter.
    EXPECT_EQ(reply->blockText(0), "<b>not bold</b> <img src=x> &amp; yes");
    const QTextDocument& document = documentOf(reply->block(0));
    // The plain fragment runs up to the bold word, its last space included. Had the tag been read
    // as markup, no fragment with this text would exist.
    const auto plain = formatOf(document, "<b>not bold</b> <img src=x> &amp; ");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->font().weight(), QFont::Normal);
    const auto bold = formatOf(document, "yes");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->font().weight(), QFont::DemiBold);
    // Typed text is escaped when the document is written as HTML, so a bare opening image tag
    // could come only from a real image.
    EXPECT_FALSE(document.toHtml().contains("<img")) << "nothing became an image";

    UserBubble* bubble = place(new UserBubble({.text = "<i>me</i> **too**"}, window.get()));
    // The trader's own message gets no markup at all, so even the double stars stay.
    EXPECT_EQ(bubble->findChild<QTextEdit*>()->toPlainText(), "<i>me</i> **too**");
}

TEST_F(ReplyViews, HeadingsBodyAndCodeTakeTheirStyles) {
    AssistantText* reply = place(new AssistantText(
        {.text = "# Title\nBody `ta.rsi`\n## Sub\n### Third\n```strategy\nscore close\n```"},
        window.get()));
    ASSERT_EQ(reply->blockCount(), 2);
    EXPECT_FALSE(reply->isCode(0));
    EXPECT_TRUE(reply->isCode(1));
    EXPECT_EQ(reply->blockText(1), "score close");

    const QTextDocument& prose = documentOf(reply->block(0));
    // The title, the body line and the two smaller headings are one block each in the document;
    // the fence begins a new block of the reply.
    ASSERT_EQ(prose.blockCount(), 4);
    struct Line {
        int pixels;
        int weight;
        double above;
        double below;
        double lineHeight;
    };
    // Each row holds pixel size, weight, space above, space below and line height. The title opens
    // the reply and has no space above, while the later headings have 6.
    const Line lines[] = {{15, QFont::Bold, 0, 2, 130},
                          {12, QFont::Normal, 0, 0, 140},
                          {14, QFont::DemiBold, 6, 2, 130},
                          {13, QFont::DemiBold, 6, 2, 130}};
    int index = 0;
    for (QTextBlock block = prose.begin(); block.isValid(); block = block.next(), ++index) {
        // The first fragment stands for its line. In the body line that is "Body ", so the smaller
        // inline code after it does not disturb the figures.
        const QFont font = block.begin().fragment().charFormat().font();
        EXPECT_EQ(font.pixelSize(), lines[index].pixels) << index;
        EXPECT_EQ(font.weight(), lines[index].weight) << index;
        EXPECT_EQ(block.blockFormat().topMargin(), lines[index].above) << index;
        EXPECT_EQ(block.blockFormat().bottomMargin(), lines[index].below) << index;
        EXPECT_EQ(block.blockFormat().lineHeight(), lines[index].lineHeight) << index;
    }
    const auto inlineCode = formatOf(prose, "ta.rsi");
    ASSERT_TRUE(inlineCode);
    EXPECT_EQ(inlineCode->font().family(), "GeistMono");
    EXPECT_EQ(inlineCode->font().pixelSize(), 11);
    const auto body = formatOf(prose, "Body ");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->foreground().color(), argb(theme().chrome.textSecondary));

    const QTextDocument& code = documentOf(reply->block(1));
    EXPECT_EQ(code.begin().begin().fragment().charFormat().font().family(), "GeistMono");
    const QImage image = rendered(*reply);
    const QRect codeBox = reply->block(1)->geometry();
    // Three pixels in is inside the padding, left of the first letter, so the ground is seen
    // without any text.
    EXPECT_TRUE(nearColour(image.pixelColor(codeBox.left() + 3, codeBox.center().y()),
                           argb(theme().chrome.sunken), 4))
        << "the code block's ground";
}

TEST_F(ReplyViews, TheCutOffNoteIsInTheWarningColour) {
    AssistantText* reply =
        place(new AssistantText({.text = "Partial **answ", .cutOff = "Stopped."}, window.get()));
    // The label is fetched once and used after setEntry as well: a reply without a cut-off hides
    // it and does not delete it.
    QLabel* note = reply->cutOffNote();
    ASSERT_TRUE(note->isVisible());
    EXPECT_EQ(note->objectName(), "strategy-chat-cut-off");
    EXPECT_EQ(note->text(), "Stopped.");
    EXPECT_TRUE(note->font().italic());
    EXPECT_EQ(note->font().pixelSize(), 11);
    const QColor warning = argb(theme().chrome.warning);
    // The colour is looked for in the picture as well as in the font, and the next check shows
    // that the reply's own text does not take it.
    EXPECT_GT(pixelsNear(rendered(*reply), note->geometry(), warning), 5);
    EXPECT_EQ(pixelsNear(rendered(*reply), reply->block(0)->geometry(), warning), 0);
    // The reply is no longer streaming, yet its unclosed bold is still read as open, because a
    // cut-off text may have lost its closing stars.
    EXPECT_EQ(reply->blockText(0), "Partial answ") << "a cut-off reply keeps its open run";

    reply->setEntry({.text = "Whole."});
    // The new entry has neither a cut-off nor rounds, so the note goes away and the usage line
    // stays hidden.
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(reply->usage()->isVisible());
}

TEST_F(ReplyViews, AStreamingReplyGrowsInPlaceAndEndsAsIfLaidOutAtOnce) {
    // The text holds what is hard to take in piece by piece: an unclosed bold, a fence, seven
    // hashes that make no heading, and CRLF breaks that can arrive one half at a time.
    const QString whole =
        "# Plan\nI'll use **momentum** with `ta.roc`.\n\nIt trades **hourly.\n## Code\n"
        "```strategy\nstrategy \"M\"\nscore close\n```\nThen **save** it.\n#######x\r\n"
        "A line\r\nbreak kept \r\n\r\n**once**.";
    AssistantText* streamed = place(new AssistantText({.streaming = true}, window.get()));
    QWidget* firstBlock = nullptr;
    // Every prefix is shown once, one UTF-16 unit longer each time, so each marker, fence and line
    // break is also seen half typed.
    for (qsizetype end = 1; end <= whole.size(); ++end) {
        streamed->setEntry({.text = whole.left(end), .streaming = true});
        // At 21 characters the heading is complete and the paragraph under it has begun, so the
        // first block exists and must last from here on.
        if (end > 20 && firstBlock == nullptr) {
            firstBlock = streamed->block(0);
        }
    }
    // The same text arrives a second time and must leave the blocks as they are.
    streamed->setEntry({.text = whole, .streaming = true});
    // The pointers are compared, not the texts: a block rebuilt with the same words would fail
    // here.
    EXPECT_EQ(streamed->block(0), firstBlock) << "the first block was kept";
    // With the end of the stream the unclosed "**hourly." has to change from bold back to plain
    // text with its stars, so the last update restyles text that did not change.
    streamed->setEntry({.text = whole});

    AssistantText* atOnce = place(new AssistantText({.text = whole}, window.get()));
    ASSERT_EQ(streamed->blockCount(), atOnce->blockCount());
    for (int i = 0; i < atOnce->blockCount(); ++i) {
        EXPECT_EQ(streamed->isCode(i), atOnce->isCode(i)) << i;
        // Fonts, margins and line heights are compared along with the text, so a block that grew
        // in place may not keep a format from a half-typed state.
        EXPECT_EQ(documentLook(documentOf(streamed->block(i))),
                  documentLook(documentOf(atOnce->block(i))))
            << i;
    }
    // The blank line between the paragraphs stays, and so do the stars that were never closed.
    EXPECT_EQ(atOnce->blockText(0),
              "Plan\nI'll use momentum with ta.roc.\n\nIt trades **hourly.\nCode");
    // The carriage returns are gone, while the space before one of them is kept.
    EXPECT_EQ(atOnce->blockText(atOnce->blockCount() - 1),
              "Then save it.\n#######x\nA line\nbreak kept \n\nonce.");
}

TEST_F(ReplyViews, ANewThemeRecoloursTheReplyAndTheBubble) {
    AssistantText* reply = place(new AssistantText({.text = "Body **bold**"}, window.get()));
    UserBubble* bubble = place(new UserBubble({.text = "Mine"}, window.get()));
    const auto& light = pm::app::terminal::TerminalTheme::builtInLight();
    // If the two themes shared this colour, the check after the change would pass without any
    // recolouring.
    ASSERT_NE(argb(light.chrome.textSecondary), argb(theme().chrome.textSecondary));
    WindowContext::of(window.get()).setTheme(light);
    settle();
    // The document is fetched again after the change and not held from before, so the check also
    // stands if the reply lays its text out anew.
    const auto body = formatOf(documentOf(reply->block(0)), "Body ");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->foreground().color(), argb(light.chrome.textSecondary));
    ASSERT_TRUE(formatOf(documentOf(reply->block(0)), "bold"));
    // Recolouring must not bring the markers back or write the text twice.
    EXPECT_EQ(documentOf(reply->block(0)).toPlainText(), "Body bold");
    const QRect box = bubble->bubble()->geometry();
    EXPECT_TRUE(nearColour(rendered(*bubble).pixelColor(box.left() + 5, box.center().y()),
                           argb(light.chrome.raised), 4));
}

TEST_F(ReplyViews, TheOpenFenceGrowsLineByLine) {
    AssistantText* reply =
        place(new AssistantText({.text = "Here:\n```strategy", .streaming = true}, window.get()));
    ASSERT_EQ(reply->blockCount(), 2);
    EXPECT_TRUE(reply->isCode(1));
    // The info word is not shown as code while the fence is still open.
    EXPECT_EQ(reply->blockText(1), "");
    QWidget* code = reply->block(1);
    reply->setEntry({.text = "Here:\n```strategy\nscore close\n", .streaming = true});
    // The break after the first line is left out until a second line follows, so the block does
    // not grow by an empty line.
    EXPECT_EQ(reply->blockText(1), "score close");
    reply->setEntry({.text = "Here:\n```strategy\nscore close\npick top 3", .streaming = true});
    EXPECT_EQ(reply->blockText(1), "score close\npick top 3");
    // The code block made for the bare fence is the one that now holds both lines.
    EXPECT_EQ(reply->block(1), code);
}

TEST_F(ReplyViews, UsageHoversFromTwoSteps) {
    const OpenRouterUsage step{.promptTokens = 1000, .completionTokens = 20, .cost = 0.5};
    AssistantText* reply =
        place(new AssistantText({.text = "Done.", .rounds = {step}}, window.get()));
    UsageFooter* usage = reply->usage();
    ASSERT_TRUE(usage->isVisible());
    EXPECT_EQ(usage->objectName(), "strategy-chat-usage");
    EXPECT_EQ(usage->text(), "1,000 in · 20 out · $0.50");
    // With one step the line already says everything, so there is no tooltip.
    EXPECT_TRUE(usage->toolTip().isEmpty());
    reply->setEntry({.text = "Done.", .rounds = {step, step}});
    // The line adds the steps up: 1,000 and 1,000 in, 20 and 20 out, $0.50 and $0.50.
    EXPECT_EQ(usage->text(), "2,000 in · 40 out · $1.00");
    // The plain text of the steps is checked apart from the tooltip, which may carry it in another
    // form.
    EXPECT_EQ(usage->hoverText(),
              "Step 1: 1,000 in · 20 out · $0.50\nStep 2: 1,000 in · 20 out · $0.50");
    // The tooltip as QToolTip lays it out: one step a line, however wide the tip may grow.
    EXPECT_EQ(tipLines(usage->toolTip()), QStringList({"Step 1: 1,000 in · 20 out · $0.50",
                                                       "Step 2: 1,000 in · 20 out · $0.50"}));
}

TEST_F(ReplyViews, ToolLinesNameTheirToolAndMarkFailures) {
    // The result names no tool, so the text has a question mark in its place and the object name
    // ends after its dash.
    StrategyToolEntry failed;
    failed.result.ok = false;
    ToolLine* unknown = place(new ToolLine(failed, window.get()));
    EXPECT_EQ(unknown->objectName(), "strategy-tool-");
    EXPECT_EQ(unknown->text(), "A ? call did not go through");
    // The icon font is not installed in tests: the icon's kind, not its pixels.
    EXPECT_TRUE(unknown->icon()->property("failed").toBool());

    StrategyToolEntry listed;
    listed.result.tool = StrategyTool::listContracts;
    listed.result.ok = true;
    listed.result.count = 12;
    // The same line takes the new entry: its name, its text and the icon's failed mark must all
    // follow, with nothing left of the failure.
    unknown->setEntry(listed);
    EXPECT_EQ(unknown->objectName(), "strategy-tool-list_contracts");
    EXPECT_EQ(unknown->text(), "Read the list of contracts (12)");
    EXPECT_FALSE(unknown->icon()->property("failed").toBool());
}

TEST_F(ReplyViews, TheBacktestSectionShowsItsStateThenTheReport) {
    StrategyProposal proposal;
    proposal.backtesting = true;
    ProposalBacktest* section = place(new ProposalBacktest(proposal, window.get()));
    EXPECT_EQ(section->objectName(), "strategy-proposal-backtest");
    EXPECT_EQ(section->note()->text(), "Backtesting…");
    // The chart is made only once there is a report, so until then the pointer is null.
    EXPECT_EQ(section->chart(), nullptr);

    proposal.backtesting = false;
    section->setProposal(proposal);
    EXPECT_EQ(section->note()->text(), "Not backtested.");

    pm::api::BacktestReportWire report;
    report.fromMs = 0;
    report.splitMs = 3'600'000;
    report.toMs = 7'200'000;
    report.startEquity = 1000;
    // Three points an hour apart run from 0 to 7,200,000 ms, the start and the end of the report,
    // with the middle one on the split. The equity goes 1000, 1010, 1020, and the hold line gets
    // the same points.
    for (int i = 0; i < 3; ++i) {
        pm::api::EquityPointWire point;
        point.timeMs = i * 3'600'000;
        point.equity = 1000 + 10 * i;
        report.equity.push_back(point);
        report.hold.push_back(point);
    }
    proposal.backtest = report;
    section->setProposal(proposal);
    // The chart and the figures are new in the layout, so it has to settle before their places are
    // compared.
    settle();
    EXPECT_FALSE(section->note()->isVisible());
    ASSERT_NE(section->chart(), nullptr);
    ASSERT_NE(section->figures(), nullptr);
    EXPECT_TRUE(section->chart()->isVisible());
    EXPECT_LT(section->chart()->geometry().bottom(), section->figures()->geometry().top())
        << "the chart over the figures";
}

// Tests make a changed strategy by replacing "top 2" in this text. Without those words the
// replacement would do nothing and the change would equal its base.
const QString kMomentum = QStringLiteral(
    "strategy \"Momentum\"\nuniverse LNX, RST, VSC, RCT\ncap 10000\nscore close - close[1]\n"
    "pick top 2\nrebalance hourly\n");

// Shows proposal cards in a window of their own beside the chat's session and controller, so a
// click on a card acts on the same bot that the test reads through the controller.
class CardOnTheFloor : public pm::test::ChatOnTheFloor {
  protected:
    void SetUp() override {
        // The base is set up first, because the window's context takes its clock and the cards
        // take its session.
        ChatOnTheFloor::SetUp();
        window->resize(kColumnWidth, 900);
        context = &WindowContext::install(window.get(), {.timers = &clock, .styleWindow = false});
        column = new QVBoxLayout(window.get());
        column->addStretch(1);
    }
    void TearDown() override {
        // The cards hold a reference to the session, so the window and its cards go before the
        // base takes its own parts down.
        window.reset();
        ChatOnTheFloor::TearDown();
    }

    ProposalCard* cardFor(std::shared_ptr<StrategyProposal> proposal) {
        // The card shares the proposal with the test, which can therefore wait on the proposal's
        // state and then read the card.
        auto* card = new ProposalCard(std::move(proposal), *session, window.get());
        column->insertWidget(column->count() - 1, card);
        window->show();
        settle();
        return card;
    }

    void click(QPushButton* button) {
        // A hidden or disabled button is reported here, before the wait that would otherwise time
        // out. A failed assertion leaves just this helper, and the test itself goes on.
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QString snackBarText() const {
        const pm::app::terminal::SnackBar* bar =
            pm::app::terminal::currentSnackBar(context->overlays());
        // No bar gives an empty text, so a test can wait until the text is no longer empty.
        return bar ? bar->text() : QString();
    }

    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    WindowContext* context = nullptr;
    QVBoxLayout* column = nullptr;
};

TEST_F(CardOnTheFloor, ActionsFollowTheProposalAndTheBot) {
    auto first = std::make_shared<StrategyProposal>();
    first->text = kMomentum;
    ProposalCard* card = cardFor(first);
    EXPECT_EQ(card->objectName(), "strategy-proposal");
    EXPECT_EQ(card->title()->text(), "Proposed strategy");
    EXPECT_EQ(card->saveButton()->text(), "Save v1");
    EXPECT_TRUE(card->discardButton()->isVisible());
    // The bot can be started from the card only after its proposal was saved.
    EXPECT_FALSE(card->startButton()->isVisible());
    EXPECT_EQ(card->backtest()->note()->text(), "Not backtested.");

    click(card->saveButton());
    // The click only begins the save, so the test runs the event loop until the proposal says it
    // is done.
    ASSERT_TRUE(processEventsUntil([&] { return first->state == StrategyProposalState::saved; },
                                   std::chrono::seconds(20)));
    EXPECT_EQ(card->stateText()->text(), "Saved as v1");
    EXPECT_FALSE(card->saveButton()->isVisible());
    ASSERT_TRUE(card->startButton()->isVisible());
    EXPECT_EQ(card->startButton()->text(), "Start bot");

    // A newer version saved since: the first card no longer starts the bot.
    auto second = std::make_shared<StrategyProposal>();
    second->base = kMomentum;
    second->text = QString(kMomentum).replace("top 2", "top 3");
    ProposalCard* newer = cardFor(second);
    EXPECT_EQ(newer->title()->text(), "Proposed change");
    EXPECT_EQ(newer->saveButton()->text(), "Save v2");
    // The second proposal is saved through the session and not with its button, so both cards have
    // to learn of it from outside.
    runTask(session->save(second), std::chrono::seconds(20));
    ASSERT_EQ(second->savedVersion, 2);
    // Nothing touched the first card since its own save; the newer version alone takes its start
    // button away.
    EXPECT_FALSE(card->startButton()->isVisible()) << "v1 saved while v2 exists";
    ASSERT_TRUE(newer->startButton()->isVisible());

    // The bot started elsewhere: this controller does not know yet, and the start is refused.
    pm::app::strategy::StrategyController elsewhere(
        {.strategy = client.strategy, .signIns = manager.authInfo(), .clock = clock});
    // The second controller works on the same strategy service but has its own state, so it loads
    // that first and then starts the bot.
    runTask(elsewhere.refresh());
    runTask(elsewhere.start());
    click(newer->startButton());
    // The answer comes later, and the snack bar is the sign that it has arrived.
    ASSERT_TRUE(processEventsUntil([&] { return !snackBarText().isEmpty(); }));
    pm::api::StrategyRefusedException refused;
    refused.code = pm::api::StrategyRefusal::alreadyRunning;
    // The expected text comes from refusalText, so this checks that the refusal reaches the
    // trader, while the wording itself may change.
    EXPECT_EQ(snackBarText(), refusalText(std::make_exception_ptr(refused)));

    // After the refresh the controller knows of the running bot, and the card drops its start
    // button without being touched.
    runTask(controller->refresh());
    ASSERT_TRUE(controller->running());
    EXPECT_FALSE(newer->startButton()->isVisible()) << "running";
    runTask(controller->pause());
    ASSERT_TRUE(newer->startButton()->isVisible());
    // A paused bot is resumed and not started, so the same button comes back with another label.
    EXPECT_EQ(newer->startButton()->text(), "Resume bot");
    click(newer->startButton());
    ASSERT_TRUE(processEventsUntil([&] { return controller->running(); }));
    EXPECT_FALSE(newer->startButton()->isVisible());
}

TEST_F(CardOnTheFloor, ADiscardedCardShowsNeitherDiffNorBacktest) {
    auto proposal = std::make_shared<StrategyProposal>();
    proposal->base = kMomentum;
    proposal->text = QString(kMomentum).replace("top 2", "top 1");
    // The failure is set so that the diff, the backtest and the failure line are all seen first;
    // their absence after the discard then means something.
    proposal->failure = "The strategy has errors.";
    ProposalCard* card = cardFor(proposal);
    EXPECT_TRUE(card->diff()->isVisible());
    EXPECT_TRUE(card->backtest()->isVisible());
    EXPECT_TRUE(card->failure()->isVisible());
    EXPECT_EQ(card->failure()->text(), "The strategy has errors.");
    const QColor border = argb(WindowContext::themeOf(card).chrome.border);
    const QColor divider = argb(WindowContext::themeOf(card).chrome.divider);
    // A strip one pixel wide at x = 12, where the card's left border runs, without the top and
    // bottom 20 pixels and so clear of the corners. The height is read at each call, because the
    // card gets shorter when its parts are hidden.
    const auto leftEdge = [&] { return QRect(12, 20, 1, card->height() - 40); };
    ASSERT_NE(border, divider);
    // The two colours may lie close together, so the tolerance is 1, and each check is paired with
    // one that the other colour is absent.
    EXPECT_GT(pixelsNear(rendered(*card), leftEdge(), border, 1), 10);
    EXPECT_EQ(pixelsNear(rendered(*card), leftEdge(), divider, 1), 0);

    click(card->discardButton());
    // The state changes within the click itself; settling is needed just for the new layout and
    // border.
    EXPECT_EQ(proposal->state, StrategyProposalState::discarded);
    settle();
    EXPECT_GT(pixelsNear(rendered(*card), leftEdge(), divider, 1), 10) << "the divider colour";
    EXPECT_EQ(pixelsNear(rendered(*card), leftEdge(), border, 1), 0);
    EXPECT_FALSE(card->diff()->isVisible());
    EXPECT_FALSE(card->backtest()->isVisible());
    EXPECT_FALSE(card->failure()->isVisible());
    EXPECT_FALSE(card->saveButton()->isVisible());
    EXPECT_FALSE(card->discardButton()->isVisible());
    EXPECT_EQ(card->stateText()->text(), "Discarded");
}

// The card's backtest ran on the proposal's text while the draft was another: saved, the draft
// is that text, and the Backtest tab shows that backtest as current, not as one of another text.
TEST_F(CardOnTheFloor, ASavedProposalKeepsTheBacktestItsCardShowedAsTheBacktestTabsCurrent) {
    const QString draft = QStringLiteral(
        "strategy \"Daily trend\"\nuniverse all\nskip if close < ta.sma(close, 20) on 1d\n"
        "score ta.roc(close, 5) on 1d\npick top 4\nrebalance daily at 00:05 UTC\n"
        "exit after 10 days\n");
    controller->edit(draft);
    // The draft gets a backtest of its own first. The controller thus holds a result for another
    // text, which the save below has to replace.
    runTask(controller->backtestDraft(), std::chrono::seconds(60));
    auto* tab = new BacktestTab(*controller, window.get());
    // The tab is there before the save, so it has to follow the controller's change and is not
    // merely built from the final state.
    column->insertWidget(0, tab);
    send("Change the exit from 10 days to 5 days.");
    std::shared_ptr<StrategyProposal> proposal;
    // The loop keeps the last proposal among the entries, the newest one if there are several.
    for (const auto& entry : session->entries()) {
        if (const auto* one = std::get_if<std::shared_ptr<StrategyProposal>>(&entry)) {
            proposal = *one;
        }
    }
    ASSERT_TRUE(proposal);
    // The proposal must bring its own backtest, otherwise there would be nothing to carry over to
    // the tab.
    ASSERT_TRUE(proposal->backtest);
    ProposalCard* card = cardFor(proposal);
    ASSERT_TRUE(card->backtest()->chart());
    EXPECT_EQ(card->backtest()->chart()->report(), *proposal->backtest);

    click(card->saveButton());
    ASSERT_TRUE(processEventsUntil([&] { return proposal->state == StrategyProposalState::saved; },
                                   std::chrono::seconds(20)));
    settle();
    // Saving replaced the draft: it now leaves after 5 days where the edited text said 10.
    EXPECT_TRUE(controller->text().contains("exit after 5 days"));
    ASSERT_NE(controller->backtest(), nullptr);
    // The reports are compared by value, so the controller has to hold the card's result and not
    // the one made for the old draft.
    EXPECT_EQ(*controller->backtest(), *proposal->backtest);
    // A visible placeholder would mean the tab does not take the backtest as current; its text is
    // printed to tell why.
    EXPECT_FALSE(tab->placeholder()->isVisible()) << tab->placeholder()->text().toStdString();
    EXPECT_TRUE(tab->chart()->isVisible());
    EXPECT_EQ(tab->chart()->report(), *proposal->backtest);
}

}  // namespace reply_views_test
