// A text looked up by dotted key in any of the 19 locales with arbitrary named arguments, built
// both as given and as the interface builds it, with each value's direction controls balanced and
// the values that read left to right isolated in a right-to-left language's own texts. The first
// byte picks the locale; the rest is lines: the key, then "name=value" per argument, a value
// "#123" being a whole number, "~1.5" a real one, anything else a text. Wrong arguments must end
// in a clear error, never a crash, the same in both builds. As the interface builds it, every
// text holds its direction controls balanced, whatever controls the values brought, and is the
// text as given with controls added or dropped and nothing else changed: in a language written
// left to right no isolate added, in Arabic and Hebrew, where the values bring none, each one
// closed before the next opens.
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "app/i18n/app_locale.h"
#include "app/i18n/direction_controls.h"
#include "app/i18n/text_errors.h"
#include "app/i18n/translations.h"
#include "core/errors.h"
#include "support/fuzz_check.h"

namespace text_lookup_fuzz {

using namespace pm::app::i18n;

constexpr QChar kIsolate(0x2066);  // left-to-right isolate
constexpr QChar kPop(0x2069);      // pop directional isolate

struct Trees {
    std::unique_ptr<const Translations> asGiven;
    std::unique_ptr<const Translations> isolated;
};

const Trees& treesOf(std::size_t index) {
    static const auto trees = [] {
        std::array<Trees, kAppLocaleCount> all;
        for (std::size_t i = 0; i < kAppLocaleCount; ++i) {
            const AppLocale locale = allAppLocales()[i];
            all[i].asGiven = std::make_unique<const Translations>(locale, builtInTable(locale));
            all[i].isolated = std::make_unique<const Translations>(locale, builtInTable(locale),
                                                                   ValueRuns::isolated);
        }
        return all;
    }();
    return trees[index];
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

using pm::test::fuzzCheck;

// The text, or none when the arguments are refused.
std::optional<QString> built(const TextValue& value, const std::vector<NamedArg>& args) {
    try {
        return value.isFunction() ? value.call(args) : value.text();
    } catch (const TextArgumentError&) {
    } catch (const pm::core::ArgumentError&) {
    }
    return std::nullopt;
}

QString withoutControls(QString text) {
    text.removeIf([](QChar c) { return isScopedDirectionControl(c); });
    return text;
}

bool holdsDirectionControls(const QString& text) {
    return std::any_of(text.begin(), text.end(), isScopedDirectionControl);
}

// How many isolates and embeddings the text opens.
qsizetype opened(const QString& text) {
    return std::count_if(text.begin(), text.end(), [](QChar c) {
        return isScopedDirectionControl(c) && c.unicode() != 0x202C && c != kPop;
    });
}

// Each isolate closes before the next opens, and holds something.
bool isolatesApart(const QString& text) {
    qsizetype open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == kIsolate) {
            if (open >= 0) {
                return false;
            }
            open = i;
        } else if (text[i] == kPop) {
            if (open < 0 || open + 1 == i) {
                return false;
            }
            open = -1;
        }
    }
    return open < 0;
}

}  // namespace text_lookup_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace text_lookup_fuzz;
    if (size == 0) {
        return 0;
    }
    const std::size_t locale = data[0] % kAppLocaleCount;
    const Trees& trees = treesOf(locale);
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1))
            .split(u'\n');
    const std::optional<TextValue> asGiven = (*trees.asGiven)[lines.front()];
    const std::optional<TextValue> isolated = (*trees.isolated)[lines.front()];
    fuzzCheck(asGiven.has_value() == isolated.has_value(), "both trees hold the key");
    if (!asGiven) {
        return 0;
    }
    // The names stay alive in `names` while the arguments view them.
    std::vector<QString> names;
    std::vector<AnyArg> values;
    bool marksGiven = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype equals = lines[i].indexOf(u'=');
        names.push_back(equals < 0 ? lines[i] : lines[i].left(equals));
        values.push_back(argumentOf(equals < 0 ? QString() : lines[i].mid(equals + 1)));
        marksGiven = marksGiven || holdsDirectionControls(lines[i]);
    }
    std::vector<NamedArg> args;
    for (std::size_t i = 0; i < names.size(); ++i) {
        args.push_back({.name = names[i], .value = values[i]});
    }
    const std::optional<QString> plain = built(*asGiven, args);
    const std::optional<QString> shown = built(*isolated, args);
    fuzzCheck(plain.has_value() == shown.has_value(), "both trees take the arguments alike");
    if (!plain) {
        return 0;
    }
    fuzzCheck(directionControlsBalanced(*shown), "the text's direction controls are balanced");
    fuzzCheck(withoutControls(*shown) == withoutControls(*plain),
              "the text is the text as given with direction controls added or dropped");
    const QLocale written(languageTag(allAppLocales()[locale]));
    if (written.textDirection() == Qt::LeftToRight) {
        fuzzCheck(opened(*shown) == opened(*plain), "written left to right, nothing is isolated");
        if (!marksGiven) {
            fuzzCheck(*shown == *plain, "written left to right, the text is as given");
        }
    } else {
        fuzzCheck(opened(*shown) >= opened(*plain), "no isolate of a value is dropped");
    }
    if (!marksGiven) {
        fuzzCheck(isolatesApart(*shown), "each isolate closes before the next opens");
    }
    return 0;
}
