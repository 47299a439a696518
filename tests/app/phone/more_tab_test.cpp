// The More tab in the phone shell on the local floor: its rows, the section pages over the list,
// back navigation, the bot page behind strategy access, and sign-out.
#include "app/phone/more_tab.h"
#include "app/terminal/ui/ticket/ticket_controls.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QStackedWidget>

#include "app/auth/account_actions.h"
#include "app/auth/assistant_chats.h"
#include "app/phone/home_tab.h"
#include "app/screens/leaderboard/leaderboard_screen.h"
#include "app/shell/ui/account_dialogs.h"
#include "app/strategy/ui/bot_phone_page.h"
#include "app/strategy/ui/first_visit.h"
#include "phone_fixture.h"
#include "support/run_task.h"

namespace more_tab_test {

using namespace pm;
using namespace pm::app::phone;
using pm::test::drainEvents;
using pm::test::processEventsUntil;
using pm::test::runTask;

// A table over shownMoreSection(): the stored section passes through unchanged except for the bot
// without access, which becomes none. Ranks without access stays Ranks, so access touches no
// section but the bot here.
TEST(ShownMoreSection, TheBotCountsAsNoneWithoutStrategyAccess) {
    struct Case {
        std::optional<MoreSection> stored;
        bool strategy;
        std::optional<MoreSection> shown;
    } cases[] = {
        {std::nullopt, true, std::nullopt},
        {MoreSection::ranks, false, MoreSection::ranks},
        {MoreSection::bot, false, std::nullopt},
        {MoreSection::bot, true, MoreSection::bot},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownMoreSection(c.stored, c.strategy), c.shown);
    }
}

// Works on the shell's own More tab. Tests that need other services or identities build their own
// tab or identity block instead.
class MoreTabTest : public test::PhoneOnTheFloor {
  protected:
    MoreTab* openMore() {
        phone()->showTab(PhoneTab::more);
        // Drained so that the rows have their final sizes and visibility before a test reads them.
        drainEvents();
        return moreTab();
    }
    // Looks the row up at each call, and the callers use the rows' keys, which do not change with
    // the language as their texts do.
    MoreRow* row(const char* key) { return moreTab()->list()->row(QString::fromLatin1(key)); }
};

TEST_F(MoreTabTest, TheBotRowAndPageFollowStrategyAccess) {
    makeShell(800);
    MoreTab* more = openMore();
    ASSERT_NE(more, nullptr);
    // The row exists even without access and is merely hidden, so the same key finds it before and
    // after the launch.
    EXPECT_TRUE(row("more-bot")->isHidden()) << "no access, no Bot row";
    for (const char* key :
         {"more-ranks", "more-settings", "more-terms", "more-privacy", "more-sign-out"}) {
        ASSERT_NE(row(key), nullptr) << key;
        EXPECT_GE(row(key)->height(), MoreRow::kMinHeight) << key;
    }
    EXPECT_EQ(row("more-ranks")->text(), QStringLiteral("Ranks"));
    EXPECT_EQ(row("more-terms")->trailingGlyph(), 57529);
    EXPECT_EQ(row("more-sign-out")->trailingGlyph(), std::nullopt);
    EXPECT_EQ(row("more-settings")->trailingGlyph(), 57455);

    phone()->showMore(MoreSection::bot);
    // The request is remembered although it cannot be shown. That is what lets the page open later
    // without a second request.
    EXPECT_EQ(more->storedSection(), MoreSection::bot);
    EXPECT_EQ(more->page(), nullptr) << "a bot request shows the list";

    // The administrators launch the feature on the floor; the identity reloads.
    server.state().strategy.setLaunched(true, QStringLiteral("admin"),
                                        server.clock().nowMilliseconds());
    // The launch changes only the server's state; the client learns of it when the identity is
    // loaded again.
    runTask(identity.reload());
    drainEvents();
    ASSERT_TRUE(identity.strategyAvailable());
    EXPECT_FALSE(row("more-bot")->isHidden());
    ASSERT_NE(more->page(), nullptr) << "the stored request opens once allowed";
    EXPECT_EQ(more->page()->section(), MoreSection::bot);
    EXPECT_EQ(more->page()->title()->text(), QStringLiteral("Bot"));
    auto* bot = qobject_cast<app::strategy::BotPhonePage*>(more->page()->body());
    ASSERT_NE(bot, nullptr) << "the phone's own bot page";
    // The bot page first has to find out that there is no bot, so its first-visit view is awaited
    // rather than expected at once.
    ASSERT_TRUE(processEventsUntil([&] { return bot->shown() == bot->firstVisit(); }))
        << "no bot yet: the starters";
}

TEST_F(MoreTabTest, SectionsReplaceEachOtherAndBackClosesOnlyWhileShown) {
    makeShell(800);
    phone()->showMore(MoreSection::ranks);
    MoreTab* more = moreTab();
    ASSERT_NE(more, nullptr);
    ASSERT_NE(more->page(), nullptr);
    EXPECT_EQ(more->page()->title()->text(), QStringLiteral("Ranks"));
    auto* board = qobject_cast<app::screens::LeaderboardScreen*>(more->page()->body());
    ASSERT_NE(board, nullptr);
    // isVisibleTo() asks about the title within its own board, whether or not the board is on
    // screen at this moment.
    EXPECT_EQ(board->title()->isVisibleTo(board), false) << "no header of its own";

    // Back keys reach More only while it shows.
    phone()->showTab(PhoneTab::home);
    // Home gets the key while the Ranks page is still open on the hidden More tab; that page must
    // survive.
    QTest::keyClick(phone()->page(PhoneTab::home), Qt::Key_Escape);
    EXPECT_NE(more->page(), nullptr);
    phone()->showTab(PhoneTab::more);
    drainEvents();
    QTest::keyClick(more, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(more->page(), nullptr) << "Alt+Left closes the page";
    // Closing clears the stored section too, so the page does not come back by itself the next
    // time the tab is shown.
    EXPECT_EQ(more->storedSection(), std::nullopt);

    QTest::mouseClick(row("more-ranks"), Qt::LeftButton);
    ASSERT_NE(more->page(), nullptr);
    QTest::mouseClick(more->page()->backButton(), Qt::LeftButton);
    EXPECT_EQ(more->page(), nullptr) << "the app bar's back";

    row("more-ranks")->setFocus();
    QTest::keyClick(row("more-ranks"), Qt::Key_Return);
    ASSERT_NE(more->page(), nullptr) << "Enter opens as a tap";
    QTest::keyClick(more->page(), Qt::Key_Escape);
    EXPECT_EQ(more->page(), nullptr);

    // A drag from the start edge past a third of the width.
    QTest::mouseClick(row("more-ranks"), Qt::LeftButton);
    ASSERT_NE(more->page(), nullptr);
    drainEvents();
    QWidget* edge = more->page()->findChild<QWidget*>(QStringLiteral("more-back-edge"));
    ASSERT_NE(edge, nullptr);
    const int width = more->page()->width();
    QTest::mousePress(edge, Qt::LeftButton, {}, QPoint(5, 200));
    // There are no moves in between, so the distance is judged from press and release. On a page
    // 390 wide, a third is 130: this drag covers 78 - 5 = 73 and stays, while the next covers 195
    // - 5 = 190 and goes back.
    QTest::mouseRelease(edge, Qt::LeftButton, {}, QPoint(width / 5, 200));
    drainEvents();
    EXPECT_NE(more->page(), nullptr) << "a short drag stays";
    QTest::mousePress(edge, Qt::LeftButton, {}, QPoint(5, 200));
    QTest::mouseRelease(edge, Qt::LeftButton, {}, QPoint(width / 2, 200));
    drainEvents();
    EXPECT_EQ(more->page(), nullptr) << "past a third: back";

    // The direction changed while a page shows (a change of language): the start edge is the
    // right one, and the drag runs leftwards.
    QTest::mouseClick(row("more-ranks"), Qt::LeftButton);
    ASSERT_NE(more->page(), nullptr);
    drainEvents();
    // Each opening has a page of its own, so the edge is looked up again; the earlier pointer
    // belonged to the page just closed.
    edge = more->page()->findChild<QWidget*>(QStringLiteral("more-back-edge"));
    ASSERT_NE(edge, nullptr);
    // Set on the window, from which the open page inherits it, so the edge has to move without
    // being rebuilt.
    window.setLayoutDirection(Qt::RightToLeft);
    // QRect::right() is the last column inside the rectangle, hence the 1: on a page 390 wide, an
    // edge flush with the right side ends at 389.
    EXPECT_EQ(edge->geometry().right(), more->page()->width() - 1) << "the edge changed sides";
    // Positions are in the edge's own coordinates, so the release is at a negative x. With an edge
    // 20 wide on a page of 390, the press is at 15 and the release at -180: 195 leftwards, past
    // the third of 130.
    const int start = edge->width() - 5;
    QTest::mousePress(edge, Qt::LeftButton, {}, QPoint(start, 200));
    QTest::mouseRelease(edge, Qt::LeftButton, {}, QPoint(start - width / 2, 200));
    drainEvents();
    EXPECT_EQ(more->page(), nullptr) << "past a third leftwards: back";
    window.setLayoutDirection(Qt::LeftToRight);
}

TEST_F(MoreTabTest, TheIdentityBlockNamesTheTraderAndSignOutAsksFirst) {
    makeShell(800);
    MoreTab* more = openMore();
    ASSERT_NE(more, nullptr);
    // The accessible name carries the full handle, while the visible text may be shortened to fit,
    // so the two are checked separately.
    EXPECT_EQ(more->list()->identityBlock()->nameLabel()->accessibleName(),
              QStringLiteral("@annie"));
    EXPECT_EQ(more->list()->identityBlock()->providerLabel()->text(), identity.signedInWith());
    // Cut only where the width it gets does not hold it: here it shows whole.
    EXPECT_EQ(more->list()->identityBlock()->nameLabel()->text(), QStringLiteral("@annie"));

    // Right to left the handle stands beside the avatar, at the right, as the line below it.
    QLabel* name = more->list()->identityBlock()->nameLabel();
    const auto side = [](const QLabel* label) {
        // Qt mirrors AlignLeft and AlignRight in a right-to-left layout unless AlignAbsolute is
        // set. Keeping that bit in the comparison makes the result name the side really used.
        return label->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
    };
    EXPECT_EQ(side(name), Qt::AlignLeft | Qt::AlignAbsolute);
    window.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(side(name), Qt::AlignRight | Qt::AlignAbsolute);
    EXPECT_EQ(side(more->list()->identityBlock()->providerLabel()),
              Qt::AlignRight | Qt::AlignAbsolute);
    window.setLayoutDirection(Qt::LeftToRight);
}

// Gives AccountActions a chat service whose deletions finish at once without doing anything, so
// sign-out never waits on chats.
class QuietChats final : public app::auth::AssistantChats {
  public:
    QCoro::Task<void> deleteSignedIn() override { co_return; }
    QCoro::Task<void> deleteKept(QString, QUuid) override { co_return; }
    void followAuth() override {}
};

TEST_F(MoreTabTest, AConfirmedSignOutSignsTheDeviceOutAndTheRouteLeaves) {
    makeShell(800);
    QuietChats chats;
    app::auth::AccountActions actions{{.client = client,
                                       .session = manager,
                                       .signingOut = signingOut,
                                       .chats = &chats,
                                       .push = push,
                                       .flushPreferences = {}}};
    // The tab is built here because its dialogs need the actions above. It is a child of the
    // window, where the sign-out dialog is looked for later.
    auto* more = new MoreTab(
        {.identity = &identity, .dialogs = {.actions = &actions, .identity = &identity}}, &window);
    more->setGeometry(0, 0, 390, 700);
    more->show();
    drainEvents();
    MoreRow* signOut = more->list()->row(QStringLiteral("more-sign-out"));
    ASSERT_NE(signOut, nullptr);
    EXPECT_EQ(signOut->text(), QStringLiteral("Sign out"));
    QTest::mouseClick(signOut, Qt::LeftButton);
    app::shell::SignOutDialog* dialog = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (auto* each : window.findChildren<app::shell::SignOutDialog*>()) {
            // Only a dialog on screen counts, since one may already exist in the window while
            // hidden.
            if (each->isVisible()) {
                dialog = each;
            }
        }
        return dialog != nullptr;
    }));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Sign-out runs on after the click: the session is emptied first in this check, then the route
    // is awaited on its own, as the two need not change in the same turn of the event loop.
    ASSERT_TRUE(processEventsUntil([&] { return !manager.current().has_value(); }))
        << "the device is signed out";
    ASSERT_TRUE(processEventsUntil([&] { return router.path() == QStringLiteral("/"); }));
    // The window would keep the tab beyond the end of the test, while the actions and chats it
    // uses are locals, so it is deleted before they go.
    delete more;
}

TEST_F(MoreTabTest, ATraderWithoutANameIsSignedIn) {
    makeShell(800);
    // The answer arrives but carries no name, so the identity has finished loading and still has
    // none.
    app::auth::Identity nameless{
        {.handle = []() -> QCoro::Task<api::TraderNameWire> { co_return api::TraderNameWire{}; },
         .session = manager}};
    runTask(nameless.reload());
    ASSERT_FALSE(nameless.name());
    MoreIdentity block(nameless, &window);
    EXPECT_EQ(block.nameLabel()->accessibleName(), QStringLiteral("Signed in"));

    // An empty name is no name either: no lone "@".
    app::auth::Identity empty{{.handle = []() -> QCoro::Task<api::TraderNameWire> {
                                   co_return api::TraderNameWire{.name = QString()};
                               },
                               .session = manager}};
    runTask(empty.reload());
    // The name is present but empty here, unlike the missing one above. Checking only whether a
    // name exists would produce a bare "@".
    ASSERT_EQ(empty.name(), std::optional<QString>(QString()));
    MoreIdentity emptyBlock(empty, &window);
    EXPECT_EQ(emptyBlock.nameLabel()->accessibleName(), QStringLiteral("Signed in"));
    EXPECT_EQ(emptyBlock.nameLabel()->text(), QStringLiteral("Signed in"));
}

TEST(MoreTabAlone, SignedInWithoutANameAndTheChevronFlipsRightToLeft) {
    // Needs neither shell nor floor: a row without a parent takes its direction from the
    // application until one is set on it.
    MoreRow row(QStringLiteral("more-ranks"), 58227, std::nullopt, nullptr);
    EXPECT_EQ(row.trailingGlyph(), 57455);
    row.setLayoutDirection(Qt::RightToLeft);
    // The glyph follows the direction of a row that already exists, so changing the language needs
    // no new rows.
    EXPECT_EQ(row.trailingGlyph(), 57454) << "the chevron points to the end of the reading";
}

}  // namespace more_tab_test
