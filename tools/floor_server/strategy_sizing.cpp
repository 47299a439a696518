// How the bot sizes its picks: the formula of the strategy, then within the position limits and
// the margin the order check allows, shared by the picks' weights.
#include "floor_server/strategy_engine.h"

#include <algorithm>
#include <cmath>

namespace pm::floor {

StrategyEngine::Sized StrategyEngine::size(const QString& symbol, double share, double budget) {
    const std::optional<double> price = broker_.price(symbol);
    if (!price || *price <= 0) {
        return Sized{0, QStringLiteral("noPrice"), share};
    }
    double contracts = 0;
    if (const std::optional<double> risk = strategy_.settings.sizeRiskPercent) {
        const std::optional<double> distance =
            strategy_.strategy.stop ? lineValue(symbol, *strategy_.strategy.stop) : std::nullopt;
        if (!isDistance(distance)) {
            return Sized{0, QStringLiteral("noStop"), share};
        }
        contracts = *risk / 100 * broker_.equity() / *distance;
    } else {
        contracts = budget * share / *price;
    }
    if (!(contracts >= 1)) {
        return Sized{0, QStringLiteral("noRoom"), share};  // not one contract, or no number at all
    }
    // A size past any count (a huge cap, a tiny stop distance) is clamped, not overflowed; the
    // position limit then holds it (fitted).
    return Sized{static_cast<std::int64_t>(std::floor(std::min(contracts, kMaxWhole))),
                 std::nullopt, share};
}

std::vector<std::int64_t> fitSizes(const std::vector<SizeAsk>& asks, double room) {
    const std::size_t n = asks.size();
    std::vector<std::int64_t> sizes(n, 0);
    std::vector<double> caps(n, 0);    // the most each may take: its formula within its limit
    std::vector<std::size_t> sharing;  // the picks still sharing the room
    for (std::size_t i = 0; i < n; ++i) {
        const SizeAsk& a = asks[i];
        const double cap = std::min(a.formula, std::floor(a.limit));
        caps[i] = cap >= 1 ? std::floor(std::min(cap, kMaxWhole)) : 0;  // NaN reads 0 too
        if (caps[i] < 1 || !(a.weight > 0) || !std::isfinite(a.weight)) {
            continue;
        }
        if (a.cost > 0) {
            sharing.push_back(i);
        } else {
            sizes[i] = static_cast<std::int64_t>(caps[i]);  // it takes none of the room
        }
    }
    double left = std::max(0.0, room);
    while (!sharing.empty()) {
        double total = 0;
        for (const std::size_t i : sharing) {
            total += asks[i].weight;
        }
        const auto shareOf = [&](std::size_t i) { return left * asks[i].weight / total; };
        // Those whose share pays for all they may take take it; the rest of their shares goes
        // to the others, whose shares only grow by it.
        std::vector<std::size_t> next;
        double taken = 0;
        for (const std::size_t i : sharing) {
            if (caps[i] * asks[i].cost <= shareOf(i)) {
                sizes[i] = static_cast<std::int64_t>(caps[i]);
                taken += caps[i] * asks[i].cost;
            } else {
                next.push_back(i);
            }
        }
        if (next.size() < sharing.size()) {
            left = std::max(0.0, left - taken);
            sharing = std::move(next);
            continue;
        }
        // A pick whose share pays for no contract is left out, the one furthest from one first:
        // its share may lift the others to theirs.
        const auto furthest =
            std::min_element(sharing.begin(), sharing.end(), [&](std::size_t x, std::size_t y) {
                return shareOf(x) / asks[x].cost < shareOf(y) / asks[y].cost;
            });
        if (shareOf(*furthest) < asks[*furthest].cost) {
            sharing.erase(furthest);
            continue;
        }
        // Every one left takes what its share pays for, rounded down.
        for (const std::size_t i : sharing) {
            sizes[i] =
                static_cast<std::int64_t>(std::min(caps[i], std::floor(shareOf(i) / asks[i].cost)));
        }
        break;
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
        // A held pick's own margin is its to share again: its size is set afresh. What its orders
        // still have to fill counts as the margin in use does (a sale still working frees its
        // part already).
        const std::int64_t have = held ? std::llabs(netOf(symbol)) : 0;
        room += static_cast<double>(have) * terms->margin;
        symbols.push_back(symbol);
        asks.push_back(
            SizeAsk{.formula = static_cast<double>(s.qty),
                    .limit = terms->limit > 0 ? static_cast<double>(terms->limit) : kMaxWhole,
                    .cost = terms->margin + terms->fee,
                    .weight = s.share});
    }
    const std::vector<std::int64_t> sizes = fitSizes(asks, room);
    std::map<QString, std::int64_t> out;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        out[symbols[i]] = sizes[i];
    }
    return out;
}

}  // namespace pm::floor
