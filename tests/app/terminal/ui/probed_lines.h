#pragma once

// What the layout probe reads of the program's texts (its lineBreaks and linesOf): where the
// language shown now lets a line end, and the lines a wrapped label sets itself.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/i18n/line_breaks.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/wrapped_label.h"

namespace pm::test {

inline std::vector<qsizetype> lineBreaksOfTheShownLanguage(const QString& text) {
    return app::i18n::lineBreaks(text, app::i18n::LocaleSettings::instance().currentLocale());
}

// None for a widget that is no wrapped label, or one whose lines Qt breaks.
inline std::optional<std::vector<QString>> wrappedLabelLines(const QWidget& widget) {
    const auto* label = qobject_cast<const app::terminal::WrappedLabel*>(&widget);
    if (label == nullptr || !label->setsItsLines()) {
        return std::nullopt;
    }
    const QStringList lines = label->shownLines();
    return std::vector<QString>(lines.begin(), lines.end());
}

}  // namespace pm::test
