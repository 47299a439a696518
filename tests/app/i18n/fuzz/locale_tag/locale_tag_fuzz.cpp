// A locale tag from settings or the system: one of the 19 locales or none; a locale found
// is found again by its own tag.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/i18n/app_locale.h"
#include "support/fuzz_check.h"

using namespace pm::app::i18n;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString tag =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<AppLocale> locale = appLocaleFromTag(tag);
    if (locale && appLocaleFromTag(languageTag(*locale)) != locale) {
        pm::test::fuzzCheckFailed("a locale read reads back from its own tag");
    }
    return 0;
}
