#include "app/phone/markets_pages.h"

#include <QSet>

#include <algorithm>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_stand_ins.h"

namespace pm::app::phone {

QString MarketsPage::key() const {
    return category ? QStringLiteral("category:") + *category
                    : requestName(view.value_or(MarketsView::all));
}

MarketsPages marketsPages(const std::vector<market::SymbolInfo>& contracts,
                          const std::vector<QString>& catalogOrder, const MarketsPage& shown) {
    std::vector<QString> seen;
    QSet<QString> distinct;
    for (const market::SymbolInfo& contract : contracts) {
        if (!contract.category.isEmpty() && !distinct.contains(contract.category)) {
            distinct.insert(contract.category);
            seen.push_back(contract.category);
        }
    }
    const auto rank = [&catalogOrder](const QString& code) {
        const auto at = std::find(catalogOrder.begin(), catalogOrder.end(), code);
        return at == catalogOrder.end() ? std::ptrdiff_t(-1) : at - catalogOrder.begin();
    };
    std::vector<QString> known;
    std::vector<QString> unknown;
    for (const QString& code : seen) {
        (rank(code) >= 0 ? known : unknown).push_back(code);
    }
    std::stable_sort(known.begin(), known.end(),
                     [&rank](const QString& a, const QString& b) { return rank(a) < rank(b); });

    MarketsPages result;
    result.pages.push_back(MarketsPage::of(MarketsView::watchlist));
    result.pages.push_back(MarketsPage::of(MarketsView::all));
    for (const auto* codes : {&known, &unknown}) {
        for (const QString& code : *codes) {
            result.pages.push_back(MarketsPage::ofCategory(code));
        }
    }
    result.pages.push_back(MarketsPage::of(MarketsView::heatmap));
    result.pages.push_back(MarketsPage::of(MarketsView::rivals));
    const auto at = std::find(result.pages.begin(), result.pages.end(), shown);
    result.current = at != result.pages.end() ? static_cast<int>(at - result.pages.begin()) : 1;
    return result;
}

QString marketsPageLabel(const MarketsPage& page,
                         const std::function<std::optional<QString>(const QString&)>& nameOf) {
    const auto& texts = i18n::t().phone;
    if (page.category) {
        const std::optional<QString> name = nameOf ? nameOf(*page.category) : std::nullopt;
        return name.value_or(texts.markets.otherCategory());
    }
    switch (page.view.value_or(MarketsView::all)) {
        case MarketsView::watchlist:
            return texts.lists.watchlist();
        case MarketsView::all:
            return texts.markets.all();
        case MarketsView::heatmap:
            return texts.markets.heatmap();
        case MarketsView::rivals:
            return texts.markets.rivals();
    }
    return texts.markets.all();
}

std::vector<MarketsGroup> marketsGroups(const std::vector<market::SymbolInfo>& contracts) {
    std::vector<MarketsGroup> groups;
    for (const market::SymbolInfo& contract : contracts) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const MarketsGroup& g) {
            return g.code == contract.category;
        });
        if (group == groups.end()) {
            groups.push_back({.code = contract.category, .contracts = {}});
            group = std::prev(groups.end());
        }
        group->contracts.push_back(contract);
    }
    return groups;
}

}  // namespace pm::app::phone
