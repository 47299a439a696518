#pragma once

// What the benchmarks of views in several languages share: the interface's language switched as
// Settings switches it, and the languages each of them is measured in beside English.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>

#include <chrono>

#include "app/i18n/app_locale.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "support/run_task.h"

namespace pm::bench {

// The views' turns of the event loop: the texts handed down, then the layouts they ask for.
inline void settleViews() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// The interface in `locale`: its texts (built on their first use), its formats of figures, and
// the views that follow it.
inline void speak(app::i18n::AppLocale locale) {
    test::runTask(app::i18n::LocaleSettings::instance().setLocale(locale),
                  std::chrono::seconds(60));
    app::i18n::Fmt::setCurrent(app::i18n::Fmt::forLocale(locale));
    settleViews();
}

// English, then the languages whose words the layout keeps whole by its own rule.
inline void inEachLanguage(benchmark::internal::Benchmark* benchmark) {
    for (const auto locale : {app::i18n::AppLocale::en, app::i18n::AppLocale::ja,
                              app::i18n::AppLocale::zhHans, app::i18n::AppLocale::ko}) {
        benchmark->Arg(static_cast<int>(locale));
    }
}

inline app::i18n::AppLocale localeOf(const benchmark::State& state) {
    return static_cast<app::i18n::AppLocale>(state.range(0));
}

inline double secondsOf(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace pm::bench
