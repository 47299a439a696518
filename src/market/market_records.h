#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "market/bar.h"

namespace pm::market {

// One tradable contract as the market layer sees it. Compared by identity.
struct SymbolInfo {
    QString symbol;
    QString name;
    QString currency;  // the contract mapping always sets "ZLD"
    double tickSize = 0.0;
    int decimals = 0;
    double multiplier = 1.0;
    double initialMargin = 0.0;
    double feePerSide = 0.0;
    std::int64_t positionLimit = 0;
    QString category;
    friend bool operator==(const SymbolInfo&, const SymbolInfo&) = default;
};

// The side that took liquidity in a print.
enum class Aggressor { buy, sell };

QString aggressorName(Aggressor aggressor);

// One print of the tape. Compared by identity.
struct TradePrint {
    QString symbol;
    std::int64_t timeMs = 0;
    double price = 0.0;
    double size = 0.0;
    Aggressor aggressor = Aggressor::buy;
};

// "CLD buy 2.0@100.5"
QString toString(const TradePrint& print);

// One depth level: price and resting quantity.
struct BookLevel {
    double price = 0.0;
    double size = 0.0;

    friend bool operator==(const BookLevel&, const BookLevel&) = default;
};

// "2.0@100.5"
QString toString(const BookLevel& level);

// A depth snapshot, best level first on each side. Compared by identity.
struct OrderBook {
    std::vector<BookLevel> bids;
    std::vector<BookLevel> asks;

    std::optional<double> bestBid() const;
    std::optional<double> bestAsk() const;
};

// The element of the chart's per-bar footprint map. Nothing builds footprints yet, so it has
// no fields; it exists so that the map's type is settled.
struct FootprintBar {};

// The state of a live feed as the panels show it.
enum class FeedStatus { connecting, live, stale, disconnected };

// Tick arithmetic of contracts.
struct ContractSpecs {
    ContractSpecs() = delete;

    // Whole factor (1, 2, 5, 10, 20, 50 ...) by which default tick distances grow for contracts
    // whose price is large against their tick: price / tick / 2500 rounded to a 1-2-5 step.
    // Capped at 10^18.
    static std::int64_t tickScaleFor(double price, double tick);

    // Decimals needed to print the tick exactly, 0 to 8.
    static int decimalsForTick(double tick);
};

// The market clock: bar times are shown in UTC.
QDateTime wallClock(std::int64_t epochMs);

}  // namespace pm::market

template <>
struct std::hash<pm::market::BookLevel> {
    std::size_t operator()(const pm::market::BookLevel& l) const noexcept {
        std::size_t seed = 0;
        pm::market::hashCombineValue(seed, l.price);
        pm::market::hashCombineValue(seed, l.size);
        return seed;
    }
};
