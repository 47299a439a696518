/*
 * Drives the contract catalog through loading, quiet retries, language changes, its preferences
 * cache and its lookups. FakeFetch records the language tag of each fetch and leaves the call open
 * until the test succeeds or fails it, while FakeClock decides when timers fire. The usual step is
 * therefore to act, call settle so that pending work runs, and then compare the number of fetches
 * started. An answer has to be given to an open call, and its effects are checked after another
 * settle. The last test swaps the fake for a real client against a local HTTP server.
 */
#include "app/terminal/contract_catalog.h"

#include <gtest/gtest.h>

#include <deque>

#include "api/client.h"
#include "app/i18n/locale_settings.h"
#include "core/errors.h"
#include "platform/preferences_store.h"
#include "support/http_test_server.h"
#include "support/open_calls.h"
#include "support/run_task.h"

namespace pm::app::terminal {
namespace {

using namespace std::chrono_literals;

// Stands in for the language setting: the catalog reads the tag through a callback and listens
// here for changes.
class FakeLanguage : public core::ChangeNotifier {
  public:
    void change(QString tag) {
        // The tag is stored before the listeners run, because a listener that reads it during the
        // notification must see the new language.
        this->tag = std::move(tag);
        notifyListeners();
    }
    QString tag = QStringLiteral("en");
};

api::ContractWire contract(QString symbol, double tick = 0.01, QString name = {}) {
    api::ContractWire wire;
    wire.symbol = std::move(symbol);
    wire.name = std::move(name);
    wire.tickSize = tick;
    return wire;
}

api::CatalogWire catalogOf(std::vector<api::ContractWire> contracts) {
    api::CatalogWire wire;
    wire.contracts = std::move(contracts);
    wire.categories = {{.code = "tech", .name = "Technology"}};
    return wire;
}

// A fetch the test answers by hand, one call at a time.
struct FakeFetch {
    // A test may end with calls unanswered, so those are handed to failOpenCalls rather than just
    // dropped.
    ~FakeFetch() { pm::test::failOpenCalls(open); }

    std::vector<QString> tags;
    std::deque<core::Completer<api::CatalogWire>> open;

    ContractCatalog::Fetch fetch() {
        // The lambda keeps a pointer to this object, so the fake must outlive the catalog that
        // holds the function and must not be moved.
        return [this](QString tag) {
            tags.push_back(tag);
            open.emplace_back();
            return open.back().future().task();
        };
    }
    void succeed(api::CatalogWire wire = catalogOf({contract("CLD")})) {
        // The oldest open call is answered first. It is taken off the queue before it completes,
        // so a fetch started in response finds the queue without it. There must be an open call,
        // as front on an empty deque is undefined.
        auto completer = open.front();
        open.pop_front();
        completer.complete(std::move(wire));
    }
    void fail() {
        auto completer = open.front();
        open.pop_front();
        completer.completeError(std::make_exception_ptr(core::StateError("offline")));
    }
};

class ContractCatalogTest : public ::testing::Test {
  protected:
    FakeFetch fetch;
    FakeLanguage language;
    platform::InMemoryPreferencesStore preferences;
    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u, 0u});
    // Declared after the fakes it refers to: members are built in order and destroyed in reverse,
    // so the catalog goes before its fetch, language, preferences, clock and random source.
    ContractCatalog catalog{{.fetch = fetch.fetch(),
                             .languageTag = [this] { return language.tag; },
                             .language = &language,
                             .preferences = preferences,
                             .clock = clock,
                             .random = *random}};
    int notified = 0;
};

// Turns the end of a task into text: "ok", or the message of the exception. The string stays empty
// while the task is waiting. It is held by reference across the co_await, so it must live until
// the task ends.
QCoro::Task<void> record(QCoro::Task<void> task, std::string& outcome) {
    try {
        co_await std::move(task);
        outcome = "ok";
    } catch (const std::exception& error) {
        outcome = error.what();
    }
}

TEST_F(ContractCatalogTest, EmptyBeforeAnything) {
    EXPECT_TRUE(catalog.contracts().empty());
    EXPECT_TRUE(catalog.categories().empty());
    EXPECT_TRUE(catalog.rivalries().empty());
    EXPECT_TRUE(catalog.rivalsOf("CLD").empty());
    // An unknown contract gets two decimals, not an error.
    EXPECT_EQ(catalog.decimalsOf("CLD"), 2);
    EXPECT_EQ(catalog["CLD"], nullptr);
    EXPECT_FALSE(catalog.lists("CLD"));
    EXPECT_FALSE(catalog.categoryName("tech"));
    EXPECT_EQ(categoryName(i18n::t(), std::nullopt, catalog), "Other");
    // A code the catalog does not list reads the same as no code at all.
    EXPECT_EQ(categoryName(i18n::t(), QStringLiteral("tech"), catalog), "Other");
}

TEST_F(ContractCatalogTest, LoadsRunOneAfterAnotherAndOnlyTheFirstCallerFails) {
    const auto listener = catalog.addListener([this] { ++notified; });
    std::string first, second, third;
    record(catalog.load(), first);
    record(catalog.load(), second);
    record(catalog.load(), third);
    clock.settle();
    ASSERT_EQ(fetch.tags.size(), 1u) << "fetches never overlap";
    // The failure belongs to the first caller alone. The second load then starts its own fetch,
    // which is why two tags are recorded after settling.
    fetch.fail();
    clock.settle();
    EXPECT_EQ(first, "offline");
    EXPECT_TRUE(catalog.failed());
    EXPECT_EQ(notified, 1) << "a failed fetch notifies";
    ASSERT_EQ(fetch.tags.size(), 2u);
    fetch.succeed();
    clock.settle();
    EXPECT_EQ(second, "ok");
    EXPECT_FALSE(catalog.failed());
    ASSERT_EQ(fetch.tags.size(), 3u);
    fetch.succeed(catalogOf({contract("CLD", 0.125), contract("GLD")}));
    clock.settle();
    EXPECT_EQ(third, "ok");
    // One notification for the failure and one for each of the two successes.
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(catalog.contracts().size(), 2u);
    // A tick of 0.125 needs three decimals; the contract's earlier tick of 0.01 gave two.
    EXPECT_EQ(catalog.decimalsOf("CLD"), 3);
    EXPECT_EQ(catalog.loadedLanguage(), "en");
    EXPECT_FALSE(catalog.retrying()) << "a failed load is the caller's to retry";

    // The cache holds the last catalog in its JSON form.
    const auto cached = preferences.getString(ContractCatalog::kCacheKey);
    ASSERT_TRUE(cached);
    EXPECT_NE(cached->indexOf("GLD"), -1);
}

TEST_F(ContractCatalogTest, WantFetchesOnlyWhenNeededAndQueuesBehindARunningFetch) {
    catalog.want();
    clock.settle();
    ASSERT_EQ(fetch.tags.size(), 1u);
    catalog.want();  // the language is not loaded yet: a second fetch waits behind the first
    clock.settle();
    EXPECT_EQ(fetch.tags.size(), 1u);
    fetch.succeed();
    clock.settle();
    ASSERT_EQ(fetch.tags.size(), 2u);
    fetch.succeed();
    clock.settle();
    // Both queued fetches have ended well in the current language, so further wants find nothing
    // to do.
    catalog.want();
    catalog.want();
    clock.settle();
    EXPECT_EQ(fetch.tags.size(), 2u) << "fetched in the current language and not failed";
}

TEST_F(ContractCatalogTest, QuietRetryGrowsWhileSomeoneListensAndStopsWithTheLast) {
    auto first = catalog.addListener([] {});
    auto second = catalog.addListener([] {});
    catalog.want();
    clock.settle();
    // The wait doubles from 5 s and is capped at 60 s: 80 s would follow 40 s, and the repeated 60
    // s shows that the cap holds.
    const std::chrono::milliseconds expected[] = {5s, 10s, 20s, 40s, 60s, 60s};
    for (const auto delay : expected) {
        fetch.fail();
        clock.settle();
        ASSERT_TRUE(catalog.retrying());
        const std::size_t before = fetch.tags.size();
        // Stopping 1 ms short and then stepping over the mark proves the exact delay; a single
        // full advance would also accept a retry that came too early.
        clock.advance(delay - 1ms);
        EXPECT_EQ(fetch.tags.size(), before) << delay.count();
        clock.advance(1ms);
        ASSERT_EQ(fetch.tags.size(), before + 1) << delay.count();
    }
    fetch.fail();
    clock.settle();
    first.reset();
    EXPECT_TRUE(catalog.retrying()) << "one listener is left";
    second.reset();
    EXPECT_FALSE(catalog.retrying());
    const std::size_t count = fetch.tags.size();
    clock.advance(10min);
    EXPECT_EQ(fetch.tags.size(), count);
    // Dropping the last listener cancels the timer itself, rather than letting it fire and do
    // nothing.
    EXPECT_EQ(clock.pendingTimerCount(), 0);

    // A success starts the back-off over.
    auto again = catalog.addListener([] {});
    catalog.want();
    clock.settle();
    fetch.succeed();
    clock.settle();
    language.change("de");
    clock.settle();
    fetch.fail();
    clock.settle();
    const std::size_t before = fetch.tags.size();
    // The wait is 5 s again although it had reached 60 s before the success.
    clock.advance(5s);
    EXPECT_EQ(fetch.tags.size(), before + 1);
}

TEST_F(ContractCatalogTest, NoQuietRetryWithoutListeners) {
    catalog.want();
    clock.settle();
    fetch.fail();
    clock.settle();
    EXPECT_FALSE(catalog.retrying());
    clock.advance(1min);
    EXPECT_EQ(fetch.tags.size(), 1u);
}

TEST_F(ContractCatalogTest, LanguageChangesFetchOnlyOnceWanted) {
    language.change("fr");
    clock.settle();
    EXPECT_TRUE(fetch.tags.empty()) << "nobody wanted the catalog yet";
    catalog.want();
    clock.settle();
    fetch.succeed();
    clock.settle();
    language.change("ja");
    clock.settle();
    ASSERT_EQ(fetch.tags, (std::vector<QString>{"fr", "ja"}));
    // The running fetch keeps the tag it started with. Its result is installed as "ja", and the
    // mismatch with the current "de" leads to one more fetch.
    language.change("de");  // changed again while the "ja" fetch runs
    fetch.succeed();
    clock.settle();
    EXPECT_EQ(catalog.loadedLanguage(), "ja") << "the tag asked for";
    ASSERT_EQ(fetch.tags.size(), 3u);
    EXPECT_EQ(fetch.tags[2], "de");
}

TEST_F(ContractCatalogTest, RestoreInstallsAReadableCacheOnlyBeforeAFetch) {
    // Valid JSON, but an array instead of a catalog object. In this and the next two cases the
    // unusable entry is removed, so it is not met again at the next restore.
    preferences.setString(ContractCatalog::kCacheKey, "[1, 2]");
    pm::test::runTask(catalog.restore());
    EXPECT_FALSE(preferences.containsKey(ContractCatalog::kCacheKey));
    EXPECT_TRUE(catalog.contracts().empty());

    preferences.setString(ContractCatalog::kCacheKey, "{\"epoch\": 1}");  // keys missing
    pm::test::runTask(catalog.restore());
    EXPECT_FALSE(preferences.containsKey(ContractCatalog::kCacheKey));

    preferences.setInt(ContractCatalog::kCacheKey, 5);  // not even a text
    pm::test::runTask(catalog.restore());
    EXPECT_FALSE(preferences.containsKey(ContractCatalog::kCacheKey));

    const api::CatalogWire cached = catalogOf({contract("OLD")});
    preferences.setString(ContractCatalog::kCacheKey,
                          QString::fromStdString(cached.toJson().dump()));
    pm::test::runTask(catalog.restore());
    EXPECT_TRUE(catalog.lists("OLD"));
    // A restored catalog carries no language, so the want below cannot take it for up to date.
    EXPECT_FALSE(catalog.loadedLanguage());
    EXPECT_EQ(categoryName(i18n::t(), QStringLiteral("tech"), catalog), "Technology");

    catalog.want();  // a restored catalog is refreshed whatever its language
    clock.settle();
    fetch.succeed(catalogOf({contract("NEW")}));
    clock.settle();
    preferences.setString(ContractCatalog::kCacheKey,
                          QString::fromStdString(cached.toJson().dump()));
    pm::test::runTask(catalog.restore());
    EXPECT_FALSE(catalog.lists("OLD")) << "a fetched catalog beats the cache";
    EXPECT_TRUE(catalog.lists("NEW"));
}

TEST_F(ContractCatalogTest, LookupsOverDuplicatesAndRivalries) {
    api::CatalogWire wire = catalogOf(
        {contract("CLD", 0.01, "first"), contract("GLD", 0), contract("CLD", 0.5, "second")});
    // Rivals are collected in rivalry order without repeats. For CLD, the first gives GLD and SLV,
    // the second adds OIL and skips SLV, and the third does not contain CLD.
    wire.rivalries = {{.id = "a", .name = "A", .symbols = {"CLD", "GLD", "SLV"}},
                      {.id = "b", .name = "B", .symbols = {"OIL", "SLV", "CLD"}},
                      {.id = "c", .name = "C", .symbols = {"GLD", "OIL"}}};
    const ContractCatalog::Contracts kept = catalog.sharedContracts();
    catalog.replace(wire);
    EXPECT_TRUE(kept->empty()) << "an install never changes a list already taken";
    // The list keeps both CLD entries; lookup by symbol finds the later one, with its tick of 0.5
    // and so one decimal.
    EXPECT_EQ(catalog.contracts().size(), 3u);
    ASSERT_NE(catalog["CLD"], nullptr);
    EXPECT_EQ(catalog["CLD"]->name, "second");
    EXPECT_EQ(catalog.decimalsOf("CLD"), 1);
    EXPECT_EQ(catalog.decimalsOf("GLD"), 2) << "a tick of 0";
    EXPECT_EQ(catalog.rivalsOf("CLD"), (std::vector<QString>{"GLD", "SLV", "OIL"}));
    EXPECT_EQ(catalog.rivalsOf("SLV"), (std::vector<QString>{"CLD", "GLD", "OIL"}));
    EXPECT_TRUE(catalog.rivalsOf("XYZ").empty());
}

TEST(ContractCatalogServer, FetchesOverTheCatalogEndpoint) {
    pm::test::HttpTestServer server;
    api::CatalogWire reply = catalogOf({contract("CLD", 0.25)});
    server.route("/rpc/catalog/get", pm::test::HttpReply::ok(reply.writeToBuffer()));
    api::Client client(server.url().toString(), QStringLiteral("test"));
    platform::InMemoryPreferencesStore preferences;
    core::FakeClock clock;
    auto random = core::RandomSource::seeded(1);
    ContractCatalog catalog({.fetch = ContractCatalog::fetchFrom(client),
                             .languageTag = [] { return QStringLiteral("de"); },
                             .preferences = preferences,
                             .clock = clock,
                             .random = *random});
    pm::test::runTask(catalog.load());
    EXPECT_EQ(catalog.decimalsOf("CLD"), 2);
    EXPECT_EQ(catalog.loadedLanguage(), "de");
    const auto requests = server.requestsTo("/rpc/catalog/get");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0].hasHeader("idempotency-key"));
    api::CatalogGetRequest expected;
    expected.language = QStringLiteral("de");
    // The body must match byte for byte what the request type encodes for "de", so the language is
    // shown to reach the server.
    EXPECT_EQ(requests[0].body, expected.writeToBuffer());
}

}  // namespace
}  // namespace pm::app::terminal
