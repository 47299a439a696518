#pragma once

#include <algorithm>

namespace pm::app::screens {

// The side margin that keeps a screen's column at most `maxWidth` wide and centred, with at least
// `side` on each side, in a width of `width`.
inline int centringMargin(int width, int side, int maxWidth) {
    return std::max(side, (width - maxWidth) / 2);
}

}  // namespace pm::app::screens
