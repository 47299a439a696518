#include "app/screens/assistant_settings.h"

#include <qcoro/qcorosignal.h>
#include <QBoxLayout>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/auth/identity.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/assistant/ui/assistant_glyphs.h"
#include "app/strategy/assistant/ui/model_picker.h"
#include "app/strategy/assistant/ui/open_router_dialogs.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/progress_spinner.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_label.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::screens {

namespace {

constexpr char16_t kAssistantGlyph = 0xE116;
constexpr char16_t kKeyGlyph = 0xE19F;
constexpr char16_t kAdminGlyph = 0xE19F;
constexpr int kModelButtonIcon = 14;

QPointer<terminal::OverlayHost> assistantSnackHost(const QWidget* widget) {
    terminal::WindowContext* context = terminal::WindowContext::find(widget);
    return context != nullptr ? &context->overlays() : nullptr;
}

QPushButton* assistantButton(const QString& key, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    return button;
}

QString dollarsText(double amount) {
    return strategy::usdText(i18n::Fmt::current(), amount);
}

QString keyLimitHint(const strategy::OpenRouterSpend& spend) {
    const auto& texts = i18n::t().strategyChat.settings;
    const QString remaining = dollarsText(*spend.limitRemaining);
    const QString limit = dollarsText(*spend.limit);
    const QString reset = spend.limitReset.value_or(QString());
    if (reset == QLatin1String("daily")) {
        return texts.limitDaily({.limit = limit, .remaining = remaining});
    }
    if (reset == QLatin1String("weekly")) {
        return texts.limitWeekly({.limit = limit, .remaining = remaining});
    }
    if (reset == QLatin1String("monthly")) {
        return texts.limitMonthly({.limit = limit, .remaining = remaining});
    }
    return texts.limitValue({.limit = limit, .remaining = remaining});
}

}  // namespace

// --- OpenRouterSettings -----------------------------------------------------------------------

OpenRouterSettings::OpenRouterSettings(strategy::OpenRouter& router, QWidget* parent)
    : SettingsSection(i18n::t().strategyChat.settings.title(), kAssistantGlyph,
                      i18n::t().strategyChat.settings.note(), parent),
      router_(router) {
    setObjectName(QStringLiteral("settings-ai-chat"));

    auto* controls = new QWidget(this);
    auto* group = new QHBoxLayout(controls);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    disconnect_ = assistantButton(QStringLiteral("settings-openrouter-disconnect"), controls);
    pasteKey_ = assistantButton(QStringLiteral("settings-openrouter-paste-key"), controls);
    pasteKey_->setFlat(true);
    connect_ = new terminal::ui::BusyButton(terminal::ui::BusyButton::SpinnerAt::icon, controls);
    connect_->setObjectName(QStringLiteral("settings-openrouter-connect"));
    connect_->setProperty("filled", true);
    group->addWidget(disconnect_);
    group->addWidget(pasteKey_);
    group->addWidget(connect_);
    connection_ = new SettingRow(kAssistantGlyph, controls);
    connection_->setObjectName(QStringLiteral("settings-openrouter-connection"));

    modelButton_ = assistantButton(QStringLiteral("settings-openrouter-model"), this);
    modelButton_->setIconSize(QSize(kModelButtonIcon, kModelButtonIcon));
    model_ = new SettingRow(kAssistantGlyph, modelButton_);

    spend_ = new SettingRow(kKeyGlyph, nullptr);
    spend_->setObjectName(QStringLiteral("settings-openrouter-spend"));
    spend_->setAlwaysWide(true);
    limit_ = new SettingRow(kKeyGlyph, nullptr);
    limit_->setObjectName(QStringLiteral("settings-openrouter-limit"));
    limit_->setAlwaysWide(true);

    creditText_ = new QLabel(this);
    creditText_->setTextFormat(Qt::PlainText);
    QFont figures(QStringLiteral("GeistMono"));
    figures.setPixelSize(13);
    figures.setWeight(QFont::DemiBold);
    creditText_->setFont(figures);
    credit_ = new SettingRow(kKeyGlyph, creditText_);
    credit_->setObjectName(QStringLiteral("settings-openrouter-credit"));

    for (SettingRow* row : {connection_, model_, spend_, limit_, credit_}) {
        addChild(row);
    }

    QObject::connect(connect_, &QPushButton::clicked, this, [this] {
        core::detach(connectInSheet(), QStringLiteral("OpenRouter connect: "));
    });
    QObject::connect(pasteKey_, &QPushButton::clicked, this,
                     [this] { core::detach(pasteKey(), QStringLiteral("OpenRouter key: ")); });
    QObject::connect(disconnect_, &QPushButton::clicked, this, [this] {
        core::detach(disconnect(), QStringLiteral("OpenRouter disconnect: "));
    });
    QObject::connect(modelButton_, &QPushButton::clicked, this, [this] {
        core::detach(strategy::ui::pickOpenRouterModel(this, router_),
                     QStringLiteral("OpenRouter model: "));
    });
    listening_ = router_.addListener([this] { refresh(); });
    refresh();
    core::detach(load(), QStringLiteral("OpenRouter settings: "));
}

QCoro::Task<void> OpenRouterSettings::load() {
    strategy::OpenRouter& router = router_;
    const core::SharedTask<void> loading = router.load();
    co_await loading;
    QCoro::Task<void> spend = router.refreshSpend();
    co_await std::move(spend);
}

QCoro::Task<void> OpenRouterSettings::connectInSheet() {
    strategy::OpenRouter& router = router_;
    QCoro::Task<bool> connecting = strategy::ui::connectOpenRouter(this, router);
    if (co_await std::move(connecting)) {
        QCoro::Task<void> spend = router.refreshSpend();
        co_await std::move(spend);
    }
}

QCoro::Task<void> OpenRouterSettings::pasteKey() {
    strategy::OpenRouter& router = router_;
    QCoro::Task<bool> pasting = strategy::ui::showOpenRouterKeyDialog(this, router);
    if (co_await std::move(pasting)) {
        QCoro::Task<void> spend = router.refreshSpend();
        co_await std::move(spend);
    }
}

QCoro::Task<void> OpenRouterSettings::disconnect() {
    const QPointer<terminal::OverlayHost> host = assistantSnackHost(this);
    QCoro::Task<void> forgetting = router_.disconnect();
    co_await std::move(forgetting);
    if (host) {
        terminal::showSnackBar(*host, i18n::t().strategyChat.settings.disconnected());
    }
}

void OpenRouterSettings::retranslate() {
    const auto& texts = i18n::t().strategyChat.settings;
    setTitle(texts.title(), texts.note());
    refresh();
}

void OpenRouterSettings::refresh() {
    const auto& texts = i18n::t().strategyChat.settings;
    const bool connected = router_.key().has_value();
    // A kept key the gateway refuses is no connection: the row says so and offers Disconnect.
    const bool refused = connected && router_.keyRefused();
    model_->setTexts(texts.model(), texts.modelHint());
    credit_->setTexts(texts.credit(), texts.creditHint());
    connection_->setTexts(texts.connection(), refused     ? i18n::t().strategyChat.keyRevoked()
                                              : connected ? texts.connectedHint()
                                                          : texts.notConnectedHint());
    disconnect_->setText(texts.disconnect());
    disconnect_->setVisible(connected);
    pasteKey_->setText(i18n::t().strategyChat.connect.pasteKey());
    pasteKey_->setVisible(!connected);
    connect_->setLabel(texts.connect());
    connect_->setVisible(!connected);
    connect_->setBusy(router_.busy());
    connect_->setEnabled(router_.loaded() && !router_.busy());

    model_->setVisible(connected && !refused);
    const auto selected = router_.selectedModel();
    const auto id = router_.model();
    modelButton_->setText(router_.chosenModelId() && selected ? selected->shortName()
                          : id                                ? *id
                               : i18n::t().strategyChat.model.pick());

    const auto& spend = router_.spend();
    const bool spendShown = connected && spend.has_value();
    spend_->setVisible(spendShown);
    limit_->setVisible(spendShown && spend->limit && spend->limitRemaining);
    credit_->setVisible(spendShown && spend->credit);
    if (spendShown) {
        spend_->setTexts(texts.spend(), texts.spendValues({.month = dollarsText(spend->monthly),
                                                           .today = dollarsText(spend->daily),
                                                           .total = dollarsText(spend->total),
                                                           .week = dollarsText(spend->weekly)}));
        if (spend->limit && spend->limitRemaining) {
            limit_->setTexts(texts.limit(), keyLimitHint(*spend));
        }
        if (spend->credit) {
            creditText_->setText(dollarsText(*spend->credit));
        }
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    modelButton_->setIcon(strategy::ui::assistantGlyphIcon(strategy::ui::assistant_glyph::bot,
                                                           terminal::argb(theme.chrome.text),
                                                           kModelButtonIcon, *this));
    terminal::setWindowTextColour(creditText_, terminal::argb(theme.chrome.text));
    updateDividers();
}

// --- AdminSettings ----------------------------------------------------------------------------

AdminCalls AdminCalls::fromProcess() {
    return AdminCalls{
        .launchState = [] { return auth::client().strategy.launchState(); },
        .setLaunched = [](bool launched) { return auth::client().strategy.setLaunched(launched); },
        .reloadIdentity = [] { return auth::Identity::instance().reload(); },
    };
}

AdminSettings::AdminSettings(AdminCalls calls, QWidget* parent)
    : SettingsSection(i18n::t().settings.admin.title(), kAdminGlyph, std::nullopt, parent),
      calls_(std::move(calls)) {
    setObjectName(QStringLiteral("settings-admin"));

    progress_ = progressRing();
    addChild(progress_);

    auto* retry = new QPushButton(this);
    retry_ = retry;
    retry->setObjectName(QStringLiteral("settings-admin-retry"));
    retry->setFlat(true);
    retryRow_ = new SettingRow(kAdminGlyph, retry);
    addChild(retryRow_);

    auto* control = new QWidget(this);
    auto* line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    stateWord_ = new QLabel(control);
    stateWord_->setObjectName(QStringLiteral("settings-admin-bot-state"));
    stateWord_->setTextFormat(Qt::PlainText);
    QFont word = stateWord_->font();
    word.setPixelSize(13);
    word.setWeight(QFont::DemiBold);
    stateWord_->setFont(word);
    switch_ = new terminal::ui::ToggleSwitch(false, control);
    switch_->setObjectName(QStringLiteral("settings-admin-bot-switch"));
    line->addWidget(stateWord_);
    line->addWidget(switch_);
    botRow_ = new SettingRow(kAdminGlyph, control);
    botRow_->setObjectName(QStringLiteral("settings-admin-bot"));
    addChild(botRow_);

    QObject::connect(retry, &QPushButton::clicked, this,
                     [this] { core::detach(load(), QStringLiteral("Bot launch state: ")); });
    switch_->onToggled = [this](bool launched) {
        core::detach(set(launched), QStringLiteral("Bot launch change: "));
    };
    refresh();
    core::detach(load(), QStringLiteral("Bot launch state: "));
}

std::optional<QString> AdminSettings::changedText(const api::StrategyLaunchWire& launch) {
    if (!launch.changedAtMs) {
        return std::nullopt;
    }
    const auto& texts = i18n::t().settings.admin;
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*launch.changedAtMs).toLocalTime();
    if (!launch.changedBy) {
        return texts.changedAt({.date = fmt.date(at), .time = fmt.time(at)});
    }
    return texts.changedBy(
        {.date = fmt.date(at), .handle = fmt.ltr(u'@' + *launch.changedBy), .time = fmt.time(at)});
}

QCoro::Task<void> AdminSettings::load() {
    const QPointer<AdminSettings> self(this);
    failed_ = false;
    refresh();
    std::optional<api::StrategyLaunchWire> answer;
    try {
        QCoro::Task<api::StrategyLaunchWire> asking = calls_.launchState();
        answer = co_await std::move(asking);
    } catch (const std::exception&) {
    }
    if (!self) {
        co_return;
    }
    if (answer) {
        launch_ = answer;
    } else {
        failed_ = true;
    }
    refresh();
}

QCoro::Task<bool> AdminSettings::confirmed(bool launching) {
    if (confirm) {
        QCoro::Task<bool> asked = confirm(launching);
        co_return co_await std::move(asked);
    }
    const auto& texts = i18n::t().settings.admin;
    QPointer<QDialog> dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("settings-admin-bot-dialog"));
    dialog->setWindowTitle(launching ? texts.launchTitle() : texts.darkTitle());
    auto* column = new QVBoxLayout(dialog);
    auto* body =
        new terminal::WrappedLabel(launching ? texts.launchBody() : texts.darkBody(), dialog);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* cancel = new QPushButton(i18n::t().common.cancel(), dialog);
    cancel->setAutoDefault(false);
    auto* go = new QPushButton(launching ? texts.launch() : texts.goDark(), dialog);
    go->setObjectName(QStringLiteral("settings-admin-bot-confirm"));
    go->setProperty("filled", true);
    go->setAutoDefault(false);
    actions->addWidget(cancel);
    actions->addWidget(go);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog.data(), &QDialog::reject);
    QObject::connect(go, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog) {
        dialog->deleteLater();
    }
    co_return result == QDialog::Accepted;
}

QCoro::Task<void> AdminSettings::set(bool launched) {
    const QPointer<AdminSettings> self(this);
    QCoro::Task<bool> asking = confirmed(launched);
    const bool go = co_await std::move(asking);
    if (!go || !self) {
        co_return;
    }
    const QPointer<terminal::OverlayHost> host = assistantSnackHost(this);
    const AdminCalls calls = calls_;
    busy_ = true;
    refresh();
    std::optional<api::StrategyLaunchWire> saved;
    try {
        QCoro::Task<api::StrategyLaunchWire> saving = calls.setLaunched(launched);
        saved = co_await std::move(saving);
    } catch (const std::exception&) {
        if (host) {
            terminal::showSnackBar(*host, i18n::t().settings.admin.saveFailed());
        }
    }
    if (saved) {
        if (self) {
            launch_ = saved;
            refresh();
        }
        // The server took the change: a failed reload of the trader's own flags is no failed
        // save. The flags follow at the next reload.
        try {
            QCoro::Task<void> reloading = calls.reloadIdentity();
            co_await std::move(reloading);
        } catch (const std::exception& error) {
            core::logDebug(QStringLiteral("Bot launch: reloading the identity failed: ") +
                           QString::fromUtf8(error.what()));
        }
    }
    if (self) {
        busy_ = false;
        refresh();
    }
}

void AdminSettings::retranslate() {
    setTitle(i18n::t().settings.admin.title(), std::nullopt);
    refresh();
}

void AdminSettings::refresh() {
    const auto& texts = i18n::t().settings.admin;
    retry_->setText(i18n::t().common.retry());
    retryRow_->setTexts(texts.loadFailed(), std::nullopt);
    progress_->setVisible(!launch_ && !failed_);
    retryRow_->setVisible(!launch_ && failed_);
    botRow_->setVisible(launch_.has_value());
    if (launch_) {
        QString hint = launch_->launched ? texts.launchedHint() : texts.darkHint();
        if (const auto changed = changedText(*launch_)) {
            hint += u' ' + *changed;
        }
        botRow_->setTexts(texts.botFeature(), hint);
        stateWord_->setText(launch_->launched ? texts.launched() : texts.dark());
        switch_->setOn(launch_->launched);
    }
    switch_->setEnabled(!busy_);
    updateDividers();
}

}  // namespace pm::app::screens
