#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/i18n/fmt.h"
#include "app/strategy/assistant/consent.h"
#include "app/strategy/assistant/model_picker_rows.h"
#include "app/strategy/assistant/ui/model_picker.h"
#include "app/strategy/assistant/ui/open_router_dialogs.h"
#include "app/strategy/assistant/ui/strategy_consent_dialog.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "open_router_fixture.h"
#include "platform/platform_error.h"
#include "platform/platform_services.h"

namespace open_router_views_test {

using pm::app::strategy::ModelPickerRow;
using pm::app::strategy::OpenRouter;
using pm::app::strategy::OpenRouterModel;
using pm::app::strategy::StrategyConsent;
using pm::app::strategy::ui::ModelPicker;
using pm::app::strategy::ui::PasteDialog;
using pm::app::strategy::ui::PasteMode;
using pm::app::strategy::ui::StrategyConsentDialog;
using pm::test::GatewayRig;
using pm::test::processEventsUntil;
using pm::test::runTask;

// A shown window with a window context (and so a snack-bar host), over fake platform services.
struct ShownWindow {
    ShownWindow()
        : platform(pm::platform::PlatformServices::createFakes(directory.path())) {
        window.resize(900, 700);
        pm::app::terminal::WindowContext::install(&window);
        window.show();
    }
    template <typename T>
    T* waitFor() {
        T* found = nullptr;
        processEventsUntil([&] {
            found = window.findChild<T*>();
            return found != nullptr;
        });
        return found;
    }
    QTemporaryDir directory;
    pm::platform::ScopedPlatformServices platform;
    QWidget window;
};

TEST(PasteDialog, TheCodeDialogConnectsOnlyAfterItsPageWasOpened) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter();
    PasteDialog dialog(*router, PasteMode::code, &shown.window);
    dialog.show();
    auto* connect = dialog.findChild<QPushButton*>("openrouter-paste-connect");
    auto* open = dialog.findChild<QPushButton*>("openrouter-open");
    ASSERT_TRUE(connect && open);
    EXPECT_EQ(dialog.field()->echoMode(), QLineEdit::Normal);

    dialog.field()->setText("typed-before-opening");
    EXPECT_FALSE(connect->isEnabled());
    emit dialog.field()->returnPressed();
    EXPECT_FALSE(dialog.busy()) << "Enter follows the rule";

    open->click();
    EXPECT_TRUE(dialog.opened());
    ASSERT_EQ(rig.launcher.opened.size(), 1);
    EXPECT_TRUE(connect->isEnabled());
    dialog.field()->setText("   ");
    EXPECT_FALSE(connect->isEnabled());

    const QString code = rig.codeShownAt(rig.launcher.opened.back());
    dialog.field()->setText(code);
    emit dialog.field()->returnPressed();
    EXPECT_TRUE(dialog.busy());
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_FALSE(open->isEnabled());
    dialog.reject();  // refused while busy
    EXPECT_TRUE(dialog.isVisible());
    processEventsUntil([&] { return !dialog.isVisible(); });
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(router->key());
}

TEST(PasteDialog, ARefusedKeyStaysInTheFieldWithTheErrorInTheDownColour) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter();
    bool result = true;
    bool finished = false;
    auto keyDialog = [&]() -> QCoro::Task<void> {
        result = co_await pm::app::strategy::ui::showOpenRouterKeyDialog(&shown.window, *router);
        finished = true;
    };
    auto running = keyDialog();
    auto* dialog = shown.waitFor<PasteDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->objectName(), "openrouter-key-dialog");
    EXPECT_EQ(dialog->field()->echoMode(), QLineEdit::Password);
    auto* connect = dialog->findChild<QPushButton*>("openrouter-paste-connect");
    dialog->field()->setText("sk-or-local-wrong");
    EXPECT_TRUE(connect->isEnabled());
    connect->click();
    processEventsUntil([&] { return !dialog->busy(); });
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->field()->text(), "sk-or-local-wrong");
    EXPECT_EQ(dialog->errorLabel()->text(), "OpenRouter did not accept this key.");
    EXPECT_TRUE(dialog->errorLabel()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->errorLabel()->palette().color(QPalette::WindowText),
              pm::app::terminal::argb(
                  pm::app::terminal::WindowContext::themeOf(&shown.window).chart->down));

    dialog->field()->setText("  " + pm::test::kTestKey + "  ");
    connect->click();
    EXPECT_FALSE(dialog->error()) << "a second try clears the error while it runs";
    processEventsUntil([&] { return finished; });
    EXPECT_TRUE(result);
    EXPECT_EQ(router->key(), pm::test::kTestKey);

    // Closed from outside: false.
    finished = false;
    auto again = keyDialog();
    auto* second = shown.waitFor<PasteDialog>();
    second->reject();
    processEventsUntil([&] { return finished; });
    EXPECT_FALSE(result);
}

TEST(ModelPicker, RowsFilterByNameOrIdAndShowPrices) {
    const auto& en = pm::app::i18n::Fmt::forLocale(pm::app::i18n::AppLocale::en);
    const std::vector<OpenRouterModel> models{
        {"anthropic/claude-sonnet-4.5", "Anthropic: Claude Sonnet 4.5", 3, 15},
        {"google/gemini-flash", "Google: Gemini Flash", 0.075, 0.3},
        {"x/claude-like", "Other", std::nullopt, 2},
    };
    auto ids = [](const std::vector<ModelPickerRow>& rows) {
        QStringList out;
        for (const auto& row : rows) {
            out.append(row.id);
        }
        return out;
    };
    const auto all = pm::app::strategy::modelPickerRows(models, "", "google/gemini-flash", en);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].detail,
              "anthropic/claude-sonnet-4.5 · $3.00 in, $15.00 out per million tokens");
    EXPECT_EQ(all[1].detail, "google/gemini-flash · $0.075 in, $0.300 out per million tokens");
    EXPECT_EQ(all[2].detail, "x/claude-like");
    EXPECT_EQ(all[1].key, "openrouter-model-google/gemini-flash");
    EXPECT_TRUE(all[1].marked);
    EXPECT_FALSE(all[0].marked);
    EXPECT_EQ(ids(pm::app::strategy::modelPickerRows(models, "  CLAUDE ", std::nullopt, en)),
              (QStringList{"anthropic/claude-sonnet-4.5", "x/claude-like"}));
    EXPECT_TRUE(pm::app::strategy::modelPickerRows(models, "nothing", std::nullopt, en).empty());
    for (const auto& row : pm::app::strategy::modelPickerRows(models, "", "not/listed", en)) {
        EXPECT_FALSE(row.marked);
    }
}

TEST(ModelPicker, MarksTheDefaultSearchesAndStoresTheChoice) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter();
    runTask(router->loadModels());
    bool finished = false;
    auto picking = [&]() -> QCoro::Task<void> {
        co_await pm::app::strategy::ui::pickOpenRouterModel(&shown.window, *router);
        finished = true;
    };
    auto running = picking();
    auto* picker = shown.waitFor<ModelPicker>();
    ASSERT_TRUE(picker);
    auto* marked = picker->findChild<QWidget*>("openrouter-model-anthropic/claude-sonnet-4.5");
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->property("marked").toBool());
    picker->search()->setText("gpt");
    EXPECT_FALSE(picker->findChild<QWidget*>("openrouter-model-anthropic/claude-sonnet-4.5"));
    auto* gpt = picker->findChild<QWidget*>("openrouter-model-openai/gpt-5");
    ASSERT_TRUE(gpt);
    picker->search()->setText("zzz");
    auto* message = picker->findChild<QLabel*>("openrouter-models-message");
    EXPECT_EQ(message->text(), "No models found");
    EXPECT_TRUE(message->isVisibleTo(picker));
    picker->search()->setText("gpt");
    gpt = picker->findChild<QWidget*>("openrouter-model-openai/gpt-5");
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(gpt, &press);
    processEventsUntil([&] { return finished; });
    EXPECT_EQ(router->chosenModelId(), "openai/gpt-5");
    EXPECT_EQ(rig.preferences.getString(OpenRouter::kModelPreference), "openai/gpt-5");
}

TEST(ModelPicker, AFailedLoadSaysSoAndKeepsTheChoice) {
    GatewayRig rig;
    ShownWindow shown;
    auto nowhere = rig.settings();
    nowhere.openRouterApiUrl = QUrl("http://127.0.0.1:1/api/v1/");
    auto router = rig.makeRouter({}, nowhere);
    router->setModel("x/y");
    ModelPicker picker(*router, &shown.window);
    picker.show();
    auto* message = picker.findChild<QLabel*>("openrouter-models-message");
    processEventsUntil([&] { return message->text() == "The models could not be loaded."; });
    EXPECT_EQ(message->text(), "The models could not be loaded.");
    EXPECT_FALSE(picker.search()->isVisibleTo(&picker));
    picker.reject();
    EXPECT_EQ(router->model(), "x/y");
}

TEST(ConnectOpenRouter, ShowsAFailureInTheWindowsSnackBarOnly) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter([](QUrl address, QString) -> QCoro::Task<QString> {
        co_return "plovermint://auth/callback?state=" +
            QUrlQuery(address).queryItemValue("state") + "&error=access_denied";
    });
    EXPECT_FALSE(runTask(pm::app::strategy::ui::connectOpenRouter(&shown.window, *router)));
    auto& host = pm::app::terminal::WindowContext::of(&shown.window).overlays();
    auto* bar = pm::app::terminal::currentSnackBar(host);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), "The OpenRouter connection was cancelled.");
    pm::app::terminal::clearSnackBars(host);
    EXPECT_FALSE(runTask(pm::app::strategy::ui::connectOpenRouter(nullptr, *router)));
    EXPECT_FALSE(pm::app::terminal::currentSnackBar(host));

    auto closed = rig.makeRouter([](QUrl, QString) -> QCoro::Task<QString> {
        throw pm::platform::PlatformError("CANCELED", "closed");
        co_return QString();
    });
    EXPECT_FALSE(runTask(pm::app::strategy::ui::connectOpenRouter(&shown.window, *closed)));
    EXPECT_FALSE(pm::app::terminal::currentSnackBar(host)) << "a closed sheet shows nothing";
}

TEST(ConnectCard, ItsButtonIsBusyWhileAnyConnectRuns) {
    GatewayRig rig;
    ShownWindow shown;
    pm::core::Completer<QString> answer;
    auto router = rig.makeRouter([&](QUrl, QString) { return answer.future().task(); });
    pm::app::strategy::ui::OpenRouterConnectCard card(*router, &shown.window);
    EXPECT_EQ(card.connectButton()->text(), "Connect OpenRouter");
    auto connecting = router->connect();
    EXPECT_FALSE(card.connectButton()->isEnabled());
    EXPECT_EQ(card.connectButton()->text(), "Connecting…");
    EXPECT_TRUE(card.findChild<QPushButton*>("openrouter-paste-key")->isEnabled());
    answer.complete(QString("plovermint://auth/callback"));
    processEventsUntil([&] { return !router->busy(); });
    EXPECT_TRUE(card.connectButton()->isEnabled());
}

TEST(StrategyConsent, AsksOnceNamingWhoGetsTheChat) {
    GatewayRig rig;
    ShownWindow shown;
    auto router = rig.makeRouter();
    auto& preferences = *shown.platform.services().preferences;
    bool result = true;
    bool finished = false;
    auto asking = [&]() -> QCoro::Task<void> {
        result = co_await pm::app::strategy::ui::consentFor(&shown.window, *router);
        finished = true;
    };
    auto first = asking();
    auto* dialog = shown.waitFor<StrategyConsentDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("strategy-consent-to-whom")->text(),
              "OpenRouter, which passes it to Anthropic to run Claude Sonnet 4.5. Their privacy "
              "policies apply to it.");
    dialog->findChild<QPushButton*>("strategy-consent-privacy")->click();
    EXPECT_EQ(rig.launcher.opened.back().path(), "/privacy");
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QPushButton*>("strategy-consent-decline")->click();
    processEventsUntil([&] { return finished; });
    EXPECT_FALSE(result);
    EXPECT_FALSE(preferences.containsKey(StrategyConsent::kPreference));

    finished = false;
    auto second = asking();
    dialog = shown.waitFor<StrategyConsentDialog>();
    dialog->findChild<QPushButton*>("strategy-consent-agree")->click();
    processEventsUntil([&] { return finished; });
    EXPECT_TRUE(result);
    EXPECT_TRUE(StrategyConsent::given());

    // Given: no dialog and no model list asked for.
    QStringList requests;
    rig.models.setLogSink([&](const QByteArray& line) { requests.append(QString::fromUtf8(line)); });
    auto fresh = rig.makeRouter();
    EXPECT_TRUE(runTask(pm::app::strategy::ui::consentFor(&shown.window, *fresh)));
    EXPECT_TRUE(requests.isEmpty()) << requests.join('\n').toStdString();
}

TEST(StrategyConsent, NamesComeFromTheIdWhenTheModelsAreUnreachable) {
    GatewayRig rig;
    ShownWindow shown;
    auto nowhere = rig.settings();
    nowhere.openRouterApiUrl = QUrl("http://127.0.0.1:1/api/v1/");
    auto router = rig.makeRouter({}, nowhere);
    router->setModel("mistral/large");
    EXPECT_EQ(pm::app::strategy::consentNamesFor(*router),
              (pm::app::strategy::ConsentNames{"mistral", "mistral/large"}));
    bool finished = false;
    auto asking = [&]() -> QCoro::Task<void> {
        co_await pm::app::strategy::ui::consentFor(&shown.window, *router);
        finished = true;
    };
    auto running = asking();
    auto* dialog = shown.waitFor<StrategyConsentDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->provider(), "mistral");
    EXPECT_EQ(dialog->model(), "mistral/large");
    dialog->reject();
    processEventsUntil([&] { return finished; });

    auto none = rig.makeRouter({}, nowhere);
    EXPECT_EQ(pm::app::strategy::consentNamesFor(*none), (pm::app::strategy::ConsentNames{}));
    // A window no longer shown ends with false.
    shown.window.hide();
    EXPECT_FALSE(runTask(pm::app::strategy::ui::consentFor(&shown.window, *router)));
}

}  // namespace open_router_views_test
