#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>

class QWidget;

namespace pm::platform {
class PreferencesStore;
}

namespace pm::app::strategy {

class OpenRouter;

// The trader's one agreement to what the assistant sends to the gateway: a flag of the device,
// kept across sign-out and disconnect. Nothing takes it back.
class StrategyConsent {
  public:
    static inline const QString kPreference = QStringLiteral("pm.strategy.aiConsent");

    // The flag, false when missing (or unreadable); the store defaults to the platform's.
    static bool given();
    static bool given(const platform::PreferencesStore& preferences);
    static void give();
    static void give(platform::PreferencesStore& preferences);

    struct EnsureOptions {
        platform::PreferencesStore* preferences = nullptr;  // none: the platform's
        std::function<void()> openPrivacy;                  // the privacy link's intent
    };
    // True when given before, or now in the dialog over `context`'s window (naming who gets
    // the chat); false when declined, closed, or `context` is no longer shown. The dialog lives
    // with the views (ui/strategy_consent_dialog.cpp).
    static QCoro::Task<bool> ensure(QWidget* context, QString model, QString provider,
                                    EnsureOptions options);
};

// Who gets the chat, as the consent dialog names them: the selected model's provider and short
// name, else both read from the model id ("" without one).
struct ConsentNames {
    QString provider;
    QString model;
    bool operator==(const ConsentNames&) const = default;
};
ConsentNames consentNamesFor(const OpenRouter& router);

}  // namespace pm::app::strategy
