#pragma once

#include "app/i18n/app_locale.h"
#include "app/i18n/translations.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace pm::app::i18n {

using TranslationsPtr = std::shared_ptr<const Translations>;

// Builds a locale's text tree, as the interface shows it: a right-to-left language's texts isolate
// the values that read left to right (ValueRuns::isolated). English is built at once; another
// language's texts are a unit loaded on demand, once per process, and the build completes on a
// later turn of the event loop.
QCoro::Task<TranslationsPtr> buildTranslations(AppLocale locale);

// The same construction without waiting: always works for English; for another language only
// once its unit is loaded (a StateError otherwise). It never starts a load.
TranslationsPtr buildTranslationsSync(AppLocale locale);

}  // namespace pm::app::i18n
