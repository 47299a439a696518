#include "app/strategy/assistant/ui/assistant_text.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/assistant/chat_entry_texts.h"
#include "app/strategy/assistant/reply_markup.h"
#include "app/strategy/assistant/ui/reply_text_area.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::strategy::ui {

// Named, not anonymous: the block view below keeps these types in its fields.
namespace assistant_text_parts {

using namespace bot_view_style;
using terminal::argb;

constexpr int kReplyBodySize = 12;
constexpr int kReplyCodeSize = 11;
constexpr int kReplyNoteSize = 11;
constexpr int kReplyUsageSize = 10;
constexpr double kReplyBodyLineHeight = 140;  // percent
constexpr double kReplyHeadingLineHeight = 130;
constexpr int kReplyHeadingAbove = 6;
constexpr int kReplyHeadingBelow = 2;
constexpr int kReplyCodeInside = 8;
constexpr int kReplyCodeAround = 4;
constexpr int kReplyLeading = 12;
constexpr int kReplyTrailing = 40;
constexpr int kReplyAround = 4;
constexpr int kReplyUnder = 2;

// The reply's fonts and colours, from the window's theme.
struct ReplyLook {
    QColor body;
    QColor heading;
    QColor code;
    QColor codeGround;
    QColor warning;
    double codeRadius = 0;

    friend bool operator==(const ReplyLook&, const ReplyLook&) = default;
};

ReplyLook replyLookOf(const terminal::TerminalTheme& theme) {
    return {.body = argb(theme.chrome.textSecondary),
            .heading = argb(theme.chrome.text),
            .code = strongText(theme),
            .codeGround = argb(theme.chrome.sunken),
            .warning = argb(theme.chrome.warning),
            .codeRadius = terminal::TerminalRadius::sm()};
}

QFont replyHeadingFont(int level) {
    switch (level) {
        case 1:
            return interfaceFont(15, QFont::Bold);
        case 2:
            return interfaceFont(14, QFont::DemiBold);
        default:
            return interfaceFont(13, QFont::DemiBold);
    }
}

// One run of a prose block as it stands in the document.
struct ReplySegment {
    int level = 0;             // 0 for a paragraph, else the heading's level
    bool first = false;        // the prose's first block
    bool startsBlock = false;  // the first run of a paragraph or heading
    InlineRun::Style style = InlineRun::Style::plain;
    QString text;

    bool sameLook(const ReplySegment& other) const {
        return level == other.level && first == other.first && startsBlock == other.startsBlock &&
               style == other.style;
    }
    friend bool operator==(const ReplySegment&, const ReplySegment&) = default;
};

std::vector<ReplySegment> replySegmentsOf(const QString& prose, bool open) {
    std::vector<ReplySegment> segments;
    for (const ProseBlock& block : proseBlocks(prose)) {
        const std::size_t start = segments.size();
        for (InlineRun& run : inlineRuns(block.text, open)) {
            segments.push_back({.level = block.level,
                                .first = block.first,
                                .style = run.style,
                                .text = std::move(run.text)});
        }
        if (segments.size() == start) {  // a heading without text still takes its line
            segments.push_back({.level = block.level, .first = block.first});
        }
        segments[start].startsBlock = true;
    }
    return segments;
}

QTextBlockFormat replyBlockFormat(const ReplySegment& segment) {
    QTextBlockFormat format;
    const bool heading = segment.level > 0;
    format.setLineHeight(heading ? kReplyHeadingLineHeight : kReplyBodyLineHeight,
                         QTextBlockFormat::ProportionalHeight);
    format.setTopMargin(heading && !segment.first ? kReplyHeadingAbove : 0);
    format.setBottomMargin(heading ? kReplyHeadingBelow : 0);
    return format;
}

QTextCharFormat replyCharFormat(const ReplySegment& segment, const ReplyLook& look) {
    QTextCharFormat format;
    if (segment.style == InlineRun::Style::code) {
        format.setFont(codeFont(kReplyCodeSize));
        format.setForeground(look.code);
        return format;
    }
    QFont font =
        segment.level > 0 ? replyHeadingFont(segment.level) : interfaceFont(kReplyBodySize);
    if (segment.style == InlineRun::Style::bold) {
        font.setWeight(QFont::DemiBold);
    }
    format.setFont(font);
    format.setForeground(segment.level > 0 ? look.heading : look.body);
    return format;
}

QTextCharFormat replyCodeFormat(const ReplyLook& look) {
    return replyCharFormat({.style = InlineRun::Style::code}, look);
}

}  // namespace assistant_text_parts

using namespace assistant_text_parts;

// One block of a reply: prose in a selectable text, or code in a sunken, rounded box. It keeps
// what it shows as runs and, on a new text, edits its document only from the first run that
// changed: characters added to the last run are inserted, nothing before them is touched.
class ReplyBlockView : public QWidget {
  public:
    ReplyBlockView(ReplyBlock::Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
        auto* column = bareColumn(this);
        area_ = new ReplyTextArea(this);
        if (kind == ReplyBlock::Kind::code) {
            setObjectName(QStringLiteral("strategy-chat-code"));
            column->setContentsMargins(kReplyCodeInside, kReplyCodeInside + kReplyCodeAround,
                                       kReplyCodeInside, kReplyCodeInside + kReplyCodeAround);
            area_->setLineWrapMode(QTextEdit::WidgetWidth);
        }
        column->addWidget(area_);
    }

    ReplyBlock::Kind kind() const { return kind_; }
    const QString& text() const { return text_; }
    ReplyTextArea* area() const { return area_; }

    void present(const QString& text, bool open, const ReplyLook& look) {
        if (look != look_) {
            look_ = look;
            segments_.clear();
            text_.clear();
            area_->document()->clear();
            update();
        }
        if (kind_ == ReplyBlock::Kind::code) {
            showCode(text);
        } else {
            showProse(replySegmentsOf(text, open));
        }
        text_ = text;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (kind_ != ReplyBlock::Kind::code) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0, kReplyCodeAround, 0, -kReplyCodeAround),
                           look_.codeRadius, look_.codeRadius);
        painter.fillPath(box, look_.codeGround);
    }

  private:
    void showCode(const QString& text) {
        QTextCursor cursor(area_->document());
        cursor.movePosition(QTextCursor::End);
        if (text_.isEmpty() || !text.startsWith(text_)) {
            cursor.select(QTextCursor::Document);
            cursor.insertText(text, replyCodeFormat(look_));
            return;
        }
        if (text.size() > text_.size()) {
            cursor.insertText(text.sliced(text_.size()), replyCodeFormat(look_));
        }
    }

    void showProse(std::vector<ReplySegment> segments) {
        std::size_t same = 0;
        while (same < segments_.size() && same < segments.size() &&
               segments_[same] == segments[same]) {
            ++same;
        }
        if (same == segments_.size() && same == segments.size()) {
            return;
        }
        QTextCursor cursor(area_->document());
        cursor.beginEditBlock();
        std::size_t next = same;
        if (same + 1 == segments_.size() && same < segments.size() &&
            segments_[same].sameLook(segments[same]) &&
            segments[same].text.startsWith(segments_[same].text)) {
            // The last run grew: only its new characters go in.
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(segments[same].text.sliced(segments_[same].text.size()),
                              replyCharFormat(segments[same], look_));
            next = same + 1;
        } else {
            cutFrom(cursor, same);
        }
        starts_.resize(next);
        for (std::size_t i = next; i < segments.size(); ++i) {
            insertSegment(cursor, segments[i], i == 0);
        }
        cursor.endEditBlock();
        segments_ = std::move(segments);
    }

    // Removes the runs from `index` on, with the block break before the first when it has one.
    void cutFrom(QTextCursor& cursor, std::size_t index) {
        if (index >= segments_.size()) {
            return;
        }
        int position = starts_[index];
        if (segments_[index].startsBlock && index > 0) {
            --position;
        }
        cursor.setPosition(position);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }

    void insertSegment(QTextCursor& cursor, const ReplySegment& segment, bool documentStart) {
        cursor.movePosition(QTextCursor::End);
        const QTextCharFormat format = replyCharFormat(segment, look_);
        if (segment.startsBlock) {
            if (documentStart) {
                cursor.setBlockFormat(replyBlockFormat(segment));
                cursor.setBlockCharFormat(format);
            } else {
                cursor.insertBlock(replyBlockFormat(segment), format);
            }
        }
        starts_.push_back(cursor.position());
        cursor.insertText(segment.text, format);
    }

    ReplyBlock::Kind kind_;
    ReplyTextArea* area_;
    ReplyLook look_;
    QString text_;
    std::vector<ReplySegment> segments_;
    std::vector<int> starts_;  // each run's first position in the document
};

// --- UsageFooter

UsageFooter::UsageFooter(std::vector<OpenRouterUsage> rounds, QWidget* parent)
    : QWidget(parent), rounds_(std::move(rounds)) {
    setObjectName(QStringLiteral("strategy-chat-usage"));
    auto* column = bareColumn(this);
    column->setContentsMargins(0, kReplyUnder, 0, 0);
    line_ = terminal::plainLabel(this);
    line_->setWordWrap(true);
    column->addWidget(line_);
    refresh();
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
}

void UsageFooter::setRounds(std::vector<OpenRouterUsage> rounds) {
    if (rounds == rounds_) {
        return;
    }
    rounds_ = std::move(rounds);
    refresh();
}

QString UsageFooter::text() const {
    return line_->text();
}

QString UsageFooter::hoverText() const {
    return usageHover(i18n::t(), i18n::Fmt::current(), rounds_).value_or(QString());
}

void UsageFooter::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    terminal::setLabelLook(line_, interfaceFont(kReplyUsageSize), argb(theme.chrome.textFaint));
    line_->setText(usageLine(i18n::t(), i18n::Fmt::current(), OpenRouterUsage::sum(rounds_)));
    const QString hover = hoverText();
    setToolTip(hover.isEmpty() ? QString() : terminal::plainToolTip(hover));
}

// --- AssistantText

AssistantText::AssistantText(const StrategyAssistantEntry& entry, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("strategy-chat-reply"));
    column_ = bareColumn(this);
    setSideMargins(*column_, *this, kReplyLeading, kReplyAround, kReplyTrailing, kReplyAround);
    cutOff_ = terminal::plainLabel(this);
    cutOff_->setObjectName(QStringLiteral("strategy-chat-cut-off"));
    cutOff_->setWordWrap(true);
    cutOff_->setContentsMargins(0, kReplyUnder, 0, 0);
    cutOff_->hide();
    usage_ = new UsageFooter({}, this);
    usage_->hide();
    column_->addWidget(cutOff_);
    column_->addWidget(usage_);
    render(entry);
    terminal::WindowContext::keepFollowing(*this, [this] { render(entry_); });
}

AssistantText::~AssistantText() = default;

void AssistantText::setEntry(const StrategyAssistantEntry& entry) {
    // The list sets every row on each change of the chat: an unchanged reply costs nothing.
    if (rendered_ && entry.text == entry_.text && entry.streaming == entry_.streaming &&
        entry.cutOff == entry_.cutOff && entry.rounds == entry_.rounds) {
        return;
    }
    render(entry);
}

void AssistantText::render(const StrategyAssistantEntry& entry) {
    const ReplyLook look = replyLookOf(terminal::WindowContext::themeOf(this));
    const bool open = entry.streaming || entry.cutOff.has_value();
    const std::vector<ReplyBlock> blocks = replyBlocks(entry.text);
    std::size_t kept = 0;
    while (kept < blocks_.size() && kept < blocks.size() &&
           blocks_[kept]->kind() == blocks[kept].kind) {
        ++kept;
    }
    // A block that changed its kind ends the kept ones.
    while (blocks_.size() > kept) {
        delete blocks_.back();
        blocks_.pop_back();
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i == blocks_.size()) {
            auto* view = new ReplyBlockView(blocks[i].kind, this);
            column_->insertWidget(static_cast<int>(i), view);
            blocks_.push_back(view);
        }
        blocks_[i]->present(blocks[i].text, open, look);
    }
    if (entry.cutOff) {
        cutOff_->setText(*entry.cutOff);
    }
    cutOff_->setVisible(entry.cutOff.has_value());
    usage_->setRounds(entry.rounds);
    usage_->setVisible(!entry.rounds.empty());
    QFont note = interfaceFont(kReplyNoteSize);
    note.setItalic(true);
    terminal::setLabelLook(cutOff_, note, look.warning);
    entry_ = entry;
    rendered_ = true;
}

QWidget* AssistantText::block(int index) const {
    return blocks_.at(std::size_t(index));
}

bool AssistantText::isCode(int index) const {
    return blocks_.at(std::size_t(index))->kind() == ReplyBlock::Kind::code;
}

QString AssistantText::blockText(int index) const {
    return blocks_.at(std::size_t(index))->area()->toPlainText();
}

void AssistantText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        setSideMargins(*column_, *this, kReplyLeading, kReplyAround, kReplyTrailing, kReplyAround);
    }
}

}  // namespace pm::app::strategy::ui
