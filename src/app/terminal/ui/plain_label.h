#pragma once

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QPalette>

#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/wrapped_label.h"

namespace pm::app::terminal {

namespace detail {
// Sets its label's text at the start of the label's direction, again at each change of the
// direction, until the label is given an alignment of its own.
class StartSide final : public QObject {
  public:
    explicit StartSide(QLabel& label) : QObject(&label) {
        apply(label);
        label.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto& label = *static_cast<QLabel*>(watched);
        if (event->type() == QEvent::LayoutDirectionChange && label.alignment() == applied_) {
            apply(label);
        }
        return false;
    }

  private:
    void apply(QLabel& label) {
        const bool rtl = label.layoutDirection() == Qt::RightToLeft;
        applied_ = (label.alignment() & Qt::AlignVertical_Mask) | Qt::AlignAbsolute |
                   (rtl ? Qt::AlignRight : Qt::AlignLeft);
        label.setAlignment(applied_);
    }

    Qt::Alignment applied_;
};

// Keeps a gap of its widget's own at the start side of its direction, again at each change of it.
class StartGap final : public QObject {
  public:
    StartGap(QWidget& widget, int gap) : QObject(&widget), gap_(gap) {
        apply(widget);
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange) {
            apply(*static_cast<QWidget*>(watched));
        }
        return false;
    }

  private:
    void apply(QWidget& widget) const {
        const QMargins now = widget.contentsMargins();
        const bool rtl = widget.layoutDirection() == Qt::RightToLeft;
        widget.setContentsMargins(rtl ? 0 : gap_, now.top(), rtl ? gap_ : 0, now.bottom());
    }

    int gap_;
};
}  // namespace detail

// A gap before a widget that goes with it when it hides: its own margin at the side its line
// comes from (the left, or the right in a right-to-left window), where a widget's own margins
// stay put when the window's direction changes.
inline void keepGapBefore(QWidget& widget, int gap) {
    new detail::StartGap(widget, gap);
}

// Keeps a label's text at the start of its line in the label's direction, whatever its script: a
// label by itself sets a text of no right-to-left letter (a handle, a figure, a Latin name) at
// its left, even in a right-to-left row. An alignment the label is given later is its own.
inline void keepAtStart(QLabel& label) {
    new detail::StartSide(label);
}

// A label for outside or computed text: never read as markup, and set at the start of its line
// in the window's direction (what it holds may be written in another). Where it wraps, its lines
// end where the language shown lets them (WrappedLabel).
inline QLabel* plainLabel(QWidget* parent) {
    auto* label = new WrappedLabel(parent);
    label->setTextFormat(Qt::PlainText);
    keepAtStart(*label);
    return label;
}

// A tooltip that shows outside or computed text as it is: QToolTip would read text that looks
// like markup as markup. Its line breaks stay line breaks: rich text folds them into spaces.
inline QString plainToolTip(const QString& text) {
    return QStringLiteral("<qt>") + text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
           QStringLiteral("</qt>");
}

// Only what changed: a new font or palette relays the label out.
inline void setLabelLook(QLabel* label, const QFont& font, const QColor& colour) {
    if (label->font() != font) {
        label->setFont(font);
    }
    if (label->palette().color(QPalette::WindowText) != colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

}  // namespace pm::app::terminal
