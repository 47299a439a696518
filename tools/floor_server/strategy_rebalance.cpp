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
    std::map<QString, TraderBot::Pick> before;
    for (const TraderBot::Pick& p : bot.picks) {
        before.emplace(p.symbol, p);
    }
    std::vector<QString> sells, buys;
    std::vector<QString> heldSymbols;
    for (const auto& [symbol, h] : bot.holdings)
        heldSymbols.push_back(symbol);
    for (const QString& symbol : heldSymbols) {
        const auto w = wanted.find(symbol);
        if (w == wanted.end() || w->second != rebalanceSide(bot.holdings.at(symbol).entryQty)) {
            if (exit(bot, symbol, nowMs, QStringLiteral("exit"),
                     core::Json{{"symbol", text(symbol)}, {"reason", "rebalance"}},
                     core::Json{{"kind", "rebalance"}})) {
                sells.push_back(symbol);
            } else {
                // Still there: the rebalance is selling it.
                std::erase_if(picks, [&](const TraderBot::Pick& p) { return p.symbol == symbol; });
                picks.push_back(TraderBot::Pick{
                    .symbol = symbol,
                    .state = "exiting",
                    .rank = rankOf.contains(symbol) ? std::optional(rankOf[symbol]) : std::nullopt,
                    .score = {},
                    .units = {},
                    .reason = core::Json{{"kind", "rebalance"}}});
            }
        }
    }
    // Shares: by weight (na or not above 0 leaves the pick out), or equal.
    std::map<QString, double> weights;
    for (const auto& [symbol, side] : wanted) {
        if (!s.weight) {
            weights[symbol] = 1;
            continue;
        }
        const std::optional<double> w = lineValue(symbol, *s.weight);
        if (w && *w > 0) {
            weights[symbol] = *w;
        } else {
            picks.push_back(TraderBot::Pick{.symbol = symbol,
                                            .state = "skipped",
                                            .rank = rankOf[symbol],
                                            .score = {},
                                            .units = {},
                                            .reason = core::Json{{"kind", "weight"}}});
        }
    }
    double total = 0;
    for (const auto& [symbol, w] : weights)
        total += w;
    const double budget = strategy_.settings.cap.value_or(broker_.equity());
    // Sizes: the formula's for every pick, then shared out within the limits and the margin
    // among the picks entered now and the held ones, each holding that stays brought to its
    // share (a kept one too), so that every holding has the share its weight gives it.
    std::map<QString, Sized> sized;
    std::set<QString> resized;
    for (const auto& [symbol, w] : weights) {
        sized[symbol] = size(symbol, w / total, budget);
        const auto holding = bot.holdings.find(symbol);
        if (holding != bot.holdings.end()) {
            if (!holding->second.filling) {
                resized.insert(symbol);
            } else {
                sized[symbol].refusal = QStringLiteral("held");  // its entry still fills
            }
        }
    }
    std::map<QString, std::int64_t> targets = fitted(sized, resized);
    const auto pickOf = [&](const QString& symbol) {
        return TraderBot::Pick{.symbol = symbol,
                               .state = "held",
                               .rank = rankOf[symbol],
                               .score = ranked.empty() ? std::nullopt : lineValue(symbol, s.score),
                               .units = {},
                               .reason = {}};
    };
    // The held picks first: what a resize sells makes room for the entries.
    for (const auto& [symbol, w] : weights) {
        const auto holding = bot.holdings.find(symbol);
        if (holding == bot.holdings.end()) {
            continue;
        }
        TraderBot::Pick pick = pickOf(symbol);
        // A held pick is brought to its target once its entry has filled; with a resize line,
        // only when it is further off than the line allows.
        const int side = wanted[symbol];
        const std::int64_t have = std::llabs(holding->second.qty);
        const std::int64_t want = resized.contains(symbol) ? targets[symbol] : 0;
        const double tolerance = strategy_.settings.resizePercent.value_or(0);
        if (want > 0 && std::abs(static_cast<double>(want - have)) > have * tolerance / 100) {
            const std::int64_t change =
                want > have ? std::min(want - have, room(symbol)) : want - have;
            if (change != 0 && !broker_.order(symbol, side * change, holding->second.version)) {
                holding->second.qty = broker_.held(symbol);
            }
        }
        pick.units = static_cast<double>(std::llabs(holding->second.qty));
        if (const auto was = before.find(symbol);
            was != before.end() && was->second.state == u"held") {
            pick.reason = was->second.reason;
        }
        picks.push_back(std::move(pick));
    }
    for (const auto& [symbol, w] : weights) {
        if (bot.holdings.contains(symbol)) {
            continue;
        }
        const int side = wanted[symbol];
        TraderBot::Pick pick = pickOf(symbol);
        const Sized& formula = sized[symbol];
        // What the order check still allows as the entries go in, one after another.
        const std::int64_t qty = formula.refusal ? 0 : std::min(targets[symbol], room(symbol));
        if (formula.refusal || qty < 1) {
            pick.state = QStringLiteral("skipped");
            pick.reason = core::Json{{"kind", text(formula.refusal.value_or("noRoom"))}};
            picks.push_back(std::move(pick));
            continue;
        }
        pick.units = static_cast<double>(side * qty);
        std::optional<core::Json> entered;
        if (s.enter) {
            core::Json reason = conditionReason(QStringLiteral("enterOnlyIf"), symbol, *s.enter);
            if (!reason.at("holds").get<bool>()) {
                pick.state = QStringLiteral("waiting");
                pick.reason = std::move(reason);
                picks.push_back(std::move(pick));
                continue;
            }
            entered = std::move(reason);
        }
        const std::optional<QString> refused = enter(bot, symbol, side * qty, nowMs, nowMs);
        afterEntry(pick, refused, std::move(entered));
        if (!refused) {
            buys.push_back(symbol);
        }
        picks.push_back(std::move(pick));
    }
    std::sort(picks.begin(), picks.end(), [](const auto& a, const auto& b) {
        if (a.rank.has_value() != b.rank.has_value())
            return a.rank.has_value();
        if (a.rank && *a.rank != *b.rank)
            return *a.rank < *b.rank;
        return a.symbol < b.symbol;
    });
    bot.picks = std::move(picks);
    std::vector<QString> pickedSymbols;
    for (const auto& [symbol, side] : wanted)
        pickedSymbols.push_back(symbol);
    core::Json waiting = core::Json::array();
    core::Json skipped = core::Json::array();
    for (const TraderBot::Pick& p : bot.picks) {
        if (p.state == u"waiting") {
            waiting.push_back(pickWithReason(p));
        } else if (p.state == u"skipped") {
            skipped.push_back(pickWithReason(p));
        }
    }
    FloorStrategy::addEvent(bot, nowMs, strategy_.version, QStringLiteral("rebalance"),
                            core::Json{{"outcome",
                                        {{"ranked", static_cast<std::int64_t>(ranked.size())},
                                         {"picks", rebalanceSymbols(pickedSymbols)},
                                         {"buys", rebalanceSymbols(buys)},
                                         {"sells", rebalanceSymbols(sells)},
                                         {"waiting", waiting},
                                         {"skipped", skipped}}},
                                       {"manual", manual}});
    bot.rebalances.push_back(std::move(record));
    bot.lastRebalanceMs = nowMs;
}

}  // namespace pm::floor
