#include "app/screens/heatmap/treemap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace pm::app::screens {

namespace treemap {

// The worst aspect ratio of a row of areas along a side of length `side`.
double worstRatio(double sum, double largest, double smallest, double side) {
    if (smallest <= 0 || sum <= 0) {
        return std::numeric_limits<double>::infinity();
    }
    const double side2 = side * side;
    const double sum2 = sum * sum;
    return std::max(largest * side2 / sum2, sum2 / (side2 * smallest));
}

std::vector<double> cleanWeights(const std::vector<double>& weights) {
    std::vector<double> clean(weights.size(), 0.0);
    double sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Infinity is not a size either: it would turn every area into NaN.
        if (std::isfinite(weights[i]) && weights[i] > 0) {
            clean[i] = weights[i];
            sum += weights[i];
        }
    }
    if (!(sum > 0) || !std::isfinite(sum)) {
        std::fill(clean.begin(), clean.end(), 1.0);
    }
    return clean;
}

// The end (exclusive) of the row that starts at `start`: areas are added while the worst ratio
// does not get worse.
std::size_t rowEnd(const std::vector<double>& areas, std::size_t start, double side) {
    double sum = areas[start];
    double largest = sum;
    double smallest = sum;
    std::size_t end = start + 1;
    while (end < areas.size()) {
        const double next = areas[end];
        const double with =
            worstRatio(sum + next, std::max(largest, next), std::min(smallest, next), side);
        if (with > worstRatio(sum, largest, smallest, side)) {
            break;
        }
        sum += next;
        largest = std::max(largest, next);
        smallest = std::min(smallest, next);
        ++end;
    }
    return end;
}

}  // namespace treemap

std::vector<QRectF> squarify(const std::vector<double>& weights, const QRectF& area) {
    const std::size_t n = weights.size();
    if (n == 0) {
        return {};
    }
    if (!(area.width() > 0) || !(area.height() > 0)) {
        return std::vector<QRectF>(n, QRectF(0, 0, 0, 0));
    }
    const std::vector<double> clean = treemap::cleanWeights(weights);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return clean[a] > clean[b]; });
    const double total = std::accumulate(clean.begin(), clean.end(), 0.0);
    const double scale = area.width() * area.height() / total;
    std::vector<double> areas(n);
    for (std::size_t k = 0; k < n; ++k) {
        areas[k] = clean[order[k]] * scale;
    }

    std::vector<QRectF> out(n);
    QRectF free = area;
    std::size_t start = 0;
    while (start < n) {
        const double side = std::min(free.width(), free.height());
        const std::size_t end = treemap::rowEnd(areas, start, side);
        const bool last = end == n;
        const double rowSum =
            std::accumulate(areas.begin() + static_cast<std::ptrdiff_t>(start),
                            areas.begin() + static_cast<std::ptrdiff_t>(end), 0.0);
        if (free.width() >= free.height()) {
            // A column at the left edge; its areas stack from the top.
            const double width =
                last ? free.width() : (free.height() > 0 ? rowSum / free.height() : 0.0);
            double y = free.top();
            for (std::size_t k = start; k < end; ++k) {
                const double h = k + 1 == end ? free.bottom() - y
                                 : rowSum > 0 ? areas[k] * free.height() / rowSum
                                              : 0.0;
                out[order[k]] = QRectF(free.left(), y, width, h);
                y += h;
            }
            free.setLeft(free.left() + width);
        } else {
            // A strip along the top edge; its areas run from the left.
            const double height =
                last ? free.height() : (free.width() > 0 ? rowSum / free.width() : 0.0);
            double x = free.left();
            for (std::size_t k = start; k < end; ++k) {
                const double w = k + 1 == end ? free.right() - x
                                 : rowSum > 0 ? areas[k] * free.width() / rowSum
                                              : 0.0;
                out[order[k]] = QRectF(x, free.top(), w, height);
                x += w;
            }
            free.setTop(free.top() + height);
        }
        start = end;
    }
    return out;
}

double tileWeight(double turnover, double totalTurnover) {
    if (!(totalTurnover > 0)) {
        return 1.0;
    }
    const double floorWeight = 0.01 * totalTurnover;
    return std::isfinite(turnover) ? std::max(turnover, floorWeight) : floorWeight;
}

}  // namespace pm::app::screens
