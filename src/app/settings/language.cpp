/*
 * Resolves the trader's pick or the device's language list to one AppLocale and switches the
 * texts, the formats and the listeners to it. load() and pick() set chosen_, target() turns it
 * into a locale, and apply() does the switch; while chosen_ is empty, a change of the device's
 * languages takes the same path through followDevice(). That following begins with load(), which
 * makes the connection. Each coroutine takes a guard from life_ before its first co_await, and
 * members are touched after a wait only once the guard has been tested.
 */
#include "app/settings/language.h"

#include "app/i18n/fmt.h"
#include "core/detach.h"
#include "core/failures.h"
#include "core/log.h"
#include "platform/error_reporter.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"

namespace pm::app::shell {

using i18n::AppLocale;

namespace {

// Deprecated language subtags and their replacements in the IANA language subtag registry.
QString canonicalLanguage(const QString& code) {
    static const std::pair<const char16_t*, const char16_t*> replaced[] = {
        {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
    };
    // Lower-cased first, because the table and the callers compare exactly: "IW" becomes "iw" and
    // returns "he", while "DE" matches no row and returns "de".
    const QString lower = code.toLower();
    for (const auto& [deprecated, replacement] : replaced) {
        if (lower == QStringView(deprecated))
            return QString::fromUtf16(replacement);
    }
    return lower;
}

// Deprecated region subtags and their replacements.
QString canonicalCountry(const QString& code) {
    static const std::pair<const char16_t*, const char16_t*> replaced[] = {
        {u"BU", u"MM"}, {u"DD", u"DE"}, {u"FX", u"FR"},
        {u"TP", u"TL"}, {u"YD", u"YE"}, {u"ZR", u"CD"},
    };
    const QString upper = code.toUpper();
    for (const auto& [deprecated, replacement] : replaced) {
        if (upper == QStringView(deprecated))
            return QString::fromUtf16(replacement);
    }
    return upper;
}

AppLocale chineseLocale(const platform::DeviceLocale& device) {
    // A script outranks the country: Hans with TW gives zhHans, and so does any script other than
    // Hant. Without a script, TW, HK and MO give zhHant.
    if (device.script)
        return device.script->compare(u"Hant", Qt::CaseInsensitive) == 0 ? AppLocale::zhHant
                                                                         : AppLocale::zhHans;
    if (device.country) {
        const QString country = canonicalCountry(*device.country);
        if (country == u"TW" || country == u"HK" || country == u"MO")
            return AppLocale::zhHant;
    }
    return AppLocale::zhHans;
}

}  // namespace

Language& Language::instance() {
    static Language language(Services{
        .settings = i18n::LocaleSettings::instance(),
        .preferences = *platform::PlatformServices::instance().preferences,
        .deviceLocales = *platform::PlatformServices::instance().deviceLocales,
        .errorReporter = platform::PlatformServices::instance().errorReporter.get(),
    });
    return language;
}

Language::Language(Services services, QObject* parent)
    : ChangeNotifier(parent), services_(services) {}

AppLocale Language::deviceLocale(const QList<platform::DeviceLocale>& locales) {
    for (const platform::DeviceLocale& device : locales) {
        QString code = canonicalLanguage(device.language);
        if (code == u"zh")
            return chineseLocale(device);
        // Both codes are looked up as "nb". An entry that matches no locale hands over to the next
        // one in the list, so a later language is still tried before English.
        if (code == u"no" || code == u"nn")
            code = QStringLiteral("nb");
        for (const AppLocale locale : i18n::allAppLocales()) {
            if (i18n::languageCode(locale) == code)
                return locale;
        }
    }
    return AppLocale::en;
}

std::optional<AppLocale> Language::storedChoice() const {
    try {
        const std::optional<QString> tag = services_.preferences.getString(kPreferenceKey);
        return tag ? i18n::appLocaleFromTag(*tag) : std::nullopt;
    } catch (const platform::PreferenceTypeError&) {
        return std::nullopt;  // not a text: no choice; the entry is left as it is
    }
}

AppLocale Language::target() const {
    return chosen_.value_or(deviceLocale(services_.deviceLocales.preferred()));
}

QCoro::Task<void> Language::load() {
    const core::LifeGuard guard = life_.guard();
    co_await i18n::Fmt::load();
    if (!guard)
        co_return;
    chosen_ = storedChoice();
    // The flag keeps a second load() from connecting again, which would start followDevice() twice
    // for each change.
    if (!followingDevice_) {
        followingDevice_ = true;
        // chosen_ is tested when the signal arrives, so a later pick() stops or resumes the
        // following without touching the connection.
        connect(&services_.deviceLocales, &platform::DeviceLocales::changed, this, [this] {
            if (!chosen_)
                core::detach(followDevice(), QStringLiteral("language: "));
        });
    }

    const AppLocale wanted = target();
    // co_await is not allowed inside a catch block, so the exception is kept here and the fallback
    // runs after the handler.
    std::exception_ptr failure;
    try {
        co_await apply(wanted);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    report(QStringLiteral("language: could not apply ") + i18n::languageTag(wanted) +
           QStringLiteral(": ") + core::errorMessage(failure));

    const AppLocale device = deviceLocale(services_.deviceLocales.preferred());
    // With zhHant picked on a German device the tries run zhHant, de, en; with de picked there,
    // this step is skipped and they run de, en. chosen_ keeps its value throughout.
    if (device != wanted && device != AppLocale::en) {
        try {
            co_await apply(device);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            co_return;
        report(QStringLiteral("language: could not apply ") + i18n::languageTag(device) +
               QStringLiteral(": ") + core::errorMessage(failure));
    }
    // English is built with the locale settings, so this switch cannot fail.
    co_await apply(AppLocale::en);
}

QCoro::Task<void> Language::pick(std::optional<AppLocale> locale) {
    const core::LifeGuard guard = life_.guard();
    // Memory and store take the choice before the switch starts, so a failing apply() undoes
    // neither.
    chosen_ = locale;
    if (locale)
        services_.preferences.setString(kPreferenceKey, i18n::languageTag(*locale));
    else
        services_.preferences.remove(kPreferenceKey);
    co_await apply(target());
}

QCoro::Task<void> Language::apply(AppLocale locale) {
    const core::LifeGuard guard = life_.guard();
    co_await services_.settings.setLocale(locale);
    if (!guard)
        co_return;
    // A throw from setLocale() skips these steps and leaves the formats as they were. The formats
    // change before the listeners are told, so a listener that reads Fmt::current() finds the new
    // ones.
    i18n::Fmt::setCurrent(i18n::Fmt::forLocale(locale));
    notifyListeners();
}

// Started by a change of the device's languages: nobody awaits it, so its failure is logged and
// reported here.
QCoro::Task<void> Language::followDevice() {
    const core::LifeGuard guard = life_.guard();
    std::exception_ptr failure;
    try {
        co_await apply(target());
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard)
        report(QStringLiteral("language: applying the device language failed: ") +
               core::errorMessage(failure));
}

void Language::report(const QString& message) {
    core::logDebug(message);
    if (services_.errorReporter != nullptr)
        services_.errorReporter->capture(QStringLiteral("LanguageError"), message);
}

}  // namespace pm::app::shell
