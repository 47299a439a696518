/*
 * Drives the main window against the local floor server through sign-in, the name step, look
 * changes and an unknown address, and checks that built themes are reused. The window tests act
 * through a button, the router, the session or the appearance, then run the event loop until
 * window.screen() reports the expected screen, because replies from the floor arrive
 * asynchronously. FloorServices::current() tells whether a floor exists: it must be set while the
 * shell shows and empty on the other screens where it is checked.
 */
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
#include "app/settings/consent.h"
#include "app/settings/trader_prefs.h"
#include "app/settings/update_gate.h"
#include "app/shell/ui/sign_in_buttons.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/account_feed_fixture.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/theme_fade.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/workspace.h"
#include "main_window_fixture.h"
#include "platform/headless_web_auth.h"
#include "platform/preferences_store.h"

namespace pm::app::shell {
namespace {

using test::drainEvents;
using test::processEventsUntil;
using test::runTask;

using MainWindowAppTest = MainWindowOnTheFloor;

// The fixture's server approves the sign-in as annie, and nobody else holds that name here, so she
// gets it without a claim.
TEST_F(MainWindowAppTest, AGitHubSignInWithAFreeHandleGoesStraightToTheFloor) {
    MainWindowApp& window = open();
    auto* column = window.findChild<SignInColumn*>();
    ASSERT_NE(column, nullptr);
    column->gitHub()->press();
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::shell; },
                                   std::chrono::seconds(10)));
    EXPECT_EQ(router_->path(), QStringLiteral("/floor"));
    EXPECT_EQ(identity_->name(), QStringLiteral("annie"));
    EXPECT_TRUE(identity_->github());
    EXPECT_EQ(window.findChild<screens::UsernameScreen*>(), nullptr) << "no name step";
}

TEST_F(MainWindowAppTest, GitHubSignInWithATakenHandleThenTheNameClaimThenTheFloor) {
    // The name has to be taken on the server before the sign-in, otherwise annie would get it and
    // the name step would not appear.
    takeAnniesHandle();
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
    // Typing starts only after the suggestion is in, so that a late one cannot mix with the typed
    // name.
    ASSERT_TRUE(processEventsUntil([&] { return claim->canContinue(); }))
        << "the suggestion comes first";
    auto* field = find<QLineEdit>("username-field");
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("annie_lee"));
    // The typed name replaces the accepted suggestion, so the screen has to accept again before
    // the click.
    ASSERT_TRUE(processEventsUntil([&] { return claim->canContinue(); }));
    QTest::mouseClick(find<QPushButton>("username-continue"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::shell; },
                                   std::chrono::seconds(10)));
    EXPECT_EQ(router_->path(), QStringLiteral("/floor"));
    EXPECT_EQ(identity_->name(), QStringLiteral("annie_lee"));
    AppShell* shell = window.shell();
    ASSERT_NE(shell, nullptr);
    // qobject_cast gives null for a missing page and for one of another type, so this covers both.
    EXPECT_NE(qobject_cast<terminal::FloorPage*>(shell->page(kFloorBranch)), nullptr);
    EXPECT_TRUE(terminal::FloorServices::current().value());

    // Signing out leaves the shell: the floor's services go with it.
    runTask(auth::clientWiring().session().updateSignedInUser(std::nullopt));
    // The router is built over the session's authInfo, so clearing the user brings back the
    // sign-in screen without any call to go().
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::signIn; }));
    EXPECT_FALSE(terminal::FloorServices::current().value());
}

TEST_F(MainWindowAppTest, LookChangesKeepThePageAndUnknownAddressesShowTheErrorPage) {
    MainWindowApp& window = open();
    // Kept to compare after each look change: the same pointer means the page was restyled in
    // place, not rebuilt.
    QWidget* signIn = window.page();
    runTask(appearance_.setTextSize(TextSize::larger));
    drainEvents();
    EXPECT_EQ(window.page(), signIn) << "a new look keeps the page";
    EXPECT_DOUBLE_EQ(window.look().textScale, 1.25);
    EXPECT_DOUBLE_EQ(window.frame()->appliedScale(), 1.25);
    window.resize(800, 800);
    drainEvents();
    // The chosen text scale and the compact factor multiply: 1.25 at 1200 wide becomes 1.375 at
    // 800.
    EXPECT_DOUBLE_EQ(window.frame()->appliedScale(), 1.25 * 1.1) << "compact windows scale up";
    window.resize(1200, 800);
    // A new theme fades in over the window, where the desktop lets views animate.
    runTask(appearance_.setMode(ThemeMode::light));
    // Looked up right after the change, since the fade is gone once it ends; the wait below covers
    // that end.
    EXPECT_NE(terminal::ThemeFade::of(window), nullptr);
    EXPECT_EQ(window.page(), signIn);
    ASSERT_TRUE(processEventsUntil([&] { return terminal::ThemeFade::of(window) == nullptr; }));
    // The window holds a pointer to this same setting, so the switch applies without reopening it.
    animations_.set(false);
    runTask(appearance_.setMode(ThemeMode::dark));
    EXPECT_EQ(terminal::ThemeFade::of(window), nullptr) << "at once without animations";

    auto& wired = auth::clientWiring();
    ASSERT_TRUE(runTask(wired.flows().signInWithGitHub()));
    // The router also reads the identity, so it is reloaded by hand here to pick up annie's handle
    // after the direct sign-in.
    runTask(identity_->reload());
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::shell; }));
    // An unknown address replaces the whole shell although annie stays signed in, so the floor's
    // services end here as they do at sign-out.
    router_->go(QStringLiteral("/nowhere"));
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::notFound; }));
    auto* path = find<QLabel>("error-page-path");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text(), QStringLiteral("/nowhere"));
    EXPECT_FALSE(terminal::FloorServices::current().value()) << "the shell went";
    // A known address leads back from the error page to a shell, and the router takes the symbol
    // from the query.
    router_->go(QStringLiteral("/floor?symbol=GLD"));
    ASSERT_TRUE(processEventsUntil([&] { return window.screen() == Screen::shell; }));
    EXPECT_EQ(router_->symbol(), QStringLiteral("GLD"));
}

// Themes are kept per pair of theme and font family. Of the five calls, dark with Figtree, light
// with Figtree and dark with Work Sans each build once, and the two repeats of the first pair
// build nothing, so the count stays at 3.
TEST(AppThemes, OneStylePerThemeAndFontFamily) {
    AppThemes themes;
    const auto& dark = terminal::TerminalTheme::builtInDark();
    const auto& light = terminal::TerminalTheme::builtInLight();
    // The address is compared, not the content, to tell reuse from an equal copy; it must also
    // still hold after other pairs are added.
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
