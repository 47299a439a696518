// A trader's history on the floor through the project's client: closed trades and the journal
// follow from the fills, the equity curve from the account, the standings from the trades of
// real and simulated traders, and a liquidation closes everything.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "api/client_exceptions.h"
#include "floor_fixture.h"

using namespace pm;
using namespace pm::api;
using pm::test::runTask;

namespace {

constexpr double kStart = 100000.0;
constexpr std::int64_t kDayMs = 86'400'000;
// Twenty seconds before a UTC midnight, so that a test can trade on two days.
constexpr std::int64_t kBeforeMidnightMs = (test::kFloorStartMs / kDayMs + 1) * kDayMs - 20'000;

floor::FloorOptions optionsAt(std::int64_t startMs) {
    floor::FloorOptions options = test::floorOptions();
    options.startTimeMs = startMs;
    return options;
}

class FloorLedger : public test::FloorTest {
  protected:
    explicit FloorLedger(floor::FloorOptions options = optionsAt(kBeforeMidnightMs))
        : FloorTest(std::move(options)) {}

    void SetUp() override {
        me = signIn();
        feed = client.exchange.account().listen([this](const AccountFrameWire& frame) {
            if (frame.account) {
                latest = *frame.account;
                ++frames;
            }
        });
        ASSERT_TRUE(test::processEventsUntil([&] { return frames > 0; }));
    }

    // After a market step the first frame can still be an earlier step's on a busy machine.
    AccountStateWire accountAfterStep() {
        step(1);
        return frameOfNow();
    }

    // The account as the frames carry it once they caught up with the floor: frames queued
    // during a run without waiting arrive first.
    AccountStateWire frameOfNow() {
        const QString now = server.state().accounts.state(me.authUserId).toString();
        EXPECT_TRUE(test::processEventsUntil([&] { return latest.toString() == now; }));
        return latest;
    }

    PbQuote quote(const QString& symbol) const { return server.state().market.quote(symbol); }
    std::int64_t now() const { return server.clock().nowMilliseconds(); }

    QString market(const QString& symbol, const QString& side, int qty) {
        return runTask(client.exchange.place(
            ExchangePlaceRequest{.symbol = symbol, .side = side, .kind = "market", .qty = qty}));
    }

    // Steps without waiting for frames: the floor runs on, the client catches up afterwards.
    void run(int steps) {
        for (int i = 0; i < steps; ++i) {
            server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
        }
        test::drainEvents();
    }

    QString myId() const { return me.authUserId.toString(QUuid::WithoutBraces); }

    AuthSuccess me;
    core::StreamSubscription feed;
    AccountStateWire latest;
    int frames = 0;
};

TEST_F(FloorLedger, TradesAndTheJournalAgreeWithTheFills) {
    // Two lots long, closed by one sell: one trade of two fills.
    const std::int64_t firstAsk = quote("CLD").ask;
    const std::int64_t firstAt = now();
    market("CLD", "buy", 2);
    step(3);
    const std::int64_t secondAsk = quote("CLD").ask;
    market("CLD", "buy", 1);
    step(3);
    const std::int64_t exitBid = quote("CLD").bid;
    const std::int64_t closedAt = now();
    const QString closer = market("CLD", "sell", 3);
    step(1);
    const AccountStateWire afterFirst = frameOfNow();

    std::vector<TradeWire> trades =
        runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 10, .fills = true}));
    ASSERT_EQ(trades.size(), 1u);
    const TradeWire& trade = trades.front();
    EXPECT_EQ(trade.symbol, QStringLiteral("CLD"));
    EXPECT_EQ(trade.side, QStringLiteral("long"));
    EXPECT_DOUBLE_EQ(trade.qty, 3.0);
    EXPECT_EQ(trade.orderId, closer);
    EXPECT_EQ(trade.openedAtMs, firstAt);
    EXPECT_EQ(trade.closedAtMs, closedAt);
    EXPECT_FALSE(trade.liquidation);
    const double gross =
        static_cast<double>(2 * (exitBid - firstAsk) + (exitBid - secondAsk)) * 0.01;
    EXPECT_NEAR(trade.pnl, gross, 1e-9);
    EXPECT_NEAR(trade.fees, 6 * 0.5, 1e-9) << "both sides of three contracts";
    EXPECT_NEAR(trade.entryPrice, static_cast<double>(2 * firstAsk + secondAsk) / 3 * 0.01, 1e-6);
    EXPECT_NEAR(trade.exitPrice, static_cast<double>(exitBid) * 0.01, 1e-9);
    ASSERT_TRUE(trade.fills.has_value());
    ASSERT_EQ(trade.fills->size(), 2u) << "first in, first out: one fill per lot";
    EXPECT_DOUBLE_EQ(trade.fills->at(0).qty, 2.0);
    EXPECT_NEAR(trade.fills->at(0).entryPrice, static_cast<double>(firstAsk) * 0.01, 1e-9);
    EXPECT_DOUBLE_EQ(trade.fills->at(1).qty, 1.0);
    EXPECT_NEAR(trade.fills->at(1).entryPrice, static_cast<double>(secondAsk) * 0.01, 1e-9);
    EXPECT_NEAR(trade.fills->at(0).pnl + trade.fills->at(1).pnl, trade.pnl, 1e-9);
    // The account moved by the same amounts.
    EXPECT_NEAR(afterFirst.dayRealized, trade.pnl, 1e-9);
    EXPECT_NEAR(afterFirst.cash, kStart + trade.pnl - trade.fees, 1e-9);
    EXPECT_EQ(afterFirst.tradesVersion, 1);

    // A short round trip after midnight: a second trade on a second day.
    run(100);
    ASSERT_GT(now(), kBeforeMidnightMs + 20'000);
    const std::int64_t shortBid = quote("GLD").bid;
    market("GLD", "sell", 1);
    step(2);
    const std::int64_t coverAsk = quote("GLD").ask;
    runTask(client.exchange.flatten("GLD"));
    accountAfterStep();

    trades = runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 10}));
    ASSERT_EQ(trades.size(), 2u);
    EXPECT_EQ(trades.front().symbol, QStringLiteral("GLD")) << "newest first";
    EXPECT_EQ(trades.front().side, QStringLiteral("short"));
    EXPECT_NEAR(trades.front().pnl, static_cast<double>(shortBid - coverAsk) * 0.1, 1e-9);
    EXPECT_FALSE(trades.front().fills.has_value()) << "fills only when asked for";
    EXPECT_GT(trades.front().id, trades.back().id);

    // The day's trades as the journal asks for them.
    const std::int64_t today = (now() / kDayMs) * kDayMs;
    const std::vector<TradeWire> todays = runTask(client.exchange.trades(ExchangeTradesRequest{
        .limit = 1000, .beforeMs = today + kDayMs, .sinceMs = today, .fills = true}));
    ASSERT_EQ(todays.size(), 1u);
    EXPECT_EQ(todays.front().symbol, QStringLiteral("GLD"));

    const std::vector<JournalDayWire> journal = runTask(client.exchange.journal());
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].dayStartMs, today) << "newest first";
    EXPECT_EQ(journal[1].dayStartMs, today - kDayMs);
    for (std::size_t i = 0; i < 2; ++i) {
        const TradeWire& t = trades[i];  // both newest first
        SCOPED_TRACE(t.symbol.toStdString());
        EXPECT_EQ(journal[i].trades, 1);
        EXPECT_EQ(journal[i].wins, t.pnl - t.fees > 0 ? 1 : 0);
        EXPECT_NEAR(journal[i].gross, t.pnl, 1e-9);
        EXPECT_NEAR(journal[i].fees, t.fees, 1e-9);
        EXPECT_NEAR(journal[i].net, t.pnl - t.fees, 1e-9);
        EXPECT_NEAR(journal[i].best, t.pnl - t.fees, 1e-9);
        EXPECT_NEAR(journal[i].worst, t.pnl - t.fees, 1e-9);
        EXPECT_FALSE(journal[i].strategyPnl.has_value());
    }

    // The public profile carries the same days, newest first.
    const TraderProfileWire profile = runTask(client.exchange.traderProfile(myId()));
    ASSERT_EQ(profile.days.size(), 2u);
    EXPECT_EQ(profile.days[0].toString(), journal[0].toString()) << "today leads";
    EXPECT_EQ(profile.days[1].toString(), journal[1].toString());
}

TEST_F(FloorLedger, TheEquityCurveStartsAtTheStartingCashAndFollowsTheAccount) {
    EXPECT_TRUE(runTask(client.exchange.equityCurve()).empty()) << "no account yet";
    const std::int64_t opened = now();
    market("CLD", "buy", 5);
    run(4 * 150);  // two and a half minutes
    runTask(client.exchange.flatten("CLD"));
    step(1);
    const AccountStateWire flat = frameOfNow();

    const std::vector<EquityPointWire> curve = runTask(client.exchange.equityCurve());
    ASSERT_GE(curve.size(), 4u);
    EXPECT_EQ(curve.front().timeMs, opened);
    EXPECT_DOUBLE_EQ(curve.front().equity, kStart);
    for (std::size_t i = 1; i < curve.size(); ++i) {
        EXPECT_GE(curve[i].timeMs, curve[i - 1].timeMs);
    }
    // One point a minute at most, besides the pinned ones.
    EXPECT_LE(curve.size(), 2u + 4u + 1u);
    EXPECT_EQ(curve.back().timeMs, now());
    EXPECT_NEAR(curve.back().equity, flat.equity, 1e-6) << "the newest point is the account";
    EXPECT_NEAR(flat.equity, flat.cash, 1e-9);
}

// A trader whose trades span more than 30 UTC days: the profile keeps the last 30, the
// journal all of them.
class FloorProfileDays : public FloorLedger {
  protected:
    FloorProfileDays() : FloorLedger(optionsAt(test::kFloorStartMs)) {}

    // One closed trade now, then the floor's calendar moves on by `days` (the market does not
    // run through them).
    void tradeThenSkip(int days) {
        market("CLD", "buy", 1);
        step(2);
        runTask(client.exchange.flatten("CLD"));
        step(1);
        skip(days);
    }
    // The session has expired by then: the same trader signs in again.
    void skip(int days) {
        if (days == 0) {
            return;
        }
        const QUuid trader = me.authUserId;
        server.steppedClock()->shiftWallClock(std::chrono::milliseconds(days * kDayMs));
        me = signIn();
        ASSERT_EQ(me.authUserId, trader);
    }
    std::vector<std::int64_t> profileDays() {
        std::vector<std::int64_t> days;
        for (const JournalDayWire& day : runTask(client.exchange.traderProfile(myId())).days) {
            days.push_back(day.dayStartMs);
        }
        return days;
    }
};

TEST_F(FloorProfileDays, TheProfileKeepsTheLast30UtcDaysTodayIncluded) {
    const std::int64_t first = (now() / kDayMs) * kDayMs;
    tradeThenSkip(29);
    tradeThenSkip(0);  // 29 days later
    const std::int64_t today = (now() / kDayMs) * kDayMs;
    ASSERT_EQ(today, first + 29 * kDayMs);
    EXPECT_EQ(profileDays(), (std::vector<std::int64_t>{today, first}))
        << "29 days back is the oldest of the 30, newest first";

    // A day later the first day is 30 days old: it leaves the profile, not the journal.
    skip(1);
    tradeThenSkip(0);
    const std::int64_t later = (now() / kDayMs) * kDayMs;
    ASSERT_EQ(later, first + 30 * kDayMs);
    const TraderProfileWire profile = runTask(client.exchange.traderProfile(myId()));
    EXPECT_EQ(profileDays(), (std::vector<std::int64_t>{later, today}));
    ASSERT_FALSE(profile.days.empty());
    EXPECT_EQ(profile.days.front().trades, 1);
    std::vector<std::int64_t> journal;
    for (const JournalDayWire& day : runTask(client.exchange.journal())) {
        journal.push_back(day.dayStartMs);
    }
    EXPECT_EQ(journal, (std::vector<std::int64_t>{later, today, first}))
        << "the journal keeps every day, newest first";
}

// In the middle of a day, so that the day's standing and the whole board hold the same trades.
class FloorBoard : public FloorLedger {
  protected:
    FloorBoard() : FloorLedger(optionsAt(test::kFloorStartMs)) {}
};

TEST_F(FloorBoard, StandingsRankRealAndSimulatedTradersAndMoveWithTheFloor) {
    market("CLD", "buy", 1);
    step(2);
    runTask(client.exchange.flatten("CLD"));
    run(4 * 60 * 10);  // ten minutes: the simulated traders trade

    const std::vector<LeaderRow> board =
        runTask(client.exchange.leaderboard(LeaderPeriod::all, 25));
    ASSERT_GE(board.size(), 3u) << "simulated traders closed trades";
    std::vector<QString> handles;
    for (std::size_t i = 0; i < board.size(); ++i) {
        const LeaderRow& row = board[i];
        SCOPED_TRACE(row.handle.toStdString());
        EXPECT_EQ(row.rank, static_cast<std::int64_t>(i) + 1);
        EXPECT_GT(row.trades, 0);
        EXPECT_LE(row.wins, row.trades);
        EXPECT_NEAR(row.net, row.gross - row.fees, 1e-6);
        if (i > 0) {
            EXPECT_GE(board[i - 1].net, row.net) << "best result first";
        }
        EXPECT_EQ(row.you, row.userId == myId());
        handles.push_back(row.handle);
    }
    const auto mine = std::find_if(board.begin(), board.end(), [](auto& r) { return r.you; });
    ASSERT_NE(mine, board.end());
    EXPECT_EQ(mine->handle, QStringLiteral("ann"));
    EXPECT_TRUE(mine->github);
    EXPECT_EQ(mine->trades, 1);
    const TradeWire mineTrade =
        runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 1})).front();
    EXPECT_NEAR(mine->net, mineTrade.pnl - mineTrade.fees, 1e-9);

    // A board of one still carries the trader's own row, with its real rank.
    const std::vector<LeaderRow> top = runTask(client.exchange.leaderboard(LeaderPeriod::all, 1));
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.front().rank, 1);
    const auto own = std::find_if(top.begin(), top.end(), [](auto& r) { return r.you; });
    ASSERT_NE(own, top.end());
    EXPECT_EQ(own->rank, mine->rank);
    EXPECT_EQ(top.size(), mine->rank == 1 ? 1u : 2u);

    // A simulated trader's standing and profile are those of the board.
    const LeaderRow& first = board.front();
    const std::optional<LeaderRow> standing = runTask(client.exchange.standing(first.userId));
    ASSERT_TRUE(standing.has_value());
    EXPECT_EQ(standing->rank, first.rank);
    EXPECT_EQ(standing->net, first.net);
    const TraderProfileWire profile = runTask(client.exchange.traderProfile(first.userId));
    EXPECT_EQ(profile.handle, first.handle);
    ASSERT_EQ(profile.days.size(), 1u);
    EXPECT_EQ(profile.days.front().trades, first.trades);
    EXPECT_NEAR(profile.days.front().net, first.net, 1e-6);
    EXPECT_FALSE(runTask(client.exchange.standing(QStringLiteral("nobody"))).has_value());
    try {
        runTask(client.exchange.traderProfile(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        ADD_FAILURE() << "a profile of no one";
    } catch (const CorvaneClientException& e) {
        EXPECT_EQ(e.statusCode(), 400);
    }

    // The same seed and the same steps give the same standings.
    floor::FloorServer again(optionsAt(test::kFloorStartMs));
    for (int i = 0; i < 2 + 4 * 60 * 10 + 1; ++i) {
        again.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
    }
    const std::vector<LeaderRow> replayed =
        again.state().standings.leaderboard(QUuid(), LeaderPeriod::all, 25, now());
    std::vector<QString> replayedHandles;
    for (const LeaderRow& row : replayed) {
        replayedHandles.push_back(row.handle);
    }
    std::erase(handles, QStringLiteral("ann"));
    EXPECT_EQ(replayedHandles, handles);
}

// Whether the simulated trader held `symbol` at `atMs` (long when `isLong`), by its records.
bool heldAt(const floor::FloorState& state, const QUuid& trader, const QString& symbol,
            std::int64_t atMs, std::optional<bool> isLong = std::nullopt) {
    for (const floor::FloorLedger::Trade& trade : state.accounts.ledger().tradesOf(trader)) {
        for (const floor::FloorLedger::Fill& fill : trade.fills) {
            if (trade.symbol == symbol && fill.openedAtMs <= atMs && atMs < fill.closedAtMs &&
                (!isLong || *isLong == trade.isLong)) {
                return true;
            }
        }
    }
    for (const floor::FloorAccount::Lot& lot : state.accounts.lotsOf(trader, symbol)) {
        if (lot.openedAtMs <= atMs && (!isLong || *isLong == (lot.qty > 0))) {
            return true;
        }
    }
    return false;
}

// The simulated traders trade contracts that move enough over their holding time to pay for
// their fees, and take their profits: each of them wins trades after fees. What they say of their
// own trades in the room is what their records hold.
TEST(FloorSimulatedTraders, WinTradesAfterFeesAndSayOnlyWhatTheyDid) {
    floor::FloorServer floor(optionsAt(test::kFloorStartMs));
    floor.steppedClock()->advance(std::chrono::minutes(20));
    const floor::FloorState& state = floor.state();
    const std::int64_t now = state.clock.nowMilliseconds();
    std::map<QString, QUuid> ids;
    for (const floor::FloorStandings::Simulated& sim : state.standings.simulated()) {
        ids[sim.handle] = sim.id;
        const std::optional<LeaderRow> row = state.standings.standing(
            QUuid(), sim.id.toString(QUuid::WithoutBraces), LeaderPeriod::all, now);
        ASSERT_TRUE(row) << sim.handle.toStdString();
        EXPECT_GT(row->wins, 0) << sim.handle.toStdString() << " won none of " << row->trades;
    }
    const QRegularExpression profit(QStringLiteral("^(took profit on|out of) (\\w+)"));
    const QRegularExpression holding(
        QStringLiteral("^(\\w+) (?:at \\S+, holding for now|holding \\S+ so far)$"));
    const QRegularExpression entered(QStringLiteral("^(bought|sold) a little (\\w+) at "));
    int claims = 0;
    for (const ChatItemWire& item : state.chat.recent()) {
        if (item.kind != u"message" || !ids.contains(item.handle)) {
            continue;
        }
        const QString said = item.text.value_or(QString());
        const QUuid id = ids[item.handle];
        SCOPED_TRACE((item.handle + QStringLiteral(": ") + said).toStdString());
        if (const auto m = profit.match(said); m.hasMatch()) {
            ++claims;
            const floor::FloorLedger::Trade* last = nullptr;
            for (const floor::FloorLedger::Trade& trade : state.accounts.ledger().tradesOf(id)) {
                if (trade.closedAtMs() <= item.atMs)
                    last = &trade;
            }
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->symbol, m.captured(2));
            EXPECT_EQ(last->net() > 0, m.captured(1) == u"took profit on");
        } else if (const auto h = holding.match(said); h.hasMatch()) {
            ++claims;
            EXPECT_TRUE(heldAt(state, id, h.captured(1), item.atMs));
        } else if (const auto e = entered.match(said); e.hasMatch()) {
            ++claims;
            EXPECT_TRUE(heldAt(state, id, e.captured(2), item.atMs, e.captured(1) == u"bought"));
        }
    }
    EXPECT_GE(claims, 3) << "the room has the traders' own news";
}

// A floor with one wild contract whose margin is tiny, so that a large position can lose more
// than the maintenance margin within minutes.
floor::FloorOptions wildFloor(const QTemporaryDir& dir) {
    QFile real(QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR "/contracts.json"));
    EXPECT_TRUE(real.open(QIODevice::ReadOnly));
    QJsonObject data = QJsonDocument::fromJson(real.readAll()).object();
    QJsonArray contracts = data["contracts"].toArray();
    QJsonObject wild = contracts.first().toObject();
    wild["symbol"] = "WLD";
    wild["name"] = "Wild";
    wild["initialMargin"] = 1;
    wild["positionLimit"] = 0;
    wild["feePerSide"] = 0;
    wild["sim"] =
        QJsonObject{{"startPrice", 100.0}, {"dailyVolatility", 3.0}, {"tradesPerSecond", 2}};
    contracts.append(wild);
    data["contracts"] = contracts;
    QFile file(dir.filePath("contracts.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(data).toJson());
    floor::FloorOptions options = optionsAt(test::kFloorStartMs);
    options.dataDir = dir.path();
    return options;
}

class FloorLiquidation : public FloorLedger {
  protected:
    static QTemporaryDir& dir() {
        static QTemporaryDir d;
        return d;
    }
    FloorLiquidation() : FloorLedger(wildFloor(dir())) {}
};

TEST_F(FloorLiquidation, AnAccountBelowMaintenanceIsClosedOutAndTheFrameSaysSo) {
    market("WLD", "buy", 60000);
    const std::int64_t entry = quote("WLD").ask;
    AccountStateWire account = accountAfterStep();
    ASSERT_EQ(account.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(account.marginUsed, 60000.0);
    // Whichever way the contract runs, turning the position when it is in profit leaves it
    // exposed to the next run the other way.
    for (int i = 0; i < 40000 && !account.liquidation; ++i) {
        server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
        account = server.state().accounts.state(me.authUserId);
        if (!account.positions.empty() && account.positions.front().unrealizedPnl > 30000) {
            runTask(client.exchange.reverse("WLD"));
        }
    }
    ASSERT_TRUE(account.liquidation.has_value()) << "entry " << entry;
    account = frameOfNow();
    const LiquidationWire& record = *account.liquidation;
    EXPECT_EQ(record.symbols, std::vector<QString>{QStringLiteral("WLD")});
    EXPECT_LT(record.equity, record.marginUsed / 2) << "below maintenance, half the margin";
    EXPECT_TRUE(account.positions.empty());
    EXPECT_TRUE(account.orders.empty());
    EXPECT_DOUBLE_EQ(account.marginUsed, 0.0);
    EXPECT_EQ(record.atMs, now());

    const std::vector<TradeWire> trades =
        runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 1}));
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_TRUE(trades.front().liquidation);
    EXPECT_FALSE(trades.front().orderId.has_value()) << "no order of the trader closed it";
    EXPECT_EQ(trades.front().closedAtMs, record.atMs);
    // The next frames keep the record, so that a client that missed one still sees it.
    step(1);
    EXPECT_EQ(frameOfNow().liquidation->atMs, record.atMs);
}

}  // namespace
