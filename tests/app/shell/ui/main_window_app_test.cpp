#include "app/shell/ui/main_window_app.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

#include "app/auth/auth_fixture.h"
#include "app/auth/identity.h"
#include "app/chat/chat_controller.h"
#include "app/i18n/locale_settings.h"
#include "app/screens/sign_in_screen.h"
#include "app/screens/username_screen.h"
#include "app/shell/consent.h"
#include "app/shell/trader_prefs.h"
#include "app/shell/ui/sign_in_buttons.h"
#include "app/shell/update_gate.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/account_feed_fixture.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/workspace.h"
#include "platform/headless_web_auth.h"
#include "platform/preferences_store.h"

namespace pm::app::shell {
namespace {

using test::drainEvents;
using test::processEventsUntil;
using test::runTask;

class NoticeBoard : public core::ChangeNotifier {};

QCoro::Task<bool> noSignOut() {
    co_return false;
}

// The program's main window as the trader meets it, on the local floor server: the process-wide
// client wired to the floor with the headless browser, the router, identity and services of the
// test around it.
//
// The floor is not open to bots: the process-wide bot controller is made over the client of the
// first test that docks the bot panel, and each test here wires a client of its own.
class MainWindowAppTest : public test::AuthTest {
  protected:
    MainWindowAppTest() : AuthTest(withoutBots()) {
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
            .languageTag = [] { return QStringLiteral("en"); },
            .language = &language_,
            .preferences = preferences_,
            .clock = core::Clock::system(),
            .random = *random});
        // The entry screens' rain spells the floor's symbols.
        terminal::ContractCatalog::setInstance(catalog_.get());
    }
    static floor::FloorOptions withoutBots() {
        floor::FloorOptions options = test::floorOptions();
        options.strategyLaunched = false;
        return options;
    }
    ~MainWindowAppTest() override {
        app_.reset();
        drainEvents();
        terminal::ContractCatalog::setInstance(nullptr);
        std::unique_ptr<auth::ClientWiring> back = auth::takeClientWiringForTests();
        processEventsUntil([&] { return back->sessionRestore().isFinished(); });
        back->client().socket().closeAll();
        router_.reset();
        identity_.reset();
        catalog_.reset();
        back.reset();
        drainEvents();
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

    MainWindowApp& open() {
        auto& wired = auth::clientWiring();
        MainWindowApp::Services services{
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
                    screens::UsernameScreen::Services::over(wired.client(), *identity_,
                                                            [] { return noSignOut(); }),
                    parent);
            },
            .shellOptions =
                [this] {
                    return AppShell::Options{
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
                    };
                },
        };
        app_ = std::make_unique<MainWindowApp>(std::move(services));
        app_->resize(1200, 800);
        app_->show();
        return *app_;
    }

    template <typename T>
    T* find(const char* name) {
        return app_->findChild<T*>(QString::fromLatin1(name));
    }

    std::optional<platform::ScopedPlatformServices> scoped_;
    std::unique_ptr<auth::Identity> identity_;
    std::unique_ptr<Router> router_;
    NoticeBoard language_;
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

TEST_F(MainWindowAppTest, GitHubSignInThenTheNameClaimThenTheFloor) {
    MainWindowApp& window = open();
    EXPECT_EQ(window.screen(), Screen::signIn);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("PloverMint"));
    auto* column = find<SignInColumn>("");
    if (column == nullptr) {
        column = window.findChild<SignInColumn*>();
    }
    ASSERT_NE(column, nullptr);
    column->gitHub()->press();
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::username; },
                                   std::chrono::seconds(10)));
    EXPECT_EQ(router_->path(), QStringLiteral("/username"));
    EXPECT_FALSE(terminal::FloorServices::current().value()) << "no floor before a name";

    auto* claim = window.findChild<screens::UsernameScreen*>();
    ASSERT_NE(claim, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return claim->canContinue(); }))
        << "the suggestion comes first";
    auto* field = find<QLineEdit>("username-field");
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("annie"));
    ASSERT_TRUE(processEventsUntil([&] { return claim->canContinue(); }));
    QTest::mouseClick(find<QPushButton>("username-continue"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::shell; },
                                   std::chrono::seconds(10)));
    EXPECT_EQ(router_->path(), QStringLiteral("/floor"));
    EXPECT_EQ(identity_->name(), QStringLiteral("annie"));
    AppShell* shell = window.shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(qobject_cast<terminal::FloorPage*>(shell->page(kFloorBranch)), nullptr);
    EXPECT_TRUE(terminal::FloorServices::current().value());

    // Signing out leaves the shell: the floor's services go with it.
    runTask(auth::clientWiring().session().updateSignedInUser(std::nullopt));
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::signIn; }));
    EXPECT_FALSE(terminal::FloorServices::current().value());
}

TEST_F(MainWindowAppTest, LookChangesKeepThePageAndUnknownAddressesShowTheErrorPage) {
    MainWindowApp& window = open();
    QWidget* signIn = window.page();
    runTask(appearance_.setTextSize(TextSize::larger));
    drainEvents();
    EXPECT_EQ(window.page(), signIn) << "a new look keeps the page";
    EXPECT_DOUBLE_EQ(window.look().textScale, 1.25);
    EXPECT_DOUBLE_EQ(window.frame()->appliedScale(), 1.25);
    window.resize(800, 800);
    drainEvents();
    EXPECT_DOUBLE_EQ(window.frame()->appliedScale(), 1.25 * 1.1) << "compact windows scale up";
    window.resize(1200, 800);

    auto& wired = auth::clientWiring();
    ASSERT_TRUE(runTask(wired.flows().signInWithGitHub()));
    runTask(wired.client().username.claimUsername(QStringLiteral("annie")));
    runTask(identity_->reload());
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::shell; }));
    router_->go(QStringLiteral("/nowhere"));
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::notFound; }));
    auto* path = find<QLabel>("error-page-path");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text(), QStringLiteral("/nowhere"));
    EXPECT_FALSE(terminal::FloorServices::current().value()) << "the shell went";
    router_->go(QStringLiteral("/floor?symbol=GLD"));
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::shell; }));
    EXPECT_EQ(router_->symbol(), QStringLiteral("GLD"));
}

TEST(AppThemes, OneStylePerThemeAndFontFamily) {
    AppThemes themes;
    const auto& dark = terminal::TerminalTheme::builtInDark();
    const auto& light = terminal::TerminalTheme::builtInLight();
    const auto* first = &themes.themeFor(dark, QStringLiteral("Figtree"));
    EXPECT_EQ(&themes.themeFor(dark, QStringLiteral("Figtree")), first);
    themes.themeFor(light, QStringLiteral("Figtree"));
    themes.themeFor(dark, QStringLiteral("Work Sans"));
    EXPECT_EQ(themes.builds(), 3);
    EXPECT_EQ(&themes.themeFor(dark, QStringLiteral("Figtree")), first);
    EXPECT_EQ(themes.builds(), 3);
}

}  // namespace
}  // namespace pm::app::shell
