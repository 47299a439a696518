#pragma once

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "market/market_records.h"

namespace pm::app::i18n {
class Translations;
}

namespace pm::app::terminal {

class ContractCatalog;

// The contracts whose symbol or name holds the query (trimmed, any case), best first: symbols
// that start with it, then symbols that hold it, then names that hold it, each in list order.
// A blank query keeps every contract in list order.
std::vector<market::SymbolInfo> matchSymbols(const std::vector<market::SymbolInfo>& contracts,
                                             const QString& query);

// A contract counts as new for a week after its listing.
inline constexpr std::int64_t kNewListingMs = 604'800'000;

// The symbols of `contracts` whose catalog record was listed less than a week before `nowMs`.
QSet<QString> freshSymbols(const std::vector<market::SymbolInfo>& contracts,
                           const ContractCatalog& catalog, std::int64_t nowMs);

// The search's filter: one category, or only new listings, or neither (all).
struct SearchFilter {
    std::optional<QString> category;
    bool fresh = false;
    friend bool operator==(const SearchFilter&, const SearchFilter&) = default;
};

// The result rows: the matches of the query that pass the filter.
std::vector<market::SymbolInfo> searchRows(const std::vector<market::SymbolInfo>& contracts,
                                           const QString& query, const SearchFilter& filter,
                                           const QSet<QString>& fresh);

// One filter chip, counted over all contracts whatever the query.
struct SearchChip {
    QString
        key;  // object name: "symbol-search-all", "symbol-search-new", "symbol-search-type:<code>"
    QString label;
    int count = 0;
    bool selected = false;
    SearchFilter choose;  // the filter choosing it sets
    friend bool operator==(const SearchChip&, const SearchChip&) = default;
};

// "All", "New" (only while some contract is new), then one chip per category in the order the
// codes first occur; a category the catalog cannot name reads "Other".
std::vector<SearchChip> searchChips(const std::vector<market::SymbolInfo>& contracts,
                                    const SearchFilter& filter, const QSet<QString>& fresh,
                                    const i18n::Translations& texts,
                                    const ContractCatalog& catalog);

// The highlight moved by `delta` over `count` rows, wrapping both ways; unchanged without rows.
int moveHighlight(int highlight, int delta, int count);

// The scroll offset that shows the whole of row `row` (rows `rowHeight` tall) in a view
// `viewHeight` tall now scrolled to `scrollTop`; none when it is already wholly visible.
std::optional<int> scrollToShow(int row, int rowHeight, int scrollTop, int viewHeight);

// A name split at the first occurrence of the query (trimmed, any case); none when the query is
// blank or the name does not hold it.
struct NameRuns {
    QString before;
    QString match;
    QString after;
    friend bool operator==(const NameRuns&, const NameRuns&) = default;
};
std::optional<NameRuns> splitName(const QString& name, const QString& query);

}  // namespace pm::app::terminal
