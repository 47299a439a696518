#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QTextCharFormat>
#include <QTextLayout>
#include <array>
#include <set>

#include "app/strategy/editor/strategy_highlight.h"
#include "app/terminal/terminal_theme.h"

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

}  // namespace pm::app::strategy
