// Typed numbers: parse never fails and never gives NaN or infinity, and what it reads is a number
// whose own text in that locale reads back to it. The first byte picks the locale.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "app/i18n/fmt.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pm::app::i18n;
    if (size == 0)
        return 0;
    const AppLocale locale = allAppLocales()[data[0] % kAppLocaleCount];
    const Fmt& fmt = Fmt::forLocale(locale);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(size - 1));
    const std::optional<double> value = fmt.parse(text);
    if (value != fmt.parse(text))
        pm::test::fuzzCheckFailed("a text parses the same each time");
    if (!value)
        return 0;
    if (!std::isfinite(*value))
        pm::test::fuzzCheckFailed("a number parsed is finite");
    const std::optional<double> back = fmt.parse(fmt.number(*value, 6));
    if (!back || std::fabs(*back - *value) > 5e-7 + 1e-15 * std::fabs(*value))
        pm::test::fuzzCheckFailed("a number shown with 6 decimals parses back to itself");
    return 0;
}
