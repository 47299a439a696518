/*
 * Formats market records as short text, reads the best prices of a book, and derives scale and
 * decimals from a contract's tick.
 */
#include "market/market_records.h"

#include <cmath>

#include "core/number_text.h"

namespace pm::market {

QString aggressorName(Aggressor aggressor) {
    return aggressor == Aggressor::buy ? QStringLiteral("buy") : QStringLiteral("sell");
}

QString toString(const TradePrint& print) {
    return print.symbol + u' ' + aggressorName(print.aggressor) + u' ' +
           core::doubleToShortestQString(print.size) + u'@' +
           core::doubleToShortestQString(print.price);
}

QString toString(const BookLevel& level) {
    return core::doubleToShortestQString(level.size) + u'@' +
           core::doubleToShortestQString(level.price);
}

std::optional<double> OrderBook::bestBid() const {
    if (bids.empty()) {
        return std::nullopt;
    }
    // No scan is made: this relies on the snapshot keeping its best level first.
    return bids.front().price;
}

std::optional<double> OrderBook::bestAsk() const {
    if (asks.empty()) {
        return std::nullopt;
    }
    return asks.front().price;
}

std::int64_t ContractSpecs::tickScaleFor(double price, double tick) {
    // Written as negations so that NaN is turned away along with zero and negatives.
    if (!(price > 0) || !(tick > 0)) {
        return 1;
    }
    const double r = price / tick / 2500;
    if (!std::isfinite(r) || r < 1.5) {
        return 1;
    }
    // Beyond this the scale would leave the 64-bit range; a larger factor means nothing here.
    constexpr double kMaxPower = 1e17;
    // Leaves p as the largest power of ten not above r, up to the cap, so m is the leading part
    // that picks the step. Price 50000 with tick 0.5 gives r = 40, p = 10, m = 4 and a scale of
    // 50.
    double p = 1;
    while (p < kMaxPower && p * 10 <= r) {
        p *= 10;
    }
    const double m = r / p;
    double scale;
    if (m < 1.5) {
        scale = p;
    } else if (m < 3.5) {
        scale = 2 * p;
    } else if (m < 7.5) {
        scale = 5 * p;
    } else {
        scale = 10 * p;
    }
    return static_cast<std::int64_t>(std::min(scale, 1e18));
}

int ContractSpecs::decimalsForTick(double tick) {
    if (!(tick > 0)) {
        return 0;
    }
    // Shifts the tick by tens until it is whole within 1e-9: 0.25, 2.5, 25 gives 2. The tolerance
    // absorbs binary rounding.
    int n = 0;
    double x = tick;
    while (n < 8 && std::abs(x - std::round(x)) > 1e-9) {
        x *= 10;
        ++n;
    }
    return n;
}

QDateTime wallClock(std::int64_t epochMs) {
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC);
}

}  // namespace pm::market
