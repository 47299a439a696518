#include "floor_server/floor_state.h"

#include <QDir>

#include <algorithm>

#include "floor_server/strategy_live.h"

namespace pm::floor {

FloorState::FloorState(FloorOptions options_, core::Clock& clock_, QUrl serverUrl_)
    : options(std::move(options_)),
      clock(clock_),
      serverUrl(std::move(serverUrl_)),
      catalog(CatalogStore::load(QDir(options.dataDir).filePath(QStringLiteral("contracts.json")))),
      auth(clock, AuthStore::Lifetimes{.accessSeconds = options.accessTokenLifetimeSeconds,
                                       .refreshSeconds = options.refreshTokenLifetimeSeconds}),
      identity(clock, options, serverUrl),
      market(catalog,
             FloorMarket::Options{.seed = options.seed,
                                  .speed = options.speed,
                                  .historyDays = options.historyDays,
                                  .history = options.historyFile.isEmpty()
                                                 ? std::map<QString, std::vector<api::PbBar>>{}
                                                 : readHistoryFile(options.historyFile, catalog)},
             clock.nowMilliseconds()),
      accounts(catalog, market, std::max(1, options.historyDays)),
      standings(auth, accounts, catalog, market, options.seed, options.speed),
      traderIdentity(auth, options.listingAdmins),
      chat(auth, catalog, market, FloorChat::Options{.seed = options.seed, .speed = options.speed}),
      listings(catalog, market, clock,
               QDir(options.dataDir).filePath(QStringLiteral("repositories.json"))),
      strategy(options.strategyLaunched),
      push(auth, traderIdentity, catalog, prefs),
      site(QDir(options.dataDir).filePath(QStringLiteral("pages.json"))) {
    // The simulated traders who trade also talk, and their names are taken. What they say of
    // their own trades is what their accounts hold.
    for (const FloorStandings::Simulated& sim : standings.simulated()) {
        chat.addSimulated(sim.id, sim.handle);
        traderIdentity.reserve(sim.handle);
    }
    chat.setSimulatedDoing([this](const QUuid& trader) { return simulatedDoing(trader); });
    // An answered sign-in address stays answered when the server is killed right after.
    identity.answers().setChangeListener([this] { changed(); });
    // The room hears of the fills of traders who share them; the accounts know nothing of it.
    accounts.setFillListener([this](const FillNotice& fill) {
        // A trader's fill (a resting order, a bracket, a bot's); the simulated traders' are
        // kept at the interval.
        if (auth.trader(fill.trader) != nullptr) {
            changed();
        }
        chat.postFill(fill);
        push.onFill(fill);
        if (fill.cause == FillNotice::Cause::liquidation) {
            pauseBotForLiquidation(*this, fill.trader, fill.atMs);
        }
        // A bot's position that a leg or the exchange closed is no longer the bot's, whatever
        // state the bot is in; its own orders settle their holdings themselves.
        if (fill.strategy && fill.closed && fill.cause != FillNotice::Cause::order) {
            reconcileBot(*this, fill.trader, fill.atMs);
        }
        if (fill.closed) {
            noteRankMoves(fill.atMs);
        }
    });
}

void FloorState::restored() {
    // The simulated traders go on from the state with this start's seed, as the market does.
    standings.reseed(market.pathSeed());
}

SimulatedTrader FloorState::simulatedDoing(const QUuid& trader) const {
    SimulatedTrader doing;
    for (const api::PositionWire& position : accounts.state(trader).positions) {
        if (position.netQty == 0) {
            continue;
        }
        std::int64_t opened = 0;
        for (const api::PositionLotWire& lot :
             position.lots.value_or(std::vector<api::PositionLotWire>{})) {
            opened = std::max(opened, lot.openedAtMs);
        }
        doing.holding = SimulatedTrader::Holding{.symbol = position.symbol,
                                                 .isLong = position.netQty > 0,
                                                 .entryPrice = position.avgPrice,
                                                 .openedAtMs = opened};
        break;
    }
    const std::vector<FloorLedger::Trade>& trades = accounts.ledger().tradesOf(trader);
    if (!trades.empty()) {
        doing.lastClosed = SimulatedTrader::Closed{.symbol = trades.back().symbol,
                                                   .won = trades.back().net() > 0,
                                                   .closedAtMs = trades.back().closedAtMs()};
    }
    return doing;
}

void FloorState::addStateSections(StateFile& file) {
    file.add(QStringLiteral("auth"), auth);
    // Before the accounts: positions may be in contracts listed while the server ran.
    file.add(QStringLiteral("listings"), listings);
    // After the listings (their contracts are in the market), before the accounts.
    file.add(QStringLiteral("market"), market);
    file.add(QStringLiteral("accounts"), accounts);
    file.add(QStringLiteral("simulated"), standings);
    file.add(QStringLiteral("prefs"), prefs);
    file.add(QStringLiteral("devices"), traderIdentity);
    file.add(QStringLiteral("chat"), chat);
    file.add(QStringLiteral("strategy"), strategy);
    file.add(QStringLiteral("push"), push);
    file.add(QStringLiteral("answers"), identity.answers());
}

namespace {

api::ChatItemWire rankItem(const QString& kind, const api::LeaderRow& row) {
    api::ChatItemWire item;
    item.kind = kind;
    item.userId = row.userId;
    item.handle = row.handle;
    item.github = row.github;
    return item;
}

const api::LeaderRow* rowOf(const std::vector<api::LeaderRow>& rows, const QString& userId) {
    const auto found = std::find_if(
        rows.begin(), rows.end(), [&](const api::LeaderRow& row) { return row.userId == userId; });
    return found == rows.end() ? nullptr : &*found;
}

}  // namespace

void FloorState::noteRankMoves(std::int64_t nowMs) {
    TopTen now{.dayStartMs = FloorStandings::periodStartMs(api::LeaderPeriod::day, nowMs),
               .rows = standings.leaderboard(QUuid(), api::LeaderPeriod::day, kRankedRows, nowMs)};
    if (topToday_ && topToday_->dayStartMs == now.dayStartMs) {
        for (const api::LeaderRow& row : now.rows) {
            const api::LeaderRow* before = rowOf(topToday_->rows, row.userId);
            if (before == nullptr || row.rank < before->rank) {
                api::ChatItemWire item = rankItem(
                    before == nullptr ? QStringLiteral("rankEntered") : QStringLiteral("rankUp"),
                    row);
                item.rank = row.rank;
                chat.post(std::move(item), nowMs);
                if (before == nullptr || row.rank == 1) {
                    push.onRankEntered(QUuid::fromString(row.userId), row.rank);
                }
            }
        }
        for (const api::LeaderRow& row : topToday_->rows) {
            if (rowOf(now.rows, row.userId) == nullptr) {
                chat.post(rankItem(QStringLiteral("rankDropped"), row), nowMs);
                push.onRankDropped(QUuid::fromString(row.userId));
            }
        }
    }
    topToday_ = std::move(now);
}

}  // namespace pm::floor
