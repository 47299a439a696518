#include "app/strategy/ui/strategy_editor_style.h"

#include <gtest/gtest.h>

namespace strategy_editor_style_test {

using pm::app::strategy::StrategyHighlight;
using pm::app::terminal::argb;
using pm::app::terminal::TerminalTheme;

TEST(StrategyEditorStyle, EveryClassHasItsColourWeightAndSlant) {
    for (const TerminalTheme* theme :
         {&TerminalTheme::builtInDark(), &TerminalTheme::builtInLight()}) {
        const auto formats = pm::app::strategy::strategyHighlightFormats(*theme);
        const auto& chart = *theme->chart;
        const auto& chrome = theme->chrome;
        struct Row {
            StrategyHighlight highlight;
            std::uint32_t colour;
            int weight;
            bool italic;
        };
        const Row rows[] = {
            {StrategyHighlight::keyword, chrome.accent, QFont::DemiBold, false},
            {StrategyHighlight::function, chart.plotFast, QFont::Normal, false},
            {StrategyHighlight::value, chart.plotSlow, QFont::Normal, false},
            {StrategyHighlight::name, chart.textStrong.value_or(chart.text), QFont::Normal, false},
            {StrategyHighlight::symbol, chart.plotRsi, QFont::DemiBold, false},
            {StrategyHighlight::category, chart.plotRsi, QFont::Normal, false},
            {StrategyHighlight::number, chrome.warning, QFont::Normal, false},
            {StrategyHighlight::timeframe, chrome.warning, QFont::DemiBold, false},
            {StrategyHighlight::string, chart.up, QFont::Normal, false},
            {StrategyHighlight::op, chart.textSoft.value_or(chart.text), QFont::Normal, false},
            {StrategyHighlight::comment, chrome.textFaint, QFont::Normal, true},
            {StrategyHighlight::invalid, chart.down, QFont::Normal, false},
        };
        for (const Row& row : rows) {
            const QTextCharFormat& format = formats[int(row.highlight)];
            const auto name = pm::app::strategy::highlightName(row.highlight).toStdString();
            EXPECT_EQ(format.foreground().color(), argb(row.colour)) << name;
            EXPECT_EQ(format.fontWeight(), row.weight) << name;
            EXPECT_EQ(format.fontItalic(), row.italic) << name;
            EXPECT_FALSE(format.hasProperty(QTextFormat::FontPixelSize)) << name;
        }
        const QTextCharFormat error = pm::app::strategy::strategyErrorFormat(*theme);
        EXPECT_EQ(error.underlineStyle(), QTextCharFormat::WaveUnderline);
        EXPECT_EQ(error.underlineColor(), argb(chart.down));
    }
    const QFont code = pm::app::strategy::strategyCodeFont();
    EXPECT_EQ(code.family(), QStringLiteral("GeistMono"));
    EXPECT_EQ(code.pixelSize(), 13);
}

TEST(StrategyEditorStyle, RangesOfOneBlockWithTheirErrorMarks) {
    const TerminalTheme& theme = TerminalTheme::builtInDark();
    const auto formats = pm::app::strategy::strategyHighlightFormats(theme);
    const QString text = QStringLiteral("score close\nscore nope");
    const auto spans = pm::app::strategy::highlightStrategy(text);
    const auto ranges = pm::app::strategy::strategyFormatRanges(
        spans, 12, 10, formats, {18}, pm::app::strategy::strategyErrorFormat(theme));
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[0].start, 0);
    EXPECT_EQ(ranges[0].length, 5);
    EXPECT_EQ(ranges[0].format.underlineStyle(), QTextCharFormat::NoUnderline);
    EXPECT_EQ(ranges[1].start, 6);
    EXPECT_EQ(ranges[1].length, 4);
    EXPECT_EQ(ranges[1].format.underlineStyle(), QTextCharFormat::WaveUnderline);
    EXPECT_EQ(ranges[1].format.foreground().color(),
              formats[int(StrategyHighlight::name)].foreground().color());
}

}  // namespace strategy_editor_style_test
