#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>

namespace pm::app::terminal {

// A label for outside or computed text: never read as markup.
inline QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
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
