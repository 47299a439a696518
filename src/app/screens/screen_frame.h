#pragma once

#include <QFont>
#include <QMargins>

#include <algorithm>

#include "app/settings/terminal_theme.h"

namespace pm::app::screens {

// The side margin that keeps a screen's column at most `maxWidth` wide and centred, with at least
// `side` on each side, in a width of `width`.
inline int centringMargin(int width, int side, int maxWidth) {
    return std::max(side, (width - maxWidth) / 2);
}

// A screen column's margins: the compact ones, else centred at most `maxWidth` wide with 24 at the
// sides and 32 above and below.
inline QMargins columnMargins(int width, int maxWidth, bool compact, QMargins compactMargins) {
    if (compact) {
        return compactMargins;
    }
    const int side = centringMargin(width, 24, maxWidth);
    return {side, 32, side, 32};
}

// The view's font at a pixel size and weight; figures in the face whose digits share one width.
inline QFont screenFont(const QFont& base, int size, QFont::Weight weight = QFont::Normal,
                        bool figures = false) {
    QFont font = base;
    if (figures) {
        font.setFamily(terminal::kNumberFontFamily);
    }
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

}  // namespace pm::app::screens
