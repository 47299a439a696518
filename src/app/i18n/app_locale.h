#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <optional>

namespace pm::app::i18n {

// The interface locales, in their fixed order.
enum class AppLocale {
    en,
    ar,
    da,
    de,
    es,
    fi,
    fr,
    he,
    hi,
    icelandic,  // language code "is"
    it,
    ja,
    ko,
    nb,
    pt,
    ru,
    sv,
    zhHans,
    zhHant,
};

inline constexpr std::size_t kAppLocaleCount = 19;

// All locales in enumeration order.
const std::array<AppLocale, kAppLocaleCount>& allAppLocales();

QString languageCode(AppLocale locale);
std::optional<QString> scriptCode(AppLocale locale);
std::optional<QString> countryCode(AppLocale locale);
// The codes that are present joined by "-": "en", "is", "zh-Hant".
QString languageTag(AppLocale locale);
// "AppLocale.en", "AppLocale.icelandic".
QString appLocaleName(AppLocale locale);
std::optional<AppLocale> appLocaleFromTag(QStringView tag);
// The locale as the UI toolkit's locale (language, script and country).
QLocale toQLocale(AppLocale locale);

// The description of the set of interface locales.
class AppLocaleUtils {
  public:
    static const AppLocaleUtils& instance();

    AppLocale baseLocale() const { return AppLocale::en; }
    const std::array<AppLocale, kAppLocaleCount>& locales() const { return allAppLocales(); }
    // A new list of the 19 locales as toolkit locales, in enumeration order.
    QList<QLocale> supportedLocales() const;
};

}  // namespace pm::app::i18n
