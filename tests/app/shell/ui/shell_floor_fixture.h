#pragma once

// The signed-in shell against the local floor server: a trader named on the floor, the router,
// identity, trader preferences and appearance of the test, and floor-host services that make
// the real account feed, symbol desk and chat over the test's client (counting what they make).

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "app/auth/client_wiring.h"
#include "app/auth/identity.h"
#include "app/chat/chat_controller.h"
#include "app/push/push.h"
#include "app/settings/appearance.h"
#include "app/settings/trader_prefs.h"
#include "app/shell/floor_host.h"
#include "app/shell/router.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/account_feed_fixture.h"
#include "app/terminal/chart_controls/indicator_layout.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "floor_server/floor_fixture.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"

namespace pm::test {

// The shell's floor is not open to bots, so that the bot branch appears only where a test grants
// strategy access.
inline floor::FloorOptions floorWithoutBots() {
    floor::FloorOptions options = floorOptions();
    options.strategyLaunched = false;
    return options;
}

// The floor's sign-in approves annie, whose GitHub handle is her floor name.
inline floor::FloorOptions withAnnie(floor::FloorOptions options) {
    options.approveAs = QStringLiteral("annie");
    return options;
}

class ShellOnTheFloor : public FloorTest {
  protected:
    using FloorHostState = app::shell::FloorHostState;

    ShellOnTheFloor() : FloorTest(withAnnie(floorWithoutBots())) {}
    // A floor of the test's own, for example with listing administrators.
    explicit ShellOnTheFloor(floor::FloorOptions options)
        : FloorTest(withAnnie(std::move(options))) {}

    void SetUp() override {
        signIn();
        runTask(identity.reload());
        ASSERT_EQ(identity.name(), QStringLiteral("annie"));
        router.go(QStringLiteral("/floor"));
        ASSERT_EQ(router.path(), QStringLiteral("/floor"));
    }
    void TearDown() override { drainEvents(); }

    // The host's services over the test's client; the feeds, desks and chats made are kept in
    // the lists (not owned) so tests can check them after the host went.
    FloorHostState::Services services() {
        const app::terminal::SignInState signInState{.signingOut = &signingOut,
                                                     .session = &manager};
        return {
            .makeFeed =
                [this, signInState] {
                    auto feed = std::make_unique<app::terminal::AccountFeed>(
                        app::terminal::AccountFeed::servicesOf(client, feedPrefs, catalog,
                                                               signInState, deskClock, *random));
                    feeds.push_back(feed.get());
                    return feed;
                },
            .makeDesk =
                [this, signInState](app::terminal::AccountFeed& feed, QString symbol) {
                    desksAsked.push_back(symbol);
                    auto desk = std::make_unique<app::terminal::SymbolDesk>(
                        app::terminal::SymbolDesk::Services{.feed = feed,
                                                            .floorStream = {},
                                                            .signIn = signInState,
                                                            .clock = deskClock,
                                                            .random = *random,
                                                            .chartStore = nullptr},
                        std::move(symbol));
                    desks.push_back(desk.get());
                    return desk;
                },
            .makeChat =
                [this, signInState] {
                    auto chat = std::make_unique<app::chat::ChatController>(
                        app::chat::ChatController::servicesOf(client, traderPrefs, identity,
                                                              preferences, signInState, deskClock));
                    chats.push_back(chat.get());
                    return chat;
                },
            .makeIndicatorLayout =
                [this](chart::ChartController& chart) {
                    return std::make_unique<app::terminal::chart_controls::IndicatorLayout>(
                        chart, traderPrefs);
                },
            .navigate = [this](const QString& address) { router.go(address); },
            .push = &push,
            .say = [this](app::shell::VoiceLine line) { said.push_back(line); },
            .strategy = {.hasAccess = [this] { return identity.hasStrategyAccess(); },
                         .showToday = [] {}},
        };
    }

    FloorFeedParts parts{client, server.clock().nowMilliseconds()};
    core::FakeClock& deskClock = parts.clock;
    std::unique_ptr<core::RandomSource>& random = parts.random;
    app::terminal::ContractCatalog& catalog = parts.catalog;
    PublicNotifier& language = parts.language;
    platform::InMemoryPreferencesStore& preferences = parts.preferences;
    FakePrefs feedPrefs;
    core::Observable<bool> signingOut{false};
    // A test grants strategy access on top of the floor's answer.
    QCoro::Task<api::TraderNameWire> fetchHandle() {
        api::TraderNameWire wire = co_await client.exchange.handle();
        wire.strategyAvailable = wire.strategyAvailable || grantBots;
        co_return wire;
    }
    bool grantBots = false;
    app::auth::Identity identity{{.handle = [this] { return fetchHandle(); }, .session = manager}};
    app::shell::Router router{{.auth = manager.authInfo(), .identity = identity}};
    app::shell::TraderPrefs traderPrefs{
        {.fetch = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
         .save = [](QString) -> QCoro::Task<void> { co_return; }}};
    platform::InMemoryPreferencesStore appearanceStore;
    app::shell::Appearance appearance{{.preferences = appearanceStore}};

    QTemporaryDir directory;
    std::unique_ptr<platform::PlatformServices> fakes =
        platform::PlatformServices::createFakes(directory.path());
    app::auth::SignedInUser signedInUser{manager};
    app::push::Push push{{.messaging = *fakes->push,
                          .endpoint = client.push,
                          .signedInUser = signedInUser,
                          .language = language,
                          .languageTag = [] { return QStringLiteral("en"); },
                          .preferences = preferences,
                          .lifecycle = *fakes->lifecycle}};

    std::vector<app::terminal::AccountFeed*> feeds;
    std::vector<app::terminal::SymbolDesk*> desks;
    std::vector<QString> desksAsked;
    std::vector<app::chat::ChatController*> chats;
    std::vector<app::shell::VoiceLine> said;
};

}  // namespace pm::test
