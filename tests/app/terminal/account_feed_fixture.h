/*
 * Lets tests drive the account feed step by step without a network or real time. start() builds
 * the feed from services() and settles the clock; send() then pushes a frame into the newest
 * stream and settles again, so the feed has reacted by the time it returns. Calls the feed makes
 * end up in FakeExchangeCaller, which records them before answering, and alerts collect in a
 * vector. The feed, the catalog and the session share one fake clock, so time-outs and expiry move
 * only when a test advances it.
 */
#pragma once

// The account feed over a fake exchange: a caller that records every call and answers as the
// test scripts it, account streams the test feeds frame by frame, an in-memory preference
// document, a contract catalog over a scripted fetch, and a fake clock.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "api/client_exceptions.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/contract_catalog.h"
#include "core/clock.h"
#include "core/errors.h"
#include "platform/preferences_store.h"
#include "platform/secure_key_value_storage.h"
#include "support/github_sign_in.h"
#include "support/open_calls.h"
#include "support/run_task.h"

namespace pm::test {

// Records each call and answers it: a scripted reply body, a thrown error, or (for held routes)
// a completer the test finishes.
class FakeExchangeCaller final : public api::EndpointCaller {
  public:
    // A test may end with calls unanswered, and their coroutines are still waiting on these
    // completers, so they are handed over before the deque is destroyed.
    ~FakeExchangeCaller() override { failOpenCalls(held); }

    struct Call {
        QString route;  // "exchange/cancel"
        QByteArray body;
        api::CallOptions options;
    };
    using Reply = std::function<QByteArray(const QByteArray& body)>;

    // The call is recorded first, so refused and held calls count as well. Holding is looked up
    // before the scripted replies and wins if a route has both. Because this is a coroutine, an
    // exception thrown by a reply reaches whoever awaits the task, as a failed remote call would.
    QCoro::Task<QByteArray> call(QString endpoint, QString method, QByteArray body, bool, bool,
                                 api::CallOptions options) override {
        const QString route = endpoint + u'/' + method;
        calls.push_back({route, body, options});
        if (holding.contains(route)) {
            // A deque keeps references to its elements valid when it grows at the end, so further
            // held calls do not disturb this completer.
            held.emplace_back();
            const core::SharedTask<QByteArray> answer = held.back().future();
            co_return co_await answer;
        }
        const auto reply = replies.constFind(route);
        if (reply != replies.constEnd()) {
            co_return (*reply)(body);
        }
        // An unscripted route succeeds with an empty body, so tests only need to script the
        // answers they care about.
        co_return QByteArray();
    }

    // Returns copies in call order. The result is a snapshot: after another action a test has to
    // ask again to see the new call.
    std::vector<Call> callsTo(const QString& route) const {
        std::vector<Call> out;
        for (const auto& c : calls) {
            if (c.route == route) {
                out.push_back(c);
            }
        }
        return out;
    }

    std::vector<Call> calls;
    QHash<QString, Reply> replies;
    QSet<QString> holding;
    // Completers in the order of the held calls, across all routes. Finished ones are not removed
    // here, so front() remains the oldest held call even after its answer.
    std::deque<core::Completer<QByteArray>> held;
};

// Gives tests a public way to fire the listeners, which a plain ChangeNotifier is not used for
// directly here.
class PublicNotifier : public core::ChangeNotifier {
  public:
    void notify() { notifyListeners(); }
};

// The trader-preference document as the feed sees it; put skips a section equal to the stored.
class FakePrefs final : public app::terminal::FeedPreferences {
  public:
    bool loaded() const override { return loaded_; }
    // A missing section and one that is not an object both read as an empty object, so a stored
    // number, for example, gives {}. Use section() to tell these cases apart.
    core::Json map(const QString& name) const override {
        const auto found = sections.find(name.toStdString());
        return found != sections.end() && found->is_object() ? *found : core::Json::object();
    }
    std::optional<core::Json> section(const QString& name) const override {
        const auto found = sections.find(name.toStdString());
        return found == sections.end() ? std::nullopt : std::optional(*found);
    }
    // The value is stored before listeners are told, so they read the new one. An equal value
    // leaves no entry in puts and sends no notice, which lets a test count real changes.
    void put(const QString& name, core::Json value) override {
        const auto key = name.toStdString();
        if (sections.contains(key) && sections[key] == value) {
            return;
        }
        sections[key] = std::move(value);
        puts.push_back(name);
        notifier_.notify();
    }
    core::ChangeNotifier& notifier() override { return notifier_; }

    // Replaces the whole document and sets loaded_ before notifying, so a listener sees both
    // together. Nothing is added to puts, as this stands for a document arriving and not for a
    // write by the feed.
    void load(core::Json document) {
        sections = std::move(document);
        loaded_ = true;
        notifier_.notify();
    }
    // Only the loaded flag goes back; the sections stay readable until the next load.
    void reset() {
        loaded_ = false;
        notifier_.notify();
    }

    core::Json sections = core::Json::object();
    std::vector<QString> puts;

  private:
    bool loaded_ = false;
    PublicNotifier notifier_;
};

inline api::ContractWire contractWire(QString symbol, double tick = 0.01) {
    api::ContractWire wire;
    wire.symbol = std::move(symbol);
    // Reads the field, not the parameter, which has been moved from by now.
    wire.name = wire.symbol;
    wire.tickSize = tick;
    return wire;
}

// Leaves the take-profit and stop-loss unset, so a test that needs brackets has to add them
// itself.
inline api::PositionWire positionWire(QString symbol, double qty, double avg = 70.0) {
    api::PositionWire wire;
    wire.symbol = std::move(symbol);
    wire.netQty = qty;
    wire.avgPrice = avg;
    return wire;
}

// A buy of 1 with no role. For an exit order, the test changes side, quantity and role afterwards.
inline api::WorkingOrderWire orderWire(QString id, QString symbol, QString kind, double price) {
    api::WorkingOrderWire wire;
    wire.id = std::move(id);
    wire.symbol = std::move(symbol);
    wire.side = QStringLiteral("buy");
    wire.kind = std::move(kind);
    wire.qty = 1.0;
    wire.price = price;
    return wire;
}

// Bid and ask both equal the last price, so there is no spread and a valuation comes out the same
// whichever of the three is used.
inline api::QuoteWire quoteWire(QString symbol, double last, double dayOpen = 70.0) {
    api::QuoteWire wire;
    wire.symbol = std::move(symbol);
    wire.last = last;
    wire.bid = last;
    wire.ask = last;
    wire.dayOpen = dayOpen;
    return wire;
}

// What a feed on a real floor needs beside the client and the sign-in: a clock, a fixed random
// source, and an English contract catalog over the client with a preference store of its own.
struct FloorFeedParts {
    FloorFeedParts(api::Client& client, std::int64_t startMilliseconds)
        : clock(startMilliseconds),
          catalog({.fetch = app::terminal::ContractCatalog::fetchFrom(client),
                   .languageTag = [] { return QStringLiteral("en"); },
                   .language = &language,
                   .preferences = preferences,
                   .clock = clock,
                   .random = *random}) {}
    // Starting at the fake clock's own default time.
    explicit FloorFeedParts(api::Client& client)
        : FloorFeedParts(client, core::FakeClock().nowMilliseconds()) {}

    // Members are initialised in the order they are declared, not in the order of the
    // constructor's list. The clock, random source, language and preferences must stay above
    // catalog, whose initialiser dereferences random and takes the address of language.
    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u});
    PublicNotifier language;
    platform::InMemoryPreferencesStore preferences;
    app::terminal::ContractCatalog catalog;
};

class AccountFeedTest : public ::testing::Test {
  protected:
    using Feed = app::terminal::AccountFeed;

    // Signs in before any feed is built, so the session already has a user when start() runs. The
    // sign-in time comes from the fake clock, which the session uses too.
    AccountFeedTest() {
        runTask(session.updateSignedInUser(pm::test::dayLongGithubSignIn(clock.nowMilliseconds(), QUuid::createUuid())));
    }
    // The feed goes first, while the services it refers to still exist; settling afterwards lets
    // work it left pending run out before the members are destroyed.
    ~AccountFeedTest() override {
        feed.reset();
        clock.settle();
    }

    QCoro::Task<api::CatalogWire> fetchCatalog(QString) {
        // Counted before the failure check, so failed attempts are included.
        ++catalogFetches;
        if (catalogFails) {
            throw core::StateError("catalog offline");
        }
        api::CatalogWire wire;
        // Copied at fetch time: a changed list shows up with the next fetch, not before.
        wire.contracts = listed;
        co_return wire;
    }

    // By default calls go to the recording fake. The streams, catalog and preferences are the same
    // whichever caller is used, so just the transport changes.
    Feed::Services services() { return services(exchange); }
    // The same services with the exchange's calls going to `caller` (a real client, say).
    Feed::Services services(api::EndpointCaller& caller) {
        return Feed::Services{
            .caller = caller,
            .accountStream =
                [this] {
                    // A new controller for each subscription, with the old ones kept. The size of
                    // streams therefore tells how often the feed has subscribed, and back() is the
                    // stream in use.
                    streams.push_back(
                        std::make_unique<core::StreamController<api::AccountFrameWire>>());
                    return streams.back()->stream();
                },
            .connection = connection.stream(),
            .prefs = prefs,
            .catalog = catalog,
            .signIn = {.signingOut = &signingOut, .session = &session},
            .clock = clock,
            .random = *random,
            .makeIdempotencyKey = [this] { return QStringLiteral("key-%1").arg(++keys); },
        };
    }

    // Builds the feed and lets it load the contracts and subscribe.
    Feed& start() { return start(exchange); }
    Feed& start(api::EndpointCaller& caller) {
        feed = std::make_unique<Feed>(services(caller));
        // Listening starts before the clock settles, so alerts raised while the feed starts up are
        // caught as well.
        alertSubscription = feed->alerts().listen(
            [this](const app::terminal::FloorAlert& alert) { alerts.push_back(alert); });
        clock.settle();
        return *feed;
    }

    // Without an account the frame carries just its kind, time and catalog epoch, which is enough
    // to announce a new catalog: passing 2 after the default 1 does that.
    static api::AccountFrameWire frame(std::optional<api::AccountStateWire> account = std::nullopt,
                                       QString kind = QStringLiteral("update"),
                                       std::int64_t epoch = 1) {
        api::AccountFrameWire wire;
        wire.kind = std::move(kind);
        wire.timeMs = 1'700'000'000'000;
        wire.account = std::move(account);
        wire.catalogEpoch = epoch;
        return wire;
    }

    // The default is an account with 10,000 in cash and nothing open. Sending it after a fuller
    // one clears the positions and orders.
    static api::AccountStateWire accountWire(std::vector<api::PositionWire> positions = {},
                                             std::vector<api::WorkingOrderWire> orders = {},
                                             std::int64_t tradesVersion = 0) {
        api::AccountStateWire wire;
        wire.cash = 10'000.0;
        wire.equity = 10'000.0;
        wire.positions = std::move(positions);
        wire.orders = std::move(orders);
        wire.tradesVersion = tradesVersion;
        return wire;
    }

    // Sends a frame on the newest account stream and lets it arrive.
    void send(const api::AccountFrameWire& wire) {
        // A fatal assertion returns from this helper alone, so the calling test carries on after
        // the failure is noted. It trips if start() was not called.
        ASSERT_FALSE(streams.empty());
        streams.back()->add(wire);
        clock.settle();
    }

    std::vector<QString> alertTexts() const {
        std::vector<QString> out;
        for (const auto& alert : alerts) {
            // Alerts without text keep their place as "<voice>", so comparing the list checks the
            // count and order of all alerts.
            out.push_back(alert.text.value_or(QStringLiteral("<voice>")));
        }
        return out;
    }

    // Declared first because the members below refer to it, and destroyed after them for the same
    // reason.
    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u});
    FakeExchangeCaller exchange;
    std::vector<std::unique_ptr<core::StreamController<api::AccountFrameWire>>> streams;
    core::StreamController<bool> connection{{.broadcast = true}};
    FakePrefs prefs;
    PublicNotifier language;
    platform::InMemoryPreferencesStore preferences;
    // Expected prices in the tests rest on these ticks: 0.01 for CLD, 0.1 for GLD and 0.25 for
    // SLV.
    std::vector<api::ContractWire> listed = {contractWire("CLD"), contractWire("GLD", 0.1),
                                             contractWire("SLV", 0.25)};
    bool catalogFails = false;
    int catalogFetches = 0;
    app::terminal::ContractCatalog catalog{
        {.fetch = [this](QString tag) { return fetchCatalog(std::move(tag)); },
         .languageTag = [] { return QStringLiteral("en"); },
         .language = &language,
         .preferences = preferences,
         .clock = clock,
         .random = *random}};
    core::Observable<bool> signingOut{false};
    api::ClientAuthSessionManager session{
        std::make_shared<api::KeyValueClientAuthSuccessStorage>(
            std::make_shared<platform::InMemorySecureKeyValueStorage>(), QStringLiteral("auth")),
        &clock};
    // Raised before use, so the first key is "key-1" and no two calls in a test get the same
    // generated key.
    int keys = 0;
    // Null until start(). Declared below the services it borrows, so it would be destroyed before
    // them even without the explicit reset.
    std::unique_ptr<Feed> feed;
    std::vector<app::terminal::FloorAlert> alerts;
    core::StreamSubscription alertSubscription;
};

}  // namespace pm::test
