#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

#include "app/settings/terminal_theme.h"
#include "app/strategy/backtest_text.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"

// The fonts and text colours the strategy views share.
namespace pm::app::strategy::bot_view_style {

inline QFont interfaceFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(static_cast<int>(std::lround(pixels)));
    font.setWeight(weight);
    return font;
}

// Strategy text and code: "GeistMono".
inline QFont codeFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(QStringLiteral("GeistMono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(static_cast<int>(std::lround(pixels)));
    font.setWeight(weight);
    return font;
}

inline QColor softText(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

inline QColor strongText(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textStrong.value_or(theme.chart->text));
}

inline QColor toneColour(const terminal::TerminalTheme& theme, FigureTone tone) {
    switch (tone) {
        case FigureTone::up:
            return terminal::argb(theme.chart->up);
        case FigureTone::down:
            return terminal::argb(theme.chart->down);
        case FigureTone::soft:
            return softText(theme);
        case FigureTone::strong:
            break;
    }
    return strongText(theme);
}

// A plain-text label in a font and colour.
inline QLabel* styledLabel(QWidget* parent, const QString& text, const QFont& font,
                           const QColor& colour,
                           Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    QLabel* label = terminal::plainLabel(parent);
    label->setText(text);
    label->setAlignment(alignment);
    terminal::setLabelLook(label, font, colour);
    return label;
}

// A column without margins.
inline QVBoxLayout* bareColumn(QWidget* widget, int spacing = 0) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// A box in `parent` holding `child` `above` pixels below its top, so hiding the box hides the
// gap with it.
inline QWidget* gappedBox(QWidget* parent, QWidget* child, int above) {
    auto* box = new QWidget(parent);
    QVBoxLayout* column = bareColumn(box);
    column->setContentsMargins(0, above, 0, 0);
    child->setParent(box);
    column->addWidget(child);
    return box;
}

}  // namespace pm::app::strategy::bot_view_style
