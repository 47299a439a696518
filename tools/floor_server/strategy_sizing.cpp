// How the bot sizes its picks: each pick's share of the budget by its weight, in contract value at
// the last price (or its risk at the stop), then within the position limits and the margin the
// order check allows, shared by the same weights.
#include "floor_server/strategy_engine.h"

#include "floor_server/floor_shared.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pm::floor {

StrategyEngine::Sized StrategyEngine::size(const QString& symbol, double share, double budget) {
    Sized s{.qty = 0, .refusal = std::nullopt, .share = share, .value = 0, .perContract = 0};
    const std::optional<double> price = broker_.price(symbol);
    if (!price || *price <= 0) {
        s.refusal = QStringLiteral("noPrice");
        return s;
    }
    if (const std::optional<double> risk = strategy_.settings.sizeRiskPercent) {
        const std::optional<double> distance =
            strategy_.strategy.stop ? lineValue(symbol, *strategy_.strategy.stop) : std::nullopt;
        if (!isDistance(distance)) {
            s.refusal = QStringLiteral("noStop");
            return s;
        }
        s.value = *risk / 100 * broker_.equity();
        s.perContract = *distance;
    } else {
        s.value = budget * share;
        s.perContract = *price;
    }
    const double contracts = s.value / s.perContract;
    if (!(contracts >= 1)) {  // not one contract, or no number at all
        s.refusal = strategy_.settings.sizeRiskPercent ? QStringLiteral("riskBelowContract")
                                                       : QStringLiteral("belowContract");
        return s;
    }
    // A size past any count (a huge cap, a tiny stop distance) is clamped, not overflowed; the
    // position limit then holds it (fitted).
    s.qty = static_cast<std::int64_t>(std::floor(std::min(contracts, kMaxWhole)));
    return s;
}

core::Json StrategyEngine::refusalReason(const Sized& sized) {
    core::Json reason{{"kind", text(sized.refusal.value_or(QStringLiteral("noRoom")))}};
    if (sized.refusal == u"belowContract" || sized.refusal == u"riskBelowContract") {
        // In whole cents, as the figures are shown; a figure that is no number is left out.
        const auto cents = [](double v) { return std::round(v * 100) / 100; };
        if (std::isfinite(sized.value)) {
            reason["left"] = cents(sized.value);
        }
        if (std::isfinite(sized.perContract)) {
            reason["right"] = cents(sized.perContract);
        }
    }
    return reason;
}

void StrategyEngine::shareOut(const TraderBot& bot, const std::map<QString, double>& weights,
                              Sizing& z) {
    const double budget = strategy_.settings.cap.value_or(broker_.equity());
    const bool byRisk = strategy_.settings.sizeRiskPercent.has_value();
    std::set<QString> out;  // the picks that hold nothing: their shares are the others'
    for (;;) {
        double total = 0;
        for (const auto& [symbol, w] : weights) {
            if (!out.contains(symbol))
                total += w;
        }
        std::optional<QString> furthest;
        double furthestContracts = 0;
        for (const auto& [symbol, w] : weights) {
            if (out.contains(symbol)) {
                continue;
            }
            Sized& one = z.sized[symbol] = size(symbol, w / total, budget);
            const auto holding = bot.holdings.find(symbol);
            const bool held = holding != bot.holdings.end();
            if (held && holding->second.filling) {
                one.refusal = QStringLiteral("held");  // its size is its entry's
            } else if (one.refusal == u"noPrice" && !held) {
                out.insert(symbol);  // nothing to size it by: it holds nothing
            } else if (one.refusal == u"belowContract" &&
                       (!furthest || one.value / one.perContract < furthestContracts)) {
                furthest = symbol;
                furthestContracts = one.value / one.perContract;
            }
        }
        if (furthest) {
            out.insert(*furthest);
            continue;  // its share may lift the others to a contract
        }
        z.targets = fitted(bot, z.sized);
        // A pick the margin left for it pays for no contract of holds nothing either. With size
        // risk the shares size nothing, so handing them on would change no size.
        bool none = false;
        for (auto& [symbol, one] : z.sized) {
            if (!out.contains(symbol) && !one.refusal && z.targetOf(symbol) == 0) {
                one.refusal = QStringLiteral("noRoom");
                out.insert(symbol);
                none = true;
            }
        }
        if (!none || byRisk) {
            break;
        }
    }
    z.held.clear();
    z.resized.clear();
    for (const auto& [symbol, one] : z.sized) {
        if (bot.holdings.contains(symbol)) {
            z.held.insert(symbol);
            if (!one.refusal)
                z.resized.insert(symbol);
        }
    }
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

namespace {

// Whether a holding sized so gives up its margin at this rebalance: one sized afresh, or one
// the rebalance sells for holding nothing. One that keeps its size keeps its margin.
bool freesItsMargin(const std::optional<QString>& refusal) {
    return !refusal || *refusal == u"belowContract" || *refusal == u"riskBelowContract" ||
           *refusal == u"noRoom";
}

}  // namespace

std::map<QString, std::int64_t> StrategyEngine::fitted(
    const TraderBot& bot, const std::map<QString, Sized>& sized) const {
    const double equity = broker_.accountEquity();
    double room = equity - broker_.marginInUse() - kMarginKeptFree * std::max(0.0, equity);
    std::vector<QString> symbols;
    std::vector<SizeAsk> asks;
    for (const auto& [symbol, s] : sized) {
        const std::optional<StrategyBroker::Terms> terms = broker_.terms(symbol);
        if (!terms) {
            continue;
        }
        // A held pick's own margin is its to share again: its size is set afresh, or it goes.
        // What its orders still have to fill counts as the margin in use does (a sale still
        // working frees its part already).
        if (bot.holdings.contains(symbol) && freesItsMargin(s.refusal)) {
            room += static_cast<double>(std::llabs(netOf(symbol))) * terms->margin;
        }
        if (s.refusal) {
            continue;
        }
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

void StrategyEngine::sayBelowShare(const QString& symbol, const Sized& formula,
                                   Rebalancing& r) const {
    const std::optional<StrategyBroker::Terms> terms = broker_.terms(symbol);
    if (r.offShare.contains(symbol) || !terms || formula.refusal) {
        return;
    }
    if (atLimit(symbol, formula)) {
        r.offShare[symbol] = core::Json{{"kind", "positionLimit"}};
        return;
    }
    const std::int64_t net = std::llabs(netOf(symbol));
    const std::int64_t most = terms->limit > 0 ? std::min(formula.qty, terms->limit) : formula.qty;
    if (net >= most || !(formula.value > 0)) {
        return;
    }
    // The share of its position, in whole hundredths of a percent.
    const double percent =
        std::round(static_cast<double>(net) * formula.perContract / formula.value * 10'000) / 100;
    r.offShare[symbol] =
        core::Json{{"kind", "margin"}, {"left", percent}, {"right", terms->margin}};
}

}  // namespace pm::floor
