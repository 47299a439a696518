/*
 * Checks how the feed keeps a trader's saved choices: the watchlist, the quick ticket values and
 * the trail plan. The first tests drive WatchedSymbols alone, with contracts passed in on each
 * call. The later ones run a feed over a preferences double whose load, put and reset stand for
 * the stored document, with puts recording what the feed wrote. The order of load and start
 * matters, since changes made before the load are held back and replayed over the stored sections.
 * The last test repeats this over the app's own TraderPrefs with its delayed save.
 */
#include <gtest/gtest.h>

#include "account_feed_fixture.h"
#include "app/terminal/watched_symbols.h"
#include "core/detach.h"

namespace pm::test {
namespace {

using app::terminal::WatchedSymbols;
using namespace std::chrono_literals;

// Only the symbol is filled in and the other fields keep their defaults, which is enough for code
// that matches contracts by symbol.
std::vector<market::SymbolInfo> infos(std::initializer_list<const char*> symbols) {
    std::vector<market::SymbolInfo> out;
    for (const char* symbol : symbols) {
        out.push_back({.symbol = QString::fromLatin1(symbol)});
    }
    return out;
}

std::vector<QString> symbolsOf(const std::vector<market::SymbolInfo>& list) {
    std::vector<QString> out;
    for (const auto& info : list) {
        out.push_back(info.symbol);
    }
    return out;
}

// symbols() without a value means no list was ever saved, which is different from an empty list:
// the first watches all contracts, the second none.
TEST(WatchedSymbolsTest, WithoutASavedListEveryContractIsWatched) {
    const auto contracts = infos({"CLD", "GLD", "SLV"});
    WatchedSymbols list;
    EXPECT_TRUE(list.contains("GLD", contracts));
    EXPECT_FALSE(list.contains("XYZ", contracts));
    // GLD is already watched by default, so nothing changes and, as the next check shows, no list
    // is created.
    EXPECT_FALSE(list.watch("GLD", contracts));
    EXPECT_FALSE(list.symbols());
    EXPECT_EQ(list.toJson(), core::parseJson(R"({"symbols":[]})"));

    // The first real change writes the default out as a list: all three contracts less CLD.
    // Watching CLD again appends it at the end and does not restore its old place.
    EXPECT_TRUE(list.unwatch("CLD", contracts));
    EXPECT_EQ(list.symbols(), (std::vector<QString>{"GLD", "SLV"}));
    EXPECT_TRUE(list.watch("CLD", contracts));
    EXPECT_EQ(list.symbols(), (std::vector<QString>{"GLD", "SLV", "CLD"}));
    EXPECT_FALSE(list.watch("XYZ", contracts)) << "only listed symbols are watched";
}

TEST(WatchedSymbolsTest, UnlistedSymbolsStayAtTheEndThroughAMove) {
    const auto contracts = infos({"CLD", "GLD", "SLV"});
    WatchedSymbols list;
    // The number 7 is skipped, while OLD is kept in the list although no contract has that symbol.
    // over() leaves OLD out.
    list.adopt(core::parseJson(R"({"symbols":["OLD","GLD","CLD",7,"SLV"]})"));
    EXPECT_EQ(symbolsOf(list.over(contracts)), (std::vector<QString>{"GLD", "CLD", "SLV"}));
    // Indexes count the listed symbols only. Of GLD, CLD, SLV the first goes to place 2, giving
    // CLD, SLV, GLD, and the unlisted OLD follows behind them.
    EXPECT_TRUE(list.move(0, 2, contracts));
    EXPECT_EQ(list.symbols(), (std::vector<QString>{"CLD", "SLV", "GLD", "OLD"}));
    // Refused are a move to the same place, a negative index, and 3 on either side, which is one
    // past the last of three.
    for (const auto& [from, to] : {std::pair{1, 1}, {-1, 0}, {0, 3}, {3, 0}}) {
        EXPECT_FALSE(list.move(from, to, contracts)) << from << " to " << to;
    }
}

TEST(WatchedSymbolsTest, AdoptTakesOnlyAListOfSymbols) {
    const auto contracts = infos({"CLD"});
    struct Case {
        const char* section;
        std::optional<std::vector<QString>> symbols;
    };
    // An expected nullopt means the section is ignored and the default stays. An expected empty
    // vector means a list was adopted and happens to be empty.
    const Case cases[] = {
        {R"({"symbols":[]})", std::vector<QString>{}},
        {R"({})", std::nullopt},
        {R"({"symbols":"CLD"})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"({"symbols":["CLD",null,"GLD"]})", std::vector<QString>{"CLD", "GLD"}},
    };
    for (const auto& c : cases) {
        WatchedSymbols list;
        list.adopt(core::parseJson(c.section));
        EXPECT_EQ(list.symbols(), c.symbols) << c.section;
    }
    WatchedSymbols empty;
    empty.adopt(core::parseJson(R"({"symbols":[]})"));
    EXPECT_TRUE(empty.over(contracts).empty()) << "an empty saved list watches nothing";
}

TEST_F(AccountFeedTest, EarlyChangesLeaveTheStoredSectionsThenReplayOverThem) {
    // Started before any document is loaded, so the three changes below apply on screen at once
    // but cannot be stored yet.
    Feed& f = start();
    f.watchlist().unwatch("GLD");
    f.quickTicket().setQuickQty(5);
    f.watchlist().moveWatched(0, 1);
    EXPECT_EQ(f.quickTicket().quickQty(), 5);
    EXPECT_FALSE(f.watchlist().isWatched("GLD"));
    EXPECT_TRUE(prefs.puts.empty()) << "nothing is put before the document is adopted";

    // Replaying unwatch GLD over the stored SLV, GLD, CLD leaves SLV, CLD. The early move spoke of
    // places in the default list, so it is not replayed. In the ticket 5 replaces the stored 2,
    // and tpTicks keeps its 8.
    prefs.load(core::parseJson(
        R"({"watchlist":{"symbols":["SLV","GLD","CLD"]},"ticket":{"quickQty":2,"tpTicks":8}})"));
    EXPECT_EQ(prefs.sections["watchlist"], core::parseJson(R"({"symbols":["SLV","CLD"]})"))
        << "the stored order stays, with the unwatch replayed and the move dropped";
    EXPECT_EQ(prefs.sections["ticket"], core::parseJson(R"({"quickQty":5,"tpTicks":8})"));
    EXPECT_EQ(f.quickTicket().quickTpTicks(), 8);
    EXPECT_EQ(symbolsOf(f.watchlist().watched()), (std::vector<QString>{"SLV", "CLD"}));

    // Later changes of the document are not adopted again; the feed's own writes go through.
    f.watchlist().watch("GLD");
    EXPECT_EQ(prefs.sections["watchlist"], core::parseJson(R"({"symbols":["SLV","CLD","GLD"]})"));
    // This put comes from outside the feed after adoption, so the feed stays at 5 even though the
    // section now says 9.
    prefs.put("ticket", core::parseJson(R"({"quickQty":9})"));
    EXPECT_EQ(f.quickTicket().quickQty(), 5);
    // A new load after a sign-out is adopted again.
    prefs.reset();
    prefs.load(core::parseJson(R"({"ticket":{"quickQty":9}})"));
    EXPECT_EQ(f.quickTicket().quickQty(), 9);
}

TEST_F(AccountFeedTest, AdoptingTheTicketSection) {
    struct Case {
        const char* ticket;
        std::int64_t qty;
        std::optional<std::int64_t> tp;
        std::optional<std::int64_t> sl;
    };
    // Fractions are cut off, so 3.7 gives 3. A quantity below 1 becomes 1, while a negative tick
    // count is dropped and 0 is kept. Strings are ignored. Numbers beyond the 64-bit signed range,
    // such as 1e300 or 18446744073709551615, end at its maximum instead of overflowing.
    const Case cases[] = {
        {R"({"quickQty":0})", 1, std::nullopt, std::nullopt},
        {R"({"quickQty":3.7})", 3, std::nullopt, std::nullopt},
        {R"({"quickQty":-4,"tpTicks":-1})", 1, std::nullopt, std::nullopt},
        {R"({"tpTicks":0,"slTicks":12.9})", 1, 0, 12},
        {R"({"quickQty":"5","tpTicks":"3"})", 1, std::nullopt, std::nullopt},
        {R"({"quickQty":1e300,"tpTicks":1e300})", std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {R"({"tpTicks":250000})", 1, 250000, std::nullopt},
        {R"({"quickQty":18446744073709551615})", std::numeric_limits<std::int64_t>::max(),
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The old feed goes first so that it cannot react to the next document. The load comes
        // before start(), so adoption happens while the feed starts, and clearing puts leaves only
        // what the feed itself writes.
        feed.reset();
        prefs.reset();
        prefs.load(core::Json{{"ticket", core::parseJson(c.ticket)}});
        prefs.puts.clear();
        Feed& f = start();
        EXPECT_EQ(f.quickTicket().quickQty(), c.qty) << c.ticket;
        EXPECT_EQ(f.quickTicket().quickTpTicks(), c.tp) << c.ticket;
        EXPECT_EQ(f.quickTicket().quickSlTicks(), c.sl) << c.ticket;
        EXPECT_TRUE(prefs.puts.empty()) << "adoption saves nothing: " << c.ticket;
    }
}

TEST_F(AccountFeedTest, AdoptingTheWatchlistAndTrailSections) {
    prefs.load(core::parseJson(R"({"watchlist":{"symbols":[]},"trail":{"trailByTicks":7}})"));
    Feed& f = start();
    EXPECT_TRUE(f.watchlist().watched().empty());
    ASSERT_TRUE(f.quickTicket().trailPlan());
    EXPECT_EQ(f.quickTicket().trailPlan()->trailByTicks, 7);

    // Again the feed is dropped before its preferences are reset, so g starts from the second
    // document alone.
    feed.reset();
    prefs.reset();
    prefs.load(core::parseJson(R"({"watchlist":{},"trail":[1]})"));
    Feed& g = start();
    EXPECT_EQ(g.watchlist().watched().size(), 3u) << "an empty section is not adopted";
    EXPECT_FALSE(g.quickTicket().trailPlan())
        << "a trail section that is not an object is not adopted";
    // trailPlan() says that no plan is set, while the listenable still offers the standard plan
    // for display.
    EXPECT_EQ(g.quickTicket().trailPlanListenable.value(), broker::TrailPlan::standard());
}

TEST_F(AccountFeedTest, QuickValuesAndThePlanSaveOnlyChanges) {
    prefs.load(core::Json::object());
    Feed& f = start();
    // 0 is raised to 1, the value already held, so there is no change to save.
    f.quickTicket().setQuickQty(0);
    EXPECT_EQ(f.quickTicket().quickQty(), 1);
    EXPECT_TRUE(prefs.puts.empty()) << "already 1";
    f.quickTicket().setQuickQty(4);
    // The setter turns -3 into 0. Adopting a stored negative count behaves differently and leaves
    // the value unset.
    f.quickTicket().setQuickTpTicks(-3);
    f.quickTicket().setQuickSlTicks(2'000'000);
    EXPECT_EQ(prefs.sections["ticket"],
              core::parseJson(R"({"quickQty":4,"tpTicks":0,"slTicks":2000000})"))
        << "the feed keeps any count of at least 0";
    // This plan equals the one shown by default, yet the first call is a change because no plan
    // was set. The second call finds an equal plan and saves nothing.
    const auto plan = broker::TrailPlan::standard();
    f.quickTicket().setTrailPlan(plan);
    f.quickTicket().setTrailPlan(plan);
    EXPECT_EQ(std::count(prefs.puts.begin(), prefs.puts.end(), "trail"), 1)
        << "the default plan is saved once";
    EXPECT_EQ(prefs.sections["trail"], plan.toJson());
}

TEST_F(AccountFeedTest, SparklinesLoadAfterTheContractsAndEveryFifteenMinutes) {
    api::SparklineWire line;
    line.symbol = QStringLiteral("CLD");
    line.intervalMinutes = 15;
    // The remainder is 800'000, so the time is 1'699'998'300'000: the start of the quarter hour
    // before the one that holds 1'700'000'000'000.
    line.times = {1'700'000'000'000 - 900'000 - 1'700'000'000'000 % 900'000};
    line.closes = {70.0};
    api::ExchangeSparklinesResponse reply;
    reply.value = {line};
    // Installed before start(), because the first sparkline load runs during it.
    exchange.replies.insert("exchange/sparklines",
                            [reply](const QByteArray&) { return reply.writeToBuffer(); });
    Feed& f = start();
    EXPECT_EQ(f.watchlist().sparkline("CLD"), (std::vector<double>{70.0}));
    EXPECT_TRUE(f.watchlist().sparkline("GLD").empty());
    auto quoted = frame();
    // The quote carries the clock's present time, which lies past the loaded point, so 72 is added
    // behind 70 and does not replace it.
    quoted.timeMs = clock.nowMilliseconds();
    quoted.quotes = {quoteWire("CLD", 72.0)};
    send(quoted);
    EXPECT_EQ(f.watchlist().sparkline("CLD"), (std::vector<double>{70.0, 72.0}));
    exchange.replies.insert("exchange/sparklines", [](const QByteArray&) -> QByteArray {
        throw core::StateError("offline");
    });
    // The second load falls due here and fails. The timer must survive that failure, which the
    // third call after another 900 s proves.
    clock.advance(900s);
    EXPECT_EQ(exchange.callsTo("exchange/sparklines").size(), 2u);
    EXPECT_EQ(f.watchlist().sparkline("CLD").size(), 2u) << "a failed load keeps the old lines";
    clock.advance(900s);
    EXPECT_EQ(exchange.callsTo("exchange/sparklines").size(), 3u);
}

}  // namespace
}  // namespace pm::test

namespace pm::test {
namespace {

// The app's own trader preferences behind the feed: the stored sections are adopted when the
// document loads, and the feed's changes land in the document.
TEST_F(AccountFeedTest, OverTheAppsTraderPreferences) {
    // Declared before traderPrefs, whose save callback holds a reference to it.
    std::vector<QString> saved;
    app::shell::TraderPrefs traderPrefs({
        .fetch = []() -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral(
                R"({"watchlist":{"symbols":["SLV","CLD"]},"ticket":{"quickQty":3}})");
        },
        .save = [&saved](QString document) -> QCoro::Task<void> {
            saved.push_back(document);
            co_return;
        },
        .timers = clock,
        .session = nullptr,
    });
    app::terminal::TraderPrefsSections sections(traderPrefs);
    auto base = services();
    // Built by hand because the preferences are the app's sections here. The other services are
    // the fixture's.
    feed = std::make_unique<Feed>(Feed::Services{.caller = base.caller,
                                                 .accountStream = base.accountStream,
                                                 .connection = base.connection,
                                                 .prefs = sections,
                                                 .catalog = catalog,
                                                 .signIn = base.signIn,
                                                 .clock = clock,
                                                 .random = *random,
                                                 .makeIdempotencyKey = {}});
    // The feed has finished starting while the document is still not loaded, so the quantity of 7
    // counts as an early change and must win over the stored 3.
    clock.settle();
    feed->quickTicket().setQuickQty(7);
    // The load is left to run by itself and the settle below carries it through.
    core::detach(traderPrefs.load().task(), QStringLiteral("test: "));
    clock.settle();
    ASSERT_TRUE(traderPrefs.isLoaded());
    EXPECT_EQ(symbolsOf(feed->watchlist().watched()), (std::vector<QString>{"SLV", "CLD"}));
    EXPECT_EQ(feed->quickTicket().quickQty(), 7);
    EXPECT_EQ(traderPrefs.map("ticket"), core::parseJson(R"({"quickQty":7})"));
    feed->watchlist().unwatch("SLV");
    EXPECT_EQ(traderPrefs.map("watchlist"), core::parseJson(R"({"symbols":["CLD"]})"));
    // The save does not have to follow a change at once. By 800 ms on the clock the document must
    // have been handed over.
    clock.advance(std::chrono::milliseconds(800));
    ASSERT_FALSE(saved.empty());
    EXPECT_NE(saved.back().indexOf(QStringLiteral("\"quickQty\":7")), -1);
    // The fixture owns the feed, but its sections and traderPrefs are locals of this test, so the
    // feed has to go before they leave scope.
    feed.reset();
}

}  // namespace
}  // namespace pm::test
