#include "app/terminal/ui/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace pm::app::terminal::ui {

GrowingTextEdit::GrowingTextEdit(Options options, QWidget* parent)
    : QPlainTextEdit(parent), options_(std::move(options)) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

void GrowingTextEdit::fitHeight() {
    // The plain-text layout measures the document's height in lines.
    const int documentLines =
        static_cast<int>(document()->documentLayout()->documentSize().height());
    const int maxLines = std::max(1, options_.maxLines);
    shownLines_ = std::clamp(documentLines, 1, maxLines);
    // What the frame with a style sheet's border and padding (the frame keeps them as its
    // contents margins), the viewport's margins and the document's margin take around the lines.
    const QMargins margins = contentsMargins() + viewportMargins();
    const int chrome = margins.top() + margins.bottom() +
                       static_cast<int>(std::ceil(document()->documentMargin() * 2));
    const int lineHeight = static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()));
    setFixedHeight(std::max(options_.minHeight, shownLines_ * lineHeight + chrome));
    // Below the most lines the text fits by construction: a scroll bar would only take width.
    setVerticalScrollBarPolicy(documentLines > maxLines ? Qt::ScrollBarAsNeeded
                                                        : Qt::ScrollBarAlwaysOff);
}

bool GrowingTextEdit::event(QEvent* event) {
    const bool handled = QPlainTextEdit::event(event);
    // A style sheet's border and padding come with the polish before the field first shows.
    if (event->type() == QEvent::Polish) {
        fitHeight();
    }
    return handled;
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
