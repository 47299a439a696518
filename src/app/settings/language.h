#pragma once

#include "app/i18n/app_locale.h"
#include "app/i18n/locale_settings.h"
#include "core/life_token.h"
#include "core/observable.h"
#include "platform/device_locales.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace pm::platform {
class ErrorReporter;
class PreferencesStore;
}  // namespace pm::platform

namespace pm::app::shell {

// Which interface language the program speaks: the one the trader picked, or, with none picked
// ("System"), the best match for the device's languages, followed as they change. It is the only
// code that switches the locale: the texts first, then Fmt::current(), then its listeners, which
// are told after every apply, also when the language stayed the same.
class Language : public core::ChangeNotifier {
    Q_OBJECT

  public:
    // Holds the languageTag of the picked locale; absent: follow the device.
    static inline const QString kPreferenceKey = QStringLiteral("pm.language");

    struct Services {
        i18n::LocaleSettings& settings;
        platform::PreferencesStore& preferences;
        platform::DeviceLocales& deviceLocales;
        platform::ErrorReporter* errorReporter = nullptr;  // none: failures are only logged
    };

    // Over LocaleSettings::instance() and the platform's services; made on first use.
    static Language& instance();

    explicit Language(Services services, QObject* parent = nullptr);

    // Once at start-up: reads the stored choice, follows the device from now on and applies.
    // A stored language that cannot be applied does not stop the start: it is logged and
    // reported, and the device's language, then English, is applied; the stored choice stays
    // for the next start.
    QCoro::Task<void> load();
    // The settings menu's choice (none: "System"): stored or removed, then applied. A failed
    // apply reaches the caller; the choice stays stored.
    QCoro::Task<void> pick(std::optional<i18n::AppLocale> locale);

    std::optional<i18n::AppLocale> chosen() const { return chosen_; }

    // The interface locale that best matches the device's languages, in their order of
    // preference; English when none matches.
    static i18n::AppLocale deviceLocale(const QList<platform::DeviceLocale>& locales);

  private:
    i18n::AppLocale target() const;
    std::optional<i18n::AppLocale> storedChoice() const;
    QCoro::Task<void> apply(i18n::AppLocale locale);
    QCoro::Task<void> followDevice();
    void report(const QString& message);

    Services services_;
    std::optional<i18n::AppLocale> chosen_;
    bool followingDevice_ = false;
    core::LifeToken life_;
};

}  // namespace pm::app::shell
