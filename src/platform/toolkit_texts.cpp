/*
 * Keeps at most one Qt translator installed for the whole application and replaces it when the
 * locale changes. The locale is remembered even when nothing was loaded for it, so the same locale
 * again is answered from the state.
 */
#include "platform/toolkit_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <optional>

namespace pm::platform {
namespace {

struct ToolkitTranslation {
    std::optional<QLocale> locale;
    std::unique_ptr<QTranslator> translator;
};

ToolkitTranslation& toolkitTranslation() {
    static ToolkitTranslation state;
    return state;
}

}  // namespace

bool ToolkitTexts::use(const QLocale& locale) {
    ToolkitTranslation& state = toolkitTranslation();
    if (state.locale == locale) {
        return state.translator != nullptr;
    }
    state.locale = locale;
    // The old translator goes before a new one is sought, so a failed load leaves English and not
    // the previous language.
    if (state.translator) {
        QCoreApplication::removeTranslator(state.translator.get());
        state.translator.reset();
    }
    // English is the toolkit's own language.
    if (locale.language() == QLocale::English || QCoreApplication::instance() == nullptr) {
        return false;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    // The application holds only a pointer to the translator; the static state keeps the object
    // alive.
    state.translator = std::move(translator);
    return true;
}

QLocale ToolkitTexts::current() {
    return toolkitTranslation().locale.value_or(QLocale::c());
}

}  // namespace pm::platform
