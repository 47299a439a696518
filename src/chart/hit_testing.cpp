#include "chart/hit_testing.h"

#include <QHash>
#include <algorithm>
#include <limits>

#include "chart/chart_paint_context.h"

namespace pm::chart {

std::size_t qHash(const HitTarget& target, std::size_t seed) {
    return ::qHashMulti(seed, target.id, target.isHandle, target.part);
}

void ChartHitTester::addRegion(HitTarget target, double barFrom, double barTo, double priceLow,
                               double priceHigh) {
    entries_.push_back({std::move(target), barFrom, barTo, priceLow, priceHigh});
}

std::optional<ObjectHit> ChartHitTester::hit(const ChartViewport& viewport, double minTarget,
                                             double paneHeight, double plotRight, double paneTop,
                                             double x, double y) const {
    const double w = viewport.barWidth;
    const double range = viewport.priceHigh - viewport.priceLow;
    const double bar = viewport.rightEdge - (plotRight - x) / w;
    const double price = viewport.priceHigh - (y - paneTop) / paneHeight * range;
    const double perPrice = std::max(paneHeight, 1.0) / range;
    double best = std::numeric_limits<double>::infinity();
    int bestRank = -1;
    const Entry* chosen = nullptr;
    for (const Entry& entry : entries_) {
        double dx = 0;
        if (bar < entry.barFrom) {
            dx = (entry.barFrom - bar) * w;
        } else if (bar > entry.barTo) {
            dx = (bar - entry.barTo) * w;
        }
        if (dx > kReach) {
            continue;
        }
        double dy = 0;
        if (price < entry.priceLow) {
            dy = (entry.priceLow - price) * perPrice;
        } else if (price > entry.priceHigh) {
            dy = (price - entry.priceHigh) * perPrice;
        }
        const double extent = (entry.priceHigh - entry.priceLow) * perPrice;
        const double tolerance = std::max(kReach, (minTarget - extent) / 2);
        if (dy > tolerance) {
            continue;
        }
        const double d = std::max(dx, dy);
        const int rank =
            (entry.priceHigh > entry.priceLow ? 2 : 0) + (entry.target.isHandle ? 1 : 0);
        if (d > best) {
            continue;
        }
        if (d < best || rank >= bestRank) {
            chosen = &entry;
            best = d;
            bestRank = rank;
        }
    }
    if (!chosen) {
        return std::nullopt;
    }
    return ObjectHit{chosen->priceHigh > chosen->priceLow, chosen->target};
}

void ChartHitRegistrar::addRegion(bool isHandle, int part, double barFrom, double barTo,
                                  double priceLow, double priceHigh) {
    tester_->addRegion({objectId_, isHandle, part}, barFrom, barTo, priceLow, priceHigh);
}

void ChartHitRegistrar::addHLine(bool isHandle, int part, double price) {
    const ChartPaintContext& ctx = *context_;
    const QRectF& pane = ctx.mainPane.rect;
    const double w = ctx.viewport.barWidth;
    const double from = ctx.viewport.rightEdge - (pane.right() - pane.left()) / w;
    const double to = ctx.viewport.rightEdge + ctx.theme->priceAxisWidth / w;
    addRegion(isHandle, part, from, to, price, price);
}

}  // namespace pm::chart
