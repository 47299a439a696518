#include "app/strategy/ui/strategy_editor_style.h"

#include <algorithm>

namespace pm::app::strategy {

namespace strategy_editor_style {

QTextCharFormat coloured(std::uint32_t colour, QFont::Weight weight = QFont::Normal,
                         bool italic = false) {
    QTextCharFormat format;
    format.setForeground(terminal::argb(colour));
    if (weight != QFont::Normal)
        format.setFontWeight(weight);
    if (italic)
        format.setFontItalic(true);
    return format;
}

}  // namespace strategy_editor_style

StrategyHighlightFormats strategyHighlightFormats(const terminal::TerminalTheme& theme) {
    using strategy_editor_style::coloured;
    const chart::ChartTheme& chart = *theme.chart;
    const terminal::TerminalChrome& chrome = theme.chrome;
    StrategyHighlightFormats formats;
    auto set = [&](StrategyHighlight h, QTextCharFormat format) { formats[int(h)] = format; };
    set(StrategyHighlight::keyword, coloured(chrome.accent, QFont::DemiBold));
    set(StrategyHighlight::function, coloured(chart.plotFast));
    set(StrategyHighlight::value, coloured(chart.plotSlow));
    set(StrategyHighlight::name, coloured(chart.textStrong.value_or(chart.text)));
    set(StrategyHighlight::symbol, coloured(chart.plotRsi, QFont::DemiBold));
    set(StrategyHighlight::category, coloured(chart.plotRsi));
    set(StrategyHighlight::number, coloured(chrome.warning));
    set(StrategyHighlight::timeframe, coloured(chrome.warning, QFont::DemiBold));
    set(StrategyHighlight::string, coloured(chart.up));
    set(StrategyHighlight::op, coloured(chart.textSoft.value_or(chart.text)));
    set(StrategyHighlight::comment, coloured(chrome.textFaint, QFont::Normal, true));
    set(StrategyHighlight::invalid, coloured(chart.down));
    return formats;
}

QTextCharFormat strategyErrorFormat(const terminal::TerminalTheme& theme) {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(terminal::argb(theme.chart->down));
    return format;
}

QFont strategyCodeFont(int pixelSize) {
    QFont font(terminal::kNumberFontFamily);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

QColor strategyCodeColour(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textStrong.value_or(theme.chart->text));
}

QList<QTextLayout::FormatRange> strategyFormatRanges(const StrategyHighlightSpans& spans, int from,
                                                     int length,
                                                     const StrategyHighlightFormats& formats,
                                                     const std::set<int>& errorStarts,
                                                     const QTextCharFormat& errorFormat) {
    QList<QTextLayout::FormatRange> ranges;
    const int to = from + length;
    auto it = std::lower_bound(spans.begin(), spans.end(), from,
                               [](const StrategyHighlightSpan& s, int at) { return s.start < at; });
    for (; it != spans.end() && it->start < to; ++it) {
        QTextCharFormat format = formats[int(it->highlight)];
        if (errorStarts.count(it->start))
            format.merge(errorFormat);
        ranges.append({it->start - from, std::min(it->end, to) - it->start, format});
    }
    return ranges;
}

void setStrategyTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

}  // namespace pm::app::strategy
