#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "app/i18n/app_locale.h"

namespace pm::app::i18n {

// Where the lines of a text of `locale`'s language may end, in UTF-16 offsets strictly inside
// it, each list in order. The rule starts from ICU's line breaks for the language (by phrase in
// Japanese) that fall between words as ICU's word breaker finds them (with its dictionary in
// Chinese and Japanese, whose line breaker breaks between any two characters), and keeps only
// those that part no word:
// - no letter is left alone on a line ("利確" never breaks as 利 / 確, nor "Ø Preis" as
//   Ø / Preis; a sign may: "浮动" / "%");
// - in Japanese and Chinese a run of ideographs (and katakana) of four characters or fewer is one
//   word ("一時停止", "隐私政策"), and a longer one breaks only between two of its dictionary's
//   words of two characters or more ("平均" / "約定", never "証拠" / "金" nor "保证" / "金"); in
//   Japanese never before kana that follow a word (its okurigana, a particle: "損切り");
// - Korean breaks at its spaces only, never between two syllables of a word;
// - a figure stays with its unit and a sign with its figure, with or without a space between
//   them ("0.80 ZLD", "12 %", "≈ 12.00", "- 3", "71日", "手数料0.40を"), direction controls
//   looked through; a word that starts with a figure keeps its hyphen's word ("1h-Bars").
// A hyphen or a slash inside a word ("Take-Profit", "sim-coin", "owner/repo") is no place to end
// a line between words: it is a place inside one, for a word wider than a whole line.
struct LineBreaks {
    // Between words: where a line may end.
    std::vector<qsizetype> between;
    // Inside a word, after its hyphen or slash: where a line may end only when the word is wider
    // than a whole line.
    std::vector<qsizetype> inside;
};

// The rule's breaks of `text`. ICU's breakers are made once per language and thread, and the
// breaks of each text are kept for the language (a bounded store per thread), so a label laid
// out again, or its language shown again, costs a look-up.
std::shared_ptr<const LineBreaks> lineBreaksOf(const QString& text, AppLocale locale);

// Every place the rule lets a line of `text` end (between and inside words), in order.
std::vector<qsizetype> lineBreaks(const QString& text, AppLocale locale);

}  // namespace pm::app::i18n
