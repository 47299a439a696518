#pragma once

#include <QString>

#include <vector>

// The light markup of a model's reply: fenced code blocks, headings, bold and inline code.
// Everything else, and every marker that does not pair up, stays as typed. A reply is outside
// text: these only cut it into runs, they never interpret it as a markup language.
namespace pm::app::strategy {

struct ReplyBlock {
    enum class Kind { prose, code };
    Kind kind = Kind::prose;
    QString text;  // prose as written (untrimmed), or a code block's body

    friend bool operator==(const ReplyBlock&, const ReplyBlock&) = default;
};

// The reply cut at its fences: prose between them (blank prose dropped) and code blocks. An
// opening fence whose closing fence has not arrived gives a code block of what follows its
// first line break (empty before one arrives), trailing white space cut.
std::vector<ReplyBlock> replyBlocks(const QString& text);

struct ProseBlock {
    // 0 for a paragraph, 1 to 6 for a heading.
    int level = 0;
    QString text;        // a paragraph's lines joined with "\n", or the heading's text
    bool first = false;  // the piece's first block: a heading gets no space above it

    friend bool operator==(const ProseBlock&, const ProseBlock&) = default;
};

// A stretch of prose as headings and paragraphs. Lines between headings form one paragraph,
// blank lines included.
std::vector<ProseBlock> proseBlocks(const QString& piece);

struct InlineRun {
    enum class Style { plain, bold, code };
    Style style = Style::plain;
    QString text;

    friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

// A paragraph's or heading's runs, markers dropped: bold is two stars around the shortest run
// without a line break (tried first), code is backquotes around anything but a backquote. With
// `open` (the reply streams or was cut off), a bold or code run whose closing marker has not
// arrived runs to the end.
std::vector<InlineRun> inlineRuns(const QString& text, bool open);

}  // namespace pm::app::strategy
