#include "app/terminal/ui/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QTextCursor>

#include <algorithm>

namespace pm::app::terminal::ui {

GrowingTextEdit::GrowingTextEdit(Options options, QWidget* parent)
    : QPlainTextEdit(parent), options_(std::move(options)) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

void GrowingTextEdit::fitHeight() {
    // The plain-text layout measures the document's height in lines.
    shownLines_ =
        std::clamp(static_cast<int>(document()->documentLayout()->documentSize().height()), 1,
                   std::max(1, options_.maxLines));
    // What the frame, the style's padding and the document's margin take around the lines.
    const QMargins margins = contentsMargins() + viewportMargins();
    const int chrome = margins.top() + margins.bottom() + frameWidth() * 2 +
                       static_cast<int>(document()->documentMargin() * 2);
    setFixedHeight(
        std::max(options_.minHeight, shownLines_ * QFontMetrics(font()).lineSpacing() + chrome));
}

void GrowingTextEdit::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitHeight();
    }
}

void GrowingTextEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->modifiers() & Qt::ShiftModifier) {
        // A new paragraph, not the soft line break Shift+Return makes by default.
        QTextCursor cursor = textCursor();
        cursor.insertText(QStringLiteral("\n"));
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    if (options_.onSubmit) {
        options_.onSubmit();
    }
}

}  // namespace pm::app::terminal::ui
