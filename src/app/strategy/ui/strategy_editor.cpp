/*
 * Edits a strategy as plain text, checking it on each change and showing the outcome as token
 * colours, underlines, a status line and a list of errors. A change arrives in two steps:
 * onContentsChange runs the check before the highlighter formats the changed blocks, then
 * onContentsChanged refreshes the other blocks and views, emits edited and decides about
 * completion. last_ is the text that spans_, check_ and errorStarts_ describe, and the steps
 * compare against it to tell real edits from changes of format. While completions_ is set, the
 * field's keys go to the completion list first, and accept puts the chosen entry into the text.
 */
#include "app/strategy/ui/strategy_editor.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/ui/strategy_editor_list.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "platform/font_registrar.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"

namespace pm::app::strategy {

namespace sl = strategy_language;

namespace strategy_editor {

// These code points lie in Unicode's private use area, so they mean something only in the icon
// font: whatever draws them must use the Lucide font.
constexpr char16_t kOkGlyph = 0xE226;
constexpr char16_t kErrorGlyph = 0xE077;
constexpr char16_t kFormatGlyph = 0xE357;
// The height the field asks for, in lines: 24 lines of 19.5 px make 468 px.
constexpr int kFieldLines = 24;
constexpr double kLineHeight = 13 * 1.5;

// Every line of the field is 1.5 times the code size high.
void spaceLines(QTextDocument* document) {
    QTextBlockFormat spaced;
    spaced.setLineHeight(kLineHeight, QTextBlockFormat::FixedHeight);
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    // Merging sets the line height alone and keeps the blocks' other properties. The text stays
    // the same, so onContentsChange takes this for a change of format and runs no check.
    all.mergeBlockFormat(spaced);
}
constexpr int kErrorListHeight = 112;

// Tells whether a character just typed may open the completion list. Only ASCII letters, digits
// and the three signs count, so a space or a bracket doesn't open it.
bool opensCompletion(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'.' || c == u'-';
}

// What the document makes of a text: every "\r\n" and lone "\r" become a line break.
QString asDocumentText(QString text) {
    // The pairs must go first: with the lone returns replaced first, "a\r\nb" would turn into two
    // line breaks.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

QColor soft(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

// What a block's underlines look like, as its highlighter state: 0 for none, else a hash of the
// marked columns. A block whose state differs from the marks of the current text is formatted
// again, wherever the edit moved it.
int markState(const std::set<int>& starts, int from, int length) {
    // Columns are taken relative to the block, so a block that merely moved keeps its state. For a
    // block at 100 with marks at 104 and 110, the hash goes 0 * 31 + 4 + 1 = 5, then 5 * 31 + 10 +
    // 1 = 166, and the state is 167. The + 1 lets a mark in column 0 count.
    unsigned hash = 0;
    bool any = false;
    for (auto it = starts.lower_bound(from); it != starts.end() && *it < from + length; ++it) {
        hash = hash * 31u + unsigned(*it - from) + 1u;
        any = true;
    }
    // The mask keeps the state from going negative, as -1 is Qt's state for a block not yet
    // formatted. The lowest bit is set so that a block with marks can't come out as 0, the value
    // for none.
    return any ? int((hash & 0x3fffffffu) | 1u) : 0;
}

}  // namespace strategy_editor

// The text field: plain text only (pasted and dropped text too), its keys offered to the
// completion list first. A text edit rather than a plain one: only its layout spaces lines.
class StrategyEditorField : public QTextEdit {
  public:
    explicit StrategyEditorField(StrategyEditor& editor) : QTextEdit(&editor), editor_(editor) {
        setAcceptRichText(false);
    }

    QSize sizeHint() const override {
        // With the document margin of 10 and no frame, as buildViews sets them, this comes to 468
        // + 20 = 488 px.
        const int lines =
            int(std::ceil(strategy_editor::kLineHeight * strategy_editor::kFieldLines));
        return {QTextEdit::sizeHint().width(),
                lines + 2 * int(document()->documentMargin()) + 2 * frameWidth()};
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // A key the list has used must not reach the text edit as well, or Down would move both
        // the selected entry and the caret.
        if (!editor_.handleKey(event))
            QTextEdit::keyPressEvent(event);
    }

  private:
    StrategyEditor& editor_;
};

// Formats each block from the spans of the whole text, by the block's position.
class StrategyEditorHighlighter : public QSyntaxHighlighter {
  public:
    StrategyEditorHighlighter(StrategyEditor& editor, QTextDocument* document)
        : QSyntaxHighlighter(document), editor_(editor) {}

  protected:
    void highlightBlock(const QString& text) override {
        static const std::set<int> none;
        // Error starts are offsets into the text they were worked out for. Applied to another text
        // they would underline the wrong characters, so none are passed on unless the two texts
        // are equal.
        const bool current = editor_.errorsFor_ == editor_.last_;
        const auto ranges = strategyFormatRanges(
            editor_.spans_, currentBlock().position(), int(text.size()), editor_.formats_,
            current ? editor_.errorStarts_ : none, editor_.errorFormat_);
        for (const QTextLayout::FormatRange& range : ranges)
            setFormat(range.start, range.length, range.format);
        // Records which underlines this block was drawn with, for remark to compare later.
        // QSyntaxHighlighter also goes on to the next block when a block's state changes.
        setCurrentBlockState(strategy_editor::markState(
            current ? editor_.errorStarts_ : none, currentBlock().position(), int(text.size())));
    }

  private:
    StrategyEditor& editor_;
};

// The status text on one line, cut with an ellipsis when the toolbar is narrow.
class StrategyStatusLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        // The text is shortened only as it is drawn, so text() and the accessible name keep the
        // whole status.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// The Format button: its glyph and label, enabled only while the text parses.
class StrategyFormatButton : public QAbstractButton {
  public:
    explicit StrategyFormatButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("strategy-editor-format"));
        setCursor(Qt::PointingHandCursor);
    }
    void setColour(const QColor& colour) {
        colour_ = colour;
        update();
    }
    QSize sizeHint() const override {
        // Margin, glyph, gap, label, margin: a label 40 px wide makes a button of 8 + 13 + 4 + 40
        // + 8 = 73 px. paintEvent uses the same numbers, which puts the label at x = 25, so change
        // them together.
        return {8 + 13 + 4 + fontMetrics().horizontalAdvance(text()) + 8, 24};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Full strength under the mouse, a little fainter at rest, and clearly faded while
        // disabled.
        painter.setOpacity(isEnabled() ? (underMouse() ? 1.0 : 0.9) : 0.4);
        painter.setPen(colour_);
        painter.setFont(platform::iconFont(QStringLiteral("Lucide"), 13));
        painter.drawText(QRect(8, 0, 13, height()), Qt::AlignCenter,
                         QString(QChar(strategy_editor::kFormatGlyph)));
        painter.setFont(font());
        painter.drawText(rect().adjusted(8 + 13 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }

  private:
    QColor colour_;
};

// One row of the error list: the icon, "line l, col c" and the message.
class StrategyErrorRow : public StrategyClickable<QWidget> {
  public:
    explicit StrategyErrorRow(QWidget* parent) : StrategyClickable<QWidget>(parent) {
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 3, 12, 3);
        layout->setSpacing(8);
        icon_ = new QLabel(QString(QChar(strategy_editor::kErrorGlyph)), this);
        icon_->setFont(platform::iconFont(QStringLiteral("Lucide"), 12));
        at_ = new QLabel(this);
        at_->setTextFormat(Qt::PlainText);
        message_ = new terminal::WrappedLabel(this);
        message_->setTextFormat(Qt::PlainText);
        message_->setWordWrap(true);
        message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        layout->addWidget(icon_, 0, Qt::AlignTop);
        layout->addWidget(at_, 0, Qt::AlignTop);
        layout->addWidget(message_, 1);
    }

    // Rows are reused for other errors, so everything shown is set again here, including the name
    // that carries the index.
    void set(int index, const sl::StrategyError& error, const terminal::TerminalTheme& theme) {
        setObjectName(QStringLiteral("strategy-editor-error-") + QString::number(index));
        at_->setText(i18n::t().strategyEditor.at(
            {.col = QString::number(error.pos.column), .line = QString::number(error.pos.line)}));
        at_->setFont(theme.number({.size = 11}).font);
        QFont messageFont = font();
        messageFont.setPixelSize(11);
        message_->setFont(messageFont);
        message_->setText(error.message);
        setStrategyTextColour(icon_, terminal::argb(theme.chart->down));
        setStrategyTextColour(at_, strategy_editor::soft(theme));
        setStrategyTextColour(message_, terminal::argb(theme.chrome.textSecondary));
        setAccessibleName(at_->text() + QStringLiteral(": ") + error.message);
    }

  private:
    QLabel* icon_;
    QLabel* at_;
    QLabel* message_;
};

// The catalog is kept by address and must outlive the editor or be replaced through setCatalog.
// The views come first because runCheck needs last_, which buildViews reads from the field. The
// first check runs before the highlighter exists, so its first pass finds spans ready.
StrategyEditor::StrategyEditor(const sl::StrategyCatalog& catalog, StrategyCompletionLists lists,
                               QWidget* parent)
    : QWidget(parent), catalog_(&catalog), lists_(std::move(lists)) {
    theme_ = terminal::WindowContext::themeOf(this);
    formats_ = strategyHighlightFormats(theme_);
    errorFormat_ = strategyErrorFormat(theme_);
    buildViews();
    runCheck(last_);
    QTextDocument* document = field_->document();
    // Before the highlighter's own connection: the spans are fresh when it formats a block.
    connect(document, &QTextDocument::contentsChange, this, [this] { onContentsChange(); });
    connect(document, &QTextDocument::contentsChanged, this, [this] { onContentsChanged(); });
    connect(field_, &QTextEdit::cursorPositionChanged, this, [this] { onCaretMoved(); });
    // The list hangs from a place in the text, so it has to move along when the field scrolls.
    connect(field_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeList(); });
    highlighter_ = new StrategyEditorHighlighter(*this, document);
    field_->installEventFilter(this);
    // Colours are stored in the formats, so following a theme means making the formats again
    // before the highlighter runs, then refreshing the views and an open list.
    terminal::WindowContext::keepFollowing(*this, [this] {
        theme_ = terminal::WindowContext::themeOf(this);
        formats_ = strategyHighlightFormats(theme_);
        errorFormat_ = strategyErrorFormat(theme_);
        highlighter_->rehighlight();
        refresh();
        if (completions_ && list_)
            list_->setEntries(completions_->items, selected_, theme_);
    });
    refresh();
}

StrategyEditor::~StrategyEditor() {
    // The list is a child of the window and not of the editor, so it wouldn't be deleted along
    // with the editor's own children.
    delete list_.data();
}

void StrategyEditor::buildViews() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 4, 8, 4);
    toolbar->setSpacing(6);
    statusIcon_ = new QLabel(this);
    statusIcon_->setFont(platform::iconFont(QStringLiteral("Lucide"), 13));
    status_ = new StrategyStatusLabel(this);
    status_->setObjectName(QStringLiteral("strategy-editor-status"));
    status_->setTextFormat(Qt::PlainText);
    // With its width ignored, a long status can't force the toolbar wider; the label takes the
    // room that is left and cuts its text.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont small = status_->font();
    small.setPixelSize(11);
    status_->setFont(small);
    formatButton_ = new StrategyFormatButton(this);
    formatButton_->setFont(small);
    connect(formatButton_, &QAbstractButton::clicked, this, [this] { format(); });
    toolbar->addWidget(statusIcon_);
    toolbar->addWidget(status_, 1);
    toolbar->addWidget(formatButton_);
    column->addLayout(toolbar);

    // Both dividers get the same object name, by which refresh finds them to set their colour.
    auto divider = [this] {
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        line->setObjectName(QStringLiteral("strategy-editor-divider"));
        return line;
    };
    column->addWidget(divider());

    field_ = new StrategyEditorField(*this);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setFont(strategyCodeFont(13));
    field_->setCursorWidth(2);
    field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Automatic capitals and word prediction suit prose and would get in the way of typing code.
    field_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    field_->document()->setDocumentMargin(10);
    strategy_editor::spaceLines(field_->document());
    // The text that later changes are compared with. No signal is connected yet, so it has to be
    // read here by hand.
    last_ = field_->toPlainText();
    column->addWidget(field_, 1);

    errorsDivider_ = divider();
    column->addWidget(errorsDivider_);
    errors_ = new QScrollArea(this);
    errors_->setObjectName(QStringLiteral("strategy-editor-errors"));
    errors_->setFrameShape(QFrame::NoFrame);
    errors_->setWidgetResizable(true);
    errors_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(errors_);
    content->setAutoFillBackground(false);
    errorRows_ = new QVBoxLayout(content);
    errorRows_->setContentsMargins(0, 4, 0, 4);
    errorRows_->setSpacing(0);
    // Keeps the rows at the top. refreshErrors inserts each new row in front of this stretch.
    errorRows_->addStretch(1);
    errors_->setWidget(content);
    errors_->viewport()->setAutoFillBackground(false);
    column->addWidget(errors_);
}

QString StrategyEditor::text() const {
    return field_->toPlainText();
}

QTextEdit* StrategyEditor::field() const {
    return field_;
}

QWidget* StrategyEditor::completionList() const {
    return list_.data();
}

// Gives no marks when the stored ones belong to a text other than last_, the same test the
// highlighter makes.
std::set<int> StrategyEditor::errorStarts() const {
    return errorsFor_ == last_ ? errorStarts_ : std::set<int>{};
}

void StrategyEditor::setText(const QString& text) {
    // Compared after the line breaks are converted, so handing back the same text with "\r\n"
    // breaks doesn't count as a change and leaves caret and list alone.
    const QString shown = strategy_editor::asDocumentText(text);
    if (shown == field_->toPlainText())
        return;
    closeList();
    // The document's signals arrive while replaceText runs. The flag tells onContentsChanged that
    // the text came from the owner, so it emits no edited, which could send the owner its own text
    // back, and opens no list.
    fromOwner_ = true;
    replaceText(shown, field_->textCursor().position());
    fromOwner_ = false;
}

void StrategyEditor::setCatalog(const sl::StrategyCatalog& catalog, StrategyCompletionLists lists) {
    lists_ = std::move(lists);
    // Catalogs are told apart by address, while the lists are taken over either way. A new catalog
    // leaves the text as it is, so no document signal would start the check; it is run here, and
    // the marks are drawn again.
    if (&catalog == catalog_)
        return;
    catalog_ = &catalog;
    runCheck(last_);
    highlighter_->rehighlight();
    refresh();
}

// Swaps the whole text as one edit block, so a single undo brings the old text back with its line
// spacing. The caret keeps its offset as far as the new text reaches: 40 in a text of 25
// characters becomes 25.
void StrategyEditor::replaceText(const QString& text, int caret) {
    QTextCursor cursor(field_->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    strategy_editor::spaceLines(field_->document());
    cursor.endEditBlock();
    QTextCursor placed = field_->textCursor();
    placed.setPosition(std::clamp(caret, 0, int(field_->toPlainText().size())));
    field_->setTextCursor(placed);
}

// Renews everything derived from the text. The spans come first because the error starts are
// worked out from them. parses_ looks at the program's own errors alone, the same test that format
// makes, so an error found only in check_.errors leaves the Format button enabled.
void StrategyEditor::runCheck(const QString& text) {
    spans_ = highlightCache_.spans(text);
    check_ = sl::checkStrategy(text, *catalog_);
    parses_ = check_.program.errors.empty();
    errorStarts_ = strategyErrorStarts(text, spans_, check_.errors);
    errorsFor_ = text;
}

void StrategyEditor::onContentsChange() {
    const QString text = field_->toPlainText();
    if (text == last_)
        return;  // formats only
    // The old length must be read before last_ is replaced; onContentsChanged compares the two to
    // see whether the text grew.
    oldLength_ = int(last_.size());
    last_ = text;
    // contentsChanged is also sent for changes of format, so this flag tells the second step that
    // the text itself changed.
    changed_ = true;
    runCheck(text);
}

void StrategyEditor::onContentsChanged() {
    if (!changed_)
        return;
    // Cleared before the work below, so if formatting a block sends the signal again, that call
    // returns at once.
    changed_ = false;
    remark();
    refresh();
    if (fromOwner_)
        return;
    // A slot connected to edited may delete the editor, and the code after it uses the editor's
    // members.
    const QPointer<StrategyEditor> alive(this);
    emit edited(last_);
    if (!alive)
        return;
    const QTextCursor cursor = field_->textCursor();
    const int caret = cursor.position();
    // The list opens only when the text grew and the caret stands right after a fitting character.
    // Typing "r" at the end of 10 characters gives a length and a caret of 11, and last_[10] is
    // the "r". Deleting doesn't open it.
    const bool opens = int(last_.size()) > oldLength_ && !cursor.hasSelection() && caret > 0 &&
                       caret <= last_.size() && strategy_editor::opensCompletion(last_[caret - 1]);
    // An open list is asked for again after any edit, a deletion too, because its entries and
    // range belong to the text before it. complete closes it when nothing fits any more.
    if (opens || completions_)
        complete(false);
    else
        closeList();
}

// An edit can add or clear an error in a block far from it, which the highlighter has no cause to
// format again. Comparing states finds those blocks without formatting the whole document.
void StrategyEditor::remark() {
    const std::set<int> marks = errorStarts();
    for (QTextBlock block = field_->document()->begin(); block.isValid(); block = block.next()) {
        const int drawn = std::max(0, block.userState());
        // A block's length counts its separator, so one less is the text length that
        // highlightBlock used for its state. A block not formatted yet has state -1 and is taken
        // as having no marks.
        if (drawn != strategy_editor::markState(marks, block.position(), block.length() - 1))
            highlighter_->rehighlightBlock(block);
    }
}

void StrategyEditor::onCaretMoved() {
    // While an edit is still being delivered, the field's text differs from last_ and the range of
    // completions_ is that of the old text. onContentsChanged decides about the list then.
    if (!completions_ || field_->toPlainText() != last_)
        return;
    const QTextCursor cursor = field_->textCursor();
    // Both ends belong to the range: with 4 to 7, a caret at 4 or 7 keeps the list open, and one
    // at 3 or 8 closes it.
    if (cursor.hasSelection() || cursor.position() < completions_->start ||
        cursor.position() > completions_->end)
        closeList();
}

// Parses the field's text afresh and does nothing if it has errors or is formatted already, so no
// empty undo step is made. A change made here counts as the user's: fromOwner_ is not set, so
// edited is emitted.
void StrategyEditor::format() {
    const QString text = field_->toPlainText();
    const sl::StrategyProgram program = sl::parseStrategy(text);
    if (!program.errors.empty())
        return;
    const QString formatted = sl::formatStrategy(program);
    if (formatted == text)
        return;
    closeList();
    replaceText(formatted, field_->textCursor().position());
}

void StrategyEditor::goToError(int index) {
    if (index < 0 || index >= int(check_.errors.size()))
        return;
    const sl::SourcePos pos = check_.errors[std::size_t(index)].pos;
    const QString text = field_->toPlainText();
    const QStringList lines = text.split(u'\n');
    int offset = 0;
    for (int i = 0; i < std::min(pos.line - 1, int(lines.size())); ++i)
        offset += int(lines[i].size()) + 1;
    offset = std::clamp(offset + pos.column - 1, 0, int(text.size()));
    QTextCursor cursor = field_->textCursor();
    cursor.setPosition(offset);
    field_->setTextCursor(cursor);
    field_->setFocus(Qt::OtherFocusReason);
}

// Brings the views up to date with check_, theme_ and the current language. It runs no check
// itself, so callers run runCheck first when the text or the catalog has changed.
void StrategyEditor::refresh() {
    using namespace strategy_editor;
    const auto& texts = i18n::t().strategyEditor;
    const bool ok = check_.errors.empty();
    statusIcon_->setText(QString(QChar(ok ? kOkGlyph : kErrorGlyph)));
    setStrategyTextColour(statusIcon_, terminal::argb(ok ? theme_.chart->up : theme_.chart->down));
    const QString status = ok ? texts.ok()
                              : texts.errors({.count = QString::number(check_.errors.size()),
                                              .n = int(check_.errors.size())});
    status_->setText(status);
    status_->setAccessibleName(status);
    setStrategyTextColour(status_, ok ? soft(theme_) : terminal::argb(theme_.chart->down));
    formatButton_->setText(texts.format());
    formatButton_->setAccessibleName(texts.format());
    // The tooltip changes with the state, so a disabled button explains why it can't be used.
    formatButton_->setToolTip(parses_ ? texts.formatHint() : texts.formatBlocked());
    formatButton_->setEnabled(parses_);
    formatButton_->setColour(terminal::argb(theme_.chrome.textSecondary));

    field_->setPlaceholderText(texts.hint());
    QPalette palette = field_->palette();
    // Every visible character carries its class's colour: the text colour is the caret's.
    palette.setColor(QPalette::Text, terminal::argb(theme_.chrome.accent));
    // The field is see-through, so the background that paintEvent fills in shows behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, soft(theme_));
    field_->setPalette(palette);
    field_->viewport()->setAutoFillBackground(false);
    for (QWidget* line : findChildren<QWidget*>(QStringLiteral("strategy-editor-divider"))) {
        QPalette linePalette = line->palette();
        linePalette.setColor(QPalette::Window, terminal::argb(theme_.chrome.divider));
        line->setPalette(linePalette);
    }
    refreshErrors();
    update();
}

// Rows are added as needed and kept: after five errors and then two, three rows are hidden and
// lose their names, so a search by name doesn't find them.
void StrategyEditor::refreshErrors() {
    const auto& errors = check_.errors;
    while (rows_.size() < errors.size()) {
        auto* row = new StrategyErrorRow(errors_->widget());
        // A row keeps its index for life, so its click handler is set just once. The index is also
        // its place in the layout, ahead of the stretch.
        const int index = int(rows_.size());
        row->onClick = [this, index] { goToError(index); };
        errorRows_->insertWidget(index, row);
        rows_.push_back(row);
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i < errors.size())
            rows_[i]->set(int(i), errors[i], theme_);
        else
            rows_[i]->setObjectName(QString());
        rows_[i]->setVisible(i < errors.size());
    }
    errorsDivider_->setVisible(!errors.empty());
    errors_->setVisible(!errors.empty());
    // As high as its rows, at most 112; beyond that it scrolls.
    errors_->widget()->adjustSize();
    errors_->setFixedHeight(
        std::min(strategy_editor::kErrorListHeight, errors_->widget()->sizeHint().height()));
}

void StrategyEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), terminal::argb(theme_.chrome.sunken));
}

void StrategyEditor::hideEvent(QHideEvent* event) {
    // The list is a child of the window, so it would stay on screen when the editor is hidden.
    closeList();
    QWidget::hideEvent(event);
}

bool StrategyEditor::eventFilter(QObject* watched, QEvent* event) {
    // The list follows the field when the window or the field changes size.
    if (list_ && (watched == list_->parentWidget() || watched == field_) &&
        event->type() == QEvent::Resize)
        placeList();
    // Input methods on Linux take Control-Space before the field sees it.
    if (watched == field_ &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
            // Accepting the ShortcutOverride asks Qt to deliver the key as an ordinary press
            // instead of running a shortcut. The list opens on that press only, and both events
            // end here, so no space is typed.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                complete(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the list has used the key, and false when the field should handle it. Letters
// fall through to the field, and the edit they cause refreshes the list.
bool StrategyEditor::handleKey(QKeyEvent* event) {
    if (!completions_)
        return false;
    // Both steps below take a remainder by rows, so completions_ must hold at least one entry
    // while it is set. With 5 rows, Up from 0 gives (0 + 4) % 5 = 4 and Down from 4 gives 0.
    const int rows = int(completions_->items.size());
    switch (event->key()) {
        case Qt::Key_Down:
            selected_ = (selected_ + 1) % rows;
            break;
        case Qt::Key_Up:
            selected_ = (selected_ + rows - 1) % rows;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            accept();
            return true;
        case Qt::Key_Escape:
            closeList();
            return true;
        default:
            return false;
    }
    if (list_)
        list_->setSelected(selected_);
    return true;
}

// Asks for completions at the caret and shows them, or closes the list if there are none or text
// is selected. Control-Space passes true for all, typing passes false.
void StrategyEditor::complete(bool all) {
    const QTextCursor cursor = field_->textCursor();
    if (cursor.hasSelection()) {
        closeList();
        return;
    }
    completions_ = completeStrategy(field_->toPlainText(), cursor.position(), all, lists_);
    if (!completions_) {
        closeList();
        return;
    }
    // The new entries may differ from the old ones, so an earlier selection would point at
    // something else.
    selected_ = 0;
    showList();
}

void StrategyEditor::accept() {
    if (!completions_)
        return;
    // Copied because closeList clears completions_. The list is closed before the insertion so
    // that onContentsChanged doesn't take the edit for typing in an open list.
    const StrategyCompletions taken = *completions_;
    const StrategyCompletion entry = taken.items[std::size_t(selected_)];
    closeList();
    QTextCursor cursor(field_->document());
    const int length = int(field_->toPlainText().size());
    cursor.setPosition(std::clamp(taken.start, 0, length));
    cursor.setPosition(std::clamp(taken.end, 0, length), QTextCursor::KeepAnchor);
    cursor.insertText(entry.insert);
    field_->setTextCursor(cursor);
    // The insertion can open the list by itself: completing "rs" to "rsi" makes the text longer
    // and ends in a letter, just as typing does.
    closeList();
    field_->setFocus(Qt::OtherFocusReason);
}

// Clears the state and only hides the widget, so showList can use it again. completions_, and not
// the widget, decides whether keys go to the list.
void StrategyEditor::closeList() {
    completions_.reset();
    selected_ = 0;
    if (list_)
        list_->hide();
}

void StrategyEditor::showList() {
    // As a child of the window, the list can reach past the editor's edges. If the editor has
    // moved to another window, the old list is deleted and a new one made there.
    QWidget* overlay = window();
    if (list_ && list_->parentWidget() != overlay)
        delete list_.data();
    if (!list_) {
        list_ = new StrategyCompletionList(overlay);
        // Lets eventFilter see the window change size, so that an open list can be placed again.
        overlay->installEventFilter(this);
        list_->onTake = [this](int index) {
            if (!completions_ || index >= int(completions_->items.size()))
                return;
            selected_ = index;
            accept();
        };
    }
    list_->setEntries(completions_->items, selected_, theme_);
    placeList();
    list_->show();
    list_->raise();
}

// Places the list by the start of the range being completed and not by the caret, so it stays put
// while the word grows. mapTo needs the overlay to be an ancestor of the viewport, hence the check
// of the parent in showList.
void StrategyEditor::placeList() {
    if (!completions_ || !list_)
        return;
    QWidget* overlay = list_->parentWidget();
    QTextCursor at(field_->document());
    at.setPosition(std::clamp(completions_->start, 0, int(field_->toPlainText().size())));
    const QRect caret = field_->cursorRect(at);
    const QRect inOverlay(field_->viewport()->mapTo(overlay, caret.topLeft()), caret.size());
    list_->move(
        completionListPosition(inOverlay, overlay->size(), int(completions_->items.size())));
}

}  // namespace pm::app::strategy
