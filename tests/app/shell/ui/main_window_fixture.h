#pragma once

// The program's main window as the trader meets it, on the local floor server: the process-wide
// client wired to the floor with the headless browser, the router, identity and services of the
// test around it. The catalog names things in catalogLanguage (English until a test changes it
// and notifies language_).
//
// The floor is not open to bots: the process-wide bot controller is made over the client of the
// first test that docks the bot panel, and each test here wires a client of its own.

#include <gtest/gtest.h>

#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "api/client.h"
#include "app/auth/auth_fixture.h"
#include "app/auth/identity.h"
#include "app/chat/chat_controller.h"
#include "app/i18n/locale_settings.h"
#include "app/screens/sign_in_screen.h"
#include "app/screens/username_screen.h"
#include "app/settings/consent.h"
#include "app/settings/trader_prefs.h"
#include "app/settings/update_gate.h"
#include "app/shell/ui/app_shell.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/shell/ui/main_window_app.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/account_feed_fixture.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_state.h"
#include "platform/animation_setting.h"
#include "platform/headless_web_auth.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"
#include "support/test_parts.h"

namespace pm::app::shell {

namespace main_window_fixture {

class NoticeBoard : public core::ChangeNotifier {
  public:
    void notify() { notifyListeners(); }
};

inline QCoro::Task<bool> noSignOut() {
    co_return false;
}

}  // namespace main_window_fixture

class MainWindowOnTheFloor : public test::AuthTest {
  protected:
    // Whether this test may open the screens that bind process-wide services to the client
    // (the settings' e-mail and push sections): those keep the first client they meet, so only
    // one test per process may. CTest runs each such test in a process of its own (where a part
    // of a shared program is one CTest test, the test is among the part's ALONE ones); in a
    // part's run a second one fails, since it would be skipped every time, and run by hand it is
    // skipped.
    static bool claimProcessServices() {
        static bool claimed = false;
        if (!std::exchange(claimed, true)) {
            return true;
        }
        if (test::runsAPart()) {
            ADD_FAILURE() << "another test of this process has opened the settings: list this "
                             "test among its part's ALONE tests (its folder's CMakeLists.txt)";
        }
        return false;
    }

    explicit MainWindowOnTheFloor(floor::FloorOptions options = withoutBots())
        : AuthTest(std::move(options)) {
        platform->webAuth = std::make_unique<platform::HeadlessWebAuthSession>();
        wire();
        auth::installClientWiring(std::move(wiring));
        scoped_.emplace(std::move(platform));
        auto& wired = auth::clientWiring();
        identity_ = std::make_unique<auth::Identity>(auth::Identity::Dependencies{
            .handle = [&wired] { return wired.client().exchange.handle(); },
            .session = wired.session()});
        router_ = std::make_unique<Router>(
            Router::Dependencies{.auth = wired.session().authInfo(), .identity = *identity_});
        catalog_ = std::make_unique<terminal::ContractCatalog>(terminal::ContractCatalog::Services{
            .fetch = terminal::ContractCatalog::fetchFrom(wired.client()),
            .languageTag = [this] { return catalogLanguage; },
            .language = &language_,
            .preferences = preferences_,
            .clock = core::Clock::system(),
            .random = *random});
        // The entry screens' rain spells the floor's symbols.
        terminal::ContractCatalog::setInstance(catalog_.get());
    }
    // The floor's sign-in approves annie, whose GitHub handle is her floor name.
    static floor::FloorOptions withoutBots() {
        floor::FloorOptions options = test::floorOptions();
        options.strategyLaunched = false;
        options.approveAs = QStringLiteral("annie");
        return options;
    }
    // Another trader holds the name "annie", so that her GitHub sign-in meets the name step.
    void takeAnniesHandle() {
        floor::Trader& other =
            server.state().auth.traderFor("google", "annie", "annie@google.local");
        server.state().traderIdentity.claim(other, QStringLiteral("annie"));
    }
    ~MainWindowOnTheFloor() override {
        app_.reset();
        test::drainEvents();
        terminal::ContractCatalog::setInstance(nullptr);
        std::unique_ptr<auth::ClientWiring> back = auth::takeClientWiringForTests();
        test::processEventsUntil([&] { return back->sessionRestore().isFinished(); });
        back->client().socket().closeAll();
        router_.reset();
        identity_.reset();
        catalog_.reset();
        back.reset();
        test::drainEvents();
        scoped_.reset();
    }

    FloorHostState::Services floorServices() {
        auto& wired = auth::clientWiring();
        const terminal::SignInState signIn{.signingOut = &wired.signingOut(),
                                           .session = &wired.session()};
        return {
            .makeFeed =
                [this, signIn, &wired] {
                    return std::make_unique<terminal::AccountFeed>(
                        terminal::AccountFeed::servicesOf(wired.client(), feedPrefs_, *catalog_,
                                                          signIn, core::Clock::system(), *random));
                },
            .makeDesk =
                [this, signIn](terminal::AccountFeed& feed, QString symbol) {
                    return std::make_unique<terminal::SymbolDesk>(
                        terminal::SymbolDesk::Services{.feed = feed,
                                                       .floorStream = {},
                                                       .signIn = signIn,
                                                       .clock = core::Clock::system(),
                                                       .random = *random,
                                                       .chartStore = nullptr},
                        std::move(symbol));
                },
            .makeChat = [] { return std::make_unique<chat::ChatController>(); },
            .navigate = [this](const QString& address) { router_->go(address); },
            .push = nullptr,
            .say = [](VoiceLine) {},
            .strategy = {},
        };
    }

    // The main window shown; `adjust` may change the shell's options first.
    MainWindowApp& open(std::function<void(AppShell::Options&)> adjust = {}) {
        app_ = std::make_unique<MainWindowApp>(mainWindowServices(std::move(adjust)));
        app_->resize(1200, 800);
        app_->show();
        return *app_;
    }

    // The main window's services over the test's router, appearance and floor.
    MainWindowApp::Services mainWindowServices(std::function<void(AppShell::Options&)> adjust) {
        auto& wired = auth::clientWiring();
        return MainWindowApp::Services{
            .router = router_.get(),
            .appearance = &appearance_,
            .locales = &i18n::LocaleSettings::instance(),
            .gate = &gate_,
            .launcher = scoped_->services().urlLauncher.get(),
            .analytics = &analytics_,
            .entryScreen = [this, &wired](Screen screen, QWidget* parent) -> QWidget* {
                if (screen == Screen::signIn) {
                    return new screens::SignInScreen(new QWidget(), parent);
                }
                return new screens::UsernameScreen(
                    screens::UsernameScreen::Services::over(
                        wired.client(), *identity_,
                        [] { return main_window_fixture::noSignOut(); }),
                    parent);
            },
            .shellOptions =
                [this, adjust] {
                    AppShell::Options options{
                        .services = floorServices(),
                        .identity = identity_.get(),
                        .appearance = &appearance_,
                        .prefs = &prefs_,
                        .pages = {},
                        .bar = {.identity = identity_.get(),
                                .assets = nullptr,
                                .accountButton =
                                    [](std::function<void()>, QWidget* parent) {
                                        return new QPushButton(QStringLiteral("account"), parent);
                                    }},
                        .askForPush = [](QWidget*, const terminal::FloorAlert&) {},
                        .animations = &animations_,
                    };
                    if (adjust) {
                        adjust(options);
                    }
                    return options;
                },
            // Theme changes fade in as the phone animates.
            .animations = &animations_,
        };
    }

    template <typename T>
    T* find(const char* name) {
        return app_->findChild<T*>(QString::fromLatin1(name));
    }

    FloorHostState& host() const { return app_->shell()->floorHost()->state(); }

    // Steps the floor's market until `done` holds (at most 400 steps; then what the last steps
    // sent still gets the time a busy machine takes to bring it).
    bool stepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 400; ++i) {
            server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
            if (test::processEventsUntil(done, std::chrono::milliseconds(25))) {
                return true;
            }
        }
        return test::processEventsUntil(done, std::chrono::seconds(10));
    }

    // A position in CLD with its take-profit leg, a working limit order and a closed trade, so
    // that the ticket, the account pane's tables and the chart's objects have figures to show.
    void placeTheTrades() {
        auto& exchange = auth::clientWiring().client().exchange;
        const double last = host().desk().last();
        const auto place = [&](const char* side, const char* kind, std::int64_t qty,
                               std::optional<double> price, std::optional<double> takeProfit) {
            test::runTask(
                exchange.place(api::ExchangePlaceRequest{.symbol = QStringLiteral("CLD"),
                                                         .side = QString::fromLatin1(side),
                                                         .kind = QString::fromLatin1(kind),
                                                         .qty = qty,
                                                         .price = price,
                                                         .takeProfit = takeProfit}));
        };
        place("buy", "market", 3, std::nullopt, last * 3);
        place("sell", "market", 1, std::nullopt, std::nullopt);
        place("buy", "limit", 1, last / 2, std::nullopt);
        ASSERT_TRUE(stepUntil([&] {
            const auto state = host().feed().account.value();
            return state && state->orders.size() >= 2 && host().feed().positionFor("CLD");
        }));
    }

    // The open window at `size`, signed in through GitHub as annie, until the floor shows her
    // account and the shown contract's last price; `settle` lets the first screen load.
    void signInAsAnnie(QSize size, const std::function<void()>& settle) {
        app_->resize(size);
        settle();
        auto& wired = auth::clientWiring();
        ASSERT_TRUE(test::runTask(wired.flows().signInWithGitHub()));
        test::runTask(identity_->reload());
        ASSERT_TRUE(test::processEventsUntil([&] { return app_->screen() == Screen::shell; }));
        FloorHostState& floor = host();
        ASSERT_TRUE(stepUntil([&] {
            return floor.feed().account.value() != nullptr && floor.desk().contract() &&
                   floor.desk().last() > 0;
        }));
    }

    std::optional<platform::ScopedPlatformServices> scoped_;
    std::unique_ptr<auth::Identity> identity_;
    std::unique_ptr<Router> router_;
    main_window_fixture::NoticeBoard language_;
    // Whether the phone layout animates; a test may turn it off.
    platform::FakeAnimationSetting animations_{true};
    QString catalogLanguage = QStringLiteral("en");
    platform::InMemoryPreferencesStore preferences_;
    std::unique_ptr<terminal::ContractCatalog> catalog_;
    test::FakePrefs feedPrefs_;
    TraderPrefs prefs_{
        {.fetch = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
         .save = [](QString) -> QCoro::Task<void> { co_return; }}};
    platform::InMemoryPreferencesStore appearanceStore_;
    Appearance appearance_{{.preferences = appearanceStore_}};
    platform::FakeAppLifecycle lifecycle_;
    UpdateGate gate_{UpdateGate::Services{.webUrl = server.url(),
                                          .channel = QStringLiteral("linux-deb"),
                                          .buildNumber = [] { return std::optional<int>(1); },
                                          .lifecycle = lifecycle_,
                                          .timers = core::Clock::system()}};
    platform::InMemoryPreferencesStore consentStore_;
    Analytics analytics_{Analytics::Services{.preferences = consentStore_,
                                             .setUp = [](bool) -> QCoro::Task<void> { co_return; },
                                             .apply = [](bool) -> QCoro::Task<void> { co_return; },
                                             .capture = [](const QString&, const QVariantMap&) {}}};
    std::unique_ptr<MainWindowApp> app_;
};

}  // namespace pm::app::shell
