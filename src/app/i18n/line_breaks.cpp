#include "app/i18n/line_breaks.h"

#include <QHash>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace pm::app::i18n {
namespace {

struct Breakers {
    std::unique_ptr<icu::BreakIterator> line;
    std::unique_ptr<icu::BreakIterator> word;
};

icu::Locale icuLocaleOf(AppLocale locale) {
    // Japanese breaks by phrase: a word of kanji and its okurigana stay together.
    const QString tag =
        locale == AppLocale::ja ? QStringLiteral("ja-u-lw-phrase") : languageTag(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icuLocale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    return U_SUCCESS(status) ? icuLocale : icu::Locale::getRoot();
}

// The breakers of a language, made on first use in this thread and kept.
Breakers& breakersOf(AppLocale locale) {
    thread_local std::array<Breakers, kAppLocaleCount> made;
    Breakers& breakers = made[static_cast<std::size_t>(locale)];
    if (!breakers.line) {
        const icu::Locale icuLocale = icuLocaleOf(locale);
        UErrorCode status = U_ZERO_ERROR;
        breakers.line.reset(icu::BreakIterator::createLineInstance(icuLocale, status));
        if (U_FAILURE(status)) {
            breakers.line.reset();
        }
        status = U_ZERO_ERROR;
        breakers.word.reset(icu::BreakIterator::createWordInstance(icuLocale, status));
        if (U_FAILURE(status)) {
            breakers.word.reset();
        }
    }
    return breakers;
}

std::vector<qsizetype> boundaries(icu::BreakIterator& breaker, const icu::UnicodeString& text) {
    breaker.setText(text);
    std::vector<qsizetype> out;
    for (int32_t at = breaker.first(); at != icu::BreakIterator::DONE; at = breaker.next()) {
        out.push_back(at);
    }
    return out;
}

// Whether a line holds nothing but one letter (its spaces left out): a piece of a word. A sign
// alone ("%") may stand on a line of its own.
bool loneLetter(QStringView line) {
    const QStringView kept = line.trimmed();
    if (kept.isEmpty()) {
        return true;
    }
    // A letter with its marks is a few units at most; a longer piece holds more than one.
    if (kept.size() > 8 || !kept[0].isLetter()) {
        return false;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, kept);
    const qsizetype first = graphemes.toNextBoundary();
    return first < 0 || first >= kept.size();
}

bool isDirectionControl(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

// Where the character next to `at` in direction `step` (-1 or 1) stands, direction controls
// passed over.
std::optional<qsizetype> neighbour(const QString& text, qsizetype at, int step) {
    for (qsizetype i = at + step; i >= 0 && i < text.size(); i += step) {
        if (!isDirectionControl(text[i])) {
            return i;
        }
    }
    return std::nullopt;
}

bool isSign(QChar c) {
    switch (c.unicode()) {
        case u'+':
        case u'-':
        case u'~':
        case 0x2212:  // minus sign
        case 0x00B1:  // plus-minus sign
        case 0x2248:  // almost equal to
            return true;
        default:
            return false;
    }
}

// What may follow a figure as its unit: a word, a currency or the percent sign.
bool isUnitStart(QChar c) {
    return c.isLetter() || c.category() == QChar::Symbol_Currency || c == u'%' ||
           c == QChar(0x066A);  // Arabic percent sign
}

// A letter of a script whose words stand without spaces between them.
bool isUnspacedLetter(QChar c) {
    switch (c.script()) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
            return true;
        default:
            // The long vowel mark and the iteration mark belong to no one script.
            return c == QChar(0x30FC) || c == QChar(0x3005);
    }
}

bool isHiragana(QChar c) {
    return c.script() == QChar::Script_Hiragana;
}

bool isHangul(QChar c) {
    return c.script() == QChar::Script_Hangul;
}

// A letter of the compounds of Japanese and Chinese: an ideograph, or katakana.
bool isIdeograph(QChar c) {
    return isUnspacedLetter(c) && !isHiragana(c) && !isHangul(c);
}

// How long the run of ideographs is that `at` lies inside.
qsizetype ideographRun(const QString& text, qsizetype at) {
    qsizetype from = at;
    while (from > 0 && isIdeograph(text[from - 1])) {
        --from;
    }
    qsizetype to = at;
    while (to < text.size() && isIdeograph(text[to])) {
        ++to;
    }
    return to - from;
}

// The longest run of ideographs that is still one word.
constexpr qsizetype kShortestCompoundToPart = 5;

// Whether Japanese or Chinese may end a line at `at`, between two letters, where the phrase and
// the words allow it (`words`: the word breaker's boundaries): a run of ideographs (and
// katakana) of four or fewer is one word; a longer one parts only between two words of two
// characters or more, never beside a one-character word that the dictionary parts from its
// compound (証拠 / 金, 保证 / 金); in Japanese never before kana that follow a word (okurigana,
// particles). Other places are the phrase's own.
bool wordsApart(const QString& text, qsizetype at, const std::vector<qsizetype>& words,
                AppLocale locale) {
    const QChar before = text[at - 1];
    const QChar after = text[at];
    if (!isUnspacedLetter(before) || !isUnspacedLetter(after)) {
        return true;
    }
    if (locale == AppLocale::ja) {
        if (isHiragana(after)) {
            return false;
        }
        if (isHiragana(before)) {
            return true;
        }
    }
    if (ideographRun(text, at) < kShortestCompoundToPart) {
        return false;
    }
    const auto next = std::upper_bound(words.begin(), words.end(), at);
    const auto current = next - 1;
    if (next == words.end() || current == words.begin()) {
        return false;
    }
    return at - *(current - 1) >= 2 && *next - at >= 2;
}

// Whether a sign stands before its own figure at `sign`: at the start, after a bracket, or after
// a space that does not follow a figure (there it joins two figures: "3 - 4").
bool signAlone(const QString& text, qsizetype sign) {
    const std::optional<qsizetype> preceding = neighbour(text, sign, -1);
    if (!preceding) {
        return true;
    }
    const QChar c = text[*preceding];
    if (c.category() == QChar::Punctuation_Open) {
        return true;
    }
    const std::optional<qsizetype> word = neighbour(text, *preceding, -1);
    return c.isSpace() && !(word && text[*word].isDigit());
}

// Whether a line ending at `at` would part a figure from its unit or a sign from its figure
// ("0.80 ZLD", "12 %", "≈ 12.00", and without a space "71日", "手数料0.40を").
bool partsAFigure(const QString& text, qsizetype at) {
    std::optional<qsizetype> beforeAt = neighbour(text, at, -1);
    const std::optional<qsizetype> afterAt = neighbour(text, at - 1, 1);
    if (!beforeAt || !afterAt) {
        return false;
    }
    const QChar after = text[*afterAt];
    if (text[*beforeAt] != u' ') {
        const QChar before = text[*beforeAt];
        return (before.isDigit() && after.isLetter()) || (before.isLetter() && after.isDigit());
    }
    // One plain space between them.
    beforeAt = neighbour(text, *beforeAt, -1);
    if (!beforeAt) {
        return false;
    }
    const QChar before = text[*beforeAt];
    return (before.isDigit() && isUnitStart(after)) ||
           (isSign(before) && after.isDigit() && signAlone(text, *beforeAt));
}

bool isJoiningMark(QChar c) {
    return c == u'-' || c == u'/' || c == QChar(0x2010);  // hyphen-minus, solidus, hyphen
}

// A line ending at `at` after a hyphen or slash that joins two parts of one word: `inside` a word,
// or never where the word is a figure's ("1h-Bars", "20-Tage").
enum class Joined { no, inside, never };

Joined joinedAt(const QString& text, qsizetype at) {
    if (!isJoiningMark(text[at - 1]) || !text[at].isLetterOrNumber()) {
        return Joined::no;
    }
    qsizetype start = at - 1;
    while (start > 0 && text[start - 1].isLetterOrNumber()) {
        --start;
    }
    if (start == at - 1) {
        return Joined::no;
    }
    return text[start].isDigit() ? Joined::never : Joined::inside;
}

// Whether Korean parts a word at `at`: a line ends between two of its syllables (or a figure)
// only where a space stands.
bool partsAKoreanWord(const QString& text, qsizetype at) {
    const std::optional<qsizetype> beforeAt = neighbour(text, at, -1);
    const std::optional<qsizetype> afterAt = neighbour(text, at - 1, 1);
    return beforeAt && afterAt && text[*beforeAt].isLetterOrNumber() &&
           text[*afterAt].isLetterOrNumber();
}

LineBreaks breaksOf(const QString& text, AppLocale locale) {
    LineBreaks out;
    if (text.size() < 2) {
        return out;
    }
    Breakers& breakers = breakersOf(locale);
    if (!breakers.line || !breakers.word) {
        return out;
    }
    const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()),
                                     static_cast<int32_t>(text.size()));
    const std::vector<qsizetype> words = boundaries(*breakers.word, unicode);
    const bool ideographs =
        locale == AppLocale::ja || locale == AppLocale::zhHans || locale == AppLocale::zhHant;
    const QStringView view(text);
    for (const qsizetype at : boundaries(*breakers.line, unicode)) {
        // After a space a word starts, whatever direction controls open it.
        if (at <= 0 || at >= text.size() ||
            !(text[at - 1].isSpace() || std::binary_search(words.begin(), words.end(), at))) {
            continue;
        }
        if (loneLetter(view.first(at)) || loneLetter(view.sliced(at)) || partsAFigure(text, at) ||
            (ideographs && !wordsApart(text, at, words, locale)) ||
            (locale == AppLocale::ko && partsAKoreanWord(text, at))) {
            continue;
        }
        switch (joinedAt(text, at)) {
            case Joined::no:
                out.between.push_back(at);
                break;
            case Joined::inside:
                out.inside.push_back(at);
                break;
            case Joined::never:
                break;
        }
    }
    return out;
}

// The texts whose breaks are known, per language; emptied when it holds this many.
constexpr qsizetype kKeptTexts = 4096;

}  // namespace

std::shared_ptr<const LineBreaks> lineBreaksOf(const QString& text, AppLocale locale) {
    thread_local std::array<QHash<QString, std::shared_ptr<const LineBreaks>>, kAppLocaleCount>
        kept;
    auto& known = kept[static_cast<std::size_t>(locale)];
    if (const auto found = known.constFind(text); found != known.cend()) {
        return found.value();
    }
    if (known.size() >= kKeptTexts) {
        known.clear();
    }
    auto breaks = std::make_shared<const LineBreaks>(breaksOf(text, locale));
    known.insert(text, breaks);
    return breaks;
}

std::vector<qsizetype> lineBreaks(const QString& text, AppLocale locale) {
    const std::shared_ptr<const LineBreaks> breaks = lineBreaksOf(text, locale);
    std::vector<qsizetype> out = breaks->between;
    out.insert(out.end(), breaks->inside.begin(), breaks->inside.end());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pm::app::i18n
