#pragma once

#include <QString>

#include <vector>

#include "app/i18n/app_locale.h"

namespace pm::app::i18n {

// Where a short text of `locale`'s language (a table's header) may break onto another line, in
// UTF-16 offsets strictly inside it, in order: the line breaks ICU's line breaker gives for the
// language (by phrase in Japanese) that fall between words as ICU's word breaker finds them (in
// Chinese too, whose line breaker breaks between any two characters), and that leave no letter
// alone on a line ("利確" never breaks as 利 / 確, nor "Ø Preis" as Ø / Preis; a sign may: "浮动" /
// "%"). The breakers are made once per language and thread, and kept.
std::vector<qsizetype> lineBreaks(const QString& text, AppLocale locale);

// `text` as a line that may wrap sets it: each plain space that parts a figure from its unit
// ("0.80 ZLD", "20 ticks", "12 %") or a sign from its figure ("≈ 12.00", "- 3") becomes a no-break
// space, so that no line ends between them; direction controls beside the space (the isolates
// around a left-to-right run) are looked through. A hyphen that joins a word to a figure's
// ("1h-Bars") takes a word joiner (U+2060) after it, so that no line ends there. Every other
// character stays as it is.
QString figuresKeptWhole(QString text);

}  // namespace pm::app::i18n
