#include "app/strategy/assistant/reply_markup.h"

#include <QRegularExpression>
#include <QStringList>

#include "app/strategy/assistant/proposal_text.h"

namespace pm::app::strategy {

namespace {

const QString kReplyFenceRun = QStringLiteral("```");
const QString kReplyBoldMarker = QStringLiteral("**");

void addReplyProse(std::vector<ReplyBlock>& blocks, const QString& text) {
    if (!text.trimmed().isEmpty()) {
        blocks.push_back({.kind = ReplyBlock::Kind::prose, .text = text});
    }
}

QString replyTrailingSpaceCut(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    return text.first(end).toString();
}

// The code of an opening fence whose closing fence has not arrived: what follows its first
// line break.
QString replyOpenFenceBody(QStringView afterRun) {
    const qsizetype lineBreak = afterRun.indexOf(u'\n');
    return lineBreak < 0 ? QString() : replyTrailingSpaceCut(afterRun.sliced(lineBreak + 1));
}

const QRegularExpression& replyHeadingPattern() {
    static const QRegularExpression heading(
        QStringLiteral("^ {0,3}(#{1,6})\\s+(.*?)(?:\\s+#+)?\\s*$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return heading;
}

// Bold (tried first): two stars around the shortest run without a line break. Code: backquotes
// around anything but a backquote, line breaks included.
const QRegularExpression& replyInlinePattern() {
    static const QRegularExpression runs(
        QStringLiteral("\\*\\*([^\\n\\r\\x{2028}\\x{2029}]+?)\\*\\*|`([^`]+)`"));
    return runs;
}

void addInlineRun(std::vector<InlineRun>& runs, InlineRun::Style style, QStringView text) {
    if (!text.isEmpty()) {
        runs.push_back({.style = style, .text = text.toString()});
    }
}

// The rest after the last whole run while the reply is still open: a bold or code run whose
// closing marker has not arrived yet runs to the end.
void addOpenInlineRest(std::vector<InlineRun>& runs, QStringView rest) {
    const qsizetype stars = rest.indexOf(kReplyBoldMarker);
    const qsizetype quote = rest.indexOf(u'`');
    if (stars < 0 && quote < 0) {
        addInlineRun(runs, InlineRun::Style::plain, rest);
        return;
    }
    const bool bold = quote < 0 || (stars >= 0 && stars < quote);
    const qsizetype at = bold ? stars : quote;
    addInlineRun(runs, InlineRun::Style::plain, rest.first(at));
    addInlineRun(runs, bold ? InlineRun::Style::bold : InlineRun::Style::code,
                 rest.sliced(at + (bold ? 2 : 1)));
}

}  // namespace

std::vector<ReplyBlock> replyBlocks(const QString& text) {
    std::vector<ReplyBlock> blocks;
    qsizetype end = 0;
    for (auto fences = strategyFence().globalMatch(text); fences.hasNext();) {
        const QRegularExpressionMatch fence = fences.next();
        addReplyProse(blocks, text.sliced(end, fence.capturedStart(0) - end));
        blocks.push_back({.kind = ReplyBlock::Kind::code, .text = fence.captured(2)});
        end = fence.capturedEnd(0);
    }
    const QStringView rest = QStringView(text).sliced(end);
    const qsizetype open = rest.indexOf(kReplyFenceRun);
    if (open < 0) {
        addReplyProse(blocks, rest.toString());
        return blocks;
    }
    addReplyProse(blocks, rest.first(open).toString());
    blocks.push_back({.kind = ReplyBlock::Kind::code,
                      .text = replyOpenFenceBody(rest.sliced(open + kReplyFenceRun.size()))});
    return blocks;
}

std::vector<ProseBlock> proseBlocks(const QString& piece) {
    std::vector<ProseBlock> blocks;
    QStringList pending;
    const auto closeParagraph = [&] {
        const QString paragraph = pending.join(u'\n').trimmed();
        pending.clear();
        if (!paragraph.isEmpty()) {
            blocks.push_back({.level = 0, .text = paragraph, .first = blocks.empty()});
        }
    };
    for (const QString& line : piece.trimmed().split(u'\n')) {
        const QRegularExpressionMatch heading = replyHeadingPattern().match(line);
        if (!heading.hasMatch()) {
            pending.append(line);
            continue;
        }
        closeParagraph();
        blocks.push_back({.level = static_cast<int>(heading.capturedLength(1)),
                          .text = heading.captured(2),
                          .first = blocks.empty()});
    }
    closeParagraph();
    return blocks;
}

std::vector<InlineRun> inlineRuns(const QString& text, bool open) {
    std::vector<InlineRun> runs;
    qsizetype end = 0;
    for (auto matches = replyInlinePattern().globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        addInlineRun(runs, InlineRun::Style::plain,
                     QStringView(text).sliced(end, match.capturedStart(0) - end));
        const bool bold = match.capturedStart(1) >= 0;
        addInlineRun(runs, bold ? InlineRun::Style::bold : InlineRun::Style::code,
                     match.capturedView(bold ? 1 : 2));
        end = match.capturedEnd(0);
    }
    const QStringView rest = QStringView(text).sliced(end);
    if (open) {
        addOpenInlineRest(runs, rest);
    } else {
        addInlineRun(runs, InlineRun::Style::plain, rest);
    }
    return runs;
}

}  // namespace pm::app::strategy
