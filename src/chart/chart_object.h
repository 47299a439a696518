#pragma once

#include <QString>
#include <optional>

#include "chart/chart_intent.h"

namespace pm::chart {

class ChartPaintContext;
class ChartHitRegistrar;

// A trading overlay on the chart (position, order line, fill marker, legend chips). Each draws
// itself, registers where the pointer can touch it, and turns a finished drag of one of its
// parts into an intent. The desk may change an object in place and then call
// ChartController::refreshObjects.
class ChartObject {
  public:
    explicit ChartObject(QString id) : id_(std::move(id)) {}
    virtual ~ChartObject() = default;
    ChartObject(const ChartObject&) = delete;
    ChartObject& operator=(const ChartObject&) = delete;

    // Unique within one chart.
    const QString& id() const { return id_; }

    virtual void paint(const ChartPaintContext& context) = 0;
    virtual void registerHit(ChartHitRegistrar& /*registrar*/,
                             const ChartPaintContext& /*context*/) {}
    virtual std::optional<ChartIntent> commitDrag(int /*part*/, double /*price*/) {
        return std::nullopt;
    }

  private:
    QString id_;
};

}  // namespace pm::chart
