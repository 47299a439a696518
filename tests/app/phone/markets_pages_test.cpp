// The Markets tab's pages, labels and groups, and what a contract row shows, by tables.
#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "app/phone/market_row.h"
#include "app/phone/markets_pages.h"

namespace markets_pages_test {

using namespace pm;
using namespace pm::app::phone;

market::SymbolInfo contract(const char* symbol, const char* category, int decimals = 2) {
    market::SymbolInfo info;
    info.symbol = symbol;
    info.name = QStringLiteral("%1 Inc").arg(symbol);
    info.category = category;
    info.decimals = decimals;
    info.tickSize = 0.01;
    return info;
}

QStringList keys(const MarketsPages& pages) {
    QStringList made;
    for (const MarketsPage& page : pages.pages) {
        made.push_back(page.key());
    }
    return made;
}

TEST(MarketsPages, CatalogOrderThenUnknownCategoriesInOrderOfOccurrence) {
    const std::vector<market::SymbolInfo> contracts{
        contract("A", "zeta"),  contract("B", "energy"), contract("C", "metal"),
        contract("D", "alpha"), contract("E", "energy"), contract("F", "")};
    const std::vector<QString> catalog{"metal", "energy", "grain"};
    const MarketsPages pages = marketsPages(contracts, catalog, MarketsPage::ofCategory("energy"));
    EXPECT_EQ(keys(pages), (QStringList{"watchlist", "all", "category:metal", "category:energy",
                                        "category:zeta", "category:alpha", "heatmap", "rivals"}));
    EXPECT_EQ(pages.current, 3);

    EXPECT_EQ(marketsPages(contracts, catalog, MarketsPage::of(MarketsView::rivals)).current, 7);
    EXPECT_EQ(marketsPages(contracts, catalog, MarketsPage::ofCategory("gone")).current, 1)
        << "a vanished category shows All";
    const MarketsPages empty = marketsPages({}, catalog, MarketsPage::of(MarketsView::watchlist));
    EXPECT_EQ(keys(empty), (QStringList{"watchlist", "all", "heatmap", "rivals"}))
        << "no contracts, no category pages";
    EXPECT_EQ(empty.current, 0);
}

TEST(MarketsPages, LabelsAndGroups) {
    const auto nameOf = [](const QString& code) -> std::optional<QString> {
        return code == "metal" ? std::optional<QString>("Metals") : std::nullopt;
    };
    const struct {
        MarketsPage page;
        QString label;
    } cases[] = {{MarketsPage::of(MarketsView::watchlist), "Watchlist"},
                 {MarketsPage::of(MarketsView::all), "All"},
                 {MarketsPage::of(MarketsView::heatmap), "Heatmap"},
                 {MarketsPage::of(MarketsView::rivals), "Rivals"},
                 {MarketsPage::ofCategory("metal"), "Metals"},
                 {MarketsPage::ofCategory("zeta"), "Other"}};
    for (const auto& c : cases) {
        EXPECT_EQ(marketsPageLabel(c.page, nameOf), c.label) << c.page.key().toStdString();
    }
    const auto groups = marketsGroups(
        {contract("A", "zeta"), contract("B", "metal"), contract("C", "zeta"), contract("D", "")});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].code, "zeta") << "in order of first occurrence, not the catalog's";
    EXPECT_EQ(groups[0].contracts.size(), 2u);
    EXPECT_EQ(groups[1].code, "metal");
    EXPECT_EQ(groups[2].code, "");
}

TEST(MarketRowView, PriceChangeToneSparklineAndToggle) {
    const struct {
        const char* name;
        std::optional<double> last;
        std::optional<double> open;
        QString price;
        QString change;
        RowTone tone;
    } cases[] = {
        {"no quote", std::nullopt, std::nullopt, "—", "—", RowTone::soft},
        {"day open 0", 12.5, 0.0, "12.50", "+12.50 (+0.00%)", RowTone::up},
        {"up", 101.0, 100.0, "101.00", "+1.00 (+1.00%)", RowTone::up},
        {"down", 99.0, 100.0, "99.00", "-1.00 (-1.00%)", RowTone::down},
        {"flat", 100.0, 100.0, "100.00", "0.00 (0.00%)", RowTone::soft},
    };
    const app::i18n::Fmt& fmt = app::i18n::Fmt::current();
    for (const auto& c : cases) {
        const MarketRowView view = marketRowView(
            {.contract = contract("CLD", "energy"), .last = c.last, .dayOpen = c.open});
        EXPECT_EQ(view.price, c.last ? fmt.number(*c.last, 2) : c.price) << c.name;
        if (c.last) {
            const double change = *c.last - *c.open;
            const double percent = *c.open != 0 ? change / *c.open * 100 : 0;
            EXPECT_EQ(view.change, fmt.signed_(change, 2) + " (" +
                                       fmt.percent(percent, {.decimals = 2, .signed_ = true}) + ")")
                << c.name;
        } else {
            EXPECT_EQ(view.change, c.change) << c.name;
        }
        EXPECT_EQ(view.tone, c.tone) << c.name;
    }
    EXPECT_FALSE(marketRowView({.contract = contract("CLD", ""), .rowWidth = 329}).sparkline);
    EXPECT_TRUE(marketRowView({.contract = contract("CLD", ""), .rowWidth = 330}).sparkline);

    const auto toggle = [](bool watched, bool watchlist) {
        const MarketRowView view = marketRowView(
            {.contract = contract("CLD", ""), .watched = watched, .watchlistMode = watchlist});
        return std::tuple(int(view.toggleIcon), view.toggleSize, view.toggleTone,
                          view.toggleWatches, view.toggleTip);
    };
    EXPECT_EQ(toggle(true, true),
              std::tuple(57778, 20, RowTone::soft, false, QString("Remove from watchlist")));
    EXPECT_EQ(toggle(false, false),
              std::tuple(57661, 22, RowTone::soft, true, QString("Add to watchlist")));
    EXPECT_EQ(toggle(true, false),
              std::tuple(57452, 22, RowTone::up, false, QString("Remove from watchlist")));
}

}  // namespace markets_pages_test
