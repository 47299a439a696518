// The account feed against the local floor server: its stream goes live, its actions reach the
// floor and come back through the account frames.

#include <gtest/gtest.h>

#include "account_feed_fixture.h"
#include "floor_server/floor_fixture.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::terminal::AccountFeed;

// Callbacks registered in SetUp capture this and append to toasts and alerts. Both are declared
// after feed, so they would be destroyed before it if TearDown did not reset the feed first.
class FeedOnTheFloor : public FloorTest {
  protected:
    // A fatal failure here keeps gtest from running the test body, so a test starts with a live
    // feed and a non-null account.
    void SetUp() override {
        signIn();
        feed = std::make_unique<AccountFeed>(AccountFeed::servicesOf(
            client, prefs, catalog, {.signingOut = &signingOut, .session = &manager}, feedClock,
            *random));
        feed->orders().onError = [this](const QString& message) { toasts.push_back(message); };
        alertSubscription = feed->alerts().listen(
            [this](const app::terminal::FloorAlert& alert) { alerts.push_back(alert); });
        // The account arrives in a stream frame after the feed is built, so it has to be waited
        // for. The helpers below dereference it without a check.
        ASSERT_TRUE(stepUntil([&] { return feed->account.value() != nullptr; }));
        ASSERT_EQ(feed->status(), market::FeedStatus::live);
    }
    void TearDown() override {
        // The feed goes while the fixture's members still exist. Events already queued are then
        // run before the base fixture is taken down.
        feed.reset();
        drainEvents();
    }

    // Sends the order through the client and not through the feed, and returns its id. The feed
    // learns of the order from a later account frame, which is why callers wait with stepUntil
    // before they look for it.
    QString place(const QString& symbol, const QString& side, const QString& kind, int qty,
                  std::optional<double> price = std::nullopt) {
        return runTask(client.exchange.place(api::ExchangePlaceRequest{
            .symbol = symbol, .side = side, .kind = kind, .qty = qty, .price = price}));
    }

    // Needs a non-null account, which SetUp waits for. The reference belongs to the account held
    // now, so read it again after each wait instead of keeping it.
    const broker::AccountState& account() const { return *feed->account.value(); }
    // Returns a copy, which stays valid when a new frame replaces the account. No value means the
    // id is not among the working orders, and the tests take that as cancelled.
    std::optional<broker::WorkingOrder> order(const QString& id) const {
        for (const auto& o : account().orders) {
            if (o.id == id) {
                return o;
            }
        }
        return std::nullopt;
    }
    // The floor keeps its bid as a count of ticks, so it is scaled to a price: 7150 ticks of 0.01
    // give 71.50. The symbol must be a listed contract, because infoFor is dereferenced unchecked.
    double bid(const QString& symbol) {
        return static_cast<double>(server.state().market.quote(symbol).bid) *
               feed->infoFor(symbol)->tickSize;
    }

    // Must stay ahead of the three references below. Members are initialised in declaration order,
    // and those references bind to fields of this object.
    FloorFeedParts parts{client};
    core::FakeClock& feedClock = parts.clock;
    std::unique_ptr<core::RandomSource>& random = parts.random;
    app::terminal::ContractCatalog& catalog = parts.catalog;
    FakePrefs prefs;
    core::Observable<bool> signingOut{false};
    std::unique_ptr<AccountFeed> feed;
    std::vector<QString> toasts;
    std::vector<app::terminal::FloorAlert> alerts;
    core::StreamSubscription alertSubscription;
};

TEST_F(FeedOnTheFloor, OrdersAreMovedAndCancelledOneByOneOrTogether) {
    // A buy limit a full 1.0 under the bid rests on the book instead of filling, so there is
    // something to move and cancel.
    const double low = bid("CLD") - 1.0;
    const QString a = place("CLD", "buy", "limit", 1, low);
    const QString b = place("CLD", "buy", "limit", 1, low - 0.5);
    ASSERT_TRUE(stepUntil([&] { return order(a) && order(b); }));
    EXPECT_TRUE(feed->quotes().contains("CLD"));

    // The requested price lies between ticks. With a tick of 0.01, low - 0.204 becomes low - 0.20,
    // and the check quantizes its own expectation so that both sides are rounded alike.
    runTask(feed->orders().moveOrder(a, low - 0.204));
    ASSERT_TRUE(stepUntil([&] { return order(a) && order(a)->price != low; }));
    EXPECT_DOUBLE_EQ(order(a)->price, feed->quantize("CLD", low - 0.2));
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().line, app::shell::VoiceLine::orderMoved);

    runTask(feed->orders().cancelOrder(a));
    ASSERT_TRUE(stepUntil([&] { return !order(a); }));

    const QString c = place("CLD", "buy", "limit", 1, low - 1.0);
    ASSERT_TRUE(stepUntil([&] { return order(c).has_value(); }));
    // A copy of a real order with nothing but the id changed, so the refusal can come from the id
    // alone. It stands between two good orders to show that the cancel after a refused one is
    // still carried out.
    broker::WorkingOrder missing = *order(c);
    missing.id = QStringLiteral("no-such-order");
    // The message is checked as well as the type, hence try and catch. ADD_FAILURE covers the path
    // on which nothing is thrown.
    try {
        runTask(feed->orders().cancelOrders({*order(b), missing, *order(c)}));
        ADD_FAILURE() << "one cancel is refused";
    } catch (const broker::BrokerException& error) {
        EXPECT_EQ(error.message(),
                  "Cancel rejected for 1 of 3 orders: no-such-order (unknown order)");
    }
    ASSERT_TRUE(stepUntil([&] { return account().orders.empty(); })) << "the other two went";
    // One toast for the whole batch, and none from the earlier move and single cancel, which
    // succeeded.
    EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(FeedOnTheFloor, BracketsTrailsFlattenAndReverseOfAPosition) {
    place("GLD", "buy", "market", 2);
    ASSERT_TRUE(stepUntil([&] { return feed->positionFor("GLD").has_value(); }));
    // The brackets are set from the entry price. At 1.5 and 0.5 times the entry they are far from
    // the market, so neither should close the long position during the test.
    const double entry = feed->positionFor("GLD")->avgPrice;

    runTask(feed->orders().moveBracket("GLD", chart::BracketKind::takeProfit, entry * 1.5));
    // The position is looked up anew in each step, because every account frame may bring a
    // different one.
    ASSERT_TRUE(stepUntil([&] {
        const auto p = feed->positionFor("GLD");
        return p && p->takeProfit;
    }));
    runTask(feed->orders().moveBracket("GLD", chart::BracketKind::stopLoss, entry * 0.5));
    ASSERT_TRUE(stepUntil([&] { return feed->positionFor("GLD")->stopLoss.has_value(); }));
    runTask(feed->orders().removeBracket("GLD", chart::BracketKind::takeProfit));
    ASSERT_TRUE(stepUntil([&] { return !feed->positionFor("GLD")->takeProfit; }));

    broker::TrailPlan plan = broker::TrailPlan::defaultFor(entry, 0.1);
    runTask(feed->orders().setTrail("GLD", plan));
    ASSERT_TRUE(stepUntil([&] { return feed->trailFor("GLD").has_value(); }));
    runTask(feed->orders().setTrail("GLD", std::nullopt));
    ASSERT_TRUE(stepUntil([&] { return !feed->trailFor("GLD"); }));

    // Reversing the long of 2 must leave a short, seen as a negative qty. The closing mark checked
    // afterwards belongs to flatten and must not be left behind.
    runTask(feed->orders().reverse("GLD"));
    ASSERT_TRUE(stepUntil([&] {
        const auto p = feed->positionFor("GLD");
        return p && p->qty < 0;
    }));
    EXPECT_FALSE(feed->isClosing("GLD"));

    // Started but not awaited: the closing mark is already set when the call returns. The second
    // flatten meets that mark and finishes without a request, and only then is the first one run
    // to its end.
    auto first = feed->orders().flatten("GLD");
    EXPECT_TRUE(feed->isClosing("GLD"));
    runTask(feed->orders().flatten("GLD"));  // pending: nothing is sent
    runTask(std::move(first));
    ASSERT_TRUE(stepUntil([&] { return !feed->positionFor("GLD"); }));
    EXPECT_FALSE(feed->isClosing("GLD"));
    ASSERT_TRUE(stepUntil([&] { return feed->tradesVersion.value() >= 2; }));
    EXPECT_TRUE(toasts.empty());

    // Refused by the floor: no position any more.
    EXPECT_THROW(runTask(feed->orders().act<void>("flatten:GLD",
                                                  [this](api::CallOptions options) {
                                                      // The request is passed to act directly because
                                                      // flatten on the feed sends nothing without a
                                                      // position, so the floor's refusal would never be
                                                      // seen.
                                                      return client.exchange.flatten(
                                                          "GLD", std::move(options));
                                                  },
                                                  {.sayRefusal = true})),
                 broker::BrokerException);
    // toasts was empty just before, so this is the floor's own wording, shown once because
    // sayRefusal is set.
    EXPECT_EQ(toasts, (std::vector<QString>{"no GLD position"}));
    EXPECT_EQ(alerts.back().line, app::shell::VoiceLine::orderRejected);
}

}  // namespace
}  // namespace pm::test
