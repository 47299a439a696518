/*
 * Asks the trader for consent before the chat is used, and records it. consentFor returns at once
 * when consent is already kept; otherwise it loads the model list if there is none, derives the
 * names to show and hands over to StrategyConsent::ensure. That opens the dialog, waits for its
 * finished signal and writes the consent only when it was accepted. Both coroutines hold the
 * context widget through a QPointer, because it can be destroyed while they are suspended.
 */
#include "app/strategy/assistant/ui/strategy_consent_dialog.h"

#include <qcoro/qcorosignal.h>
#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/assistant/consent.h"
#include "app/strategy/assistant/open_router.h"
#include "app/terminal/ui/wrapped_label.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"

namespace pm::app::strategy {

namespace {

// Looks at the top-level window, not the widget itself, so a context on a page that is currently
// not showing still counts while its window is visible.
bool shownContext(const QPointer<QWidget>& context) {
    return context && context->window()->isVisible();
}

}  // namespace

QCoro::Task<bool> StrategyConsent::ensure(QWidget* context, QString model, QString provider,
                                          EnsureOptions options) {
    // A store passed in the options wins; without one the platform's store is used and must exist,
    // since it is dereferenced here. The reference is used again after the wait, so the store must
    // outlive the dialog.
    platform::PreferencesStore& preferences =
        options.preferences != nullptr ? *options.preferences
                                       : *platform::PlatformServices::instance().preferences;
    if (given(preferences)) {
        co_return true;
    }
    const QPointer<QWidget> anchor(context);
    if (!shownContext(anchor)) {
        co_return false;
    }
    // The dialog takes provider before model, the reverse of this function's own order; both are
    // strings, so a swap would compile. Its parent is the top-level window, which deletes the
    // dialog if it goes first; hence the QPointer.
    QPointer<ui::StrategyConsentDialog> dialog = new ui::StrategyConsentDialog(
        provider, model, std::move(options.openPrivacy), anchor->window());
    dialog->open();
    // open() returns at once, and finished then carries the result code whichever way the dialog
    // is closed, Escape included.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog) {
        dialog->deleteLater();
    }
    if (result != QDialog::Accepted) {
        co_return false;
    }
    // Reached only after Agree. A refusal is not stored, so the next call asks again.
    give(preferences);
    co_return true;
}

namespace ui {

// The name parameters are moved into the members, so the body must read provider_ and model_; the
// parameters are left unspecified by then.
StrategyConsentDialog::StrategyConsentDialog(QString provider, QString model,
                                             std::function<void()> openPrivacy, QWidget* parent)
    : QDialog(parent), provider_(std::move(provider)), model_(std::move(model)) {
    const auto& texts = i18n::t().strategyChat.consent;
    setObjectName(QStringLiteral("strategy-consent"));
    setModal(true);
    setWindowTitle(texts.title());
    auto* column = new QVBoxLayout(this);
    // Only the text scrolls. The decline and agree buttons are added to the outer column, so they
    // stay in view when the window is too short for all the points.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setMaximumWidth(440);
    auto* points = new QVBoxLayout(content);
    auto* heading = new QLabel(texts.title(), content);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    points->addWidget(heading);
    const std::pair<QString, QString> shown[] = {
        {texts.whatTitle(), texts.what()},
        {texts.toWhomTitle(), texts.toWhom({.model = model_, .provider = provider_})},
        {texts.paidTitle(), texts.paid()},
        {texts.decidesTitle(), texts.decides()},
    };
    int index = 0;
    // Runs parallel to the array above: entry n names the text label of point n. Adding or
    // reordering a point means changing both, or index reads past the end or labels get the wrong
    // key.
    static const char* const kPointKeys[] = {"what", "to-whom", "paid", "decides"};
    for (const auto& [title, text] : shown) {
        auto* titleLabel = new QLabel(title, content);
        titleLabel->setTextFormat(Qt::PlainText);
        QFont emphasised = titleLabel->font();
        emphasised.setWeight(QFont::DemiBold);
        titleLabel->setFont(emphasised);
        auto* textLabel = new terminal::WrappedLabel(text, content);
        textLabel->setObjectName(QStringLiteral("strategy-consent-") +
                                 QLatin1String(kPointKeys[index++]));
        // Plain text, so that a model or provider name containing markup characters is shown
        // literally.
        textLabel->setTextFormat(Qt::PlainText);
        textLabel->setWordWrap(true);
        points->addWidget(titleLabel);
        points->addWidget(textLabel);
    }
    auto* privacy = new QPushButton(texts.privacy(), content);
    privacy->setObjectName(QStringLiteral("strategy-consent-privacy"));
    privacy->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise. It is switched off for all
    // three, so Enter in the dialog does not pick one of them, least of all Agree.
    privacy->setAutoDefault(false);
    points->addWidget(privacy, 0, Qt::AlignLeading);
    scroll->setWidget(content);
    column->addWidget(scroll);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* decline = new QPushButton(texts.decline(), this);
    decline->setObjectName(QStringLiteral("strategy-consent-decline"));
    decline->setAutoDefault(false);
    auto* agree = new QPushButton(texts.agree(), this);
    agree->setObjectName(QStringLiteral("strategy-consent-agree"));
    agree->setProperty("filled", true);
    agree->setAutoDefault(false);
    actions->addWidget(decline);
    actions->addWidget(agree);
    column->addLayout(actions);

    // Opening the privacy page leaves the dialog open and the question unanswered. An empty
    // function makes the click do nothing.
    QObject::connect(privacy, &QPushButton::clicked, this, [open = std::move(openPrivacy)] {
        if (open) {
            open();
        }
    });
    QObject::connect(decline, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(agree, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<bool> consentFor(QWidget* context, OpenRouter& router) {
    if (StrategyConsent::given()) {
        co_return true;
    }
    // Taken before the first suspension; the raw pointer must not be used after the load below.
    const QPointer<QWidget> anchor(context);
    if (!router.models()) {
        try {
            QCoro::Task<std::vector<OpenRouterModel>> loading = router.loadModels();
            co_await std::move(loading);
        } catch (const std::exception&) {
            // The names then come from the model id alone.
        }
    }
    // Checked again after the load, during which the window may have been closed or hidden.
    if (!shownContext(anchor)) {
        co_return false;
    }
    const ConsentNames names = consentNamesFor(router);
    // The privacy callback keeps a reference to the router, which therefore has to live as long as
    // the dialog can be clicked.
    QCoro::Task<bool> asked = StrategyConsent::ensure(
        anchor, names.model, names.provider,
        StrategyConsent::EnsureOptions{.openPrivacy = [&router] { router.openPrivacyPage(); }});
    co_return co_await std::move(asked);
}

}  // namespace ui

}  // namespace pm::app::strategy
