#pragma once

// What the language sweeps of the main window share: the change of language as the app makes it,
// the outside texts of the floor (which read the same in every language), and the English left
// along a tour of the window's views.

#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/window_context.h"
#include "support/language_leftovers.h"
#include "support/run_task.h"

namespace pm::test {

// The app's change of language: the tables and the formatter, the catalog's names (`catalog`
// asks for them in the language's tag and waits), the window's direction, then a
// LanguageChange to the window.
inline void useLanguage(QWidget& window, app::i18n::AppLocale locale,
                        const std::function<void(const QString& tag)>& catalog) {
    app::i18n::Fmt::setCurrent(app::i18n::Fmt::forLocale(locale));
    runTask(app::i18n::LocaleSettings::instance().setLocale(locale));
    catalog(app::i18n::languageTag(locale));
    app::terminal::WindowContext::followDirection(window, app::i18n::Fmt::forLocale(locale).rtl());
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&window, &change);
    drainEvents();
}

// The English `locale` leaves in `window` at each stop of `tour` (which calls its argument with
// the stop's name), each finding once, at the first stop that shows it. The names the catalog
// gives contracts, categories and rivalries are the server's, not the tables'.
inline std::vector<std::string> leftoversAlong(
    QWidget& window, app::i18n::AppLocale locale, const app::terminal::AccountFeed& feed,
    const app::terminal::ContractCatalog& catalog,
    const std::function<void(const std::function<void(const QString&)>&)>& tour) {
    LanguageLeftovers probe(locale);
    for (const market::SymbolInfo& contract : feed.contracts()) {
        probe.allow(contract.name);
    }
    for (const api::CategoryWire& category : catalog.categories()) {
        probe.allow(category.name);
    }
    for (const api::RivalryWire& rivalry : catalog.rivalries()) {
        probe.allow(rivalry.name);
    }
    // The language picker names each language in its own words.
    probe.allow(QStringLiteral("English"));
    std::vector<std::string> found;
    std::set<std::string> seen;
    tour([&](const QString& where) {
        drainEvents();
        for (const auto& finding : probe.in(window)) {
            if (seen.insert(finding.describe()).second) {
                found.push_back(where.toStdString() + ": " + finding.describe());
            }
        }
    });
    return found;
}

inline std::string joinedLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += "\n  " + line;
    }
    return all;
}

}  // namespace pm::test
