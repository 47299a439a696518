#pragma once

// The pages of the phone's Markets tab and their labels, from the feed's contracts and the
// catalog's categories. Widget-free.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/push/phone_types.h"
#include "market/market_records.h"

namespace pm::app::phone {

// A page: a fixed view or one category's code; exactly one is set. Compared by value.
struct MarketsPage {
    std::optional<QString> category;
    std::optional<MarketsView> view;

    static MarketsPage of(MarketsView view) { return {.category = std::nullopt, .view = view}; }
    static MarketsPage ofCategory(QString code) { return {.category = std::move(code)}; }
    // "watchlist", "all", "heatmap", "rivals" or "category:<code>": the pager's key.
    QString key() const;
    friend bool operator==(const MarketsPage&, const MarketsPage&) = default;
};

struct MarketsPages {
    std::vector<MarketsPage> pages;
    int current = 0;  // the shown page's index
};

// Watchlist, All, a page per category code of the contracts (those the catalog lists in its
// order, then the unknown ones in their order of first occurrence), Heatmap, Rivals; the current
// page is `shown` when the list holds it, else All.
MarketsPages marketsPages(const std::vector<market::SymbolInfo>& contracts,
                          const std::vector<QString>& catalogOrder, const MarketsPage& shown);

// The strip's label: the fixed pages' texts, a category's catalog name, else "Other".
QString marketsPageLabel(const MarketsPage& page,
                         const std::function<std::optional<QString>(const QString&)>& nameOf);

// The All page's groups: category codes in order of first occurrence (contracts without a code
// under ""), each with its contracts in feed order.
struct MarketsGroup {
    QString code;
    std::vector<market::SymbolInfo> contracts;
};
std::vector<MarketsGroup> marketsGroups(const std::vector<market::SymbolInfo>& contracts);

}  // namespace pm::app::phone
