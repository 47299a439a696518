// Every method of the trades, standings, strategy, listings, push, e-mail and username endpoints
// against a loopback server of our own: its route, its body, and whether it sends an
// idempotency key (exactly the methods that change something do).
#include <gtest/gtest.h>

#include <functional>

#include "api/client.h"
#include "api/generated/records.h"
#include "support/http_test_server.h"
#include "support/run_task.h"

namespace pm::api {
namespace {

using test::HttpReply;
using test::HttpTestServer;
using test::runTask;

// One row of the table: a call, and the request it must produce. The key is expected exactly when
// changes is true.
struct MethodCase {
    const char* route;  // below the base path
    std::function<QCoro::Task<void>(Client&)> call;
    // Spaces separate the fields for the reader and are removed before comparing. An empty string
    // means an empty body, not an unchecked one.
    QByteArray body;  // hex
    bool changes;
};

// Turns a task with any result into one without, so that methods of different result types fit the
// same std::function. The task is taken by value and so lives in this coroutine's frame until it
// is done. An exception from it still reaches the caller.
template <class Task>
QCoro::Task<void> drop(Task task) {
    co_await std::move(task);
}

// Inserts b before a, while the expected body has a first, so the row also covers sorting. The
// entry for a is its name alone (0a0161). The entry for b adds a nested message holding one packed
// run of 8 bytes, 1.0 as a little-endian double.
QCoro::Task<void> backtestXWithSweep(Client& client) {
    core::InsertionOrderedMap<QString, std::vector<double>> sweep;
    sweep.insertOrAssign(QStringLiteral("b"), std::vector<double>{1.0});
    sweep.insertOrAssign(QStringLiteral("a"), std::vector<double>{});
    co_await client.strategy.backtest(QStringLiteral("x"), std::move(sweep));
}

// The bodies also pin down default arguments. journal() sends 089003, which is field 1 with 16 + 3
// * 128 = 400, and sparklines() sends 15 and 96. A plain value left at its default is not written:
// standing() with an empty id sends just field 2, and stop(false) sends nothing, where stop(true)
// sends 0801.
std::vector<MethodCase> methodCases() {
    // The row that uses it captures a copy, since the returned table outlives this local.
    const QString user = QStringLiteral("u1");
    return {
        {"exchange/trades",
         [](Client& c) {
             // Varints carry seven bits a byte, lowest group first: e807 is 104 + 7 * 128 = 1000.
             // The sinceMs of 0 is still written, as 1800, because it was given; a bound of zero
             // differs from no bound.
             return drop(c.exchange.trades(
                 {.limit = 1000, .beforeMs = 86400000, .sinceMs = 0, .fills = true}));
         },
         "08e807 1080b89929 1800 2001", false},
        {"exchange/journal", [](Client& c) { return drop(c.exchange.journal()); }, "089003", false},
        {"exchange/equityCurve", [](Client& c) { return drop(c.exchange.equityCurve()); }, "",
         false},
        {"exchange/history",
         [](Client& c) {
             // beforeMs is not given, so the body jumps from field 2 (1005) to field 4 (20a002,
             // which is 32 + 2 * 128 = 288).
             return drop(c.exchange.history(
                 {.symbol = QStringLiteral("CLD"), .intervalMinutes = 5, .limit = 288}));
         },
         "0a03434c44 1005 20a002", false},
        {"exchange/sparklines", [](Client& c) { return drop(c.exchange.sparklines()); },
         "080f 1060", false},
        {"exchange/heatmap", [](Client& c) { return drop(c.exchange.heatmap()); }, "", false},
        {"exchange/leaderboard",
         [](Client& c) { return drop(c.exchange.leaderboard(LeaderPeriod::day, 25)); }, "0801 1019",
         false},
        {"exchange/standing", [](Client& c) { return drop(c.exchange.standing(QString())); },
         "1001", false},
        {"exchange/traderProfile",
         [user](Client& c) { return drop(c.exchange.traderProfile(user)); }, "0a027531", false},
        {"strategy/status", [](Client& c) { return drop(c.strategy.status()); }, "", false},
        {"strategy/versions", [](Client& c) { return drop(c.strategy.versions()); }, "", false},
        {"strategy/contracts", [](Client& c) { return drop(c.strategy.contracts()); }, "", false},
        {"strategy/templates", [](Client& c) { return drop(c.strategy.templates()); }, "", false},
        {"strategy/check", [](Client& c) { return drop(c.strategy.check(QStringLiteral("x"))); },
         "0a0178", false},
        {"strategy/save",
         [](Client& c) {
             // No note is given, so field 2 is missing. The false in applyNow is written all the
             // same, as 1800, unlike the false of stop().
             return drop(c.strategy.save({.text = QStringLiteral("x"), .applyNow = false}));
         },
         "0a0178 1800", true},
        {"strategy/save",
         [](Client& c) {
             // An empty note is not the same as no note: it is present, and adds 1200, field 2
             // with length zero. This row and the one before it share a route and differ in these
             // two bytes.
             return drop(c.strategy.save(
                 {.text = QStringLiteral("x"), .note = QString(), .applyNow = false}));
         },
         "0a0178 1200 1800", true},
        {"strategy/backtest", backtestXWithSweep,
         "0a0178 12030a0161 120f0a0162120a0a08000000000000f03f", true},
        {"strategy/start", [](Client& c) { return drop(c.strategy.start()); }, "", true},
        {"strategy/pause", [](Client& c) { return drop(c.strategy.pause()); }, "", true},
        {"strategy/stop", [](Client& c) { return drop(c.strategy.stop(false)); }, "", true},
        {"strategy/stop", [](Client& c) { return drop(c.strategy.stop(true)); }, "0801", true},
        {"strategy/rebalanceNow", [](Client& c) { return drop(c.strategy.rebalanceNow()); }, "",
         true},
        {"strategy/report",
         [](Client& c) { return drop(c.strategy.report({.fromMs = 0, .toMs = 0})); }, "", false},
        {"strategy/explain", [](Client& c) { return drop(c.strategy.explain(7)); }, "0807", false},
        {"strategy/launchState", [](Client& c) { return drop(c.strategy.launchState()); }, "",
         false},
        {"strategy/setLaunched", [](Client& c) { return drop(c.strategy.setLaunched(true)); },
         "0801", true},
        {"listings/check", [](Client& c) { return drop(c.listings.check(QStringLiteral("a/b"))); },
         "0a03612f62", false},
        {"listings/list",
         [](Client& c) {
             // The empty category adds nothing to the body, which ends after the ticker. Compare
             // the empty note of save(), which is written.
             return drop(c.listings.list({.repo = QStringLiteral("a/b"),
                                          .ticker = QStringLiteral("AB"),
                                          .category = QString()}));
         },
         "0a03612f62 12024142", true},
        {"listings/delist", [](Client& c) { return c.listings.delist(QStringLiteral("AB")); },
         "0a024142", true},
        {"push/register",
         [](Client& c) {
             // The trailing underscore is there because register is a C++ keyword; the route keeps
             // the plain name. This method already returns a task without a result, so it needs no
             // drop().
             return c.push.register_({.token = QStringLiteral("t"),
                                      .platform = QStringLiteral("macos"),
                                      .language = QStringLiteral("en")});
         },
         "0a0174 12056d61636f73 1a02656e", true},
        {"push/unregister", [](Client& c) { return c.push.unregister(QStringLiteral("t")); },
         "0a0174", true},
        {"push/settings", [](Client& c) { return drop(c.push.settings()); }, "", false},
        {"push/setSettings", [](Client& c) { return c.push.setSettings(PushSettingsWire{}); },
         "0a00", true},
        {"emails/settings", [](Client& c) { return drop(c.emails.settings()); }, "", false},
        {"emails/setSettings",
         [](Client& c) { return c.emails.setSettings(EmailSettingsWire{.dailyRecap = true}); },
         "0a020801", true},
        {"emails/setLanguage", [](Client& c) { return c.emails.setLanguage(QStringLiteral("de")); },
         "0a026465", true},
        {"username/checkUsername",
         [](Client& c) { return drop(c.username.checkUsername(QStringLiteral("abc"))); },
         "0a03616263", false},
        {"username/claimUsername",
         [](Client& c) { return drop(c.username.claimUsername(QStringLiteral("abc"))); },
         "0a03616263", true},
        {"username/suggestUsername", [](Client& c) { return drop(c.username.suggestUsername()); },
         "", false},
        {"username/checkGitHubHandle",
         [](Client& c) { return drop(c.username.checkGitHubHandle()); }, "", false},
    };
}

// One server and one client serve the whole table, so the request log grows from row to row. Every
// reply is an empty body, which each method has to accept as a reply with default values.
TEST(Endpoints, EveryMethodPostsItsRouteBodyAndKey) {
    HttpTestServer server;
    Client client(server.url(QStringLiteral("/base")).toString(), QStringLiteral("test/1"));
    for (const MethodCase& c : methodCases()) {
        const QByteArray path = QByteArray("/base/rpc/") + c.route;
        // The route must be in place before the call, because the request is answered while the
        // task runs.
        server.route(path, HttpReply::ok());
        // Some routes occur twice in the table, such as strategy/save and strategy/stop, so the
        // log may already hold requests for this path. Comparing with the count from before shows
        // that this call sent exactly one.
        const qsizetype before = server.requestsTo(path).size();
        runTask(c.call(client));
        const QList<test::HttpRequest> requests = server.requestsTo(path);
        // Has to be an ASSERT: with no request logged, back() on an empty list would be undefined
        // behaviour.
        ASSERT_EQ(requests.size(), before + 1) << c.route;
        const test::HttpRequest& request = requests.back();
        EXPECT_EQ(request.method, QByteArray("POST")) << c.route;
        EXPECT_EQ(request.body.toHex(), QByteArray(c.body).replace(' ', "")) << c.route;
        // Checked in both directions: a changing method without the key fails, and so does a
        // reading method that sends one.
        EXPECT_EQ(request.hasHeader("idempotency-key"), c.changes) << c.route;
    }
}

// Methods with two parameters of one type take their request record with designated
// initialisers only: a positional call, in whatever order, does not compile.
template <class Exchange>
concept TakesPositionalHistory = requires(Exchange& exchange) {
    // The call depends on the template parameter, so one that does not fit makes the concept false
    // instead of stopping the build.
    exchange.history(QString(), int64_t{5}, int64_t{2200}, int64_t{1});
};
// The first three arguments share a type, so if this call compiled, swapping a limit with a time
// would go unnoticed.
template <class Exchange>
concept TakesPositionalTrades = requires(Exchange& exchange) {
    exchange.trades(int64_t{1}, int64_t{2}, int64_t{3}, true);
};
template <class Exchange>
concept TakesNamedHistory = requires(Exchange& exchange) {
    // The counterpart that must hold. Without it the negated checks would also pass if history()
    // were renamed or could not be called at all. C++20 wants designated initialisers in
    // declaration order, which fixes the order of the names here.
    exchange.history({.symbol = QString(), .intervalMinutes = 5, .beforeMs = 1, .limit = 2200});
};
// Checked while compiling; a signature that accepts positional arguments breaks the build, not a
// test run.
static_assert(!TakesPositionalHistory<EndpointExchange>);
static_assert(!TakesPositionalTrades<EndpointExchange>);
static_assert(TakesNamedHistory<EndpointExchange>);

// A message with no bytes is valid in this wire format and means that no field was sent. Lists
// come back empty, the standing comes back as no value, and the claimed name as an empty string.
// None of these calls may throw.
TEST(Endpoints, EmptyRepliesGiveEmptyResults) {
    HttpTestServer server;
    Client client(server.url(QStringLiteral("/")).toString(), QStringLiteral("test/1"));
    for (const char* route :
         {"/rpc/exchange/trades", "/rpc/exchange/journal", "/rpc/exchange/heatmap",
          "/rpc/strategy/versions", "/rpc/exchange/standing", "/rpc/username/claimUsername"}) {
        server.route(route, HttpReply::ok());
    }
    EXPECT_TRUE(runTask(client.exchange.trades({.limit = 200, .fills = false})).empty());
    EXPECT_TRUE(runTask(client.exchange.journal()).empty());
    EXPECT_TRUE(runTask(client.exchange.heatmap()).empty());
    EXPECT_TRUE(runTask(client.strategy.versions()).empty());
    EXPECT_FALSE(runTask(client.exchange.standing(QStringLiteral("u"))).has_value())
        << "an empty standing is no row, not a row of zeros";
    EXPECT_TRUE(runTask(client.username.claimUsername(QStringLiteral("abc"))).isEmpty());
}

// The replies are written by the same record types that the client reads them with, so this covers
// the way through the endpoint. The exact bytes are pinned by the record tests.
TEST(Endpoints, RepliesDecodeIntoTheirRecords) {
    HttpTestServer server;
    Client client(server.url(QStringLiteral("/")).toString(), QStringLiteral("test/1"));
    const LeaderRow row{.rank = 3, .handle = QStringLiteral("ann"), .you = true};
    server.route("/rpc/exchange/standing",
                 HttpReply::ok(ExchangeStandingResponse{.value = row}.writeToBuffer()));
    server.route("/rpc/exchange/leaderboard",
                 HttpReply::ok(ExchangeLeaderboardResponse{.value = {row, row}}.writeToBuffer()));
    // This reply is the contract record itself, not a response record with a value field like the
    // two before it.
    server.route("/rpc/listings/list",
                 HttpReply::ok(ContractWire{.symbol = QStringLiteral("AB")}.writeToBuffer()));
    EXPECT_EQ(runTask(client.exchange.standing(QStringLiteral("u"))),
              std::optional<LeaderRow>(row));
    // Both copies of the row must arrive: repeated rows are appended, even when they are equal.
    EXPECT_EQ(runTask(client.exchange.leaderboard(LeaderPeriod::week, 25)).size(), 2u);
    const ContractWire listed = runTask(client.listings.list({.repo = QStringLiteral("a/b"),
                                                              .ticker = QStringLiteral("AB"),
                                                              .category = QStringLiteral("x")}));
    EXPECT_EQ(listed.symbol, QStringLiteral("AB"));
    // The source was not set in the reply, and reads as an empty string.
    EXPECT_TRUE(listed.source.isEmpty());
}

// The wire form sorts the names, the JSON form keeps the order of insertion. The names are
// inserted out of order so that the two results differ.
TEST(Endpoints, SweepKeysGoInCodePointOrder) {
    core::InsertionOrderedMap<QString, std::vector<double>> sweep;
    sweep.insertOrAssign(QStringLiteral("b"), std::vector<double>{});
    sweep.insertOrAssign(QStringLiteral("a"), std::vector<double>{});
    sweep.insertOrAssign(QStringLiteral("B"), std::vector<double>{});
    // This name and the next tell the two possible orders apart. In UTF-16 the emoji starts with
    // the surrogate D83D, which sorts before FF5A. By code point, 1F600 comes after FF5A. A plain
    // QString comparison would therefore swap the last two entries.
    sweep.insertOrAssign(QString::fromUtf8("\U0001F600"), std::vector<double>{});
    sweep.insertOrAssign(QString::fromUtf8("\uFF5A"), std::vector<double>{});
    sweep.insertOrAssign(QString(), std::vector<double>{});
    const StrategyBacktestRequest request{.sweep = sweep};
    // Upper case sorts first, as B is 42 and a is 61 in hex. The empty name leads, with an entry
    // of length zero because neither its name nor its values are written. The text of the request
    // is empty too and adds no bytes.
    EXPECT_EQ(request.writeToBuffer().toHex(),
              QByteArray("1200"                 // the empty name, no values
                         "12030a0142"           // B
                         "12030a0161"           // a
                         "12030a0162"           // b
                         "12050a03efbd9a"       // U+FF5A
                         "12060a04f09f9880"));  // U+1F600
    // Same map, insertion order: b, a, B, the emoji, U+FF5A and last the empty name.
    EXPECT_EQ(pm::core::writeJson(request.toJson()["sweep"]),
              "{\"b\":[],\"a\":[],\"B\":[],\"\xF0\x9F\x98\x80\":[],\"\xEF\xBD\x9A\":[],\"\":[]}");
}

}  // namespace
}  // namespace pm::api
