// The state file through the running server and the project's client: a restart keeps the
// traders, their sessions (a refresh's grace too), accounts and trades; a file that does not read
// is set aside and the floor starts empty; sections no store claims survive a save; a save on a
// full disk fails, says why and leaves the file it would have replaced.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <cstdint>
#include <limits>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "api/client_exceptions.h"
#include "api/stream/legacy_stream_hub.h"
#include "api/stream/stream_session.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_bounds.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_state.h"
#include "floor_server/floor_state_file.h"
#include "floor_server/identity_providers.h"
#include "floor_test_http.h"
#include "floor_trader.h"
#include "platform/secure_key_value_storage.h"
#include "support/file_size_limit.h"
#include "support/run_task.h"
#include "tool_support/answered_marks.h"

using namespace pm;
using namespace pm::api;
using pm::test::runTask;

namespace {

class FloorStateFile : public ::testing::Test {
  protected:
    FloorStateFile() : path(dir.filePath("floor-state.json")) {}

    floor::FloorOptions options(std::uint16_t port = 0) const {
        floor::FloorOptions o = test::floorOptions();
        // The real clock: the client's session keeps time with the server across restarts.
        o.steppedClock = false;
        o.startTimeMs = 0;
        o.port = port;
        o.stateFile = path;
        return o;
    }

    QByteArray read(const QString& file) const {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    void write(const QByteArray& bytes) const {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QStringList setAside() const {
        return QDir(dir.path()).entryList({"floor-state.json.corrupt-*"}, QDir::Files);
    }

    QTemporaryDir dir;
    QString path;
};

// The project's client of one server address, kept across the server's restarts.
struct Trader : test::FloorTrader {
    using FloorTrader::FloorTrader;

    AuthSuccess signIn(const QUrl& url) {
        const QString verifier = QStringLiteral("v").repeated(43);
        const test::FetchReply redirect =
            test::fetch(http, test::gitHubAuthorizePage(url, {.verifier = verifier, .state = "s"}));
        const QString code = QUrlQuery(QUrl(redirect.location)).queryItemValue("code");
        AuthSuccess success = runTask(client.gitHubIdp.login(GitHubIdpLoginRequest{
            .code = code, .codeVerifier = verifier, .redirectUri = "plovermint://auth"}));
        runTask(manager.updateSignedInUser(success));
        return success;
    }

    // The account as the account channel sends it.
    AccountStateWire account() {
        std::optional<AccountStateWire> got;
        core::StreamSubscription feed =
            client.exchange.account().listen([&](const AccountFrameWire& frame) {
                if (frame.account) {
                    got = *frame.account;
                }
            });
        EXPECT_TRUE(test::processEventsUntil([&] { return got.has_value(); }));
        return got.value_or(AccountStateWire{});
    }
};

TEST_F(FloorStateFile, ARestartWithTheStateFileKeepsTheAccount) {
    auto server = std::make_unique<floor::FloorServer>(options());
    const quint16 port = server->port();
    const QUrl url = server->url();
    Trader trader(url);
    const AuthSuccess first = trader.signIn(url);
    runTask(trader.client.exchange.place(
        ExchangePlaceRequest{.symbol = "CLD", .side = "buy", .kind = "market", .qty = 3}));
    runTask(trader.client.exchange.place(
        ExchangePlaceRequest{.symbol = "CLD", .side = "sell", .kind = "market", .qty = 1}));
    const std::int64_t far = server->state().market.quote("CLD").bid - 300;
    const QString resting = runTask(trader.client.exchange.place(ExchangePlaceRequest{
        .symbol = "CLD", .side = "buy", .kind = "limit", .qty = 2, .price = far * 0.01}));
    const AccountStateWire before = trader.account();
    const std::vector<TradeWire> tradesBefore =
        runTask(trader.client.exchange.trades(ExchangeTradesRequest{.limit = 10, .fills = true}));
    ASSERT_EQ(tradesBefore.size(), 1u);
    trader.client.socket().closeAll();
    server->shutdown();
    server.reset();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(read(path).indexOf(first.refreshToken->split(u'.').last().toUtf8()), -1)
        << "no refresh secret in the file";

    server = std::make_unique<floor::FloorServer>(options(port));
    // The session survived: the client's stale access token gets 401, the refresh works, and
    // the account is the one the trader left.
    const std::vector<TradeWire> tradesAfter =
        runTask(trader.client.exchange.trades(ExchangeTradesRequest{.limit = 10, .fills = true}));
    ASSERT_EQ(tradesAfter.size(), 1u);
    EXPECT_EQ(tradesAfter.front().toJson(), tradesBefore.front().toJson());
    const AccountStateWire after = trader.account();
    ASSERT_EQ(after.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(after.positions.front().netQty, 2.0);
    EXPECT_EQ(after.positions.front().avgPrice, before.positions.front().avgPrice);
    EXPECT_EQ(after.positions.front().lots->size(), before.positions.front().lots->size());
    EXPECT_EQ(after.cash, before.cash);
    EXPECT_EQ(after.tradesVersion, before.tradesVersion);
    ASSERT_EQ(after.orders.size(), 1u);
    EXPECT_EQ(after.orders.front().id, resting);
    EXPECT_EQ(runTask(trader.client.exchange.handle()).name, QStringLiteral("ann"));
    // Signing in again is the same trader; new orders do not reuse an id.
    EXPECT_EQ(trader.signIn(url).authUserId, first.authUserId);
    const QString next = runTask(trader.client.exchange.place(ExchangePlaceRequest{
        .symbol = "CLD", .side = "buy", .kind = "limit", .qty = 1, .price = far * 0.01}));
    EXPECT_NE(next, resting);
}

// The floor rotated the trader's refresh token, its answer was lost, and the floor restarted: the
// grace is in the file (as digests only), so the trader's next call refreshes with the token the
// client still holds and goes on signed in.
TEST_F(FloorStateFile, ARestartKeepsARefreshsGrace) {
    auto server = std::make_unique<floor::FloorServer>(options());
    const quint16 port = server->port();
    const QUrl url = server->url();
    Trader trader(url);
    const AuthSuccess held = trader.signIn(url);
    const AuthSuccess lost =
        runTask(trader.client.jwtRefresh.refreshAccessToken(*held.refreshToken));
    server->shutdown();
    server.reset();
    for (const AuthSuccess& tokens : {held, lost}) {
        EXPECT_EQ(read(path).indexOf(tokens.refreshToken->split(u'.').last().toUtf8()), -1)
            << "no refresh secret in the file";
    }

    server = std::make_unique<floor::FloorServer>(options(port));
    EXPECT_EQ(runTask(trader.client.exchange.handle()).name, QStringLiteral("ann"));
    ASSERT_TRUE(trader.manager.current().has_value());
    EXPECT_NE(trader.manager.current()->refreshToken, held.refreshToken);
    EXPECT_NE(trader.manager.current()->refreshToken, lost.refreshToken);
}

TEST_F(FloorStateFile, AFileThatDoesNotReadIsSetAsideAndTheFloorStartsEmpty) {
    // A good file to break: one trader with an account.
    {
        floor::FloorServer server(options());
        Trader trader(server.url());
        trader.signIn(server.url());
        runTask(trader.client.exchange.place(
            ExchangePlaceRequest{.symbol = "CLD", .side = "buy", .kind = "market", .qty = 1}));
    }
    const core::Json good = core::Json::parse(read(path).toStdString());
    ASSERT_FALSE(good["sections"]["auth"]["traders"].empty());

    core::Json brokenAccounts = good;
    brokenAccounts["sections"]["accounts"]["accounts"].begin().value()["books"] = "lots";
    core::Json otherVersion = good;
    otherVersion["version"] = 99;
    core::Json hugeVersion = good;
    hugeVersion["version"] = 1e300;
    // Past the signed 64-bit range: refused, not read as -1.
    core::Json hugeCount = good;
    hugeCount["sections"]["accounts"]["nextOrder"] = std::numeric_limits<std::uint64_t>::max();
    // Within 64 bits, past the floor's bounds (floor_bounds.h).
    const auto withLot = [&](std::size_t at, std::int64_t value) {
        core::Json state = good;
        state["sections"]["accounts"]["accounts"].begin().value()["books"]["CLD"]["lots"][0][at] =
            value;
        return QByteArray::fromStdString(state.dump());
    };
    core::Json fastListing = good;
    {
        const floor::CatalogStore catalog =
            floor::CatalogStore::load(QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR "/contracts.json"));
        core::Json listed = floor::CatalogStore::jsonOf(*catalog.find("CLD"));
        listed["symbol"] = "FST";
        listed["sim"]["tradesPerSecond"] = 1e6;
        fastListing["sections"]["listings"]["added"].push_back(listed);
    }
    core::Json lastCount = good;
    lastCount["sections"]["accounts"]["nextOrder"] = std::numeric_limits<std::int64_t>::max();
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not JSON", "{\"format\": \"plovermint-floor-state\", "},
        {"not a state file", "[1, 2, 3]"},
        {"another version", QByteArray::fromStdString(otherVersion.dump())},
        {"a version that is no integer", QByteArray::fromStdString(hugeVersion.dump())},
        {"a count past 64 bits", QByteArray::fromStdString(hugeCount.dump())},
        {"a section its store refuses", QByteArray::fromStdString(brokenAccounts.dump())},
        {"a lot past the floor's highest price", withLot(1, floor::kMaxPriceTicks + 1)},
        {"a lot past the floor's most contracts", withLot(2, floor::kMaxContracts + 1)},
        {"a listing that trades faster than the market does",
         QByteArray::fromStdString(fastListing.dump())},
        {"an order number the floor cannot count on from",
         QByteArray::fromStdString(lastCount.dump())},
        // Deeper than any walk of the tree survives; the floor writes ten levels.
        {"an unknown section nested 200,000 deep",
         R"({"format": "plovermint-floor-state", "version": 1, "sections": {"later": )" +
             QByteArray(200'000, '[') + QByteArray(200'000, ']') + "}}"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        write(bytes);
        const QStringList before = setAside();
        {
            floor::FloorServer server(options());
            EXPECT_TRUE(server.state().auth.traders().empty()) << "nothing of the file is kept";
            const std::string id = good["sections"]["auth"]["traders"][0]["id"];
            EXPECT_FALSE(
                server.state().accounts.has(QUuid::fromString(QString::fromStdString(id))));
            // The new name, not the last in order: past nine in one second "-10" sorts before "-9".
            QStringList added = setAside();
            added.removeIf([&](const QString& name) { return before.contains(name); });
            ASSERT_EQ(added.size(), 1);
            EXPECT_EQ(read(dir.filePath(added.front())), bytes) << "set aside as it was";
            EXPECT_FALSE(QFile::exists(path)) << "nothing written over it";
        }
        // The empty floor saved at stop, and that file reads.
        const core::Json saved = core::Json::parse(read(path).toStdString());
        EXPECT_TRUE(saved["sections"]["auth"]["traders"].empty());
    }
}

// A section that refuses its value in words that repeat it, as a store's error may.
class QuotingSection final : public tools::StateSection {
  public:
    core::Json save() const override { return core::Json::object(); }
    void restore(const core::Json& json) override {
        throw std::runtime_error("not a key: " + json.at("key").get<std::string>() + " (" +
                                 json.at("short").get<std::string>() + ")");
    }
};

TEST_F(FloorStateFile, TheReasonAFileIsSetAsideForQuotesNothingOfIt) {
    // The floor's own file, with its push key and a trader's refresh-token digest.
    {
        floor::FloorServer server(options());
        Trader trader(server.url());
        trader.signIn(server.url());
    }
    const QByteArray good = read(path);
    const core::Json json = core::Json::parse(good.toStdString());
    const std::string pushKey = json["sections"]["push"]["vapidPrivateKey"];
    ASSERT_GE(pushKey.size(), 40u);
    const qsizetype at = good.indexOf(QByteArray::fromStdString(pushKey));
    ASSERT_GT(at, 0);
    // Cut inside the key, as a crash or a full disk of another writer would leave it.
    write(good.left(at + 20));
    floor::StateFile cut(path);
    const tools::StateFile::LoadResult cutShort = cut.load(0);
    ASSERT_EQ(cutShort.outcome, tools::StateFile::Loaded::setAside);
    EXPECT_TRUE(cutShort.reason.contains("parse error")) << cutShort.reason.toStdString();
    EXPECT_FALSE(cutShort.reason.contains(QString::fromStdString(pushKey.substr(0, 8))))
        << cutShort.reason.toStdString();

    // A store whose refusal repeats the section's texts: they are left out of the reason.
    const std::string secret = "sk-or-local-a-secret-of-the-file";
    write(QByteArray::fromStdString(
        core::Json{{"format", "plovermint-floor-state"},
                   {"version", 1},
                   {"sections", {{"quoting", {{"key", secret}, {"short", "ab"}}}}}}
            .dump()));
    floor::StateFile quoting(path);
    QuotingSection section;
    quoting.add("quoting", section);
    const tools::StateFile::LoadResult refused = quoting.load(0);
    ASSERT_EQ(refused.outcome, tools::StateFile::Loaded::setAside);
    EXPECT_EQ(refused.reason, QStringLiteral("section \"quoting\": not a key: … (ab)"));
}

TEST_F(FloorStateFile, SectionsNoStoreClaimsAreKeptAndTheWriteIsAtomic) {
    { floor::FloorServer server(options()); }
    core::Json file = core::Json::parse(read(path).toStdString());
    file["sections"]["later"] = {{"kept", true}};
    write(QByteArray::fromStdString(file.dump()));
    {
        floor::FloorServer server(options());
        EXPECT_TRUE(server.saveState());
        // Saving goes through a temporary file and a rename: nothing else is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"floor-state.json"});
    }
    const core::Json saved = core::Json::parse(read(path).toStdString());
    EXPECT_EQ(saved["sections"]["later"], (core::Json{{"kept", true}}));
    EXPECT_EQ(saved["format"], "plovermint-floor-state");
    // The sections in the order the stores registered them.
    std::vector<std::string> names;
    for (const auto& [key, value] : saved["sections"].items()) {
        names.push_back(key);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"auth", "listings", "market", "accounts",
                                               "simulated", "prefs", "devices", "chat", "strategy",
                                               "push", "answers", "later"}));
}

// A section of a chosen size, so that a save fills the disk where a test wants it to.
struct Filler final : floor::StateSection {
    std::string text;
    core::Json save() const override { return text; }
    void restore(const core::Json&) override {}
};

TEST_F(FloorStateFile, ASaveOnAFullDiskFailsSaysWhyAndLeavesTheFileItWouldReplace) {
    if (const std::optional<std::string> why = test::FileSizeLimit::unavailable(QDir(dir.path()))) {
        GTEST_SKIP() << *why;
    }
    // A state smaller than the write buffer goes out only as the file is closed; a larger one
    // fills the disk partway through its write.
    const struct {
        const char* name;
        std::size_t bytes;
        rlim_t room;  // what still fits on the disk
    } cases[] = {
        {"a small state, no room", 300, 0},
        {"a small state, room for part of it", 300, 100},
        {"a large state, room for part of it", 100'000, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Filler filler;
        floor::StateFile file(path);
        file.add(QStringLiteral("filler"), filler);
        filler.text = "good";
        ASSERT_TRUE(file.save(1));
        const QByteArray good = read(path);
        filler.text = std::string(c.bytes, 'x');
        QString error;
        bool saved = false;
        {
            const test::FileSizeLimit full(c.room);
            saved = file.save(2, &error);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, test::FileSizeLimit::reason());
        EXPECT_EQ(read(path), good) << "the file it would have replaced is as it was";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"floor-state.json"})
            << "no temporary file left";
    }
}

}  // namespace

// The one-time addresses a server answered, as its state file keeps them: with their run, so
// that a new run's secret starts with none, and no more than a server keeps.
TEST(AnsweredMarks, KeepTheirRunsAnswersAndOnlyTheirs) {
    tools::AnsweredMarks marks("the-secret-of-this-run");
    EXPECT_TRUE(marks.take("a"));
    EXPECT_FALSE(marks.take("a")) << "answered once";
    EXPECT_TRUE(marks.take("b"));
    const core::Json saved = marks.save();
    EXPECT_EQ(core::writeJson(saved).find("the-secret-of-this-run"), std::string::npos)
        << "the file names the run by a digest of its secret only";

    tools::AnsweredMarks restarted("the-secret-of-this-run");
    restarted.restore(saved);
    EXPECT_FALSE(restarted.take("a")) << "the same run started again";
    EXPECT_TRUE(restarted.contains("b"));
    tools::AnsweredMarks nextRun("the-secret-of-the-next-run");
    nextRun.restore(saved);
    EXPECT_EQ(nextRun.size(), 0u) << "no address of another run proves itself in this one";

    // Refused whole, changing nothing: not the shape save() writes, a mark twice or empty.
    for (const char* bad :
         {R"({"marks": []})", R"({"run": "", "marks": "a"})", R"({"run": "", "marks": ["a", "a"]})",
          R"({"run": "", "marks": [""]})", R"({"run": "", "marks": [1]})"}) {
        EXPECT_ANY_THROW(restarted.restore(core::parseJson(bad))) << bad;
        EXPECT_TRUE(restarted.contains("b")) << bad;
    }

    // The oldest go first past the most a server keeps.
    tools::AnsweredMarks many({});
    for (std::size_t i = 0; i <= tools::AnsweredMarks::kMaxMarks; ++i) {
        many.take(QString::number(i));
    }
    EXPECT_EQ(many.size(), tools::AnsweredMarks::kMaxMarks);
    EXPECT_FALSE(many.contains("0"));
    EXPECT_TRUE(many.contains("1"));
}
