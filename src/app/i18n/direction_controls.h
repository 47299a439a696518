#pragma once

#include <QString>
#include <QStringView>

namespace pm::app::i18n {

inline constexpr char16_t kLeftToRightIsolate = 0x2066;
inline constexpr char16_t kPopIsolate = 0x2069;
inline constexpr char16_t kPopFormatting = 0x202C;

// The direction controls whose effect reaches past them: the isolates (LRI U+2066, RLI U+2067,
// FSI U+2068, closed by PDI U+2069) and the embeddings and overrides (LRE U+202A, RLE U+202B,
// LRO U+202D, RLO U+202E, closed by PDF U+202C).
bool isScopedDirectionControl(QChar c);

// `text` with its direction controls balanced, so that nothing of it reaches past its end
// wherever it is put (a value from outside, a rule's code, a name, inside an isolate): what it
// opens is closed, innermost first, at its end (an embedding open when its isolate closes, just
// before that isolate's PDI), and a PDI or PDF that closes nothing it opened, which would close
// what surrounds it, is dropped. Text without such controls comes back as it is.
QString balancedDirectionControls(const QString& text);

// Whether every direction control of `text` closes what it opened, in order: what
// balancedDirectionControls gives.
bool directionControlsBalanced(QStringView text);

// Whether the whole of `text` is one isolate: it opens one first and that closes last.
bool isWholeIsolate(QStringView text);

// `text`, balanced, as one left-to-right isolate (LRI ... PDI).
QString leftToRightIsolate(const QString& text);

// A sentence of a right-to-left language with each stretch of it that reads left to right as
// one left-to-right isolate: from a left-to-right letter or a European figure to the last such
// character before a right-to-left letter, an Arabic figure, a direction control or the line's
// end, the spaces and punctuation between them included ("plovermint", "Foo Bar", "12%",
// "GitHub (web)"), so that a Latin name, a code or a figure reads as it is written wherever the
// sentence puts it. What the sentence isolates or embeds already stays as it is; a sentence with
// nothing that reads left to right comes back unchanged.
QString isolatedLeftToRightRuns(const QString& text);

}  // namespace pm::app::i18n
