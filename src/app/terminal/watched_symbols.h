#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "core/json.h"
#include "market/market_records.h"

namespace pm::app::terminal {

// The trader's watchlist: an ordered list of symbols, or none while the trader never changed it
// (then every contract is watched in catalog order). Symbols that are not listed now are kept but
// not shown.
class WatchedSymbols {
  public:
    using Contracts = std::vector<market::SymbolInfo>;

    // The watched contracts in watchlist order.
    Contracts over(const Contracts& contracts) const;
    bool contains(const QString& symbol, const Contracts& contracts) const;

    // Each answers whether the list changed.
    bool watch(const QString& symbol, const Contracts& contracts);
    bool unwatch(const QString& symbol, const Contracts& contracts);
    // Moves an entry of the visible list; the unlisted symbols keep their order at the end.
    bool move(int from, int to, const Contracts& contracts);

    // The section's "symbols" when it is a list (its texts, in order); anything else leaves the
    // watchlist as it is.
    void adopt(const core::Json& section);
    // {"symbols": [...]}, an empty list without a saved one.
    core::Json toJson() const;

    const std::optional<std::vector<QString>>& symbols() const { return symbols_; }

    friend bool operator==(const WatchedSymbols&, const WatchedSymbols&) = default;

  private:
    std::vector<QString> savedOrAll(const Contracts& contracts) const;

    std::optional<std::vector<QString>> symbols_;
};

}  // namespace pm::app::terminal
