#pragma once

// The price step and decimals of a contract, with which every phone card and sheet snaps,
// counts, writes and shows prices; and the reading of a typed price. Widget-free.

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

#include "market/market_records.h"

namespace pm::app::terminal {
class AccountFeed;
class SymbolDesk;
struct WatchQuote;
}  // namespace pm::app::terminal

namespace pm::app::phone {

struct PriceGrid {
    double tick = 0.01;  // always above 0
    int decimals = 2;

    // The grid of `symbol`: its quoted contract, else the feed's listed one, when that has a tick
    // above 0; else the desk contract's tick (or 0.01) with the decimals that write it.
    static PriceGrid of(const terminal::AccountFeed& feed, const terminal::SymbolDesk& desk,
                        const QString& symbol);
    // The same rule over the values it reads.
    static PriceGrid of(const QHash<QString, terminal::WatchQuote>& quotes,
                        const std::vector<market::SymbolInfo>& contracts,
                        const std::optional<market::SymbolInfo>& deskContract,
                        const QString& symbol);

    // Ticks from one price to another, to the nearest whole tick, halves away from zero.
    int ticks(double from, double to) const;
    // The nearest multiple of the tick (halves away from zero), written with `decimals` and read
    // back, so the result carries no floating-point noise.
    double snap(double price) const;
    // A price field's text: exactly `decimals` decimals, ".", no grouping, in any language.
    QString field(double price) const;
    // A card's text: the app-wide current formatter's number with `decimals` (never the view's).
    QString format(double price) const;

    friend bool operator==(const PriceGrid&, const PriceGrid&) = default;
};

// A price field's text read by the app-wide current formatter: none when it is blank, the number
// when it is above 0, NaN (not a price) for anything else: no number, zero or negative.
std::optional<double> typedPrice(const QString& text);
inline bool isNotAPrice(const std::optional<double>& typed) {
    return typed && !(*typed == *typed);
}

}  // namespace pm::app::phone
