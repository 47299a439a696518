// The heatmap's presenter: entries from the catalog and the tiles, group boxes, tiles, dimming
// and what a tile has room for.

#include "app/screens/heatmap/heatmap_layout.h"

#include <gtest/gtest.h>

namespace heatmap_layout_test {
namespace {

using namespace pm;
using namespace pm::app::screens;

api::ContractWire contractOf(const QString& symbol, const QString& category) {
    api::ContractWire contract;
    contract.symbol = symbol;
    contract.name = symbol + QStringLiteral(" Inc");
    contract.category = category;
    return contract;
}

HeatEntry entryOf(const QString& symbol, const QString& category, double change, double turnover) {
    const api::HeatTileWire tile{
        .symbol = symbol, .last = 100 + change, .dayOpen = 100, .turnover = turnover};
    return {.contract = contractOf(symbol, category), .tile = tile, .change = dayChange(tile)};
}

HeatmapLayout layoutOf(const std::vector<HeatEntry>& entries, QSizeF size,
                       std::optional<int> highlight = std::nullopt, bool compact = false) {
    return heatmapLayout(
        {.entries = entries,
         .palette = HeatPalette::of(app::terminal::TerminalTheme::builtInDark()),
         .size = size,
         .highlight = highlight,
         .compact = compact,
         .categoryName = [](const std::optional<QString>& code) -> std::optional<QString> {
             if (code == QStringLiteral("tech")) {
                 return QStringLiteral("Technology");
             }
             return std::nullopt;
         }});
}

TEST(HeatEntries, CatalogOrderAndOnlyCatalogContracts) {
    QHash<QString, api::HeatTileWire> tiles;
    tiles.insert("BBB", {.symbol = "BBB", .last = 10, .dayOpen = 0, .turnover = 5});
    tiles.insert("AAA", {.symbol = "AAA", .last = 11, .dayOpen = 10, .turnover = 5});
    tiles.insert("ZZZ", {.symbol = "ZZZ", .last = 1, .dayOpen = 1, .turnover = 5});
    const auto entries = heatEntries(
        {contractOf("BBB", "x"), contractOf("CCC", "x"), contractOf("AAA", "y")}, tiles);
    ASSERT_EQ(entries.size(), 2u) << "CCC has no tile; ZZZ is not in the catalog";
    EXPECT_EQ(entries[0].contract.symbol, "BBB");
    EXPECT_EQ(entries[0].change, 0.0) << "no day open";
    EXPECT_EQ(entries[1].contract.symbol, "AAA");
    EXPECT_NEAR(entries[1].change, 10.0, 1e-9);
    EXPECT_EQ(dayChange({.last = 5, .dayOpen = -2}), 0.0);
}

TEST(HeatmapLayout, GroupsInFirstOrderWithWeightedChangeAndShadedColour) {
    const std::vector<HeatEntry> entries{entryOf("AAA", "tech", 4, 300),
                                         entryOf("BBB", "misc", -1, 200),
                                         entryOf("CCC", "tech", 0, 100)};
    const auto layout = layoutOf(entries, QSizeF(800, 500));
    ASSERT_EQ(layout.groups.size(), 2u);
    EXPECT_EQ(layout.groups[0].key, "group:tech");
    EXPECT_EQ(layout.groups[0].label, "Technology");
    EXPECT_EQ(layout.groups[1].key, "group:misc");
    EXPECT_EQ(layout.groups[1].label, "Other") << "a category the catalog does not name";
    EXPECT_NEAR(layout.groups[0].change, 3.0, 1e-9) << "(4 x 300 + 0 x 100) / 400";
    EXPECT_EQ(layout.groups[0].changeText, "+3.00%");
    const HeatPalette palette = HeatPalette::of(app::terminal::TerminalTheme::builtInDark());
    EXPECT_EQ(layout.groups[0].fill, blendColor(palette.colorOf(8), QColor(0, 0, 0), 0.3));
    ASSERT_EQ(layout.tiles.size(), 3u);
    EXPECT_EQ(layout.tiles[0].key, "tile:AAA");
    EXPECT_EQ(layout.tiles[1].key, "tile:CCC") << "catalog order inside the group";
    EXPECT_EQ(layout.tiles[2].key, "tile:BBB");
    EXPECT_EQ(layout.tiles[1].fill, palette.flat);
    EXPECT_EQ(layout.tiles[1].changeText, "0.00%");
    for (const auto& tile : layout.tiles) {
        const auto& group = layout.groups[tile.key == "tile:BBB" ? 1 : 0];
        EXPECT_TRUE(group.rect.adjusted(0, group.header, 0, 0).contains(tile.rect))
            << tile.key.toStdString();
    }
}

TEST(HeatmapLayout, AHeaderStripFrom72By64) {
    struct Case {
        QSizeF size;
        double header;
    };
    // The group's rectangle is the whole area less 1.5 on every side.
    const std::vector<Case> cases{{{73, 200}, 0}, {{75, 200}, 24}, {{200, 66}, 0}, {{200, 67}, 24}};
    for (const auto& c : cases) {
        const auto layout = layoutOf({entryOf("AAA", "tech", 1, 5)}, c.size);
        ASSERT_EQ(layout.groups.size(), 1u);
        EXPECT_EQ(layout.groups[0].header, c.header) << c.size.width() << "x" << c.size.height();
        const QRectF box = layout.groups[0].rect;
        EXPECT_EQ(box, QRectF(1.5, 1.5, c.size.width() - 3, c.size.height() - 3));
        EXPECT_EQ(layout.tiles[0].rect, box.adjusted(1, 1 + c.header, -1, -1))
            << "the tiles take the rest, inset by 1";
    }
    EXPECT_TRUE(layoutOf({entryOf("AAA", "tech", 1, 5)}, QSizeF(3, 100)).groups.empty())
        << "a group with no room is left out with its tiles";
}

TEST(HeatmapLayout, TileContentFollowsTheInnerSpace) {
    const auto width = [](double size) { return size * 2; };
    // A tile names its contract wherever the symbol fits: a column from a height of 50 (narrow
    // ones too), else a row beside the icon, else the symbol alone; the icon alone only where
    // not even the symbol can be read.
    struct Case {
        QSizeF inner;
        bool empty, symbol, change, row = false, icon = true;
    };
    const std::vector<Case> cases{
        {{25, 200}, true, false, false, false, false},
        {{26, 26}, false, false, false},
        {{60, 60}, false, true, false},
        {{54, 74}, false, true, true},
        {{53, 120}, false, true, true},
        {{54, 49}, false, true, false, true},
        {{384, 36}, false, true, true, true},
        {{36, 30}, false, true, false, true, false},
    };
    for (const auto& c : cases) {
        const auto content = heatTileContent(c.inner, width, width);
        SCOPED_TRACE(testing::Message() << c.inner.width() << "x" << c.inner.height());
        EXPECT_EQ(content.empty, c.empty);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.change, c.change);
        EXPECT_EQ(content.row, c.row);
        EXPECT_EQ(content.showsIcon, c.icon);
        if (!content.empty) {
            EXPECT_LE(content.column.width() * content.scale, c.inner.width() - 8 + 1e-9);
            EXPECT_LE(content.column.height() * content.scale, c.inner.height() - 8 + 1e-9);
        }
    }
    const auto small = heatTileContent({26, 26}, width, width);
    EXPECT_EQ(small.icon, 14) << "clamp(0.18 s, 14, 40)";
    EXPECT_NEAR(small.disc, 14 * 1.55, 1e-9);
    const auto big = heatTileContent({400, 300}, width, width);
    EXPECT_EQ(big.icon, 40);
    EXPECT_EQ(big.symbolSize, 30);
    EXPECT_EQ(big.changeSize, 20);
    EXPECT_EQ(big.scale, 1.0);
}

TEST(HeatmapLayout, AHighlightDimsOtherStepsTilesOnlyAndNeverInCompact) {
    const std::vector<HeatEntry> entries{entryOf("AAA", "tech", 1.5, 300),
                                         entryOf("BBB", "tech", -2.5, 200),
                                         entryOf("CCC", "misc", 1.2, 100)};
    const auto plain = layoutOf(entries, QSizeF(600, 400));
    const auto lit = layoutOf(entries, QSizeF(600, 400), 6);
    ASSERT_EQ(lit.tiles.size(), 3u);
    EXPECT_FALSE(lit.tiles[0].dimmed);
    EXPECT_TRUE(lit.tiles[1].dimmed);
    EXPECT_FALSE(lit.tiles[2].dimmed);
    for (std::size_t i = 0; i < lit.groups.size(); ++i) {
        EXPECT_EQ(lit.groups[i].fill, plain.groups[i].fill) << "the group boxes stay";
    }
    const auto compact = layoutOf(entries, QSizeF(600, 400), 6, true);
    for (const auto& tile : compact.tiles) {
        EXPECT_FALSE(tile.dimmed) << tile.key.toStdString();
    }
}

}  // namespace
}  // namespace heatmap_layout_test
