/*
 * Drives the OpenRouter and admin sections of the settings as real widgets in a shown window. The
 * OpenRouter tests put a router over the gateway rig and change its key, model or connection. The
 * admin tests hand the section three callbacks, which come from a scripted object or from clients
 * of a local floor server. Work finishes asynchronously, so the tests pump events until a
 * condition holds and then read hints, row visibility, button state and the snack bar.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "api/stream/stream_session.h"
#include "app/screens/assistant_settings.h"
#include "app/terminal/ui/progress_spinner.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/floor_other_trader.h"
#include "open_router_fixture.h"
#include "platform/platform_services.h"
#include "support/widget_probes.h"

namespace assistant_settings_test {

using pm::api::StrategyLaunchWire;
using pm::app::screens::AdminCalls;
using pm::app::screens::AdminSettings;
using pm::app::screens::OpenRouterSettings;
using pm::app::strategy::OpenRouter;
using pm::test::GatewayRig;
using pm::test::processEventsUntil;
using pm::test::runTask;

// The directory is declared before the platform services because their fakes are created in its
// path. Tests declare their sections after this object, so a section is destroyed while its window
// still exists.
struct SettingsWindow {
    SettingsWindow() : platform(pm::platform::PlatformServices::createFakes(directory.path())) {
        window.resize(900, 900);
        pm::app::terminal::WindowContext::install(&window);
        window.show();
    }
    // An absent bar reads as an empty string, so tests can wait for non-empty text and can also
    // check that no message appeared.
    QString snackText() {
        auto* bar = pm::app::terminal::currentSnackBar(
            pm::app::terminal::WindowContext::of(&window).overlays());
        return bar != nullptr ? bar->text() : QString();
    }
    QTemporaryDir directory;
    pm::platform::ScopedPlatformServices platform;
    QWidget window;
};

// A keychain whose reads wait until opened: the section before the kept key is read.
class GatedKeychain final : public pm::platform::SecureKeyValueStorage {
  public:
    QCoro::Task<std::optional<QString>> get(QString key) override {
        const pm::core::SharedTask<void> gate = open.future();
        co_await gate;
        // The inner storage is read only after the gate opens, so a value stored while the read
        // was waiting is the one returned.
        co_return co_await inner.get(key);
    }
    QCoro::Task<void> set(QString key, std::optional<QString> value) override {
        // Writes do not pass the gate; only reads are held.
        return inner.set(std::move(key), std::move(value));
    }
    pm::core::Completer<void> open;
    pm::platform::InMemorySecureKeyValueStorage inner;
};

bool shown(const QWidget* row, const QWidget* in) {
    // Asks whether the row would show if its section did. A row hidden by its own flag or by a
    // parent inside the section counts as not shown, whatever the state of the window around it.
    return row->isVisibleTo(in);
}

// Lays out what changed since, then clicks the middle of the control.
void press(QWidget* control) {
    // A fatal assertion returns from this helper only. With a null control the failure is recorded
    // and no click is sent, but the calling test carries on.
    ASSERT_TRUE(control);
    pm::test::settle();
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}

TEST(OpenRouterSettings, ConnectWaitsForTheLoadAndDisconnectSaysWhereTheKeyStays) {
    GatewayRig rig;
    SettingsWindow shownWindow;
    GatedKeychain keychain;
    auto router = std::make_unique<OpenRouter>(OpenRouter::Dependencies{
        .http = rig.http,
        .keychain = keychain,
        .preferences = rig.preferences,
        .sheet = [](QUrl, QString) -> QCoro::Task<QString> { co_return QString(); },
        .launcher = rig.launcher,
        .random = *rig.random,
        .settings = rig.settings(),
    });
    OpenRouterSettings section(*router, &shownWindow.window);
    section.resize(800, 600);
    section.show();
    auto* connect = section.findChild<QPushButton*>("settings-openrouter-connect");
    auto* paste = section.findChild<QPushButton*>("settings-openrouter-paste-key");
    ASSERT_TRUE(connect && paste);
    // The read of the kept key is still held at the gate, so the section cannot know yet whether a
    // connection exists. Pasting a key does not depend on that answer.
    EXPECT_FALSE(connect->isEnabled()) << "before the kept key is read";
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_EQ(section.connectionRow()->hint()->text(),
              "Connect your OpenRouter account to build and review your bot with an AI.");
    EXPECT_FALSE(shown(section.modelRow(), &section));

    // Stored directly in the inner keychain before the gate opens, so the read that is already
    // waiting finds the key.
    runTask(keychain.inner.set(OpenRouter::kKeyEntry, pm::test::kTestKey));
    keychain.open.complete();
    // Waits for the spend and not just for the key, because the spend and credit rows checked
    // below show figures that arrive with it.
    processEventsUntil([&] { return router->spend().has_value(); });
    EXPECT_EQ(section.connectionRow()->hint()->text(),
              "Connected. The bot's AI chat uses your OpenRouter account.");
    EXPECT_TRUE(shown(section.findChild<QPushButton*>("settings-openrouter-disconnect"), &section));
    EXPECT_FALSE(shown(connect, &section));
    EXPECT_TRUE(shown(section.modelRow(), &section));
    EXPECT_EQ(section.findChild<QPushButton*>("settings-openrouter-model")->text(),
              "Choose a model");
    EXPECT_TRUE(shown(section.spendRow(), &section));
    EXPECT_EQ(section.spendRow()->hint()->text(),
              "Today $0 · this week $0 · this month $0 · all time $0");
    EXPECT_FALSE(shown(section.limitRow(), &section)) << "no limit on this key";
    EXPECT_TRUE(shown(section.creditRow(), &section));
    EXPECT_EQ(section.creditRow()->control()->property("text").toString(), "$10.00");

    // The model list has not been loaded yet, so the button shows the raw id. Once it is loaded,
    // openai/gpt-5 is shown by its name, GPT-5.
    router->setModel("someone/else");
    EXPECT_EQ(section.findChild<QPushButton*>("settings-openrouter-model")->text(), "someone/else");
    runTask(router->loadModels());
    router->setModel("openai/gpt-5");
    EXPECT_EQ(section.findChild<QPushButton*>("settings-openrouter-model")->text(), "GPT-5");

    press(section.findChild<QPushButton*>("settings-openrouter-disconnect"));
    processEventsUntil([&] { return !router->key(); });
    // The key is gone before the message is certain to be up, so the two are waited for
    // separately.
    processEventsUntil([&] { return !shownWindow.snackText().isEmpty(); });
    EXPECT_EQ(shownWindow.snackText(),
              "Disconnected. The key stays in your OpenRouter account until you delete it there.");
    EXPECT_TRUE(shown(connect, &section));
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_FALSE(shown(section.spendRow(), &section));
    EXPECT_FALSE(shown(section.modelRow(), &section));
}

TEST(OpenRouterSettings, AKeptKeyTheGatewayRefusesReadsAsRefusedNotConnected) {
    GatewayRig rig;
    SettingsWindow shownWindow;
    // A key of an account the gateway no longer has (a model server started afresh).
    runTask(rig.keychain.set(OpenRouter::kKeyEntry, QStringLiteral("sk-or-local-forgotten")));
    auto router = rig.makeRouter();
    OpenRouterSettings section(*router, &shownWindow.window);
    section.resize(800, 600);
    section.show();
    // The section reads the kept key by itself; the refusal becomes known only when the gateway
    // has answered.
    processEventsUntil([&] { return router->keyRefused(); });
    const QString refused =
        "OpenRouter no longer accepts this device's key. Disconnect and connect again in Settings.";
    EXPECT_EQ(section.connectionRow()->hint()->text(), refused);
    // Disconnect stays on offer for a refused key, since the hint asks the user to disconnect
    // first. The rows that need a working key are hidden.
    EXPECT_TRUE(shown(section.findChild<QPushButton*>("settings-openrouter-disconnect"), &section));
    EXPECT_FALSE(shown(section.modelRow(), &section));
    EXPECT_FALSE(shown(section.spendRow(), &section));
    EXPECT_FALSE(shown(section.creditRow(), &section));

    // A key the gateway takes is connected again; a completion it refuses turns the row back.
    runTask(router->useKey(pm::test::kTestKey));
    runTask(router->refreshSpend());
    EXPECT_EQ(section.connectionRow()->hint()->text(),
              "Connected. The bot's AI chat uses your OpenRouter account.");
    EXPECT_TRUE(shown(section.modelRow(), &section));
    EXPECT_TRUE(shown(section.spendRow(), &section));
    // A refusal counts only if it names the key now kept. One for another key, such as a late
    // answer to a request made with an earlier key, leaves the connection as it is.
    router->noteKeyRefused(QStringLiteral("sk-or-local-another"));
    EXPECT_FALSE(router->keyRefused()) << "not the kept key";
    router->noteKeyRefused(pm::test::kTestKey);
    EXPECT_EQ(section.connectionRow()->hint()->text(), refused);
    EXPECT_FALSE(shown(section.spendRow(), &section));
    // Disconnecting also clears the refusal, so the hint goes back to the first invitation to
    // connect instead of the refused text.
    runTask(router->disconnect());
    EXPECT_FALSE(router->keyRefused());
    EXPECT_EQ(section.connectionRow()->hint()->text(),
              "Connect your OpenRouter account to build and review your bot with an AI.");
}

TEST(OpenRouterSettings, ShowsTheKeysLimitByItsPeriodAndIsBusyWhileAConnectRuns) {
    auto options = pm::test::modelOptions();
    // A limit of 5 with a daily reset and nothing spent reads "$5.00 left of $5.00 today": the
    // period of the reset picks the last word.
    options.keyLimit = 5;
    options.keyLimitReset = QStringLiteral("daily");
    GatewayRig rig(options);
    SettingsWindow shownWindow;
    runTask(rig.keychain.set(OpenRouter::kKeyEntry, pm::test::kTestKey));
    // Stands for the sign-in sheet and stays open until the test completes it, which keeps the
    // connect running long enough to look at the button. It is declared before the router, so it
    // outlives the router's callback.
    pm::core::Completer<QString> sheet;
    auto router = rig.makeRouter([&](QUrl, QString) { return sheet.future().task(); });
    OpenRouterSettings section(*router, &shownWindow.window);
    section.resize(800, 600);
    section.show();
    processEventsUntil([&] { return router->spend().has_value(); });
    EXPECT_TRUE(shown(section.limitRow(), &section));
    EXPECT_EQ(section.limitRow()->hint()->text(), "$5.00 left of $5.00 today");

    // The connect button is offered only without a key, so the stored one is dropped before the
    // connect is tried.
    runTask(router->disconnect());
    auto* connect =
        section.findChild<pm::app::terminal::ui::BusyButton*>("settings-openrouter-connect");
    ASSERT_TRUE(connect);
    EXPECT_FALSE(connect->isBusy());
    pm::test::settle();
    // Rendered after the layout has settled and before the press. The button's text stays
    // "Connect" throughout, so only a comparison of images shows that its look changed.
    const QImage idle = pm::test::rendered(*connect);
    press(connect);
    EXPECT_TRUE(router->busy());
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_TRUE(connect->isBusy()) << "a spinner while the connect runs";
    EXPECT_EQ(connect->text(), "Connect");
    EXPECT_NE(pm::test::rendered(*connect), idle);
    // This callback address has no query, so it carries nothing the connect could verify. The
    // attempt ends with a message, and the button has to become usable again all the same.
    sheet.complete(QString("plovermint://auth/callback"));
    processEventsUntil([&] { return !router->busy(); });
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_FALSE(connect->isBusy());
    processEventsUntil([&] { return !shownWindow.snackText().isEmpty(); });
    EXPECT_EQ(shownWindow.snackText(),
              "The OpenRouter connection could not be verified. Please try again.");
}

// The callbacks capture this object's address, so it has to stay in place and outlive the section
// that uses them. The flags are read when a call runs, which lets a test change the outcome
// between two presses.
struct ScriptedAdmin {
    std::optional<StrategyLaunchWire> state = StrategyLaunchWire{.launched = false};
    bool failLoad = false;
    bool failSave = false;
    bool failReload = false;
    QList<bool> saves;
    int reloads = 0;
    // Holds each save until completed and stays open afterwards, so later saves pass without
    // waiting.
    pm::core::Completer<void> saveGate;

    AdminCalls calls() {
        return AdminCalls{
            .launchState = [this]() -> QCoro::Task<StrategyLaunchWire> {
                if (failLoad) {
                    throw std::runtime_error("down");
                }
                co_return *state;
            },
            .setLaunched = [this](bool launched) -> QCoro::Task<StrategyLaunchWire> {
                // Recorded before the gate, so a test can see that the request went out while its
                // answer is still pending.
                saves.append(launched);
                const pm::core::SharedTask<void> gate = saveGate.future();
                co_await gate;
                if (failSave) {
                    throw std::runtime_error("refused");
                }
                // Reached only by a save that did not fail; after a refused one the earlier state
                // remains.
                state = StrategyLaunchWire{
                    .launched = launched, .changedBy = "ann", .changedAtMs = 1767657540000};
                co_return *state;
            },
            .reloadIdentity = [this]() -> QCoro::Task<void> {
                // Counted before the failure is thrown, so a reload that fails is counted as well.
                ++reloads;
                if (failReload) {
                    throw std::runtime_error("identity unreachable");
                }
                co_return;
            },
        };
    }
};

// `section` shown at 800 x 600 with every confirmation accepted: its launch switch, once the
// launch state has read.
pm::app::terminal::ui::ToggleSwitch* launchSwitchOf(AdminSettings& section) {
    section.resize(800, 600);
    section.show();
    // Set before any press, so a click on the returned switch goes on to the save without a
    // dialog.
    section.confirm = [](bool) -> QCoro::Task<bool> { co_return true; };
    // The launch state arrives asynchronously, and until then the switch's position says nothing
    // about the server.
    processEventsUntil([&] { return section.launch().has_value(); });
    return section.findChild<pm::app::terminal::ui::ToggleSwitch*>("settings-admin-bot-switch");
}

TEST(AdminSettings, TheSwitchMovesOnlyAfterTheServersAnswer) {
    SettingsWindow shownWindow;
    ScriptedAdmin admin;
    admin.failLoad = true;
    AdminSettings section(admin.calls(), &shownWindow.window);
    section.resize(800, 600);
    section.show();
    processEventsUntil([&] { return section.failed(); });
    auto* retry = section.findChild<QPushButton*>("settings-admin-retry");
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisibleTo(&section));
    // The retry calls launchState again, which reads the flag anew and now answers.
    admin.failLoad = false;
    press(retry);
    processEventsUntil([&] { return section.launch().has_value(); });
    auto* bot = section.findChild<pm::app::screens::SettingRow*>("settings-admin-bot");
    EXPECT_EQ(bot->hint()->text(), "Only listing admins see the Bot.");
    auto* toggle =
        section.findChild<pm::app::terminal::ui::ToggleSwitch*>("settings-admin-bot-switch");
    EXPECT_FALSE(toggle->isOn());

    bool answer = false;
    // The answer is captured by reference, so changing the variable later changes what this same
    // callback returns.
    section.confirm = [&](bool) -> QCoro::Task<bool> { co_return answer; };
    press(toggle);
    // The condition never holds, so events are pumped for the full 50 ms. A save sent after the
    // cancelled dialog would have time to show up in the list.
    processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(admin.saves.isEmpty()) << "a cancelled dialog sends nothing";

    answer = true;
    press(toggle);
    // From here the save is recorded but held at the gate. The switch has to be off and disabled
    // in this state, which shows that it waits for the answer and cannot be pressed twice.
    processEventsUntil([&] { return section.busy(); });
    EXPECT_EQ(admin.saves, QList<bool>{true});
    EXPECT_FALSE(toggle->isOn()) << "not optimistic";
    EXPECT_FALSE(toggle->isEnabled());
    admin.saveGate.complete();
    processEventsUntil([&] { return !section.busy(); });
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(admin.reloads, 1);
    EXPECT_TRUE(bot->hint()->text().startsWith("Every trader sees the Bot. Last changed by @ann, "))
        << bot->hint()->text().toStdString();

    // The gate is already open, so this save is refused without a wait. The switch was on and the
    // press asks for off; it stays on, and the reload count stays at 1 because a refused save is
    // not followed by a reload.
    admin.failSave = true;
    press(toggle);
    // The section may not be busy yet right after the press, so the message is waited for as well.
    processEventsUntil([&] { return !section.busy() && !shownWindow.snackText().isEmpty(); });
    EXPECT_EQ(shownWindow.snackText(), "Couldn't save that: try again.");
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(admin.reloads, 1);
}

TEST(AdminSettings, ASaveTheServerTookIsNoFailureWhenTheIdentityReloadFails) {
    SettingsWindow shownWindow;
    ScriptedAdmin admin;
    admin.failReload = true;
    // Opened in advance, because this test is about what happens after the save.
    admin.saveGate.complete();
    AdminSettings section(admin.calls(), &shownWindow.window);
    auto* toggle = launchSwitchOf(section);
    ASSERT_TRUE(toggle);
    press(toggle);
    // The reload runs after the server's answer, so its count shows that the save is over. Not
    // being busy would also be true before the save began.
    processEventsUntil([&] { return admin.reloads == 1 && !section.busy(); });
    // Gives a message caused by the failed reload 50 ms to appear before its absence is checked.
    processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(admin.saves, QList<bool>{true});
    EXPECT_TRUE(toggle->isOn()) << "the server's answer is shown";
    EXPECT_TRUE(section.launch()->launched);
    EXPECT_TRUE(shownWindow.snackText().isEmpty()) << shownWindow.snackText().toStdString();
}

TEST(AdminSettings, ChangedTextNamesTheChangerWhenKnown) {
    // Without a time of change there is no text at all, so the result is an empty optional and not
    // an empty string.
    EXPECT_FALSE(AdminSettings::changedText(StrategyLaunchWire{.launched = true}));
    const auto at = AdminSettings::changedText(
        StrategyLaunchWire{.launched = true, .changedAtMs = 1767657540000});
    ASSERT_TRUE(at);
    // Only the start is compared; the formatted time follows it.
    EXPECT_TRUE(at->startsWith("Last changed ")) << at->toStdString();
    EXPECT_FALSE(at->contains('@'));
    const auto by = AdminSettings::changedText(
        StrategyLaunchWire{.launched = true, .changedBy = "bo", .changedAtMs = 1767657540000});
    EXPECT_TRUE(by->startsWith("Last changed by @bo, ")) << by->toStdString();
}

TEST(AdminSettings, LaunchesTheBotOnTheFloorServerForAListingAdminOnly) {
    pm::floor::FloorOptions options = pm::test::floorOptions();
    // Bob alone is named as a listing admin, and the launch starts switched off, so the test can
    // show both the change and who may make it.
    options.listingAdmins = {QStringLiteral("github:bob")};
    options.strategyLaunched = false;
    pm::floor::FloorServer floor(options);
    SettingsWindow shownWindow;
    pm::test::OtherTrader bob(floor, "bob");
    runTask(bob.client.username.claimUsername("bob"));
    pm::test::OtherTrader ann(floor, "ann");
    int reloads = 0;
    // The inner lambdas refer to the client itself and not to this parameter, so they stay valid
    // after callsOf returns for as long as the trader exists. Both sections add to the same
    // reloads counter.
    auto callsOf = [&](pm::api::Client& client) {
        return AdminCalls{
            .launchState = [&client] { return client.strategy.launchState(); },
            .setLaunched =
                [&client](bool launched) { return client.strategy.setLaunched(launched); },
            .reloadIdentity = [&reloads]() -> QCoro::Task<void> {
                ++reloads;
                co_return;
            },
        };
    };
    AdminSettings section(callsOf(bob.client), &shownWindow.window);
    auto* toggle = launchSwitchOf(section);
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isOn());
    // Ann's identity is read from the server before and after Bob's press, which shows that the
    // launch reaches other traders and not just the section that made it.
    EXPECT_FALSE(runTask(ann.client.exchange.handle()).strategyAvailable);
    press(toggle);
    processEventsUntil([&] { return reloads == 1; });
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(section.launch()->changedBy, QStringLiteral("bob"));
    EXPECT_TRUE(runTask(ann.client.exchange.handle()).strategyAvailable)
        << "identities follow the launch state";

    // A trader who is no listing admin is refused by the server: the switch stays.
    AdminSettings refused(callsOf(ann.client), &shownWindow.window);
    auto* annToggle = launchSwitchOf(refused);
    // Ann may read the launch state, so her switch shows it as on; only the change is refused.
    EXPECT_TRUE(annToggle->isOn());
    press(annToggle);
    processEventsUntil([&] { return !refused.busy() && !shownWindow.snackText().isEmpty(); });
    EXPECT_EQ(shownWindow.snackText(), "Couldn't save that: try again.");
    EXPECT_TRUE(annToggle->isOn());
    // Asked through Bob's client, so the check is on the server's own state and not on what Ann's
    // section shows. The counter stays at 1 because the refused save led to no reload.
    EXPECT_TRUE(runTask(bob.client.strategy.launchState()).launched);
    EXPECT_EQ(reloads, 1);
}

}  // namespace assistant_settings_test
