#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QWidget>
#include <array>
#include <functional>
#include <set>

#include "app/settings/terminal_theme.h"
#include "app/strategy/editor/strategy_highlight.h"

namespace pm::app::strategy {

// One text format per highlight class, indexed by the class.
using StrategyHighlightFormats = std::array<QTextCharFormat, kStrategyHighlightCount>;

// The editor's colours of a theme: each class sets only its colour, weight and slant.
StrategyHighlightFormats strategyHighlightFormats(const terminal::TerminalTheme& theme);
// What a token with an error adds: a wavy underline in the down colour.
QTextCharFormat strategyErrorFormat(const terminal::TerminalTheme& theme);
// The code face: GeistMono at the size (13 in the editor, 12 in diffs).
QFont strategyCodeFont(int pixelSize = 13);
// The base text colour: strong text, else text.
QColor strategyCodeColour(const terminal::TerminalTheme& theme);

// The formats of the spans of one piece of text starting at `from` and `length` long, offsets
// relative to `from`; spans whose start is in `errorStarts` carry the error format too.
QList<QTextLayout::FormatRange> strategyFormatRanges(const StrategyHighlightSpans& spans, int from,
                                                     int length,
                                                     const StrategyHighlightFormats& formats,
                                                     const std::set<int>& errorStarts = {},
                                                     const QTextCharFormat& errorFormat = {});

// Sets the colour a widget's own text is drawn in.
void setStrategyTextColour(QWidget* widget, const QColor& colour);

// A widget (a row, a fold) that calls `onClick` when a left click is released inside it.
template <class Base>
class StrategyClickable : public Base {
  public:
    using Base::Base;
    std::function<void()> onClick;

  protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton &&
            this->rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

}  // namespace pm::app::strategy
