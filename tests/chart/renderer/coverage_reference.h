#pragma once

// The exact-coverage picture that fills of axis-aligned rectangles are measured against: each
// device pixel gets a fill's colour at the share of its area the fill's shape covers, computed
// pixel by pixel from the rectangles (exactCoverage) and blended in floating point.

#include <QImage>
#include <QRectF>
#include <QRgb>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "chart/renderer/column_fill.h"

namespace pm::chart::test {

inline int channelDiff(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// `color` over an opaque `background` at `coverage`.
inline QRgb over(QRgb background, QRgb color, double coverage) {
    const double a = qAlpha(color) / 255.0 * coverage;
    const auto mix = [&](int c, int b) {
        return static_cast<int>(std::lround(c * a + b * (1 - a)));
    };
    return qRgba(mix(qRed(color), qRed(background)), mix(qGreen(color), qGreen(background)),
                 mix(qBlue(color), qBlue(background)), 255);
}

// A logical rectangle in device pixels.
inline QRectF toDevice(const QRectF& r, double ratio) {
    return QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).normalized();
}

// One fill in device pixels: the union of `rects` less the `holes`, each hole inside a rect.
struct CoverageFill {
    std::vector<QRectF> rects;
    std::vector<QRectF> holes;
    QRgb color = 0;
};

// The fills blended in order onto `image` (opaque), cut to `clip` (device pixels).
inline void blendReference(QImage& image, const std::vector<CoverageFill>& fills,
                           const QRect& clip) {
    const QRect area = clip & image.rect();
    const auto pick = [](const std::vector<QRectF>& rects, std::vector<QRectF>& found,
                         const auto& keep) {
        found.clear();
        std::copy_if(rects.begin(), rects.end(), std::back_inserter(found), keep);
    };
    std::vector<QRectF> column;
    std::vector<QRectF> columnHoles;
    std::vector<QRectF> here;
    std::vector<QRectF> holesHere;
    for (const CoverageFill& fill : fills) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const auto crossesColumn = [x](const QRectF& r) {
                return r.left() < x + 1 && r.right() > x;
            };
            pick(fill.rects, column, crossesColumn);
            if (column.empty()) {
                continue;
            }
            pick(fill.holes, columnHoles, crossesColumn);
            double top = column.front().top();
            double bottom = column.front().bottom();
            for (const QRectF& r : column) {
                top = std::min(top, r.top());
                bottom = std::max(bottom, r.bottom());
            }
            const int from = std::max(area.top(), static_cast<int>(std::floor(top)));
            const int to = std::min(area.bottom(), static_cast<int>(std::ceil(bottom)));
            for (int y = from; y <= to; ++y) {
                const auto crossesRow = [y](const QRectF& r) {
                    return r.top() < y + 1 && r.bottom() > y;
                };
                pick(column, here, crossesRow);
                if (here.empty()) {
                    continue;
                }
                pick(columnHoles, holesHere, crossesRow);
                const double coverage = exactCoverage(here, x, y) - exactCoverage(holesHere, x, y);
                if (coverage > 0) {
                    image.setPixel(x, y, over(image.pixel(x, y), fill.color, coverage));
                }
            }
        }
    }
}

}  // namespace pm::chart::test
