// The rebalance: the universe ranked, the picks chosen, sized and traded.
#include "floor_server/strategy_engine.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace sl = strategy_language;

namespace {

core::Json rebalanceSymbols(const std::vector<QString>& symbols) {
    core::Json array = core::Json::array();
    for (const QString& s : symbols) {
        array.push_back(text(s));
    }
    return array;
}

int rebalanceSide(std::int64_t qty) {
    return qty < 0 ? -1 : 1;
}

// A contract of the outcome's waiting or skipped list: its symbol and why.
core::Json pickWithReason(const TraderBot::Pick& pick) {
    core::Json json{{"symbol", text(pick.symbol)}};
    if (pick.reason) {
        json["reason"] = *pick.reason;
    }
    return json;
}

}  // namespace

void StrategyEngine::rebalance(TraderBot& bot, std::int64_t nowMs, bool manual) {
    const sl::Strategy& s = strategy_.strategy;
    TraderBot::Rebalance record{.atMs = nowMs, .version = strategy_.version, .candidates = {}};
    std::vector<TraderBot::Pick> picks;
    std::vector<std::pair<double, QString>> ranked;
    for (const QString& symbol : strategy_.universe) {
        TraderBot::Candidate c{
            .symbol = symbol, .score = std::nullopt, .rank = std::nullopt, .skip = std::nullopt};
        c.score = lineValue(symbol, s.score);
        const bool held = bot.holdings.contains(symbol);
        const sl::StrategyLine* skipLine = nullptr;
        for (const sl::StrategyLine& line : s.skips) {
            const std::optional<double> v = lineValue(symbol, line);
            if (v && *v == 1) {
                skipLine = &line;
                break;
            }
        }
        if (!held && broker_.traderHolds(symbol)) {
            c.skip = QStringLiteral("trader");
        } else if (skipLine != nullptr) {
            c.skip = QStringLiteral("skipIf");
        } else if (bot.waitLeft[symbol] > 0 && !held) {
            c.skip = QStringLiteral("afterExitWait");
        } else if (!c.score) {
            c.skip = QStringLiteral("noScore");
        }
        if (c.skip) {
            core::Json reason{{"kind", text(*c.skip)}};
            if (*c.skip == u"afterExitWait") {
                reason["rebalances"] = bot.waitLeft[symbol];
            }
            if (*c.skip == u"skipIf") {
                // The rule that held, with its two sides as the check saw them.
                reason = conditionReason(QStringLiteral("skipIf"), symbol, *skipLine);
            }
            if (*c.skip == u"noScore") {
                reason["expression"] = text(s.score.text);
            }
            picks.push_back(TraderBot::Pick{.symbol = symbol,
                                            .state = "skipped",
                                            .rank = {},
                                            .score = c.score,
                                            .units = {},
                                            .reason = reason});
        } else {
            ranked.emplace_back(*c.score, symbol);
        }
        record.candidates.push_back(std::move(c));
    }
    for (auto& [symbol, left] : bot.waitLeft) {
        left = std::max(0, left - 1);
    }
    std::erase_if(bot.waitLeft, [](const auto& entry) { return entry.second == 0; });
    // Best first; ties by symbol in code-unit order.
    const bool ascending = strategy_.settings.ascending;
    std::sort(ranked.begin(), ranked.end(), [ascending](const auto& a, const auto& b) {
        if (a.first != b.first)
            return ascending ? a.first < b.first : a.first > b.first;
        return a.second < b.second;
    });
    std::map<QString, int> rankOf;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        rankOf[ranked[i].second] = static_cast<int>(i) + 1;
    }
    for (TraderBot::Candidate& c : record.candidates) {
        if (const auto it = rankOf.find(c.symbol); it != rankOf.end())
            c.rank = it->second;
    }
    // The picks: the top N long, the bottom M short, and held ones still within keep.
    std::map<QString, int> wanted;  // symbol -> side
    for (std::size_t i = 0; i < ranked.size() && i < static_cast<std::size_t>(s.pickTop); ++i) {
        wanted[ranked[i].second] = 1;
    }
    if (s.shortBottom) {
        int taken = 0;
        for (auto it = ranked.rbegin(); it != ranked.rend() && taken < *s.shortBottom; ++it) {
            if (!wanted.contains(it->second)) {
                wanted[it->second] = -1;
                ++taken;
            }
        }
    }
    if (s.keepRank) {
        for (const auto& [symbol, h] : bot.holdings) {
            const auto r = rankOf.find(symbol);
            if (r != rankOf.end() && r->second <= *s.keepRank && h.entryQty > 0) {
                wanted.emplace(symbol, 1);
            }
        }
    }
    // What the picks said before: a held pick keeps the reason it was entered for.
    Rebalancing r;
    r.nowMs = nowMs;
    r.wanted = std::move(wanted);
    r.rankOf = std::move(rankOf);
    for (const TraderBot::Pick& p : bot.picks) {
        r.before.emplace(p.symbol, p);
    }
    r.picks = std::move(picks);
    r.scored = !ranked.empty();
    tradePicks(bot, r);
    picks = std::move(r.picks);
    std::sort(picks.begin(), picks.end(), [](const auto& a, const auto& b) {
        if (a.rank.has_value() != b.rank.has_value())
            return a.rank.has_value();
        if (a.rank && *a.rank != *b.rank)
            return *a.rank < *b.rank;
        return a.symbol < b.symbol;
    });
    bot.picks = std::move(picks);
    std::vector<QString> pickedSymbols;
    for (const auto& [symbol, side] : r.wanted)
        pickedSymbols.push_back(symbol);
    core::Json waiting = core::Json::array();
    core::Json skipped = core::Json::array();
    core::Json offShare = core::Json::array();
    for (const TraderBot::Pick& p : bot.picks) {
        if (p.state == u"waiting") {
            waiting.push_back(pickWithReason(p));
        } else if (p.state == u"skipped") {
            skipped.push_back(pickWithReason(p));
            continue;
        }
        // A pick whose order went in below its share says so, also while the order still fills
        // (in a backtest, a minute later).
        if (const auto why = r.offShare.find(p.symbol); why != r.offShare.end()) {
            offShare.push_back(core::Json{{"symbol", text(p.symbol)}, {"reason", why->second}});
        }
    }
    core::Json outcome{{"ranked", static_cast<std::int64_t>(ranked.size())},
                       {"picks", rebalanceSymbols(pickedSymbols)},
                       {"buys", rebalanceSymbols(r.buys)},
                       {"sells", rebalanceSymbols(r.sells)},
                       {"waiting", waiting},
                       {"skipped", skipped}};
    if (!offShare.empty()) {
        outcome["offShare"] = std::move(offShare);
    }
    FloorStrategy::addEvent(bot, nowMs, strategy_.version, QStringLiteral("rebalance"),
                            core::Json{{"outcome", std::move(outcome)}, {"manual", manual}});
    bot.rebalances.push_back(std::move(record));
    bot.lastRebalanceMs = nowMs;
}

std::int64_t StrategyEngine::netOf(const QString& symbol) const {
    return broker_.held(symbol) + broker_.working(symbol);
}

TraderBot::Pick StrategyEngine::pickOf(const QString& symbol, const Rebalancing& r) {
    const auto rank = r.rankOf.find(symbol);
    return TraderBot::Pick{
        .symbol = symbol,
        .state = "held",
        .rank = rank != r.rankOf.end() ? std::optional(rank->second) : std::nullopt,
        .score = r.scored ? lineValue(symbol, strategy_.strategy.score) : std::nullopt,
        .units = {},
        .reason = {}};
}

bool StrategyEngine::sellAtRebalance(TraderBot& bot, const QString& symbol, Rebalancing& r) {
    if (exit(bot, symbol, r.nowMs, QStringLiteral("exit"),
             core::Json{{"symbol", text(symbol)}, {"reason", "rebalance"}},
             core::Json{{"kind", "rebalance"}})) {
        r.sells.push_back(symbol);
        return true;
    }
    // Still there: the rebalance is selling it.
    std::erase_if(r.picks, [&](const TraderBot::Pick& p) { return p.symbol == symbol; });
    TraderBot::Pick pick = pickOf(symbol, r);
    pick.state = QStringLiteral("exiting");
    pick.score.reset();
    pick.reason = core::Json{{"kind", "rebalance"}};
    r.picks.push_back(std::move(pick));
    return false;
}

std::optional<QString> StrategyEngine::resizeOrder(TraderBot& bot, const QString& symbol,
                                                   std::int64_t signedQty, std::int64_t nowMs) {
    TraderBot::Holding& h = bot.holdings.at(symbol);
    const std::optional<QString> refused = broker_.order(symbol, signedQty, h.version);
    if (refused) {
        FloorStrategy::addEvent(bot, nowMs, h.version, QStringLiteral("refusal"),
                                core::Json{{"symbol", text(symbol)}, {"code", text(*refused)}});
    }
    h.qty = broker_.held(symbol);
    return refused;
}

bool StrategyEngine::offTarget(std::int64_t want, std::int64_t have) const {
    // With a resize line, a holding is resized only when it is further off its target than the
    // line's percentage of that target.
    const double tolerance = strategy_.settings.resizePercent.value_or(0);
    return want != have &&
           std::abs(static_cast<double>(want - have)) > static_cast<double>(want) * tolerance / 100;
}

std::map<QString, double> StrategyEngine::weigh(TraderBot& bot, Rebalancing& r) {
    const sl::Strategy& s = strategy_.strategy;
    std::map<QString, double> weights;
    for (const auto& [symbol, side] : r.wanted) {
        if (!s.weight) {
            weights[symbol] = 1;
            continue;
        }
        const std::optional<double> w = lineValue(symbol, *s.weight);
        if (w && *w > 0) {
            weights[symbol] = *w;
            continue;
        }
        // A weight of na or not above 0 leaves the pick out, and sells what the bot holds of it.
        if (bot.holdings.contains(symbol)) {
            sellLeftOut(bot, symbol, core::Json{{"kind", "weight"}}, r);
        } else {
            TraderBot::Pick pick = pickOf(symbol, r);
            pick.state = QStringLiteral("skipped");
            pick.score.reset();
            pick.reason = core::Json{{"kind", "weight"}};
            r.picks.push_back(std::move(pick));
        }
    }
    return weights;
}

void StrategyEngine::sellLeftOut(TraderBot& bot, const QString& symbol, const core::Json& why,
                                 Rebalancing& r) {
    if (sellAtRebalance(bot, symbol, r)) {
        TraderBot::Pick pick = pickOf(symbol, r);
        pick.state = QStringLiteral("skipped");
        pick.reason = why;
        r.picks.push_back(std::move(pick));
    }
}

void StrategyEngine::tradePicks(TraderBot& bot, Rebalancing& r) {
    // The sales come first, each placed before any buy is sized or placed, so that the margin it
    // frees is the buys' to share: the holdings that go (out of the picks, or on the other side
    // now; left out by their weight; whose share buys no contract now), then the trims.
    std::vector<QString> heldSymbols;
    for (const auto& [symbol, h] : bot.holdings)
        heldSymbols.push_back(symbol);
    for (const QString& symbol : heldSymbols) {
        const auto w = r.wanted.find(symbol);
        if (w == r.wanted.end() || w->second != rebalanceSide(bot.holdings.at(symbol).entryQty)) {
            sellAtRebalance(bot, symbol, r);
        }
    }
    const std::map<QString, double> weights = weigh(bot, r);
    const Sizing sizing = sizePicks(bot, r, weights);
    trimHeld(bot, r, sizing);
    // Then the buys, within what the sales left: the held picks grown to their shares, then the
    // new picks entered.
    growHeld(bot, r, sizing);
    enterPicks(bot, r, weights, sizing);
}

StrategyEngine::Sizing StrategyEngine::sizePicks(TraderBot& bot, Rebalancing& r,
                                                 const std::map<QString, double>& weights) {
    // Sizes: each pick's share of the budget by its weight, then fitted within the limits and the
    // margin among the picks entered now and the held ones, each holding that stays brought to
    // its share (a kept one too), so that every holding has the share its weight gives it. A
    // pick that can hold nothing gives its share to the others; a held one whose entry still
    // fills, or that has nothing to be sized by, keeps its size and says why; a held one that
    // can hold nothing now is sold.
    Sizing z;
    shareOut(bot, weights, z);
    for (const QString& symbol : z.held) {
        const Sized& one = z.sized.at(symbol);
        if (bot.holdings.at(symbol).filling) {
            r.offShare[symbol] = core::Json{{"kind", "entering"}};
        } else if (one.refusal == u"noPrice" || one.refusal == u"noStop") {
            r.offShare[symbol] = core::Json{{"kind", text(*one.refusal)}};  // it keeps its size
        } else if (one.refusal) {
            sellLeftOut(bot, symbol, refusalReason(one), r);  // it can hold nothing now
        }
    }
    // With a resize line, a holding within its tolerance keeps its size and its margin: the
    // others share what it leaves. (Without one, a holding is only ever kept at its target.)
    std::set<QString> kept;
    if (strategy_.settings.resizePercent) {
        for (const QString& symbol : z.resized) {
            if (!offTarget(z.targetOf(symbol), std::llabs(netOf(symbol)))) {
                kept.insert(symbol);
            }
        }
    }
    if (!kept.empty()) {
        for (const QString& symbol : kept) {
            z.resized.erase(symbol);
            z.sized[symbol].refusal = QStringLiteral("held");
        }
        z.targets = fitted(bot, z.sized);
    }
    return z;
}

void StrategyEngine::trimHeld(TraderBot& bot, Rebalancing& r, const Sizing& z) {
    for (const QString& symbol : z.resized) {
        const std::int64_t want = z.targetOf(symbol), have = std::llabs(netOf(symbol));
        if (want >= have) {
            continue;
        }
        if (want == 0) {
            // The margin left for it pays for no contract beside the others: it goes.
            sellLeftOut(bot, symbol, core::Json{{"kind", "noRoom"}}, r);
            continue;
        }
        const int side = r.wanted.at(symbol);
        if (const auto refused = resizeOrder(bot, symbol, side * (want - have), r.nowMs)) {
            r.offShare[symbol] = core::Json{{"kind", "refused"}, {"code", text(*refused)}};
        } else {
            r.sells.push_back(symbol);
            sayBelowShare(symbol, z.sized.at(symbol), r);
        }
    }
}

void StrategyEngine::growHeld(TraderBot& bot, Rebalancing& r, const Sizing& z) {
    for (const QString& symbol : z.resized) {
        const std::int64_t want = z.targetOf(symbol);
        const std::int64_t missing = want - std::llabs(netOf(symbol));
        if (!bot.holdings.contains(symbol) || missing <= 0) {
            continue;
        }
        const std::int64_t qty = std::min(missing, room(symbol));
        if (qty < missing) {
            r.offShare[symbol] = core::Json{{"kind", "noRoom"}};
        }
        if (qty <= 0) {
            continue;
        }
        if (const auto refused = resizeOrder(bot, symbol, r.wanted.at(symbol) * qty, r.nowMs)) {
            r.offShare[symbol] = core::Json{{"kind", "refused"}, {"code", text(*refused)}};
        } else {
            r.buys.push_back(symbol);
        }
    }
    // The held picks as they stand now, each with the reason it was entered for.
    for (const QString& symbol : z.held) {
        const bool picked =
            std::any_of(r.picks.begin(), r.picks.end(),
                        [&](const TraderBot::Pick& p) { return p.symbol == symbol; });
        if (picked || !bot.holdings.contains(symbol)) {
            continue;  // sold, or still selling
        }
        TraderBot::Pick pick = pickOf(symbol, r);
        pick.units = static_cast<double>(std::llabs(netOf(symbol)));
        if (const auto was = r.before.find(symbol);
            was != r.before.end() && was->second.state == u"held") {
            pick.reason = was->second.reason;
        }
        if (z.resized.contains(symbol)) {
            sayBelowShare(symbol, z.sized.at(symbol), r);
        } else if (!r.offShare.contains(symbol) && atLimit(symbol, z.sized.at(symbol))) {
            r.offShare[symbol] = core::Json{{"kind", "positionLimit"}};
        }
        r.picks.push_back(std::move(pick));
    }
}

bool StrategyEngine::atLimit(const QString& symbol, const Sized& formula) const {
    const std::optional<StrategyBroker::Terms> terms = broker_.terms(symbol);
    const std::int64_t net = std::llabs(netOf(symbol));
    return terms && terms->limit > 0 && net >= terms->limit && formula.qty > terms->limit;
}

void StrategyEngine::enterPicks(TraderBot& bot, Rebalancing& r,
                                const std::map<QString, double>& weights, const Sizing& z) {
    const sl::Strategy& s = strategy_.strategy;
    for (const auto& [symbol, w] : weights) {
        if (z.held.contains(symbol)) {
            continue;  // a holding the rebalance kept, resized or sold
        }
        const Sized& formula = z.sized.at(symbol);
        const int side = r.wanted.at(symbol);
        TraderBot::Pick pick = pickOf(symbol, r);
        const std::int64_t want = z.targetOf(symbol);
        // What the order check still allows as the entries go in, one after another.
        const std::int64_t qty = formula.refusal ? 0 : std::min(want, room(symbol));
        if (formula.refusal || qty < 1) {
            pick.state = QStringLiteral("skipped");
            pick.reason = refusalReason(formula);
            r.picks.push_back(std::move(pick));
            continue;
        }
        pick.units = static_cast<double>(side * qty);
        std::optional<core::Json> entered;
        if (s.enter) {
            core::Json reason = conditionReason(QStringLiteral("enterOnlyIf"), symbol, *s.enter);
            if (!reason.at("holds").get<bool>()) {
                pick.state = QStringLiteral("waiting");
                pick.reason = std::move(reason);
                r.picks.push_back(std::move(pick));
                continue;
            }
            entered = std::move(reason);
        }
        const std::optional<QString> refused = enter(bot, symbol, side * qty, r.nowMs, r.nowMs);
        afterEntry(pick, refused, std::move(entered));
        if (!refused) {
            r.buys.push_back(symbol);
            if (qty < want) {
                r.offShare[symbol] = core::Json{{"kind", "noRoom"}};
            }
            sayBelowShare(symbol, formula, r);
        }
        r.picks.push_back(std::move(pick));
    }
}

}  // namespace pm::floor
