#include "app/strategy/assistant/ui/reply_text_area.h"

#include <QAbstractTextDocumentLayout>
#include <QLayout>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>

namespace pm::app::strategy::ui {

ReplyTextArea::ReplyTextArea(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setAcceptDrops(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's style sheet gives text edits an input field's fill, border and padding.
    setStyleSheet(QStringLiteral(
        "QTextEdit { background: transparent; border: none; padding: 0px; margin: 0px; }"));
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    connect(document(), &QTextDocument::contentsChanged, this, [this] { measuring_.reset(); });
}

ReplyTextArea::~ReplyTextArea() = default;

int ReplyTextArea::heightForWidth(int width) const {
    QTextDocument* shown = document();
    // The edit lays its text out at its viewport's width; asking at that width costs nothing.
    if (shown->textWidth() == width || (shown->textWidth() < 0 && viewport()->width() == width)) {
        shown->setTextWidth(width);
        return static_cast<int>(std::ceil(shown->size().height()));
    }
    if (!measuring_) {
        measuring_.reset(shown->clone());
    }
    if (measuring_->textWidth() != width) {
        measuring_->setTextWidth(width);
    }
    return static_cast<int>(std::ceil(measuring_->size().height()));
}

// At the width the text was last laid out at: asking for a hint never lays it out again.
QSize ReplyTextArea::sizeHint() const {
    return {QTextEdit::sizeHint().width(),
            static_cast<int>(std::ceil(document()->size().height()))};
}

QSize ReplyTextArea::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void ReplyTextArea::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void setSideMargins(QLayout& layout, const QWidget& widget, int leading, int top, int trailing,
                    int bottom) {
    if (widget.layoutDirection() == Qt::RightToLeft) {
        layout.setContentsMargins(trailing, top, leading, bottom);
    } else {
        layout.setContentsMargins(leading, top, trailing, bottom);
    }
}

}  // namespace pm::app::strategy::ui
