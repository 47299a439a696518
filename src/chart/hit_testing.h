#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "chart/viewport.h"

namespace pm::chart {

class ChartPaintContext;

// What a hit region stands for: one part of one chart object.
struct HitTarget {
    QString id;
    bool isHandle = false;
    int part = 0;

    friend bool operator==(const HitTarget&, const HitTarget&) = default;
};
std::size_t qHash(const HitTarget& target, std::size_t seed = 0);

// The result of a hit test: whether the region has a price extent, and its target.
struct ObjectHit {
    bool isBox = false;
    HitTarget target;

    friend bool operator==(const ObjectHit&, const ObjectHit&) = default;
};

// The regions where the chart objects can be touched, in chart data coordinates (bar positions
// across, prices up), so they stay on their objects while the viewport moves between
// recordings of the objects layer.
class ChartHitTester {
  public:
    // Horizontal reach of every region, in pixels.
    static constexpr double kReach = 10;

    void addRegion(HitTarget target, double barFrom, double barTo, double priceLow,
                   double priceHigh);
    void clear() { entries_.clear(); }
    int size() const { return static_cast<int>(entries_.size()); }

    // The nearest region within 10 px across and the tolerance up and down; at equal distance
    // box handle, box, line handle, line, and among equals the later registration.
    std::optional<ObjectHit> hit(const ChartViewport& viewport, double minTarget, double paneHeight,
                                 double plotRight, double paneTop, double x, double y) const;

    struct Entry {
        HitTarget target;
        double barFrom;
        double barTo;
        double priceLow;
        double priceHigh;
    };
    // The regions in registration order.
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

// The handle one object registers through during one recording.
class ChartHitRegistrar {
  public:
    ChartHitRegistrar(ChartHitTester& tester, QString objectId, const ChartPaintContext& context)
        : tester_(&tester), objectId_(std::move(objectId)), context_(&context) {}

    const QString& objectId() const { return objectId_; }
    const ChartPaintContext& context() const { return *context_; }

    void addRegion(bool isHandle, int part, double barFrom, double barTo, double priceLow,
                   double priceHigh);
    // A line at the price across the whole main pane and the price axis.
    void addHLine(bool isHandle, int part, double price);

  private:
    ChartHitTester* tester_;
    QString objectId_;
    const ChartPaintContext* context_;
};

}  // namespace pm::chart
