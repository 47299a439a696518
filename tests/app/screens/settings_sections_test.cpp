/*
 * Drives the email, notification and chat settings sections as real widgets inside a shown window
 * and checks what the user sees against what the server or a fake holds. SectionsOnTheFloor saves
 * through the floor server and reads the record back with a separate request, while SectionsTest
 * scripts replies and fakes to reach failures, delays and permission states. Most server-backed
 * tests follow one path: build a section with shown(), wait until settings() has a value, tap a
 * switch, look at it at once, then run the event loop until the save settles. Sections are
 * children of the fixture's window, so a section that a test does not delete goes with that
 * window.
 */
#include "app/screens/settings_sections.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/screens/settings_fixture.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "floor_server/floor_fixture.h"
#include "platform/notification_settings.h"

namespace pm::app::screens {
namespace {

// A section made after its window was shown is shown by its owner.
template <typename Section>
Section* shown(Section* section) {
    // Qt leaves a child hidden when it is added to a parent that is already visible, so without
    // this call the isVisible() checks would fail whatever the section did. The same pointer comes
    // back so that creating and showing fit in one expression; the window passed as parent still
    // owns the section.
    section->show();
    return section;
}

// Clicks a control of a section laid out at its full height.
void tap(QWidget* control) {
    // The control must sit somewhere inside a SettingsSection: the climb ends only at such an
    // ancestor and does not stop at a top-level widget.
    QWidget* section = control->parentWidget();
    while (qobject_cast<SettingsSection*>(section) == nullptr) {
        section = section->parentWidget();
    }
    // The first drain lets rows just shown or hidden settle, so that sizeHint() counts them. The
    // second lets the new size reach the children, so that the centre of the control is where it
    // will be clicked. Nothing is drained after the click, which lets a test see a switch's state
    // before any reply is handled.
    pm::test::drainEvents();
    section->resize(700, section->sizeHint().height());
    pm::test::drainEvents();
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

using namespace std::chrono_literals;
using pm::test::HttpReply;
using pm::test::processEventsUntil;
using terminal::ui::ToggleSwitch;

// --- against the local floor server ------------------------------------------------------------

class SectionsOnTheFloor : public pm::test::FloorTest {
  protected:
    SectionsOnTheFloor() {
        signIn();
        window->resize(800, 900);
        terminal::WindowContext::install(window.get(), {.timers = &clock, .styleWindow = false});
        window->show();
    }
    ~SectionsOnTheFloor() override {
        // Takes the sections down while push, emails and the clock are still alive. The drain that
        // follows handles what their deletion left in the event queue before those members go too.
        window.reset();
        pm::test::drainEvents();
    }

    auth::SignedInUser user{manager};
    core::ChangeNotifier language;
    platform::FakePushMessaging messaging;
    platform::InMemoryPreferencesStore preferences;
    platform::FakeAppLifecycle lifecycle;
    // Members are built in declaration order, so whatever push and emails are given stands above
    // them; moving one of those below would hand over an object not yet constructed.
    push::Push push{{.messaging = messaging,
                     .endpoint = client.push,
                     .signedInUser = user,
                     .language = language,
                     .languageTag = [] { return QStringLiteral("en"); },
                     .preferences = preferences,
                     .lifecycle = lifecycle}};
    email::Emails emails{
        {.endpoint = client.emails, .signedInUser = user, .language = language, .languageTag = [] {
             return QStringLiteral("en");
         }}};
    core::FakeClock clock;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

// One switch is tapped, yet all three flags are read back: a save that sent only productUpdates
// could lose the two that were already on.
TEST_F(SectionsOnTheFloor, EmailSwitchesLoadAndSaveTheWholeRecord) {
    auto* section = shown(new EmailSettings(emails, window.get()));
    ASSERT_TRUE(processEventsUntil([&] { return section->settings().has_value(); }));
    EXPECT_TRUE(section->toggle("dailyRecap")->isOn());
    EXPECT_TRUE(section->toggle("weeklyDigest")->isOn());
    EXPECT_FALSE(section->toggle("productUpdates")->isOn());

    tap(section->toggle("productUpdates"));
    EXPECT_TRUE(section->toggle("productUpdates")->isOn()) << "at once";
    ASSERT_TRUE(processEventsUntil([&] { return !section->saving(); }));
    const api::EmailSettingsWire held = pm::test::runTask(client.emails.settings());
    EXPECT_TRUE(held.productUpdates);
    EXPECT_TRUE(held.dailyRecap);
    EXPECT_TRUE(held.weeklyDigest);
}

TEST_F(SectionsOnTheFloor, ARecordWithoutStrategyShowsTheBotOnAndSavesIt) {
    auto* section = shown(new NotificationSettings(push, true, window.get()));
    ASSERT_TRUE(processEventsUntil([&] { return section->settings().has_value(); }));
    // The flag has three states: absent, true and false. Absent is drawn as on, so one tap must
    // store an explicit false, which the read-back below tells apart from a record that still has
    // no value.
    EXPECT_FALSE(section->settings()->strategy.has_value());
    ASSERT_TRUE(section->toggle("strategy")->isVisible());
    EXPECT_TRUE(section->toggle("strategy")->isOn());
    tap(section->toggle("strategy"));
    // Tapped without waiting for the strategy save, so both changes must have reached the server
    // by the time saving() turns false.
    tap(section->toggle("fills"));
    ASSERT_TRUE(processEventsUntil([&] { return !section->saving(); }));
    const api::PushSettingsWire held = pm::test::runTask(client.push.settings());
    EXPECT_EQ(held.strategy, std::optional<bool>(false));
    EXPECT_FALSE(held.fills);
    EXPECT_TRUE(held.stops);
}

TEST_F(SectionsOnTheFloor, WithoutStrategyAccessThereIsNoBotRow) {
    auto* section = shown(new NotificationSettings(push, false, window.get()));
    ASSERT_TRUE(processEventsUntil([&] { return section->settings().has_value(); }));
    EXPECT_FALSE(section->toggle("strategy")->isVisible());
    // A sibling switch that is visible proves the section itself is on screen, so the bot row is
    // missing for its own reason.
    EXPECT_TRUE(section->toggle("mentions")->isVisible());
}

// --- against scripted replies ------------------------------------------------------------------

class SectionsTest : public test::SettingsFixture {
  protected:
    SectionsTest() {
        signIn({.name = QStringLiteral("ann")});
        window->show();
    }
    // Null while no snack bar is up, so tests wait for a non-null result before they read its
    // text.
    terminal::SnackBar* snackBar() { return terminal::currentSnackBar(context->overlays()); }
};

TEST_F(SectionsTest, ALoadFailureShowsRetryAndRetryLoads) {
    // The replies are used in order: the section's own load gets the 500, and the load started by
    // the retry button gets the record.
    remote.server.routeSequence("/rpc/emails/settings",
                                {HttpReply::withStatus(500, "Internal Server Error"),
                                 HttpReply::ok(emailRecord.writeToBuffer())});
    auto* section = shown(new EmailSettings(emails, window.get()));
    ASSERT_TRUE(processEventsUntil([&] { return section->failed(); }));
    auto* retry = window->findChild<QPushButton*>("settings-email-retry");
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_FALSE(section->toggle("dailyRecap")->isVisible());
    tap(retry);
    ASSERT_TRUE(processEventsUntil([&] { return section->settings().has_value(); }));
    EXPECT_FALSE(retry->isVisible());
    EXPECT_TRUE(section->toggle("dailyRecap")->isVisible());
}

TEST_F(SectionsTest, AFailedSaveRestoresTheSwitchWithTheSnackBar) {
    // Only the save is scripted to fail; the load still succeeds, which gives the switch a known
    // state to return to.
    remote.server.route("/rpc/emails/setSettings", HttpReply::withStatus(500, "Internal"));
    auto* section = shown(new EmailSettings(emails, window.get()));
    ASSERT_TRUE(processEventsUntil([&] { return section->settings().has_value(); }));
    tap(section->toggle("weeklyDigest"));
    EXPECT_FALSE(section->toggle("weeklyDigest")->isOn()) << "flipped at once";
    ASSERT_TRUE(processEventsUntil([&] { return snackBar() != nullptr; }));
    EXPECT_EQ(snackBar()->text(), "Couldn't save that: try again.");
    EXPECT_TRUE(section->toggle("weeklyDigest")->isOn()) << "flipped back";
}

TEST_F(SectionsTest, TwoFastTogglesOfWhichTheFirstFailsKeepTheSecond) {
    std::vector<api::EmailSettingsWire> sent;
    remote.server.route("/rpc/emails/setSettings", [&](const pm::test::HttpRequest& request) {
        // Recorded before the reply is chosen, so a size of 1 below means that this is the first
        // request.
        sent.push_back(api::EmailsSetSettingsRequest::fromBuffer(request.body).s);
        HttpReply reply =
            sent.size() == 1 ? HttpReply::withStatus(500, "Internal") : HttpReply::ok();
        // Keeps the first save open while the test idles for 40 ms. With an instant reply, a
        // second request seen in that time would not show whether two saves overlapped.
        reply.delay = 80ms;
        return reply;
    });
    auto* section = shown(new EmailSettings(emails, window.get()));
    ASSERT_TRUE(processEventsUntil([&] { return section->settings().has_value(); }));
    tap(section->toggle("dailyRecap"));
    tap(section->toggle("productUpdates"));
    ASSERT_TRUE(processEventsUntil([&] { return sent.size() == 1; }));
    pm::test::SignedInClient::idle(40ms);
    EXPECT_EQ(sent.size(), 1u) << "one save at a time";
    // The arrival of the second request is not enough, since its reply is delayed as well;
    // saving() turns false only once that is handled.
    ASSERT_TRUE(processEventsUntil([&] { return sent.size() == 2 && !section->saving(); }));
    EXPECT_TRUE(section->toggle("dailyRecap")->isOn()) << "the failed change went back";
    EXPECT_TRUE(section->toggle("productUpdates")->isOn()) << "the later change stays";
    // Traced through: dailyRecap starts on and productUpdates off. The first tap sends off/off and
    // fails, so dailyRecap returns to on. The second tap's change is kept, and the next save sends
    // on/on.
    EXPECT_FALSE(sent[0].productUpdates);
    EXPECT_FALSE(sent[0].dailyRecap);
    EXPECT_TRUE(sent[1].dailyRecap) << "the second save sends the record as shown";
    EXPECT_TRUE(sent[1].productUpdates);
    EXPECT_EQ(sent[1].address, emailRecord.address) << "the address travels back unchanged";
}

TEST_F(SectionsTest, NoAddressStillShowsTheThreeSwitches) {
    emailRecord.address.reset();
    auto* section = shown(new EmailSettings(emails, window.get()));
    ASSERT_TRUE(processEventsUntil([&] { return section->settings().has_value(); }));
    // The address row exists with or without an address; its object name and text tell the two
    // cases apart.
    EXPECT_EQ(section->addressRow()->objectName(), "settings-email-no-address");
    EXPECT_EQ(section->addressRow()->label()->text(), "Your account has no email address.");
    for (const QString& id : EmailSettings::kinds()) {
        EXPECT_TRUE(section->toggle(id)->isVisible()) << id.toStdString();
    }
}

TEST_F(SectionsTest, TheAddressIsPlainText) {
    emailRecord.address = QStringLiteral("<i>a@b.c</i>");
    auto* section = shown(new EmailSettings(emails, window.get()));
    ASSERT_TRUE(processEventsUntil([&] { return section->settings().has_value(); }));
    EXPECT_EQ(section->addressRow()->objectName(), "settings-email-address");
    EXPECT_EQ(section->addressRow()->label()->text(), "Emails go to <i>a@b.c</i>");
    // Under QLabel's default automatic format this address would be taken for rich text, losing
    // its tags and turning italic.
    EXPECT_EQ(section->addressRow()->label()->textFormat(), Qt::PlainText);
}

TEST_F(SectionsTest, PermissionStatesOnTheFakePush) {
    // The row shows for every state but granted. Turn on belongs to notAsked alone, and open
    // settings needs a denied or blocked state plus a known settings page. The fourth case has no
    // such page, so its row offers neither button nor hint.
    const struct {
        push::PushPermission permission;
        bool knownSettings;  // the desktop has settings the program can open
        bool row;
        bool turnOn;
        bool openSettings;
    } cases[] = {
        {push::PushPermission::notAsked, true, true, true, false},
        {push::PushPermission::denied, true, true, false, true},
        {push::PushPermission::blocked, true, true, false, true},
        {push::PushPermission::blocked, false, true, false, false},
        {push::PushPermission::granted, true, false, false, false},
    };
    pm::test::runTask(push.start());
    for (const auto& c : cases) {
        messaging.current = c.permission;
        // Setting messaging.current only changes what the fake will answer; push has to read it
        // again before the section is built from it.
        pm::test::runTask(push.refreshPermission());
        platform::FakeNotificationSettingsLink desktop;
        if (c.knownSettings) {
            desktop.shown =
                platform::NotificationSettingsNames{.settings = "Settings", .page = std::nullopt};
        }
        auto* section = shown(new NotificationSettings(push, false, window.get(), &desktop));
        auto* row = section->findChild<SettingRow*>("settings-push-permission");
        auto* turnOn = section->findChild<QPushButton*>("settings-push-turn-on");
        auto* openSettings = section->findChild<QPushButton*>("settings-push-open-settings");
        // The position in the table, taken from the element's address, names the failing case in
        // the messages.
        const int at = static_cast<int>(&c - cases);
        EXPECT_EQ(section->permissionOff(), c.row) << at;
        // isHidden() reports a widget's own flag, whereas isVisible() also depends on its
        // ancestors. In the granted case the buttons must therefore be hidden themselves, not
        // merely sit in a hidden row.
        EXPECT_EQ(!row->isHidden(), c.row) << at;
        EXPECT_EQ(!turnOn->isHidden(), c.turnOn) << at;
        EXPECT_EQ(!openSettings->isHidden(), c.openSettings) << at;
        if (c.row) {
            EXPECT_EQ(!row->hint()->isHidden(), c.openSettings)
                << "a hint exactly where there is a place to go; " << at;
        }
        if (c.openSettings) {
            EXPECT_EQ(row->hint()->text(),
                      "Turn them on in Settings › Notifications › PloverMint.");
            EXPECT_EQ(openSettings->text(), "Open Settings");
            tap(openSettings);
            EXPECT_EQ(desktop.opened, 1) << at;
        }
        // The section was given a pointer to this pass's desktop, so it has to go before that
        // local does.
        delete section;
    }
}

// The desktop's own settings program, a stand-in on PATH that notes how it was started.
TEST_F(SectionsTest, OpenSettingsRunsTheDesktopsSettingsProgramFoundOnPath) {
    QTemporaryDir folder;
    const QString noted = folder.filePath("noted.txt");
    QDir().mkpath(folder.filePath("bin"));
    QFile script(folder.filePath("bin/gnome-control-center"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its arguments, joined by spaces, to the noted file, with the path quoted
    // for the shell.
    script.write(QStringLiteral("#!/bin/sh\necho \"$*\" > '%1'\n").arg(noted).toUtf8());
    // Closing flushes the buffered text, and Linux refuses to run a file that is still open for
    // writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    messaging.current = push::PushPermission::blocked;
    pm::test::runTask(push.start());

    // Names the same desktop as the second half of the test, so the missing button comes from the
    // search path alone.
    platform::DesktopNotificationSettings without(
        {.currentDesktop = "ubuntu:GNOME", .path = "/nonexistent", .dataFolders = {}});
    auto* bare = shown(new NotificationSettings(push, false, window.get(), &without));
    EXPECT_TRUE(bare->findChild<QPushButton*>("settings-push-open-settings")->isHidden())
        << "no settings program on PATH: no button";
    delete bare;

    platform::DesktopNotificationSettings gnome(
        {.currentDesktop = "ubuntu:GNOME", .path = folder.filePath("bin"), .dataFolders = {}});
    auto* section = shown(new NotificationSettings(push, false, window.get(), &gnome));
    auto* openSettings = section->findChild<QPushButton*>("settings-push-open-settings");
    ASSERT_FALSE(openSettings->isHidden());
    EXPECT_EQ(section->findChild<SettingRow*>("settings-push-permission")->hint()->text(),
              "Turn them on in Settings › Notifications › PloverMint.");
    tap(openSettings);
    // The shell makes the file before it writes the line: each look reads it afresh.
    ASSERT_TRUE(processEventsUntil([&] {
        QFile started(noted);
        // A file that is missing or still empty only prolongs the wait; trimmed() drops the
        // newline that echo adds.
        return started.open(QIODevice::ReadOnly) && started.readAll().trimmed() == "notifications";
    })) << "the settings program was not started with \"notifications\"";
}

TEST_F(SectionsTest, TurnOnAsksAndTheRowGoesWhenGranted) {
    messaging.current = push::PushPermission::notAsked;
    pm::test::runTask(push.start());
    auto* section = shown(new NotificationSettings(push, false, window.get()));
    // Changed after the section was built from notAsked, so the row can only go through the
    // request that the button makes.
    messaging.current = push::PushPermission::granted;
    tap(section->findChild<QPushButton*>("settings-push-turn-on"));
    ASSERT_TRUE(processEventsUntil([&] { return !section->permissionOff(); }));
    EXPECT_TRUE(section->findChild<SettingRow*>("settings-push-permission")->isHidden());
}

TEST_F(SectionsTest, ChatShareTradesWaitsForTheServerAndRetriesAFailedRead) {
    auto* section = shown(new ChatSettings(chat, window.get()));
    // Until the server's value is known the switch is drawn on but disabled, so a tap cannot save
    // over a value nobody has read.
    EXPECT_TRUE(section->shareTrades()->isOn());
    EXPECT_FALSE(section->shareTrades()->isEnabled());
    EXPECT_TRUE(section->retry()->isHidden());

    chat.readFailed = true;
    // Changing the fake's fields tells nobody; this call does, and the section updates before it
    // returns, as the checks that follow do not wait.
    chat.changed();
    ASSERT_FALSE(section->retry()->isHidden());
    tap(section->retry());
    EXPECT_EQ(chat.rereads, 1);

    chat.readFailed = false;
    chat.share = false;
    chat.changed();
    EXPECT_TRUE(section->retry()->isHidden());
    EXPECT_TRUE(section->shareTrades()->isEnabled());
    EXPECT_FALSE(section->shareTrades()->isOn());

    // The fake now turns the write down: share is false, the tap asks for true, and the switch
    // must end at false again.
    chat.refuse = true;
    tap(section->shareTrades());
    ASSERT_TRUE(processEventsUntil([&] { return snackBar() != nullptr; }));
    EXPECT_EQ(snackBar()->text(), "Couldn't save that: try again.");
    EXPECT_FALSE(section->shareTrades()->isOn()) << "the controller put the flag back";
}

TEST_F(SectionsTest, MutedTradersSortCaseBlindAndUnmute) {
    auto* section = shown(new ChatSettings(chat, window.get()));
    EXPECT_FALSE(section->emptyText()->isHidden());
    EXPECT_EQ(section->emptyText()->text(),
              "Muted traders show here. Mute one from a message’s menu.");
    // Rows follow the names, not the order held here: u2, "Ab", comes before u1, "b".
    chat.muted = {{"u1", "b"}, {"u2", "Ab"}};
    chat.changed();
    EXPECT_TRUE(section->emptyText()->isHidden());
    ASSERT_EQ(section->mutedRows().size(), 2u);
    EXPECT_EQ(section->mutedRows()[0]->label()->text(), "@Ab");
    EXPECT_EQ(section->mutedRows()[1]->label()->text(), "@b");
    EXPECT_EQ(section->mutedRows()[0]->label()->textFormat(), Qt::PlainText);
    // The button's object name carries the user id, so the right row is found wherever sorting put
    // it.
    tap(section->findChild<QPushButton*>("settings-unmute-u2"));
    pm::test::drainEvents();
    ASSERT_EQ(section->mutedRows().size(), 1u);
    EXPECT_EQ(section->mutedRows()[0]->label()->text(), "@b");
}

TEST_F(SectionsTest, AnAnswerAfterTheSectionWentChangesNothing) {
    HttpReply slow = HttpReply::ok(emailRecord.writeToBuffer());
    slow.delay = 100ms;
    remote.server.route("/rpc/emails/settings", slow);
    auto* section = shown(new EmailSettings(emails, window.get()));
    // Waits until the request has reached the server, so that the section is deleted with its load
    // under way.
    ASSERT_TRUE(processEventsUntil(
        [&] { return remote.server.requestsTo("/rpc/emails/settings").size() == 1; }));
    delete section;
    // Longer than the 100 ms delay, so the answer arrives with the section already gone; a
    // callback that still used the section would run within this time.
    pm::test::SignedInClient::idle(200ms);
    SUCCEED() << "no crash after the section went";
}

}  // namespace
}  // namespace pm::app::screens
