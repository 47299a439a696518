#include "app/i18n/translations_loader.h"

#include "core/errors.h"
#include "core/event_loop.h"
#include "core/shared_task.h"

#include <array>

namespace pm::app::i18n {

namespace {

std::array<bool, kAppLocaleCount>& loadedUnits() {
    static std::array<bool, kAppLocaleCount> loaded{};
    return loaded;
}

bool isLoaded(AppLocale locale) {
    return locale == AppLocale::en || loadedUnits()[static_cast<std::size_t>(locale)];
}

QCoro::Task<void> nextTurn() {
    core::Completer<void> turn;
    core::postToEventLoop([turn]() mutable { turn.complete(); });
    co_await turn.future();
}

}  // namespace

QCoro::Task<TranslationsPtr> buildTranslations(AppLocale locale) {
    if (!isLoaded(locale)) {
        // The tables are part of the program; loading the unit is resolving it, which happens
        // in the construction below. The turn keeps the build asynchronous, as callers expect.
        co_await nextTurn();
        loadedUnits()[static_cast<std::size_t>(locale)] = true;
    }
    co_return buildTranslationsSync(locale);
}

TranslationsPtr buildTranslationsSync(AppLocale locale) {
    if (locale == AppLocale::en)
        return std::make_shared<const Translations>();
    if (!isLoaded(locale))
        throw core::StateError(QStringLiteral("the texts of %1 are not loaded")
                                   .arg(languageTag(locale))
                                   .toStdString());
    // The interface's texts: a figure or a name inside a right-to-left text is one run.
    return std::make_shared<const Translations>(locale, builtInTable(locale), ValueRuns::isolated);
}

}  // namespace pm::app::i18n
