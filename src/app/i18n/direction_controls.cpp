/*
 * Keeps Unicode's direction controls properly nested and wraps left-to-right text in isolates, so
 * that it keeps its order inside right-to-left text. Balancing and checking walk the text with a
 * stack of open scopes, where an isolate and an embedding each need their own closing character.
 * Finding left-to-right runs works on the bidirectional classes of the characters and skips what
 * already lies in a scope.
 */
#include "app/i18n/direction_controls.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pm::app::i18n {

namespace {

// The left-to-right, right-to-left and first-strong isolates; U+2069, which closes them, is left
// out.
bool opensDirectionIsolate(char16_t c) {
    return c >= 0x2066 && c <= 0x2068;
}
// The two embeddings and the two overrides, which share one closing character, U+202C; it lies
// between them and is therefore not covered by a range.
bool opensDirectionEmbedding(char16_t c) {
    return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E;
}

// Tells which closing character an open scope needs.
enum class DirectionScope : bool { isolate, embedding };

// The bidirectional class of the character at `at` (a surrogate pair's as one), and its length.
std::pair<QChar::Direction, qsizetype> directionAt(const QString& text, qsizetype at) {
    const QChar c = text.at(at);
    // A lone surrogate is taken by itself with length 1, so callers move forward even in malformed
    // text.
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        return {QChar::direction(QChar::surrogateToUcs4(c, text.at(at + 1))), 2};
    }
    return {c.direction(), 1};
}

// Characters a left-to-right stretch holds: its letters and figures, and what stands between
// them or trails them without a direction of its own.
bool startsLeftToRight(QChar::Direction d) {
    return d == QChar::DirL || d == QChar::DirEN;
}
bool endsStretch(QChar::Direction d) {
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN || d == QChar::DirB ||
           d == QChar::DirS || d == QChar::DirLRE || d == QChar::DirLRO || d == QChar::DirRLE ||
           d == QChar::DirRLO || d == QChar::DirPDF || d == QChar::DirLRI || d == QChar::DirRLI ||
           d == QChar::DirFSI || d == QChar::DirPDI;
}
// What may end a stretch besides its letters and figures: a sign after a figure ("12%"), a mark
// on a letter.
bool trailsStretch(QChar::Direction d) {
    return d == QChar::DirET || d == QChar::DirNSM;
}

// Where the stretch that starts at `from` ends (one past its last character): at its last letter
// or figure (or a sign or mark right after one), and past the closing brackets of the brackets it
// opened, so that no pair is parted.
qsizetype stretchEnd(const QString& text, qsizetype from) {
    qsizetype end = from;
    int open = 0;
    int openAtEnd = 0;
    bool afterKept = false;
    for (qsizetype at = from; at < text.size();) {
        const auto [direction, length] = directionAt(text, at);
        if (endsStretch(direction)) {
            break;
        }
        const QChar::Category category = text.at(at).category();
        open += category == QChar::Punctuation_Open ? 1 : 0;
        // A closing bracket with no open partner in the stretch is not counted, so the count stays
        // at zero or above.
        open -= category == QChar::Punctuation_Close && open > 0 ? 1 : 0;
        const bool kept = startsLeftToRight(direction) || (afterKept && trailsStretch(direction));
        at += length;
        // The end moves only on kept characters, so spaces and punctuation after the last one stay
        // outside: "12% " ends after the sign, at 3. openAtEnd remembers the brackets open at that
        // point and ignores those opened later.
        if (kept) {
            end = at;
            openAtEnd = open;
        }
        afterKept = kept;
    }
    // The brackets it opened close right after it ("GitHub (web)").
    while (openAtEnd > 0 && end < text.size() &&
           text.at(end).category() == QChar::Punctuation_Close) {
        ++end;
        --openAtEnd;
    }
    return end;
}

}  // namespace

bool isScopedDirectionControl(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString balancedDirectionControls(const QString& text) {
    // Text without controls, the plain case, is returned as it is.
    if (std::none_of(text.begin(), text.end(), isScopedDirectionControl)) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 4);
    std::vector<DirectionScope> open;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (opensDirectionIsolate(u) || opensDirectionEmbedding(u)) {
            open.push_back(opensDirectionIsolate(u) ? DirectionScope::isolate
                                                    : DirectionScope::embedding);
        } else if (u == kPopIsolate) {
            // A pop isolate with no isolate open is dropped. The search also guarantees that the
            // loop below meets an isolate before the stack runs empty.
            if (std::find(open.begin(), open.end(), DirectionScope::isolate) == open.end()) {
                continue;
            }
            // Embeddings opened inside the isolate are closed before it: isolate, embedding, "a",
            // pop isolate gets a pop formatting before its last character.
            for (; open.back() == DirectionScope::embedding; open.pop_back()) {
                out.append(QChar(kPopFormatting));
            }
            open.pop_back();
        } else if (u == kPopFormatting) {
            // Dropped when nothing is open or an isolate is innermost, as an embedding outside an
            // isolate cannot be closed from within it.
            if (open.empty() || open.back() != DirectionScope::embedding) {
                continue;
            }
            open.pop_back();
        }
        out.append(c);
    }
    // What is still open at the end is closed from the innermost outwards.
    for (; !open.empty(); open.pop_back()) {
        out.append(QChar(open.back() == DirectionScope::isolate ? kPopIsolate : kPopFormatting));
    }
    return out;
}

bool directionControlsBalanced(QStringView text) {
    std::vector<DirectionScope> open;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (opensDirectionIsolate(u) || opensDirectionEmbedding(u)) {
            open.push_back(opensDirectionIsolate(u) ? DirectionScope::isolate
                                                    : DirectionScope::embedding);
        } else if (u == kPopIsolate || u == kPopFormatting) {
            const DirectionScope closes =
                u == kPopIsolate ? DirectionScope::isolate : DirectionScope::embedding;
            // Stricter than the repair above: a closing character must match the innermost scope,
            // so an isolate closed over an open embedding fails.
            if (open.empty() || open.back() != closes) {
                return false;
            }
            open.pop_back();
        }
    }
    return open.empty();
}

bool isWholeIsolate(QStringView text) {
    if (text.size() < 2 || !opensDirectionIsolate(text.front().unicode()) ||
        text.back() != kPopIsolate) {
        return false;
    }
    qsizetype depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (opensDirectionIsolate(u)) {
            ++depth;
        } else if (u == kPopIsolate && --depth == 0) {
            // The first isolate has to close at the very last character. Two isolates side by side
            // also begin and end with the right characters, but the first closes too early and the
            // answer is false.
            return i + 1 == text.size();
        }
    }
    return false;
}

QString leftToRightIsolate(const QString& text) {
    // Balanced first, since a stray pop isolate within the text would otherwise close the outer
    // isolate early.
    return QChar(kLeftToRightIsolate) + balancedDirectionControls(text) + QChar(kPopIsolate);
}

QString isolatedLeftToRightRuns(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    // Counts open scopes of both kinds; text inside one already has its direction set and is
    // copied unchanged.
    int depth = 0;
    for (qsizetype at = 0; at < text.size();) {
        const char16_t u = text.at(at).unicode();
        if (opensDirectionIsolate(u) || opensDirectionEmbedding(u)) {
            ++depth;
        } else if ((u == kPopIsolate || u == kPopFormatting) && depth > 0) {
            --depth;
        }
        const auto [direction, length] = directionAt(text, at);
        if (depth > 0 || !startsLeftToRight(direction)) {
            out.append(text.mid(at, length));
            at += length;
            continue;
        }
        // The stretch starts with a letter or figure, which stretchEnd() keeps, so the end lies
        // past the start and the loop moves on.
        const qsizetype end = stretchEnd(text, at);
        out.append(QChar(kLeftToRightIsolate));
        out.append(QStringView(text).mid(at, end - at));
        out.append(QChar(kPopIsolate));
        at = end;
    }
    return out;
}

}  // namespace pm::app::i18n
