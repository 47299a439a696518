#include "app/i18n/direction_controls.h"

#include <algorithm>
#include <vector>

namespace pm::app::i18n {

namespace {

bool opensDirectionIsolate(char16_t c) {
    return c >= 0x2066 && c <= 0x2068;
}
bool opensDirectionEmbedding(char16_t c) {
    return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E;
}

enum class DirectionScope : bool { isolate, embedding };

}  // namespace

bool isScopedDirectionControl(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString balancedDirectionControls(const QString& text) {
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
            if (std::find(open.begin(), open.end(), DirectionScope::isolate) == open.end()) {
                continue;
            }
            for (; open.back() == DirectionScope::embedding; open.pop_back()) {
                out.append(QChar(kPopFormatting));
            }
            open.pop_back();
        } else if (u == kPopFormatting) {
            if (open.empty() || open.back() != DirectionScope::embedding) {
                continue;
            }
            open.pop_back();
        }
        out.append(c);
    }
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
            return i + 1 == text.size();
        }
    }
    return false;
}

QString leftToRightIsolate(const QString& text) {
    return QChar(kLeftToRightIsolate) + balancedDirectionControls(text) + QChar(kPopIsolate);
}

}  // namespace pm::app::i18n
