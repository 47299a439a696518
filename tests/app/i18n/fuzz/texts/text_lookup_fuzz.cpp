// A text looked up by dotted key in any of the 19 locales with arbitrary named arguments. The
// first byte picks the locale; the rest is lines: the key, then "name=value" per argument, a
// value "#123" being a whole number, "~1.5" a real one, anything else a text. Wrong arguments
// must end in a clear error, never a crash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/i18n/text_errors.h"
#include "app/i18n/translations.h"
#include "core/errors.h"

using namespace pm::app::i18n;

namespace {

const Translations& translationsOf(std::size_t index) {
    static const auto trees = [] {
        std::array<std::unique_ptr<const Translations>, kAppLocaleCount> all;
        for (std::size_t i = 0; i < kAppLocaleCount; ++i) {
            const AppLocale locale = allAppLocales()[i];
            all[i] = std::make_unique<const Translations>(locale, builtInTable(locale));
        }
        return all;
    }();
    return *trees[index];
}

AnyArg argumentOf(const QString& value) {
    bool ok = false;
    if (value.startsWith(u'#')) {
        if (const qlonglong whole = value.mid(1).toLongLong(&ok); ok) {
            return AnyArg(static_cast<std::int64_t>(whole));
        }
    } else if (value.startsWith(u'~')) {
        if (const double real = value.mid(1).toDouble(&ok); ok) {
            return AnyArg(real);
        }
    }
    return AnyArg(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const Translations& texts = translationsOf(data[0] % kAppLocaleCount);
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1))
            .split(u'\n');
    const std::optional<TextValue> value = texts[lines.front()];
    if (!value) {
        return 0;
    }
    // The names stay alive in `names` while the arguments view them.
    std::vector<QString> names;
    std::vector<AnyArg> values;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype equals = lines[i].indexOf(u'=');
        names.push_back(equals < 0 ? lines[i] : lines[i].left(equals));
        values.push_back(argumentOf(equals < 0 ? QString() : lines[i].mid(equals + 1)));
    }
    std::vector<NamedArg> args;
    for (std::size_t i = 0; i < names.size(); ++i) {
        args.push_back({.name = names[i], .value = values[i]});
    }
    try {
        (void)(value->isFunction() ? value->call(args) : value->text());
    } catch (const TextArgumentError&) {
    } catch (const pm::core::ArgumentError&) {
    }
    return 0;
}
