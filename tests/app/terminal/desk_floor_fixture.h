#pragma once

// The account feed and a symbol desk on "CLD" against the local floor server, signed in.

#include <gtest/gtest.h>

#include <memory>

#include "account_feed_fixture.h"
#include "app/terminal/symbol_desk.h"
#include "floor_server/floor_fixture.h"

namespace pm::test {

class DeskOnTheFloor : public FloorTest {
  protected:
    using AccountFeed = app::terminal::AccountFeed;
    using SymbolDesk = app::terminal::SymbolDesk;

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
                                                                 .chartLink = nullptr},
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

}  // namespace pm::test
