/*
 * Checks the avatar, the account button with its menu, and the dialog that asks for a typed word
 * before an account is deleted. Avatar and menu tests take names and pictures from a test server,
 * and judge the drawing by rendering widgets into images and reading single pixels, or by
 * measuring where the text was set. The dialog tests use no server: the fixture hands in its own
 * deletion, which stays suspended until the test completes it, so the busy state can be examined
 * at leisure. Clicks run their handlers at once, but closing and deleting widgets may need a drain
 * of the event queue before it can be seen.
 */
#include "app/shell/ui/account_menu.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/auth/identity.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/avatar_images.h"
#include "app/terminal/ui/window_context.h"
#include "support/http_test_server.h"
#include "support/layout_probe.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"

namespace pm::app::shell {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::runTask;

// The colours all differ, so a sampled pixel tells which part of the look was painted there.
const AccountLook kLook{.tile = QColor(0x33, 0x44, 0x55),
                        .letter = QColor(0xEE, 0xEE, 0xEE),
                        .text = QColor(0xDD, 0xDD, 0xDD),
                        .textSoft = QColor(0x99, 0x99, 0x99),
                        .surface = QColor(0x22, 0x22, 0x28),
                        .border = QColor(0x44, 0x44, 0x4C),
                        .down = QColor(0xE0, 0x40, 0x40),
                        .ink = false,
                        .mediumRadius = 8};

// Encodes a picture of one flat colour in memory. Being flat, it shows the same colour at its
// centre whatever size it is scaled to.
QByteArray pngOf(const QColor& colour) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Draws without the window background, on a transparent ground, so pixels the widget leaves alone
// keep alpha 0. The rounded corners are checked by that.
QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// All avatars of a test share one AvatarImages, which makes its fetch count and its cache
// observable across widgets.
class AvatarTest : public ::testing::Test {
  protected:
    HandleAvatar::Options options() {
        return {.images = &images, .avatarHost = server.url("/"), .look = kLook};
    }

    test::HttpTestServer server;
    AvatarImages images;
};

TEST_F(AvatarTest, LettersAndAddresses) {
    // No handle and an empty handle both give the question mark.
    EXPECT_EQ(avatarLetter(std::nullopt), "?");
    EXPECT_EQ(avatarLetter(QString()), "?");
    EXPECT_EQ(avatarLetter(QStringLiteral("ann")), "A");
    EXPECT_EQ(avatarLetter(QStringLiteral("ÿves")), "Ÿ");
    // These four UTF-8 bytes become two UTF-16 units, a surrogate pair. Taking the first QChar
    // alone would leave half a character.
    EXPECT_EQ(avatarLetter(QString::fromUtf8("\xF0\x9D\x90\x80x")),
              QString::fromUtf8("\xF0\x9D\x90\x80"))
        << "a character outside the basic plane stays whole";

    const QUrl host(QStringLiteral("https://avatars.example.org/"));
    // With the GitHub flag the address is built from the handle and the given picture is ignored.
    // The handle is encoded as one path segment: the space becomes %20 and the slash %2F, so a
    // slash cannot add a path level.
    EXPECT_EQ(
        avatarAddress(QStringLiteral("ann lee/x"), true, QStringLiteral("https://x/y.png"), host),
        QUrl(QStringLiteral("https://avatars.example.org/ann%20lee%2Fx?s=96")));
    // An empty handle with the flag set gives no address at all; it does not fall back to the
    // given picture.
    EXPECT_EQ(avatarAddress(QString(), true, QStringLiteral("https://x/y.png"), host),
              std::nullopt);
    EXPECT_EQ(avatarAddress(QStringLiteral("ann"), false, QStringLiteral("https://x/y.png"), host),
              QUrl(QStringLiteral("https://x/y.png")));
    EXPECT_EQ(avatarAddress(QStringLiteral("ann"), false, std::nullopt, host), std::nullopt);
}

TEST_F(AvatarTest, AGitHubFlagWithoutHandleShowsAQuestionMarkAndFetchesNothing) {
    HandleAvatar avatar(QString(), true, QStringLiteral("https://example.org/a.png"), 40,
                        options());
    EXPECT_EQ(avatar.letter(), "?");
    EXPECT_FALSE(avatar.address().has_value());
    // Leaves time for a fetch to show up, since the checks below expect none.
    test::SignedInClient::idle(50ms);
    EXPECT_EQ(images.fetches(), 0);
    EXPECT_TRUE(server.requests().isEmpty());
    const QImage shown = render(avatar);
    // The point lies at the middle of the top edge, above the letter and away from the corners.
    // The radius is 0.22 * 40 = 8.8, so the corner pixel (0, 0) falls outside the rounded tile.
    EXPECT_EQ(shown.pixelColor(20, 4), kLook.tile) << "the letter tile";
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0) << "rounded at 0.22 of the size";
    EXPECT_DOUBLE_EQ(avatar.radius(), 0.22 * 40);
}

TEST_F(AvatarTest, AGitHubHandleFetchesItsPictureOnce) {
    // The route is given without the query; the request checked below still carries s=96.
    server.route("/ann%20lee", HttpReply::ok(pngOf(Qt::red)));
    HandleAvatar avatar(QStringLiteral("ann lee"), true, std::nullopt, 34, options());
    EXPECT_EQ(avatar.address(), server.url("/ann%20lee?s=96"));
    ASSERT_TRUE(test::processEventsUntil([&] { return avatar.showsPicture(); }));
    EXPECT_EQ(server.requests().front().path, "/ann%20lee?s=96");
    EXPECT_EQ(render(avatar).pixelColor(17, 17), QColor(Qt::red));

    // No events are processed between construction and the check, so the picture must be there
    // from the start. The size differs, 20 against 34, but the address does not depend on it, so
    // the cached picture serves both.
    HandleAvatar again(QStringLiteral("ann lee"), true, std::nullopt, 20, options());
    EXPECT_TRUE(again.showsPicture()) << "from the shared cache";
    EXPECT_EQ(images.fetches(), 1);
}

TEST_F(AvatarTest, AFailedOrForbiddenPictureKeepsTheLetterTile) {
    server.route("/notfound", HttpReply::withStatus(404, "Not Found"));
    server.route("/text", HttpReply::ok("<html>not a picture</html>"));
    // One byte above the limit, the smallest body that must be refused. The other two cases fail
    // by status and by content that does not decode.
    server.route("/huge", HttpReply::ok(QByteArray(AvatarImages::kMaxBytes + 1, 'x')));
    for (const char* handle : {"notfound", "text", "huge"}) {
        HandleAvatar avatar(QString::fromUtf8(handle), true, std::nullopt, 34, options());
        const QUrl address = *avatar.address();
        // The avatar has asked for this address already. Loading it again gives the test something
        // to wait on, and the count of 3 at the end shows that the two requests made one fetch.
        const auto loading = images.load(address);
        runTask(loading.task());
        test::drainEvents();
        EXPECT_FALSE(avatar.showsPicture()) << handle;
        EXPECT_EQ(avatar.letter(), QString(QChar(handle[0]).toUpper()));
        EXPECT_EQ(render(avatar).pixelColor(17, 3), kLook.tile) << handle;
    }

    // Plain http off this machine is never fetched.
    EXPECT_FALSE(runTask(images.load(QUrl(QStringLiteral("http://example.org/a.png"))).task()));
    EXPECT_FALSE(runTask(images.load(QUrl(QStringLiteral("file:///etc/passwd"))).task()));
    // One fetch for each of the three handles; the http and file addresses were turned away
    // without being counted.
    EXPECT_EQ(images.fetches(), 3);
}

// Signs in a trader with a GitHub name and loads the identity before a button is built, so the
// button has its handle from the start.
class AccountMenuTest : public ::testing::Test {
  protected:
    AccountMenuTest() {
        answer(api::TraderNameWire{.name = QStringLiteral("ann"), .github = true});
        remote.signIn(test::kTraderA);
        runTask(identity.ensureLoaded());
        window.resize(400, 400);
        window.show();
    }

    // Changes only what the server will say next. An identity that is already loaded needs a
    // reload to see it.
    void answer(const api::TraderNameWire& wire) {
        remote.server.route("/rpc/exchange/handle", HttpReply::ok(wire.writeToBuffer()));
    }

    // Signing out just counts here, so the menu is tested without the sign-out flow behind it.
    AccountButton::Options options() {
        return {.identity = &identity,
                .avatar = {.images = &images, .avatarHost = remote.server.url("/")},
                .look = kLook,
                .signOut = [this](QWidget*) { ++signOuts; }};
    }

    test::SignedInClient remote;
    auth::Identity identity{
        {.handle = [this] { return remote.client.exchange.handle(); }, .session = remote.session}};
    AvatarImages images;
    QWidget window;
    int signOuts = 0;
};

TEST_F(AccountMenuTest, TheButtonShowsTheHandleAndTogglesTheMenu) {
    int settings = 0;
    AccountButton button([&] { ++settings; }, options(), &window);
    button.show();
    EXPECT_EQ(button.size(), QSize(42, 42));
    EXPECT_EQ(button.avatar()->avatarSize(), 34);
    // The avatar is centred in the button: (42 - 34) / 2 = 4 on both axes.
    EXPECT_EQ(button.avatar()->pos(), QPoint(4, 4));
    EXPECT_EQ(button.toolTip(), "@ann");

    QTest::mouseClick(&button, Qt::LeftButton);
    AccountMenu* menu = button.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // Beside the bar: 56 to the right and 8 up (the platform may add its window frame).
    const QPoint expected = button.mapToGlobal(QPoint(56, -8));
    EXPECT_NEAR(menu->geometry().x(), expected.x(), 2);
    EXPECT_NEAR(menu->geometry().y(), expected.y(), 2);
    EXPECT_EQ(menu->nameLabel()->text(), "@ann");
    EXPECT_EQ(menu->nameLabel()->font().pixelSize(), 13);
    EXPECT_EQ(menu->accountLine()->text(), "Signed in with GitHub");
    EXPECT_EQ(menu->accountLine()->font().pixelSize(), 11);
    EXPECT_EQ(menu->settingsRow()->text(), "Settings");
    EXPECT_EQ(menu->signOutRow()->text(), "Sign out");

    QTest::mouseClick(menu->settingsRow(), Qt::LeftButton);
    EXPECT_EQ(settings, 1);
    // The menu goes away through the event queue, so button.menu() is looked at after a drain. The
    // menu pointer taken above must not be used from here on, and later steps ask the button
    // again.
    test::drainEvents();
    EXPECT_EQ(button.menu(), nullptr) << "a choice closes the menu";

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_NE(button.menu(), nullptr);
    QTest::mouseClick(button.menu()->signOutRow(), Qt::LeftButton);
    EXPECT_EQ(signOuts, 1);
    test::drainEvents();

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_NE(button.menu(), nullptr);
    QTest::mouseClick(&button, Qt::LeftButton);  // the open menu's button closes it
    test::drainEvents();
    EXPECT_EQ(button.menu(), nullptr);
}

// The menu is a window of its own: it draws its ground in the theme's raised colour, under the
// handle in the theme's text colour, and does not show the platform's palette.
TEST_F(AccountMenuTest, TheMenuDrawsItsOwnGroundUnderItsTexts) {
    AccountButton button([] {}, options(), &window);
    window.resize(300, 300);
    window.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    AccountMenu* menu = button.menu();
    ASSERT_NE(menu, nullptr);
    QImage image(menu->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    menu->render(&image);
    // Three pixels above the bottom edge lies below the rows, where just the ground is painted.
    // The border is read at half height, clear of the rounded corners. The conversion to QColor
    // drops the alpha, leaving the plain colour to compare.
    EXPECT_EQ(QColor(image.pixel(menu->width() / 2, menu->height() - 3)), kLook.surface);
    EXPECT_EQ(QColor(image.pixel(0, menu->height() / 2)), kLook.border);
    EXPECT_EQ(menu->nameLabel()->palette().color(QPalette::WindowText), kLook.text);
}

// A window of its own, the menu takes its direction from the language as its window does: in a
// right-to-left one the avatar stands at the right of the handle and the rows read from the right.
TEST_F(AccountMenuTest, InARightToLeftLanguageTheMenuIsMirroredAsItsWindowIs) {
    terminal::WindowContext::followDirection(window, true);
    AccountButton button([] {}, options(), &window);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    AccountMenu* menu = button.menu();
    ASSERT_NE(menu, nullptr);
    test::drainEvents();
    EXPECT_EQ(menu->layoutDirection(), Qt::RightToLeft);
    const auto* avatar = menu->findChild<TraderAvatar*>();
    ASSERT_NE(avatar, nullptr);
    // Both positions are mapped to the menu, as the two widgets need not share a parent. The
    // greater x is the one further right.
    EXPECT_GT(avatar->mapTo(menu, QPoint(0, 0)).x(),
              menu->nameLabel()->mapTo(menu, QPoint(0, 0)).x());
    menu->close();
    terminal::WindowContext::followDirection(window, false);
}

// In Hebrew and Arabic the menu's entries read from the right as the left-to-right menu does from
// the left: each label inside the menu, just left of its icon, and the handle and the line under it
// starting together just left of the avatar. As the screen sets them, and the probe finds nothing.
TEST_F(AccountMenuTest, InHebrewAndArabicTheLabelsStandInsideTheMenuBesideTheirIcons) {
    // English again however the test ends.
    struct English {
        // Locale and format are shared by the whole process, and other tests here compare English
        // texts. A failed ASSERT returns from the test at once, so the reset sits in a destructor.
        // Declared before the button, it runs after the button is gone.
        ~English() {
            runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en));
            i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::en));
        }
    } english;
    terminal::WindowContext::followDirection(window, true);
    AccountButton button([] {}, options(), &window);
    button.show();
    for (const auto locale : {i18n::AppLocale::he, i18n::AppLocale::ar}) {
        SCOPED_TRACE(i18n::languageTag(locale).toStdString());
        // Language and format are both set before the click, so the menu opens with its texts in
        // the new language.
        runTask(i18n::LocaleSettings::instance().setLocale(locale));
        i18n::Fmt::setCurrent(i18n::Fmt::forLocale(locale));
        QTest::mouseClick(&button, Qt::LeftButton);
        // Becomes null by itself if the menu is deleted while events are drained.
        QPointer<AccountMenu> menu = button.menu();
        ASSERT_NE(menu, nullptr);
        test::drainEvents();
        EXPECT_EQ(menu->settingsRow()->text(), i18n::t().shell.nav.settings());
        const test::LayoutProbe probe;
        for (const auto& finding : probe.in(*menu)) {
            ADD_FAILURE() << finding.describe();
        }
        // Where a widget of the menu set the characters of its text, left and right.
        const auto span = [&](const QWidget& widget) {
            // Starts as a null rectangle, which a union ignores, so the result covers just the
            // characters found and stays empty if there are none.
            QRectF set;
            for (const auto& line : probe.linesOf(*menu, widget)) {
                for (const auto& x : line.x) {
                    if (x) {
                        // A character without a position is skipped. The sliver has a small width,
                        // because a rectangle of width 0 would count as empty even when a single
                        // character was found.
                        set |= QRectF(*x, line.baseline, 0.01, 1);
                    }
                }
            }
            return set;
        };
        const auto shown = probe.texts(*menu);
        for (AccountMenuRow* row : {menu->settingsRow(), menu->signOutRow()}) {
            QRectF icon;
            for (const auto& text : shown) {
                // The icon is a glyph of an icon font, and its character lies in the private use
                // area. That tells it from the label, which belongs to the same row.
                if (text.where.endsWith(row->objectName()) &&
                    text.text.front().category() == QChar::Other_PrivateUse) {
                    icon |= text.rect;
                }
            }
            const QRectF words = span(*row);
            ASSERT_FALSE(icon.isEmpty());
            ASSERT_FALSE(words.isEmpty()) << row->text().toStdString();
            EXPECT_GE(words.left(), 8) << "inside the menu: " << row->text().toStdString();
            // Read from the right, the icon comes first: its left edge lies beyond the label's
            // right end, with a gap of at most 24 pixels.
            EXPECT_GT(icon.left(), words.right()) << "the icon at the right";
            EXPECT_LE(icon.left() - words.right(), 24) << "the label beside it";
        }
        const QRectF avatar(menu->findChild<TraderAvatar*>()->geometry());
        const QRectF name = span(*menu->nameLabel());
        const QRectF line = span(*menu->accountLine());
        ASSERT_FALSE(name.isEmpty());
        ASSERT_FALSE(line.isEmpty());
        EXPECT_LE(avatar.left() - name.right(), 24) << "the handle beside the avatar";
        // Right ends are compared because a right-to-left line starts there; the left ends depend
        // on the length of each text.
        EXPECT_NEAR(name.right(), line.right(), 6) << "the handle and its line start together";
        menu->close();
        test::drainEvents();
    }
    terminal::WindowContext::followDirection(window, false);
}

// The menu opens beside the bar, upwards when the button sits at the window's foot, and on
// the bar's left in a right-to-left window; it never runs past the window's bottom or sides.
TEST(AccountMenuPlacement, ItOpensBesideTheBarAndEndsWithinTheWindow) {
    // The right edge is at 100 + 1438 = 1538 and the bottom at 100 + 873 = 973.
    const QRect window(100, 100, 1438, 873);
    const QSize menu(200, 148);
    struct Case {
        const char* what;
        QRect button;
        bool rtl;
        QPoint at;
    };
    // Normally the menu stands 56 right of the button's left edge and 8 above its top: 110 + 56 =
    // 166 and 300 - 8 = 292. At the foot, 912 + 148 = 1060 would pass 973, so the top moves up to
    // 973 - 148 = 825. Right to left, the menu's right edge stands 56 left of the button's right
    // edge: 1528 - 56 = 1472, less the width of 200 gives 1272.
    const Case cases[] = {
        {"near the top", {110, 300, 42, 42}, false, {166, 292}},
        {"at the foot", {110, 920, 42, 42}, false, {166, 973 - 148}},
        {"right to left", {1486, 300, 42, 42}, true, {1486 + 42 - 56 - 200, 292}},
        {"right to left, at the foot", {1486, 920, 42, 42}, true, {1486 + 42 - 56 - 200, 825}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accountMenuPosition(c.button, menu, window, c.rtl), c.at) << c.what;
    }
}

TEST_F(AccountMenuTest, WithoutAPublicNameTheTextsSayAccountAndSignedIn) {
    answer(api::TraderNameWire{});
    // The fixture loaded "ann", so the nameless answer has to be fetched before the button is
    // built.
    runTask(identity.reload());
    AccountButton button({}, options(), &window);
    button.show();
    EXPECT_EQ(button.toolTip(), "Account");
    EXPECT_EQ(button.avatar()->letter(), "?");
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_NE(button.menu(), nullptr);
    EXPECT_EQ(button.menu()->nameLabel()->text(), "Signed in");
    button.menu()->close();
}

// Supplies both callbacks of the dialog and counts their calls. The test decides when a deletion
// ends, through finishDeletion, and how, through failing.
class DeleteDialogTest : public ::testing::Test {
  protected:
    // The dialog is a child of the window but owned by the caller. As a local of the test it is
    // destroyed before the fixture, which keeps the captured this valid and takes it off the
    // window's list of children in time.
    std::unique_ptr<DeleteAccountDialog> make(QString word) {
        auto dialog = std::make_unique<DeleteAccountDialog>(
            std::move(word), [this] { return deleteAccount(); }, [this] { return after(); }, kLook,
            &window);
        dialog->show();
        return dialog;
    }

    // Counts the call, then suspends until finishDeletion completes pending, which shares its
    // state with done. Each call makes a new completer, so a retry waits anew. The flag failing is
    // read after the wait, so its value at the moment of completion decides the outcome.
    QCoro::Task<void> deleteAccount() {
        ++deletes;
        core::Completer<void> done;
        pending = done;
        const core::SharedTask<void> finished = done.future();
        co_await finished;
        if (failing) {
            throw std::runtime_error("store busy");
        }
    }
    QCoro::Task<void> after() {
        ++afters;
        co_return;
    }

    // Needs a deletion under way. The drain lets the dialog deal with the result before the test
    // looks at it.
    void finishDeletion() {
        pending.complete();
        test::drainEvents();
    }

    QWidget window;
    int deletes = 0;
    int afters = 0;
    bool failing = false;
    core::Completer<void> pending;
};

TEST_F(DeleteDialogTest, OnlyTheExactWordTrimmedEnablesDeletion) {
    const auto dialog = make(QStringLiteral("Ann"));
    EXPECT_EQ(dialog->field()->objectName(), "delete-account-confirm");
    EXPECT_EQ(dialog->field()->placeholderText(), "Ann");
    EXPECT_FALSE(dialog->goButton()->isEnabled());
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    // Whitespace is ignored at both ends, tabs and line breaks included. Case counts, and neither
    // a part of the word nor the word with more text after it will do.
    const std::vector<std::pair<QString, bool>> typed{
        {"  Ann  ", true}, {"Ann", true},    {"ann", false},   {"ANN", false},
        {"An", false},     {"Ann x", false}, {"\tAnn\n", true}};
    for (const auto& [text, enabled] : typed) {
        dialog->field()->setText(text);
        EXPECT_EQ(dialog->goButton()->isEnabled(), enabled) << text.toStdString();
    }
}

TEST_F(DeleteDialogTest, BusyDisablesEverythingAndAFailureAllowsARetry) {
    const auto dialog = make(QStringLiteral("delete"));
    EXPECT_NE(dialog->findChild<QLabel*>(), nullptr);
    dialog->field()->setText(QStringLiteral("delete"));
    failing = true;
    // The handler runs up to the suspended deletion within the click, so the busy state can be
    // checked without pumping events.
    QTest::mouseClick(dialog->goButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->field()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_FALSE(dialog->goButton()->isEnabled());
    EXPECT_TRUE(dialog->goButton()->text().isEmpty()) << "the busy ring instead of the text";
    dialog->reject();  // Escape or a click beside it
    EXPECT_TRUE(dialog->isVisible()) << "nothing closes it while the deletion runs";

    // Ends the first try with the exception from deleteAccount. The dialog stays open, shows its
    // error and can be used again, and the step for afterwards is not run.
    finishDeletion();
    EXPECT_FALSE(dialog->busy());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    EXPECT_EQ(dialog->errorLabel()->text(), "The account could not be deleted. Try again.");
    EXPECT_TRUE(dialog->goButton()->isEnabled());
    EXPECT_EQ(afters, 0);

    failing = false;
    QTest::mouseClick(dialog->goButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->errorLabel()->isVisible()) << "a new try clears the error";
    finishDeletion();
    // Two tries reached deleteAccount, while after ran once, following the one that succeeded.
    EXPECT_EQ(deletes, 2);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(afters, 1);
}

TEST_F(DeleteDialogTest, ClicksBesideItDoNotCloseIt) {
    window.resize(800, 600);
    window.show();
    const auto dialog = make(QStringLiteral("delete"));
    // The click goes to the parent window itself, near its corner, and not to the dialog.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(2, 2));
    test::drainEvents();
    EXPECT_TRUE(dialog->isVisible());
    // The same call that is ignored during a deletion closes the dialog when none is running, and
    // deletes nothing.
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible()) << "cancel closes it while idle";
    EXPECT_EQ(deletes, 0);
}

}  // namespace
}  // namespace pm::app::shell
