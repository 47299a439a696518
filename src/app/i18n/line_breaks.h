#pragma once

#include <QString>

#include <vector>

#include "app/i18n/app_locale.h"

namespace pm::app::i18n {

// Where a text of `locale`'s language (a table's header, a label's lines) may break onto another
// line, in UTF-16 offsets strictly inside it, in order: the line breaks ICU's line breaker gives
// for the language (by phrase in Japanese) that fall between words as ICU's word breaker finds
// them (in Chinese too, whose line breaker breaks between any two characters), and that leave no
// letter alone on a line ("利確" never breaks as 利 / 確, nor "Ø Preis" as Ø / Preis; a sign may:
// "浮动" / "%"). In Japanese and Chinese a line also never breaks inside a run of ideographs (and
// katakana) beside a word of one character that the dictionary parts from its compound ("証拠金"
// never as 証拠 / 金, "保证金" as 保证 / 金, nor "損切り" as 損 / 切り), only between two longer
// words ("平均" / "約定"); in Japanese never before kana that follow a word (its okurigana, a
// particle). The breakers are made once per language and thread, and kept.
std::vector<qsizetype> lineBreaks(const QString& text, AppLocale locale);

// `text` as a label that wraps sets it in `locale`'s language without parting a word: a word
// joiner (U+2060, which draws nothing) wherever Qt's own line breaking would end a line between
// two letters or figures, one of a script written without spaces between words (Japanese,
// Chinese, Korean: "71日"), and the language's breaks (lineBreaks) do not. Qt breaks such text
// between any two characters. Every other character stays as it is; a text with none of those
// scripts comes back unchanged.
QString wordsKeptWhole(QString text, AppLocale locale);

// `text` as a line that may wrap sets it: each plain space that parts a figure from its unit
// ("0.80 ZLD", "20 ticks", "12 %") or a sign from its figure ("≈ 12.00", "- 3") becomes a no-break
// space, so that no line ends between them; direction controls beside the space (the isolates
// around a left-to-right run) are looked through. A hyphen that joins a word to a figure's
// ("1h-Bars") takes a word joiner (U+2060) after it, so that no line ends there. Every other
// character stays as it is.
QString figuresKeptWhole(QString text);

}  // namespace pm::app::i18n
