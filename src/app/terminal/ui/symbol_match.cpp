/*
 * Turns the contract list into what the symbol search shows, through free functions that keep no
 * state between calls. The caller computes the fresh set first, then passes that same set to the
 * row and chip builders so that the rows and the chip counts agree. Rows come from ranking the
 * query's matches and then dropping those the filter rejects, while chips are counted on the whole
 * list. The remaining helpers do the arithmetic for moving a highlight, scrolling a row into view
 * and splitting a name around its match.
 */
#include "app/terminal/ui/symbol_match.h"

#include <algorithm>
#include <map>

#include "app/i18n/translations.h"
#include "app/terminal/contract_catalog.h"

namespace pm::app::terminal {

std::vector<market::SymbolInfo> matchSymbols(const std::vector<market::SymbolInfo>& contracts,
                                             const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) {
        return contracts;
    }
    // Sorting small rank and index pairs means each kept contract is copied just once, after the
    // order is settled.
    struct Ranked {
        int rank;
        std::size_t index;
    };
    std::vector<Ranked> kept;
    for (std::size_t i = 0; i < contracts.size(); ++i) {
        const QString symbol = contracts[i].symbol.toLower();
        int rank = -1;
        // The first test that holds decides the rank, so a contract appears once however many ways
        // it matches. For "et", ETH gets 0, BETA gets 1, and a contract with only "Market" in its
        // name gets 2.
        if (symbol.startsWith(q)) {
            rank = 0;
        } else if (symbol.contains(q)) {
            rank = 1;
        } else if (contracts[i].name.toLower().contains(q)) {
            rank = 2;
        }
        if (rank >= 0) {
            kept.push_back({rank, i});
        }
    }
    // The sort must be stable: the comparison sees only the rank, and equal ranks have to stay in
    // list order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    std::vector<market::SymbolInfo> out;
    out.reserve(kept.size());
    for (const Ranked& r : kept) {
        out.push_back(contracts[r.index]);
    }
    return out;
}

QSet<QString> freshSymbols(const std::vector<market::SymbolInfo>& contracts,
                           const ContractCatalog& catalog, std::int64_t nowMs) {
    QSet<QString> out;
    for (const auto& contract : contracts) {
        const api::ContractWire* record = catalog[contract.symbol];
        // A contract without a record or without a listing time is not new. An age of exactly
        // 604,800,000 ms is already too old, while a listing time still ahead of the clock gives a
        // negative age and counts as new.
        if (record != nullptr && record->listedAtMs &&
            nowMs - *record->listedAtMs < kNewListingMs) {
            out.insert(contract.symbol);
        }
    }
    return out;
}

std::vector<market::SymbolInfo> searchRows(const std::vector<market::SymbolInfo>& contracts,
                                           const QString& query, const SearchFilter& filter,
                                           const QSet<QString>& fresh) {
    std::vector<market::SymbolInfo> out;
    // The matches are a temporary list that lives as long as the loop, so its elements can be
    // moved out without touching the caller's contracts.
    for (auto& contract : matchSymbols(contracts, query)) {
        if (filter.category && contract.category != *filter.category) {
            continue;
        }
        if (filter.fresh && !fresh.contains(contract.symbol)) {
            continue;
        }
        out.push_back(std::move(contract));
    }
    return out;
}

std::vector<SearchChip> searchChips(const std::vector<market::SymbolInfo>& contracts,
                                    const SearchFilter& filter, const QSet<QString>& fresh,
                                    const i18n::Translations& texts,
                                    const ContractCatalog& catalog) {
    std::vector<SearchChip> chips;
    // An empty filter as the choice makes this chip clear both the category and the new-listings
    // flag.
    chips.push_back({.key = QStringLiteral("symbol-search-all"),
                     .label = texts.search.all(),
                     .count = static_cast<int>(contracts.size()),
                     .selected = !filter.category && !filter.fresh,
                     .choose = {}});
    if (!fresh.isEmpty()) {
        chips.push_back({.key = QStringLiteral("symbol-search-new"),
                         .label = texts.search.newListings(),
                         .count = static_cast<int>(fresh.size()),
                         .selected = filter.fresh,
                         .choose = {.category = std::nullopt, .fresh = true}});
    }
    std::vector<QString> codes;
    std::map<QString, int> counts;
    for (const auto& contract : contracts) {
        // The old count is zero only at a code's first occurrence, so the vector records
        // first-seen order, which the map, sorted by key, would lose. Categories b, a, b give the
        // codes b, a with counts 2 and 1.
        if (counts[contract.category]++ == 0) {
            codes.push_back(contract.category);
        }
    }
    for (const QString& code : codes) {
        chips.push_back(
            {.key = QStringLiteral("symbol-search-type:") + code,
             .label = catalog.categoryName(code).value_or(texts.phone.markets.otherCategory()),
             .count = counts[code],
             .selected = !filter.fresh && filter.category == code,
             .choose = {.category = code, .fresh = false}});
    }
    return chips;
}

int moveHighlight(int highlight, int delta, int count) {
    if (count <= 0) {
        return highlight;
    }
    // The remainder of a negative number is negative in C++, hence the added count. From row 0 of
    // 5, moving by -1 gives -1, then 4; from row 4, moving by 1 gives 0.
    return ((highlight + delta) % count + count) % count;
}

std::optional<int> scrollToShow(int row, int rowHeight, int scrollTop, int viewHeight) {
    const int top = row * rowHeight;
    if (top < scrollTop) {
        return top;
    }
    // Scrolls just far enough to bring the row's bottom edge to the view's. Row 9 at height 40
    // ends at 400, so a view 200 tall at offset 0 moves to 200.
    if (top + rowHeight > scrollTop + viewHeight) {
        return top + rowHeight - viewHeight;
    }
    return std::nullopt;
}

std::optional<NameRuns> splitName(const QString& name, const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) {
        return std::nullopt;
    }
    const QString lowered = name.toLower();
    qsizetype at = -1;
    qsizetype length = q.size();
    // A position found in the lowered text is used to cut the original name, which works only
    // while both have the same length.
    if (lowered.size() == name.size()) {
        at = lowered.indexOf(q);
    } else {
        // Lower-casing changed the length (a few letters fold to two): search the name itself.
        at = name.indexOf(query.trimmed(), 0, Qt::CaseInsensitive);
        length = query.trimmed().size();
    }
    if (at < 0) {
        return std::nullopt;
    }
    return NameRuns{name.left(at), name.mid(at, length), name.mid(at + length)};
}

}  // namespace pm::app::terminal
