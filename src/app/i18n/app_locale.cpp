/*
 * Turns the interface locales into language tags, names and QLocale values, and finds a locale by
 * its tag. The answers come from one constant table indexed by the enumerator's value, and tags
 * are put together from its codes when asked for.
 */
#include "app/i18n/app_locale.h"

namespace pm::app::i18n {

namespace {

// The name is the enumerator's spelling and can differ from the language code: icelandic has the
// code "is".
struct LocaleRow {
    AppLocale locale;
    const char* name;
    const char* language;
    const char* script;  // nullptr: none
};

// Rows must stand in the order of the enumerators, because rowOf() uses the enumerator's value as
// an index without a check. A new locale needs its row at the same place and a higher
// kAppLocaleCount.
constexpr LocaleRow kRows[kAppLocaleCount] = {
    {AppLocale::en, "en", "en", nullptr},        {AppLocale::ar, "ar", "ar", nullptr},
    {AppLocale::da, "da", "da", nullptr},        {AppLocale::de, "de", "de", nullptr},
    {AppLocale::es, "es", "es", nullptr},        {AppLocale::fi, "fi", "fi", nullptr},
    {AppLocale::fr, "fr", "fr", nullptr},        {AppLocale::he, "he", "he", nullptr},
    {AppLocale::hi, "hi", "hi", nullptr},        {AppLocale::icelandic, "icelandic", "is", nullptr},
    {AppLocale::it, "it", "it", nullptr},        {AppLocale::ja, "ja", "ja", nullptr},
    {AppLocale::ko, "ko", "ko", nullptr},        {AppLocale::nb, "nb", "nb", nullptr},
    {AppLocale::pt, "pt", "pt", nullptr},        {AppLocale::ru, "ru", "ru", nullptr},
    {AppLocale::sv, "sv", "sv", nullptr},        {AppLocale::zhHans, "zhHans", "zh", "Hans"},
    {AppLocale::zhHant, "zhHant", "zh", "Hant"},
};

const LocaleRow& rowOf(AppLocale locale) {
    return kRows[static_cast<std::size_t>(locale)];
}

}  // namespace

const std::array<AppLocale, kAppLocaleCount>& allAppLocales() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::array<AppLocale, kAppLocaleCount> all = [] {
        std::array<AppLocale, kAppLocaleCount> result{};
        for (std::size_t i = 0; i < kAppLocaleCount; ++i)
            result[i] = kRows[i].locale;
        return result;
    }();
    return all;
}

QString languageCode(AppLocale locale) {
    return QString::fromLatin1(rowOf(locale).language);
}

std::optional<QString> scriptCode(AppLocale locale) {
    if (const char* script = rowOf(locale).script)
        return QString::fromLatin1(script);
    return std::nullopt;
}

// No locale of the table is tied to a country, so tags end after the language or the script.
std::optional<QString> countryCode(AppLocale) {
    return std::nullopt;
}

QString languageTag(AppLocale locale) {
    QString tag = languageCode(locale);
    // zhHant gives "zh" and then "-Hant"; de has no script and stays "de".
    if (const auto script = scriptCode(locale))
        tag += u'-' + *script;
    if (const auto country = countryCode(locale))
        tag += u'-' + *country;
    return tag;
}

QString appLocaleName(AppLocale locale) {
    return QStringLiteral("AppLocale.") + QString::fromLatin1(rowOf(locale).name);
}

std::optional<AppLocale> appLocaleFromTag(QStringView tag) {
    for (const AppLocale locale : allAppLocales()) {
        // The whole tag must match, case included: "zh-Hant" is found, while "zh" and "en-US" give
        // none.
        if (languageTag(locale) == tag)
            return locale;
    }
    return std::nullopt;
}

QLocale toQLocale(AppLocale locale) {
    const QLocale::Language language = QLocale::codeToLanguage(languageCode(locale));
    // AnyScript leaves the script to QLocale; only the two Chinese locales name theirs, which
    // keeps them apart.
    QLocale::Script script = QLocale::AnyScript;
    if (const auto code = scriptCode(locale))
        script = QLocale::codeToScript(*code);
    return QLocale(language, script, QLocale::AnyTerritory);
}

const AppLocaleUtils& AppLocaleUtils::instance() {
    static const AppLocaleUtils utils;
    return utils;
}

QList<QLocale> AppLocaleUtils::supportedLocales() const {
    QList<QLocale> result;
    for (const AppLocale locale : locales())
        result.append(toQLocale(locale));
    return result;
}

}  // namespace pm::app::i18n
