// How the bot sizes its picks: the formula of the strategy, then within the position limits and
// the margin the order check allows.
#include "floor_server/strategy_engine.h"

#include <algorithm>
#include <cmath>

namespace pm::floor {

StrategyEngine::Sized StrategyEngine::size(const QString& symbol, double share, double budget) {
    const std::optional<double> price = broker_.price(symbol);
    if (!price || *price <= 0) {
        return Sized{0, QStringLiteral("noPrice")};
    }
    double contracts = 0;
    if (const std::optional<double> risk = strategy_.settings.sizeRiskPercent) {
        const std::optional<double> distance =
            strategy_.strategy.stop ? lineValue(symbol, *strategy_.strategy.stop) : std::nullopt;
        if (!isDistance(distance)) {
            return Sized{0, QStringLiteral("noStop")};
        }
        contracts = *risk / 100 * broker_.equity() / *distance;
    } else {
        contracts = budget * share / *price;
    }
    if (!(contracts >= 1)) {
        return Sized{0, QStringLiteral("noRoom")};  // not one contract, or no number at all
    }
    // A size past any count (a huge cap, a tiny stop distance) is clamped, not overflowed; the
    // position limit then holds it (fitted).
    return Sized{static_cast<std::int64_t>(std::floor(std::min(contracts, kMaxWhole))),
                 std::nullopt};
}

std::vector<std::int64_t> fitSizes(const std::vector<SizeAsk>& asks, double room) {
    // Each ask at factor k costs cost * min(limit, k * formula): the total rises with k, bending
    // where an ask meets its limit (at limit / formula). The factor is the largest at most 1
    // whose total fits the room.
    const auto capOf = [](const SizeAsk& a) {
        return std::max(0.0, std::min(a.formula, std::floor(a.limit)));
    };
    const auto costAt = [&](double k) {
        double total = 0;
        for (const SizeAsk& a : asks) {
            total += a.cost * std::min(capOf(a), k * std::max(0.0, a.formula));
        }
        return total;
    };
    double factor = 1;
    if (costAt(1) > room) {
        std::vector<double> bends{0};
        for (const SizeAsk& a : asks) {
            if (a.formula > 0 && capOf(a) < a.formula) {
                bends.push_back(capOf(a) / a.formula);
            }
        }
        bends.push_back(1);
        std::sort(bends.begin(), bends.end());
        factor = 0;
        if (room > 0) {
            // The stretch between two bends where the total passes the room is straight.
            for (std::size_t i = 1; i < bends.size(); ++i) {
                const double low = bends[i - 1], high = bends[i];
                const double atLow = costAt(low), atHigh = costAt(high);
                if (atHigh >= room) {
                    factor = atHigh > atLow ? low + (room - atLow) / (atHigh - atLow) * (high - low)
                                            : low;
                    break;
                }
            }
        }
    }
    std::vector<std::int64_t> sizes;
    sizes.reserve(asks.size());
    for (const SizeAsk& a : asks) {
        const double size = std::min(capOf(a), factor * std::max(0.0, a.formula));
        sizes.push_back(static_cast<std::int64_t>(std::floor(std::min(size, kMaxWhole))));
    }
    return sizes;
}

std::int64_t StrategyEngine::room(const QString& symbol) const {
    const std::optional<StrategyBroker::Terms> terms = broker_.terms(symbol);
    if (!terms) {
        return 0;
    }
    double contracts = kMaxWhole;
    if (terms->limit > 0) {
        const std::int64_t net = broker_.held(symbol) + broker_.working(symbol);
        contracts = static_cast<double>(std::max<std::int64_t>(0, terms->limit - std::llabs(net)));
    }
    if (const double cost = terms->margin + terms->fee; cost > 0) {
        const double free = broker_.accountEquity() - broker_.marginInUse();
        contracts = std::min(contracts, free > 0 ? std::floor(free / cost) : 0.0);
    }
    return static_cast<std::int64_t>(std::min(contracts, kMaxWhole));
}

std::map<QString, std::int64_t> StrategyEngine::fitted(const std::map<QString, Sized>& sized,
                                                       const std::set<QString>& resized) const {
    const double equity = broker_.accountEquity();
    double room = equity - broker_.marginInUse() - kMarginKeptFree * std::max(0.0, equity);
    std::vector<QString> symbols;
    std::vector<SizeAsk> asks;
    for (const auto& [symbol, s] : sized) {
        const std::optional<StrategyBroker::Terms> terms = broker_.terms(symbol);
        if (s.refusal || !terms) {
            continue;
        }
        const bool held = resized.contains(symbol);
        const std::int64_t have = held ? std::llabs(broker_.held(symbol)) : 0;
        // A held pick's own margin is its to share again: its size is set afresh.
        room += static_cast<double>(have) * terms->margin;
        symbols.push_back(symbol);
        asks.push_back(
            SizeAsk{.formula = static_cast<double>(s.qty),
                    .limit = terms->limit > 0 ? static_cast<double>(terms->limit) : kMaxWhole,
                    .cost = terms->margin + terms->fee});
    }
    const std::vector<std::int64_t> sizes = fitSizes(asks, room);
    std::map<QString, std::int64_t> out;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        out[symbols[i]] = sizes[i];
    }
    return out;
}

}  // namespace pm::floor
