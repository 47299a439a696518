/*
 * Runs a few simulated traders and computes the leaderboard, single standings and public profiles.
 * step() counts market steps and lets each simulated trader act on its own turn; act() reads the
 * trader's position from the shared accounts and then closes, waits or places an order there. The
 * read side gathers entrants from the signed-in traders and the simulated ones, tallies their
 * closed trades in the accounts' ledger and ranks them on every call, with no cached board. What
 * is kept here is the step count and, per simulated trader, what it watches, so accounts and
 * standings have to be restored from the same state to fit together.
 */
#include "floor_server/floor_standings.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "floor_server/floor_bounds.h"
#include "floor_server/floor_errors.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

// A public profile's journal covers this many UTC days, today included.
constexpr std::int64_t kProfileDays = 30;

// How a simulated trader decides.
enum class Rule {
    trend,  // goes with the last move; cuts a loss of twice the round trip
    fade,   // goes against the last move
    coin,   // a coin decides the side
};

struct SimCharacter {
    const char* handle;
    Rule rule;
    int holdLooks;  // the most looks it keeps a position
};

// The handle is more than a name: the id, the random sequence and the entry in the state file all
// derive from it, so a renamed trader starts over with another account. The place in the table
// sets the trader's turn. A look comes every ten seconds, so 30 looks are 300 seconds.
constexpr SimCharacter kSims[] = {
    {"sim-trend", Rule::trend, 30},  // five minutes
    {"sim-fader", Rule::fade, 12},   // two
    {"sim-coin", Rule::coin, 18},    // three
    {"sim-swing", Rule::trend, 90},  // a quarter of an hour
};

// A contract is worth a simulated trader's while when its usual move over the holding time is
// at least this many round trips.
constexpr double kMoveOverCost = 3.0;

// Simulated traders have ids of their own, the same on every run.
QUuid simId(const char* handle) {
    // A version 5 id is computed from this namespace and the handle. Another namespace would give
    // every simulated trader a new id and cut it off from its account and its past trades.
    static const QUuid space = QUuid::fromString(u"6f1c2a4e-1d3b-4f7a-9c0e-5b8d2e7a9f31");
    return QUuid::createUuidV5(space, QString::fromLatin1(handle));
}

// The result has the width of the seed it is mixed with. The cast keeps a byte above 127 from
// being sign-extended before the xor.
std::uint32_t handleHash(const char* text) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* c = text; *c != 0; ++c) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    }
    return hash;
}

}  // namespace

// Holds what a trader remembers between looks, not its position: that is read from its account at
// each look, so the two cannot drift apart.
struct FloorStandings::Sim {
    QUuid id;
    QString handle;
    Rule rule = Rule::trend;
    int holdLooks = 1;
    int offset = 0;  // its turn within the look period, so that they do not all act at once
    std::unique_ptr<core::RandomSource> random;
    QString symbol;                  // the contract it watches or holds
    std::int64_t lastSeenTicks = 0;  // its last price at the previous look
    int looksHeld = 0;
};

FloorStandings::FloorStandings(const AuthStore& auth, FloorAccounts& accounts,
                               const CatalogStore& catalog, const FloorMarket& market,
                               std::uint32_t seed, double speed)
    : auth_(auth), accounts_(accounts), catalog_(catalog), market_(market), speed_(speed) {
    int index = 0;
    for (const SimCharacter& character : kSims) {
        auto sim = std::make_unique<Sim>();
        sim->id = simId(character.handle);
        sim->handle = QString::fromLatin1(character.handle);
        sim->rule = character.rule;
        sim->holdLooks = character.holdLooks;
        // Spreads the turns evenly over the look period: with four traders and 40 steps the
        // offsets are 0, 10, 20 and 30.
        sim->offset = (index++ * kLookEverySteps) / static_cast<int>(std::size(kSims));
        // Mixing in the handle gives each trader a sequence of its own from the one seed. reseed()
        // must mix in the same way, or the same seed would give different sequences.
        sim->random = core::RandomSource::seeded(seed ^ handleHash(character.handle));
        sims_.push_back(std::move(sim));
    }
}

FloorStandings::~FloorStandings() = default;

// Replaces the random sources and nothing else: the turn, the watched contracts and the last
// prices stay. The handles are plain ASCII, so qPrintable gives the same bytes as the table and
// the hash is the constructor's.
void FloorStandings::reseed(std::uint32_t seed) {
    for (const auto& sim : sims_) {
        sim->random = core::RandomSource::seeded(seed ^ handleHash(qPrintable(sim->handle)));
    }
}

// Entries are keyed by handle, so the order of the table may change between runs. The position of
// the random sequences is not saved, which is why a start from the file goes on with reseed().
core::Json FloorStandings::save() const {
    core::Json traders = core::Json::object();
    for (const auto& sim : sims_) {
        traders[text(sim->handle)] = core::Json{{"symbol", text(sim->symbol)},
                                                {"lastSeenTicks", sim->lastSeenTicks},
                                                {"looksHeld", sim->looksHeld}};
    }
    return core::Json{{"steps", steps_}, {"traders", std::move(traders)}};
}

void FloorStandings::restore(const core::Json& state) {
    const std::int64_t steps = core::readInt(state, "steps");
    if (steps < 0) {
        throw core::JsonFormatError("simulated: steps below 0");
    }
    // Everything is read and checked into this copy first; the members change after the last
    // check, so a throw halfway leaves the traders as they were.
    struct Kept {
        QString symbol;
        std::int64_t lastSeenTicks = 0;
        int looksHeld = 0;
    };
    std::map<QString, Kept> kept;
    for (const auto& [handle, entry] : core::readObject(state, "traders").items()) {
        const std::int64_t looks = core::readInt(entry, "looksHeld");
        // Checked while still 64 bits wide, since the value is narrowed to int below.
        if (looks < 0 || looks > 1'000'000) {
            throw core::JsonFormatError("simulated: looksHeld out of range");
        }
        const std::int64_t lastSeen = core::readInt(entry, "lastSeenTicks");
        if (lastSeen < 0 || lastSeen > kMaxPriceTicks) {
            throw core::JsonFormatError("simulated: lastSeenTicks out of range");
        }
        kept[QString::fromStdString(handle)] = Kept{.symbol = core::readQString(entry, "symbol"),
                                                    .lastSeenTicks = lastSeen,
                                                    .looksHeld = static_cast<int>(looks)};
    }
    steps_ = steps;
    for (const auto& sim : sims_) {
        // Entries for unknown handles are ignored, and a trader without an entry keeps what it
        // has. The symbol is not checked against the catalog here: when the trader holds nothing,
        // act() picks another one if this is not worth trading.
        if (const auto found = kept.find(sim->handle); found != kept.end()) {
            sim->symbol = found->second.symbol;
            sim->lastSeenTicks = found->second.lastSeenTicks;
            sim->looksHeld = found->second.looksHeld;
        }
    }
}

std::vector<FloorStandings::Simulated> FloorStandings::simulated() const {
    std::vector<Simulated> out;
    for (const auto& sim : sims_) {
        out.push_back(Simulated{.id = sim->id, .handle = sim->handle});
    }
    return out;
}

void FloorStandings::step(std::int64_t nowMs) {
    ++steps_;
    for (const auto& sim : sims_) {
        // The count is raised before this test, so offset 0 acts at steps 40, 80 and so on, and
        // offset 10 at 30, 70 and so on. As the offsets differ, no two traders act in the same
        // step.
        if ((steps_ + sim->offset) % kLookEverySteps == 0) {
            act(*sim, nowMs);
        }
    }
}

double FloorStandings::roundTripCost(const QString& symbol) const {
    const ContractTerms* terms = catalog_.find(symbol);
    // With a fee of 0.50 per side and a tick of 0.25 a round trip costs 2 * 0.50 + 0.25 = 1.25. A
    // contract that is not in the catalog costs 0.
    return terms == nullptr ? 0 : 2 * terms->wire.feePerSide + terms->wire.tickSize;
}

std::vector<QString> FloorStandings::worthTrading(const Sim& sim) const {
    // The longest holding time as a fraction of a day: 30 looks of 40 steps at 250 ms are 300,000
    // ms, about 0.00347 days.
    const double holdDays = static_cast<double>(sim.holdLooks) * kLookEverySteps *
                            static_cast<double>(FloorMarket::kStepMs) / kDayMs;
    std::vector<QString> out;
    for (const ContractTerms& terms : catalog_.contracts()) {
        const QString& symbol = terms.wire.symbol;
        if (!terms.listed || !market_.has(symbol)) {
            continue;
        }
        const double price = static_cast<double>(market_.lastTicks(symbol)) * terms.wire.tickSize;
        // A usual move grows with the square root of time, and speed counts as more time: speed 4
        // doubles it. At speed 1, a daily volatility of 0.02, a price of 5000 and 0.00347 days
        // give 0.02 * 0.0589 * 5000, about 5.9, so the contract qualifies up to a round trip of
        // about 1.96. The max keeps a negative speed from making the root NaN.
        const double move =
            terms.dailyVolatility * std::sqrt(std::max(0.0, speed_) * holdDays) * price;
        // The second test drops contracts that do not move, which would pass the first one at a
        // cost of 0.
        if (move >= kMoveOverCost * roundTripCost(symbol) && move > 0) {
            out.push_back(symbol);
        }
    }
    return out;
}

void FloorStandings::act(Sim& sim, std::int64_t nowMs) {
    // What it holds, as the account says (after a restart too).
    const api::AccountStateWire account = accounts_.state(sim.id);
    // Points into `account`, which therefore has to stay alive for the whole look. The first
    // position that is not flat counts, and its symbol replaces the remembered one.
    const api::PositionWire* held = nullptr;
    for (const api::PositionWire& position : account.positions) {
        if (position.netQty != 0) {
            held = &position;
            sim.symbol = position.symbol;
            break;
        }
    }
    try {
        if (held != nullptr) {
            // Its result if it closed now, at the touch it would close at, after both fees.
            const ContractTerms* terms = catalog_.find(sim.symbol);
            const api::PbQuote touch = market_.quote(sim.symbol);
            const double tick = terms != nullptr ? terms->wire.tickSize : 1;
            // A long position closes by selling at the bid, a short one by buying at the ask.
            // Quotes are in ticks, average prices in price units, hence the factor.
            const double exit =
                static_cast<double>(held->netQty > 0 ? touch.bid : touch.ask) * tick;
            const double qty = std::abs(held->netQty);
            const double fees = terms != nullptr ? 2 * qty * terms->wire.feePerSide : 0;
            // The sign of netQty makes one formula serve both sides: long 2 from 100 with a bid of
            // 101 gives 1 * 2 = 2, and short 2 from 100 with an ask of 99 gives -1 * -2 = 2. With
            // a fee of 0.25 per side, 2 * 2 * 0.25 = 1 comes off, leaving 1.
            const double result = (exit - held->avgPrice) * held->netQty - fees;
            // Kept up to date while holding too, so that the first decision after closing measures
            // the move since the previous look and not since the entry.
            sim.lastSeenTicks = market_.lastTicks(sim.symbol);
            ++sim.looksHeld;
            // At a round trip of 1.25 and 2 contracts the limit is -2 * 2 * 1.25 = -5, compared
            // with a result that already has the fees taken off. The other rules sit a loss out
            // until their looks run out.
            const bool cutsLoss =
                sim.rule == Rule::trend && result < -2 * qty * roundTripCost(sim.symbol);
            if (result > 0 || sim.looksHeld >= sim.holdLooks || cutsLoss) {
                accounts_.flatten(sim.id, sim.symbol, nowMs);
                // Reset after the close: if flatten throws a Refusal, the count stays and a
                // position whose time is up is tried again at the next look.
                sim.looksHeld = 0;
            }
            return;
        }
        const std::vector<QString> listed = worthTrading(sim);
        if (listed.empty()) {
            return;  // nothing moves enough to pay for its fees
        }
        // A new trader's symbol is empty, so it is not in the list and one gets picked here.
        // Otherwise the trader changes contracts about one time in four. The random draw is made
        // just when the first test fails; swapping the tests would shift all later draws and
        // change the standings a seed gives.
        if (std::find(listed.begin(), listed.end(), sim.symbol) == listed.end() ||
            sim.random->nextInt(4) == 0) {
            sim.symbol = listed[sim.random->nextInt(listed.size())];
            // Without this the next move would be the difference between the prices of two
            // different contracts.
            sim.lastSeenTicks = market_.lastTicks(sim.symbol);
            return;  // it watches a new contract for one look first
        }
        const std::int64_t last = market_.lastTicks(sim.symbol);
        const std::int64_t move = last - sim.lastSeenTicks;
        sim.lastSeenTicks = last;
        bool buy = false;
        switch (sim.rule) {
            case Rule::trend:
            case Rule::fade:
                if (move == 0) {
                    return;
                }
                // True when the direction and the rule agree: a rise makes trend buy and fade
                // sell. For a move of -3 under fade both sides are false, so it buys.
                buy = (move > 0) == (sim.rule == Rule::trend);
                break;
            case Rule::coin:
                buy = sim.random->nextBool();
                break;
        }
        // One to three contracts.
        const std::int64_t qty = 1 + sim.random->nextInt(3);
        accounts_.place(
            sim.id,
            FloorAccounts::Placement{.symbol = sim.symbol,
                                     .side = buy ? QStringLiteral("buy") : QStringLiteral("sell"),
                                     .kind = QStringLiteral("market"),
                                     .qty = qty},
            nowMs);
        sim.looksHeld = 0;
    } catch (const Refusal&) {
        // Refused like anyone's order (margin, limit): it tries again at its next look.
    }
}

std::int64_t FloorStandings::periodStartMs(api::LeaderPeriod period, std::int64_t nowMs) {
    switch (period) {
        case api::LeaderPeriod::day:
            return utcDayStart(nowMs);
        case api::LeaderPeriod::week: {
            // 1970-01-01 was a Thursday: day 0 is three days after a Monday.
            const std::int64_t day = utcDayStart(nowMs) / kDayMs;
            // Steps back to Monday: day 4, a Monday, gives (4 + 3) % 7 = 0 and stays, while day
            // 10, the Sunday after, gives 13 % 7 = 6 and goes back to day 4.
            return (day - (day + 3) % 7) * kDayMs;
        }
        case api::LeaderPeriod::all:
            break;
    }
    // The lowest possible time, so that no trade is too old to count.
    return std::numeric_limits<std::int64_t>::min();
}

std::vector<FloorStandings::Entrant> FloorStandings::entrants() const {
    std::vector<Entrant> out;
    for (const auto& [id, trader] : auth_.traders()) {
        if (trader.handle) {  // the board shows public names only
            out.push_back(Entrant{
                .id = id, .handle = *trader.handle, .github = trader.provider == u"github"});
        }
    }
    for (const auto& sim : sims_) {
        out.push_back(Entrant{.id = sim->id, .handle = sim->handle});
    }
    return out;
}

// Unlike entrants(), this also finds a signed-in trader without a public name and gives it an
// empty handle.
std::optional<FloorStandings::Entrant> FloorStandings::entrant(const QUuid& id) const {
    for (const auto& [traderId, trader] : auth_.traders()) {
        if (traderId == id) {
            return Entrant{.id = id,
                           .handle = trader.handle.value_or(QString()),
                           .github = trader.provider == u"github"};
        }
    }
    for (const auto& sim : sims_) {
        if (sim->id == id) {
            return Entrant{.id = id, .handle = sim->handle};
        }
    }
    return std::nullopt;
}

std::vector<api::LeaderRow> FloorStandings::ranked(const QUuid& caller, api::LeaderPeriod period,
                                                   std::int64_t nowMs) const {
    const std::int64_t since = periodStartMs(period, nowMs);
    std::vector<api::LeaderRow> rows;
    for (const Entrant& entrant : entrants()) {
        const FloorLedger::Tally tally = accounts_.ledger().tally(entrant.id, since);
        if (tally.trades == 0) {
            continue;
        }
        rows.push_back(api::LeaderRow{.userId = uuidText(entrant.id),
                                      .handle = entrant.handle,
                                      .github = entrant.github,
                                      .trades = tally.trades,
                                      .wins = tally.wins,
                                      .gross = tally.gross,
                                      .fees = tally.fees,
                                      .net = tally.net,
                                      .you = entrant.id == caller});
    }
    // Best result after fees first; then more winners, fewer trades, and the name.
    std::sort(rows.begin(), rows.end(), [](const api::LeaderRow& a, const api::LeaderRow& b) {
        // std::sort does not keep equal elements in order, so the comparison goes on down to the
        // user id, which differs between traders. Names that differ only in case are thereby
        // ordered too, and the same data gives the same ranks on every call.
        if (a.net != b.net)
            return a.net > b.net;
        if (a.wins != b.wins)
            return a.wins > b.wins;
        if (a.trades != b.trades)
            return a.trades < b.trades;
        const int byName = QString::compare(a.handle, b.handle, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.userId < b.userId;
    });
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Ranks are positions in the sorted list, so traders with equal results still get
        // different ranks.
        rows[i].rank = static_cast<std::int64_t>(i) + 1;
    }
    return rows;
}

std::vector<api::LeaderRow> FloorStandings::leaderboard(const QUuid& caller,
                                                        api::LeaderPeriod period,
                                                        std::int64_t limit,
                                                        std::int64_t nowMs) const {
    // A limit below 1 means the default: 0 gives 25 rows, 10 gives 10 and 500 is cut to 100.
    const std::size_t rows =
        static_cast<std::size_t>(limit < 1 ? kDefaultRows : std::min(limit, kMaxRows));
    std::vector<api::LeaderRow> all = ranked(caller, period, nowMs);
    std::vector<api::LeaderRow> out(all.begin(), all.begin() + std::min(rows, all.size()));
    // Does nothing when all rows fit. With a limit of 10 and the caller at rank 37 the reply has
    // 11 rows, the last one still with rank 37.
    for (std::size_t i = rows; i < all.size(); ++i) {
        if (all[i].you) {
            out.push_back(all[i]);
        }
    }
    return out;
}

std::optional<api::LeaderRow> FloorStandings::standing(const QUuid& caller, const QString& userId,
                                                       api::LeaderPeriod period,
                                                       std::int64_t nowMs) const {
    const QUuid id = QUuid::fromString(userId);
    // Text that is not a UUID parses to the null id and ends here.
    if (id.isNull()) {
        return std::nullopt;
    }
    // The whole board is ranked even for one trader, because a rank depends on all the others. Ids
    // are compared in their stored form, so a user id given with braces or in capitals is found as
    // well.
    for (const api::LeaderRow& row : ranked(caller, period, nowMs)) {
        if (row.userId == uuidText(id)) {
            return row;
        }
    }
    return std::nullopt;
}

std::optional<api::TraderProfileWire> FloorStandings::profile(const QString& userId,
                                                              std::int64_t nowMs) const {
    const QUuid id = QUuid::fromString(userId);
    // Looked up before the accounts and the ledger are asked, so those are queried just for ids
    // that belong to a known trader.
    const std::optional<Entrant> who = id.isNull() ? std::nullopt : entrant(id);
    if (!who) {
        return std::nullopt;
    }
    api::TraderProfileWire profile;
    profile.userId = uuidText(id);
    profile.handle = who->handle;
    profile.github = who->github;
    for (const api::PositionWire& position : accounts_.state(id).positions) {
        profile.positions.push_back(api::HoldingWire{.symbol = position.symbol,
                                                     .netQty = position.netQty,
                                                     .avgPrice = position.avgPrice,
                                                     .lastPrice = position.lastPrice,
                                                     .unrealizedPnl = position.unrealizedPnl});
    }
    // The last 30 UTC days, today included, newest first: the profile's latest days lead.
    profile.days = accounts_.ledger().journal(id, kProfileDays, nowMs);
    return profile;
}

}  // namespace pm::floor
