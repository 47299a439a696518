// A symbol desk against the local floor server: it goes live on a listed contract, loads the
// history and places an order that comes back through the account frames.

#include <gtest/gtest.h>

#include "account_feed_fixture.h"
#include "app/terminal/symbol_desk.h"
#include "floor_server/floor_fixture.h"

namespace pm::test {
namespace {

using app::terminal::AccountFeed;
using app::terminal::SymbolDesk;

class DeskOnTheFloor : public FloorTest {
  protected:
    void SetUp() override {
        signIn();
        const app::terminal::SignInState signInState{.signingOut = &signingOut,
                                                     .session = &manager};
        feed = std::make_unique<AccountFeed>(
            AccountFeed::servicesOf(client, prefs, catalog, signInState, deskClock, *random));
        ASSERT_TRUE(stepUntil([&] { return feed->account.value() != nullptr; }));
        desk = std::make_unique<SymbolDesk>(SymbolDesk::Services{.feed = *feed,
                                                                 .floorStream = {},
                                                                 .signIn = signInState,
                                                                 .clock = deskClock,
                                                                 .random = *random,
                                                                 .chartStore = nullptr},
                                            QStringLiteral("CLD"));
    }
    void TearDown() override {
        desk.reset();
        feed.reset();
        drainEvents();
    }

    // Starts at the floor's time, so "now" and "today" are the floor's too.
    core::FakeClock deskClock{server.clock().nowMilliseconds()};
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u});
    FakePrefs prefs;
    PublicNotifier language;
    platform::InMemoryPreferencesStore preferences;
    app::terminal::ContractCatalog catalog{
        {.fetch = app::terminal::ContractCatalog::fetchFrom(client),
         .languageTag = [] { return QStringLiteral("en"); },
         .language = &language,
         .preferences = preferences,
         .clock = deskClock,
         .random = *random}};
    core::Observable<bool> signingOut{false};
    std::unique_ptr<AccountFeed> feed;
    std::unique_ptr<SymbolDesk> desk;
};

TEST_F(DeskOnTheFloor, GoesLiveLoadsHistoryAndPlacesAMarketBuy) {
    ASSERT_TRUE(desk->contract());
    EXPECT_EQ(desk->contract()->symbol, "CLD");
    ASSERT_TRUE(stepUntil([&] {
        return desk->status() == market::FeedStatus::live && desk->book.value() &&
               desk->dayStats() && !desk->prints.value()->empty();
    }));
    EXPECT_GT(desk->last(), 0.0);
    ASSERT_TRUE(desk->bid() && desk->ask());
    EXPECT_LE(*desk->bid(), *desk->ask());
    EXPECT_GE(desk->series()->length(), 2200);
    EXPECT_FALSE(desk->loadError());

    const std::int64_t versionBefore = feed->tradesVersion.value();
    runTask(desk->submitTicket(broker::OrderSide::buy, 20, 40, broker::OrderType::market, 2, {}));
    ASSERT_TRUE(stepUntil([&] {
        const auto position = feed->positionFor("CLD");
        return position && position->qty == 2.0;
    }));
    EXPECT_GE(feed->tradesVersion.value(), versionBefore);

    const std::vector<double> path = runTask(desk->dayPath());
    EXPECT_LE(path.size(), 288u);
    for (const double close : path) {
        EXPECT_GT(close, 0.0);
    }
}

}  // namespace
}  // namespace pm::test
