/*
 * Tests the settings page through its widgets: most cases set up the fixture, open the page, act
 * on a control and compare both the widget and the service or stored preference behind it. Saving
 * and server answers arrive through the event loop, so checks that depend on them first wait with
 * processEventsUntil. The right-to-left and text-size cases measure what was really painted, using
 * LayoutProbe and two helpers that find a text's span and a row's icon. Text is compared in
 * English unless SettingsInLanguage has switched it, and that class switches back when it goes out
 * of scope.
 */
#include "app/screens/settings_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/settings_fixture.h"
#include "app/screens/settings_sections.h"
#include "app/shell/ui/account_menu.h"
#include "app/strategy/assistant/open_router.h"
#include "app/terminal/ui/segmented_choice.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/theme/theme_picker.h"
#include "platform/secure_key_value_storage.h"
#include "platform/url_launcher.h"
#include "support/layout_probe.h"
#include "support/log_capture.h"

namespace pm::app::screens {
namespace {

using pm::test::runTask;
using terminal::ui::ToggleSwitch;
using test::SettingsFixture;

TEST(SettingsNarrow, BelowFiveHundredTwentyOnly) {
    const struct {
        // The limit itself is not narrow: 520 gives false and 519.9 gives true. NaN has to give
        // false too, which a plain "less than" does, since comparisons with NaN are false; a
        // negated "at least" would turn it into narrow.
        double width;
        bool narrow;
    } cases[] = {{520, false}, {519.9, true}, {0, true}, {1200, false}, {std::nan(""), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(settingsNarrow(c.width), c.narrow) << c.width;
    }
}

TEST(SortedMuted, ByHandleInLowerCase) {
    // Compared in lower case the order is aa, ab, b, c, so the ids come as u3, u2, u1, u4. A plain
    // comparison would put the capitals first: Ab, C, aa, b. The handles keep their own spelling
    // in the result.
    const auto rows = sortedMuted({{"u1", "b"}, {"u2", "Ab"}, {"u3", "aa"}, {"u4", "C"}});
    QStringList handles;
    for (const auto& [id, handle] : rows) {
        handles << handle;
    }
    EXPECT_EQ(handles, (QStringList{"aa", "Ab", "b", "C"}));
}

using SettingsScreenTest = SettingsFixture;

TEST_F(SettingsScreenTest, NarrowStacksEveryRowAndFillsTheChoices) {
    // One pixel under the limit, so the page starts out narrow.
    open(true, 519);
    EXPECT_TRUE(screen->narrow());
    for (SettingRow* row : screen->findChildren<SettingRow*>()) {
        // Rows without a control have nothing to stack, and hidden rows are left out of the check.
        if (row->control() != nullptr && row->isVisible()) {
            EXPECT_TRUE(row->stacked()) << row->label()->text().toStdString();
        }
    }
    EXPECT_TRUE(screen->modeChoice()->fills());
    EXPECT_TRUE(screen->textSizeChoice()->fills());
    EXPECT_GE(screen->modeChoice()->width(), 400) << "the choice spans the row";

    // The fixture places the page with setGeometry, so the page is resized by hand along with the
    // window. At exactly 520 the same page has to return to the wide layout, without being
    // rebuilt.
    window->resize(520, 800);
    screen->resize(520, 800);
    pm::test::drainEvents();
    EXPECT_FALSE(screen->narrow());
    EXPECT_FALSE(screen->modeChoice()->fills());
    EXPECT_FALSE(find<SettingRow>("settings-language-row")->stacked());
}

TEST_F(SettingsScreenTest, TheTitleShowsOnlyAsAPage) {
    open(true);
    ASSERT_TRUE(screen->title()->isVisible());
    EXPECT_EQ(screen->title()->text(), "Settings");
    // The window would otherwise hold both pages. Deleting a child also takes it off its parent's
    // list, so the window does not delete it again.
    delete screen;
    open(false);
    EXPECT_FALSE(screen->title()->isVisible());
}

TEST_F(SettingsScreenTest, AccountLinesFollowTheIdentity) {
    open();
    // The row is fetched once, before signing in, and has to stay the same object: the page
    // updates its labels in place when the identity changes.
    AccountRow* row = screen->accountRow();
    EXPECT_EQ(row->nameLabel()->text(), "Signed in");
    EXPECT_EQ(row->floorNameLabel()->text(), "Signed in. Your username is your floor name.");
    EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText);

    // The name carries markup to show that the label prints it literally. As gitHubHandle is
    // unset, the server gives this same name as the GitHub handle, so the line below says that the
    // two are the same.
    signIn({.name = QStringLiteral("<b>ann</b>"), .github = true});
    EXPECT_EQ(row->nameLabel()->text(), "@<b>ann</b>") << "plain text, never markup";
    // The name label is right as soon as the identity has reloaded, but this line also needs the
    // answer on the GitHub handle, which is a separate request.
    EXPECT_TRUE(pm::test::processEventsUntil([&] {
        return row->floorNameLabel()->text() ==
               "Signed in with GitHub. Your GitHub handle is your floor name.";
    })) << row->floorNameLabel()->text().toStdString();
    EXPECT_TRUE(find<QPushButton>("settings-delete-account")->isVisible());
}

// A GitHub account whose handle was taken on the floor chose another name: the line names the
// handle, and calls it the floor name only where the server's answer shows it is; while the
// server has not said what the handle is, or could not, the line claims nothing of it.
TEST_F(SettingsScreenTest, TheAccountLineNamesAGitHubHandleOtherThanTheFloorName) {
    const QString username =
        QStringLiteral("Signed in with GitHub. Your username is your floor name.");
    // The comparison of handle and floor name is exact: "Ann" against "ann" counts as different
    // and is named, while "ann" against "ann" is called the floor name. An empty, failed or
    // pending answer falls back to the line that speaks of the username.
    const struct {
        const char* what;
        QString name;
        std::optional<pm::test::HttpReply> reply;  // none: the handle, answered
        QString handle;
        QString line;
        // False just for the held reply, where waiting for an answer would run into the timeout.
        bool answered = true;
    } cases[] = {
        {"a look-alike of the handle",
         "sim_coin1",
         {},
         "sim-coin",
         "Signed in with GitHub as sim-coin. Your username is your floor name."},
        {"the handle in another case",
         "ann",
         {},
         "Ann",
         "Signed in with GitHub as Ann. Your username is your floor name."},
        {"markup in the handle",
         "ann",
         {},
         "<b>ann</b>",
         "Signed in with GitHub as <b>ann</b>. Your username is your floor name."},
        {"the handle itself",
         "ann",
         {},
         "ann",
         "Signed in with GitHub. Your GitHub handle is your floor name."},
        {"no handle", "ann", {}, "", username},
        {"a failed answer", "ann", pm::test::HttpReply::withStatus(500, "Internal Server Error"),
         "", username},
        {"no answer yet", "ann", pm::test::HttpReply::held(), "", username, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in every case, even to an empty string, so the fixture's fallback to the account
        // name does not come into play here.
        gitHubHandle = c.handle;
        if (c.reply) {
            remote.server.route("/rpc/username/gitHubHandle", *c.reply);
        }
        signIn({.name = c.name, .github = true});
        EXPECT_EQ(settledAccountLine(c.answered), c.line);
        // Puts back the handler that reads gitHubHandle; without it a case after a failed or held
        // reply would get that same reply.
        answerGitHubHandle();
    }
}

TEST_F(SettingsScreenTest, PlaySampleFollowsTheVoiceSwitch) {
    // Turned off before the page is built, so the first check covers the button's initial state
    // and the click covers its update.
    runTask(voice.setEnabled(false));
    open();
    EXPECT_FALSE(screen->playSample()->isEnabled());
    click(screen->voiceSwitch());
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return voice.enabled(); }));
    EXPECT_TRUE(screen->playSample()->isEnabled());
    EXPECT_TRUE(screen->voiceSwitch()->isOn());
}

TEST_F(SettingsScreenTest, PendingAnalyticsShowsOffAndTheSwitchDecides) {
    open();
    ToggleSwitch* toggle = find<ToggleSwitch>("settings-analytics");
    ASSERT_NE(toggle, nullptr);
    // Consent has been neither given nor refused at this point, and the switch shows that as off.
    // The first click therefore allows and the second declines; "declined" is stored as a choice
    // of its own, distinct from having no choice yet.
    EXPECT_FALSE(toggle->isOn());
    click(toggle);
    ASSERT_TRUE(pm::test::processEventsUntil(
        [&] { return analytics.consent() == shell::AnalyticsConsent::allowed; }));
    EXPECT_TRUE(toggle->isOn());
    click(toggle);
    ASSERT_TRUE(pm::test::processEventsUntil(
        [&] { return analytics.consent() == shell::AnalyticsConsent::declined; }));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(preferences.getString(shell::Analytics::kPreferenceKey), "declined");
}

TEST_F(SettingsScreenTest, ASwitchWhoseServiceFailsShowsTheRealState) {
    pm::test::LogCapture log;
    // Reports are turned off while the service still works, so the click below asks it to start,
    // which is the step that fails.
    runTask(crashReports.set(false));
    failCrash = true;
    open();
    ToggleSwitch* toggle = find<ToggleSwitch>("settings-crash-reports");
    EXPECT_FALSE(toggle->isOn());
    click(toggle);
    // Waiting for the log line shows that the failure was handled. The count has to be exactly
    // one, so a failure logged twice would not pass.
    ASSERT_TRUE(pm::test::processEventsUntil(
        [&] { return log.lines().filter("settings: crash reports failed:").size() == 1; }));
    // Compared with the service rather than with a fixed value: the switch must match whatever
    // state the service is in after the failure.
    EXPECT_EQ(toggle->isOn(), crashReports.enabled());
}

TEST_F(SettingsScreenTest, SystemRemovesTheStoredLanguage) {
    open();
    QComboBox* box = screen->languageBox();
    // System at index 0 and 19 languages after it, at 1 to 19. The indices used below depend on
    // this order.
    ASSERT_EQ(box->count(), 20);
    EXPECT_EQ(box->itemText(0), "System");
    EXPECT_EQ(box->itemText(4), "Deutsch");
    EXPECT_EQ(box->itemText(19), "繁體中文");
    // Qt sends activated for a choice made by the user, not for setCurrentIndex. Emitting it runs
    // the page's handler without moving the box's own index.
    emit box->activated(4);
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return language.chosen().has_value(); }));
    EXPECT_EQ(preferences.getString(shell::Language::kPreferenceKey), "de");
    emit box->activated(0);
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return !language.chosen().has_value(); }));
    // Choosing System removes the key; nothing is stored in its place.
    EXPECT_FALSE(preferences.getString(shell::Language::kPreferenceKey).has_value());
    EXPECT_EQ(box->currentIndex(), 0);
    // Ends with English chosen, whatever the language of the machine, as the other tests compare
    // English texts.
    runTask(language.pick(i18n::AppLocale::en));
}

TEST_F(SettingsScreenTest, StrategyAccessArrivingShowsTheBotToggleAndTheAssistantPlace) {
    // Push has to be started and pushOn set before open(), because the page gets its push service
    // when it is built.
    runTask(push.start());
    ASSERT_TRUE(push.available());
    pushOn = true;
    signIn({.name = QStringLiteral("ann")});
    open();
    ASSERT_NE(screen->notifications(), nullptr);
    // The toggles depend on the settings from the server, so the test waits for them before it
    // looks at what is visible.
    ASSERT_TRUE(pm::test::processEventsUntil(
        [&] { return screen->notifications()->settings().has_value(); }));
    EXPECT_FALSE(screen->notifications()->toggle("strategy")->isVisible());
    EXPECT_EQ(screen->assistantSection(), nullptr);
    EXPECT_EQ(screen->adminSection(), nullptr);

    // Changing the record alone does nothing to the page. The reload fetches it, and the page
    // already open then has to add both sections and show the toggle.
    handle.strategyAvailable = true;
    handle.listingAdmin = true;
    runTask(identity.reload());
    EXPECT_TRUE(screen->notifications()->toggle("strategy")->isVisible());
    EXPECT_TRUE(screen->notifications()->toggle("strategy")->isOn()) << "absent reads as on";
    // No router or admin calls were given, so what appears here are the sections' empty places,
    // not the real sections.
    EXPECT_NE(screen->assistantSection(), nullptr);
    EXPECT_NE(screen->adminSection(), nullptr);
}

TEST_F(SettingsScreenTest, TheScreenMakesTheAssistantAndAdminSectionsOverTheirCalls) {
    QNetworkAccessManager http;
    platform::InMemorySecureKeyValueStorage keychain;
    platform::FakeUrlLauncher launcher;
    auto random = core::RandomSource::seeded(3);
    platform::DeploymentSettings settings;
    settings.openRouterApiUrl = QUrl("http://127.0.0.1:1/api/v1/");
    settings.openRouterWebUrl = QUrl("http://127.0.0.1:1");
    // The router takes its dependencies by reference, so they are declared before it and outlive
    // it.
    strategy::OpenRouter router(strategy::OpenRouter::Dependencies{
        .http = http,
        .keychain = keychain,
        .preferences = preferences,
        .sheet = [](QUrl, QString) -> QCoro::Task<QString> { co_return QString(); },
        .launcher = launcher,
        .random = *random,
        .settings = settings,
    });
    openRouter = &router;
    // Set before open(), together with openRouter, so that the page builds real sections instead
    // of empty places.
    admin = AdminCalls{
        .launchState = [this] { return remote.client.strategy.launchState(); },
        .setLaunched =
            [this](bool launched) { return remote.client.strategy.setLaunched(launched); },
        .reloadIdentity = [this] { return identity.reload(); },
    };
    // Plays the server's stored state: launchState reports it and setLaunched overwrites it with
    // the value from the request, so the test can read what the page really sent.
    bool launched = true;
    remote.server.route("/rpc/strategy/launchState", [&](const pm::test::HttpRequest&) {
        return pm::test::HttpReply::ok(
            api::StrategyLaunchWire{.launched = launched}.writeToBuffer());
    });
    remote.server.route("/rpc/strategy/setLaunched", [&](const pm::test::HttpRequest& request) {
        launched = api::StrategySetLaunchedRequest::fromBuffer(request.body).launched;
        return pm::test::HttpReply::ok(api::StrategyLaunchWire{
            .launched = launched, .changedBy = QStringLiteral("ann"), .changedAtMs = 1767657540000}
                                           .writeToBuffer());
    });
    // Both flags are needed: the sections appear for an account with strategy access and admin
    // rights, here already present when the page opens.
    signIn({.name = QStringLiteral("ann"), .listingAdmin = true, .strategyAvailable = true});
    open();
    // The cast gives null for an empty place, so the two assertions below prove that the real
    // sections were made.
    auto* assistant = qobject_cast<OpenRouterSettings*>(screen->assistantSection());
    auto* adminSection = qobject_cast<AdminSettings*>(screen->adminSection());
    ASSERT_NE(assistant, nullptr);
    ASSERT_NE(adminSection, nullptr);
    EXPECT_EQ(assistant->objectName(), "settings-ai-chat");
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return router.loaded(); }));
    EXPECT_TRUE(find<QPushButton>("settings-openrouter-connect")->isEnabled());

    // The switch has no state to show until the launch state has come from the server.
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return adminSection->launch().has_value(); }));
    auto* toggle = find<ToggleSwitch>("settings-admin-bot-switch");
    EXPECT_TRUE(toggle->isOn());
    // The section asks this function before it changes anything; answering yes at once lets the
    // click go through without a dialog.
    adminSection->confirm = [](bool) -> QCoro::Task<bool> { co_return true; };
    // Signing in has already read the handle, so the count is taken just before the click. A
    // higher count afterwards shows that the change made the section reload the identity.
    const int identityReads = remote.server.requestsTo("/rpc/exchange/handle").size();
    toggle->click();
    ASSERT_TRUE(pm::test::processEventsUntil(
        [&] { return remote.server.requestsTo("/rpc/exchange/handle").size() > identityReads; }));
    // The identity request can be seen while the section is still at work, so its final state is
    // checked once it is no longer busy. By then launched has gone from true to false on the
    // server, and the switch and label have followed.
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return !adminSection->busy(); }));
    EXPECT_FALSE(launched);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(find<QLabel>("settings-admin-bot-state")->text(), "Dark");
}

TEST_F(SettingsScreenTest, SectionsFollowTheirConditions) {
    open();
    // The fixture's defaults: pushOn and chatOn are false and nobody has signed in, so each of the
    // three sections is missing for a reason of its own.
    EXPECT_EQ(screen->notifications(), nullptr) << "no push backend";
    EXPECT_EQ(screen->emails(), nullptr) << "signed out";
    EXPECT_EQ(screen->chat(), nullptr) << "no floor host";
    delete screen;
    // Takes effect with the next open(), which builds the services anew; the first page was
    // deleted so that just one is in the window.
    chatOn = true;
    signIn({.name = QStringLiteral("ann")});
    open();
    EXPECT_NE(screen->emails(), nullptr);
    EXPECT_NE(screen->chat(), nullptr);
}

TEST_F(SettingsScreenTest, ModeTextSizePreviewAndLegalRows) {
    open();
    // Segments count from zero: 1 is light here, and 3 below is the larger text size. The service
    // is checked first, then the control, so both have to agree.
    click(screen->modeChoice()->segment(1));
    ASSERT_TRUE(
        pm::test::processEventsUntil([&] { return appearance.mode() == shell::ThemeMode::light; }));
    EXPECT_EQ(screen->modeChoice()->selected(), 1);
    click(screen->textSizeChoice()->segment(3));
    ASSERT_TRUE(pm::test::processEventsUntil(
        [&] { return appearance.textSize() == shell::TextSize::larger; }));
    EXPECT_EQ(screen->textPreview()->priceText(), "152.10");
    EXPECT_EQ(screen->textPreview()->changeText(), "+1.37%");

    auto* terms = find<QWidget>("legal-terms");
    auto* privacy = find<QWidget>("legal-privacy");
    ASSERT_NE(terms, nullptr);
    ASSERT_NE(privacy, nullptr);
    EXPECT_GE(terms->height(), 48);
    click(privacy);
    // The fixture's openLegal records the page name of each document, so this also shows that one
    // click opens one document.
    EXPECT_EQ(opened, QStringList{"privacy"});
    ASSERT_NE(find<theme::ThemeSetting>("theme-setting"), nullptr);
    EXPECT_GE(find<theme::ThemeSetting>("theme-setting")->height(), 48);
}

// The settings in a language: its texts, the formatter, the window's direction.
class SettingsInLanguage {
  public:
    SettingsInLanguage(QWidget& window, i18n::AppLocale locale) : window_(window) { use(locale); }
    ~SettingsInLanguage() { use(i18n::AppLocale::en); }
    // Texts, formatter and direction are all set before the event goes out, because widgets read
    // them while they handle it. sendEvent delivers at once and Qt passes a language change on to
    // child widgets; drainEvents then lets the new layout settle.
    void use(i18n::AppLocale locale) {
        runTask(i18n::LocaleSettings::instance().setLocale(locale));
        i18n::Fmt::setCurrent(i18n::Fmt::forLocale(locale));
        terminal::WindowContext::followDirection(window_, i18n::Fmt::forLocale(locale).rtl());
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&window_, &change);
        pm::test::drainEvents();
    }

  private:
    QWidget& window_;
};

// Where a widget of the window set the characters of its text: their span across, at the
// baseline of its first line.
QRectF setSpan(QWidget& window, const QWidget& widget) {
    // Stays empty if the probe finds no placed character, which callers check before they compare
    // edges.
    QRectF span;
    for (const auto& line : pm::test::LayoutProbe().linesOf(window, widget)) {
        for (const auto& x : line.x) {
            // Characters without a position are skipped.
            if (x) {
                // Each character adds a tiny rectangle, because uniting with a rectangle of no
                // size would add nothing. Characters at 100, 108 and 116 give a span from 100 to
                // 116.01.
                span |= QRectF(*x, line.baseline, 0.01, 1);
            }
        }
    }
    return span;
}

// The icon that leads a painted right-to-left row (its rightmost), in the window.
QRectF leadingIconOf(QWidget& window, const QWidget& row) {
    QRectF icon;
    for (const auto& text : pm::test::LayoutProbe().texts(window)) {
        // Icons are recognised as glyphs from Unicode's private use area, which is where icon
        // fonts place them. The first match is taken because icon starts empty, and a later one
        // replaces it if it lies further right: of icons at 40 and 700, the one at 700 stays. A
        // row without an icon gives an empty rectangle.
        if (text.where.endsWith(row.objectName()) &&
            text.text.front().category() == QChar::Other_PrivateUse &&
            (icon.isEmpty() || text.rect.left() > icon.left())) {
            icon = text.rect;
        }
    }
    return icon;
}

// In Hebrew and Arabic the settings' rows read from the right as they do from the left in English:
// the Theme and Font rows' titles and hints just left of their icons at the right, the account's
// handle and the line under it just left of the avatar; the probe finds nothing apart or out of
// order.
TEST_F(SettingsScreenTest, RightToLeftTheRowsStartBesideTheirIcons) {
    signIn({.name = QStringLiteral("ann"), .github = true});
    open();
    for (const auto locale : {i18n::AppLocale::he, i18n::AppLocale::ar}) {
        SCOPED_TRACE(i18n::languageTag(locale).toStdString());
        // Hides the fixture's member of the same name within the loop. The page is already open,
        // so this tests a live switch, and each round ends back in English.
        SettingsInLanguage language(*window, locale);
        // Two kinds of finding fail the test; others the probe may report are not judged here.
        for (const auto& finding : pm::test::LayoutProbe().in(*window)) {
            EXPECT_NE(finding.kind, pm::test::LayoutProbe::Kind::apart) << finding.describe();
            EXPECT_NE(finding.kind, pm::test::LayoutProbe::Kind::reordered) << finding.describe();
        }
        for (const char* key : {"theme-setting", "appearance.font"}) {
            SCOPED_TRACE(key);
            auto* row = find<QAbstractButton>(QString::fromLatin1(key));
            ASSERT_NE(row, nullptr);
            const QRectF icon = leadingIconOf(*window, *row);
            const QRectF title = setSpan(*window, *row);
            ASSERT_FALSE(icon.isEmpty());
            ASSERT_FALSE(title.isEmpty());
            // With the icon starting at 700 and the text ending at 690, the gap is 10 and both
            // checks pass. The first rules out an overlap or an icon on the wrong side, the second
            // a text left behind at the far edge.
            EXPECT_GT(icon.left(), title.right()) << "the icon at the right";
            EXPECT_LE(icon.left() - title.right(), 24) << "the title beside it";
        }
        AccountRow* account = screen->accountRow();
        // geometry() is relative to the avatar's parent, so moving it by the row's offset gives
        // window coordinates as long as the avatar is a direct child of the row.
        const QRectF avatar(account->findChild<shell::TraderAvatar*>()->geometry().translated(
            account->mapTo(window.get(), QPoint(0, 0))));
        const QRectF name = setSpan(*window, *account->nameLabel());
        const QRectF line = setSpan(*window, *account->floorNameLabel());
        ASSERT_FALSE(name.isEmpty());
        ASSERT_FALSE(line.isEmpty());
        EXPECT_GT(avatar.left(), name.right());
        EXPECT_LE(avatar.left() - name.right(), 24) << "the handle beside the avatar";
        // Right to left, lines start at their right edge, so the right edges are the ones that
        // should meet.
        EXPECT_NEAR(name.right(), line.right(), 6) << "the handle and its line start together";
    }
}

// The GitHub handle the account line names is another trader's text as far as the line knows: in
// Hebrew and Arabic, after a live switch, it is one isolated left-to-right run ("sim-coin" never
// reads as "coin-sim"), and the probe finds the line's words neither apart nor out of order.
TEST_F(SettingsScreenTest, RightToLeftTheNamedHandleIsOneLeftToRightRun) {
    gitHubHandle = QStringLiteral("sim-coin");
    signIn({.name = QStringLiteral("sim_coin1"), .github = true});
    open();
    QLabel* line = screen->accountRow()->floorNameLabel();
    // The handle comes by a request of its own; switching language before it arrived would test
    // the line without a handle.
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return line->text().contains(u"sim-coin"); }))
        << line->text().toStdString();
    const struct {
        i18n::AppLocale locale;
        QString line;
    } cases[] = {
        {i18n::AppLocale::ar,
         QString::fromUtf16(
             u"تم تسجيل الدخول عبر GitHub باسم \u2066sim-coin\u2069. اسم المستخدم هو "
             u"اسمك في قاعة التداول.")},
        {i18n::AppLocale::he,
         QString::fromUtf16(
             u"מחובר/ת עם GitHub בתור \u2066sim-coin\u2069. שם המשתמש שלך הוא השם שלך "
             u"ברצפת המסחר.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(i18n::languageTag(c.locale).toStdString());
        SettingsInLanguage language(*window, c.locale);
        // The label was made in English, so this also proves that the open page rebuilds its line
        // on a language change, with the handle it already has.
        EXPECT_EQ(line->text(), c.line);
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
        for (const auto& finding : pm::test::LayoutProbe().in(*window)) {
            EXPECT_NE(finding.kind, pm::test::LayoutProbe::Kind::apart) << finding.describe();
            EXPECT_NE(finding.kind, pm::test::LayoutProbe::Kind::reordered) << finding.describe();
        }
    }
    // The last SettingsInLanguage ended with the loop and switched back to English. There the line
    // must hold the bare handle, without the invisible isolate characters.
    EXPECT_EQ(
        line->text(),
        QStringLiteral("Signed in with GitHub as sim-coin. Your username is your floor name."))
        << "back in English, no isolate";
}

// The Font row sets its title and hint at the sizes of the rows around it (the Theme row's), at
// every text size.
TEST_F(SettingsScreenTest, TheFontRowsTextsAreAsLargeAsTheOtherRows) {
    open();
    // One round for each of the four segments, from 0 to 3.
    for (int size = 0; size < 4; ++size) {
        click(screen->textSizeChoice()->segment(size));
        pm::test::drainEvents();
        // Probed again in each round, since the click changes the painted sizes.
        const auto texts = pm::test::LayoutProbe().texts(*window);
        const auto pixelsOf = [&](const char* key, const QString& text) {
            for (const auto& shown : texts) {
                if (shown.where.endsWith(QString::fromLatin1(key)) && shown.text == text) {
                    return shown.pixels;
                }
            }
            // Zero stands for a text that was not found. It is written 0.0 because both returns of
            // the lambda must have the same type.
            return 0.0;
        };
        // Hides the fixture's appearance service within the loop; these are the translated texts.
        const auto& appearance = i18n::t().appearance;
        const double fontTitle = pixelsOf("appearance.font", appearance.font.label());
        const double themeTitle =
            pixelsOf("theme-setting", find<QAbstractButton>("theme-setting")->text());
        SCOPED_TRACE(size);
        // Without this check, two texts that were both not found would compare as equal, 0 against
        // 0.
        EXPECT_GT(fontTitle, 0);
        EXPECT_NEAR(fontTitle, themeTitle, 0.5);
        // The expected size is 13 times the page's text scale, rounded to a whole pixel: a scale
        // of 1.25 would give 16.25, so 16. This catches both rows being wrong by the same amount,
        // which the comparison between them would miss.
        EXPECT_NEAR(fontTitle, std::lround(13 * terminal::WindowContext::textScaleOf(screen)), 0.5);
    }
}

TEST_F(SettingsScreenTest, ThePageIsDrawnOnTheChartBackground) {
    open();
    const QImage image = screen->grab().toImage();
    const TerminalTheme shown = terminal::WindowContext::themeOf(screen);
    // Samples one pixel near the bottom left corner, such as (2, 798) in an image 800 high. The
    // colour is compared with the theme the page itself reports, so the test does not depend on
    // which theme is active.
    EXPECT_EQ(image.pixelColor(2, image.height() - 2), terminal::argb(shown.chart->background));
}

}  // namespace
}  // namespace pm::app::screens
