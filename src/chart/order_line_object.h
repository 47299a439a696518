#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "chart/chart_object.h"
#include "chart/legend_chips.h"

namespace pm::chart {

class ChartFormat;
class ChartLabel;

// The named arguments of OrderLineObject's constructor.
struct OrderLineArgs {
    bool botPlaced = false;
    double price = 0;
    OrderSideLabel side = OrderSideLabel::buy;
    std::optional<QString> warning;
    std::optional<double> takeProfit;
    std::optional<double> stopLoss;
    double quantity = 0;
    QString orderType;  // "market", "limit", "stop", "tp"
};

// A working order: a line at its price with a side pill, a tag (size and type), a close
// button and a price pill, and its take-profit and stop-loss legs with their own tags, clear
// buttons and pills. The line and the legs can be dragged; the legs move with the line. An
// order with a warning counts as an extra exit and is drawn amber.
class OrderLineObject : public ChartObject {
  public:
    static constexpr std::uint32_t kWarningColor = 0xFFFFA000;

    OrderLineObject(QString id, OrderLineArgs args);

    bool botPlaced = false;
    double price = 0;
    OrderSideLabel side = OrderSideLabel::buy;
    std::optional<QString> warning;
    std::optional<double> takeProfit;
    std::optional<double> stopLoss;
    double quantity = 0;
    QString orderType;

    void paint(const ChartPaintContext& ctx) override;
    // Every region is a handle, at the stored prices.
    void registerHit(ChartHitRegistrar& registrar, const ChartPaintContext& ctx) override;
    // Parts 0 (the line), 3 and 4 (the legs).
    bool canDrag(int part) const override;
    // A leg (3, 4) moves that leg alone (OrderBracketDragged); any other part moves the line and
    // both legs by the same distance (LineDragged).
    std::optional<ChartIntent> commitDrag(int part, double price) override;
    std::optional<double> partPrice(int part) const override;
    // The order's price, and each leg's while its line is drawn.
    std::vector<AxisPill> axisPills(const ChartPaintContext& ctx) const override;

    // The order's tag body, its side pill and its close button at y.
    QRectF labelRect(const ChartPaintContext& ctx, double y) const;
    QRectF sideRect(const ChartPaintContext& ctx, double y) const;
    QRectF closeRect(const ChartPaintContext& ctx, double y) const;

    std::uint32_t lineColor(const ChartTheme& theme) const;
    // The tag's texts, left to right: "BOT", the size, the type, "Extra".
    QStringList tagTexts(const ChartTheme& theme) const;
    // Prices as shown while the line or a leg is dragged: legs travel with the line.
    double shownPrice(const ChartPaintContext& ctx) const;
    std::optional<double> shownTakeProfit(const ChartPaintContext& ctx) const;
    std::optional<double> shownStopLoss(const ChartPaintContext& ctx) const;
    // Close and clear buttons: always with a mouse, with touch only while selected.
    bool showsButtons(const ChartPaintContext& ctx) const;
    bool isSelected(const ChartPaintContext& ctx) const;
    // The leg's profit at v: signed by the order's side.
    double pnlAt(double v) const;

  private:
    ArrowTag tag(const ChartPaintContext& ctx, double y) const;
    ArrowTag legTag(const ChartPaintContext& ctx, std::uint32_t color, double v, double y) const;
    const ChartLabel& label(const ChartPaintContext& ctx, const QString& text,
                            std::uint32_t color) const;
    void paintLeg(const ChartPaintContext& ctx, std::uint32_t color, double v);
    void paintWarning(const ChartPaintContext& ctx, double y);
    void registerLeg(ChartHitRegistrar& registrar, const ChartPaintContext& ctx, int part,
                     int clearPart, double v, std::uint32_t color) const;
};

// The named arguments of TradeMarkerObject's constructor.
struct TradeMarkerArgs {
    std::optional<std::int64_t> time;  // fill time, epoch ms
    double price = 0;
    double quantity = 0;        // signed
    std::optional<bool> isBuy;  // else quantity >= 0
};

// A fill: a chevron under (buy) or over (sell) its bar, with its size when above 1. It
// registers no regions.
class TradeMarkerObject : public ChartObject {
  public:
    TradeMarkerObject(QString id, TradeMarkerArgs args);

    std::optional<std::int64_t> time;
    double price = 0;
    double quantity = 0;
    bool isBuy = true;

    void paint(const ChartPaintContext& ctx) override;
    // The size when its magnitude exceeds 1; else nothing.
    std::optional<QString> sizeLabel(const ChartFormat& format) const;
    // The open chevron with its tip at (x, y): pointing up for a buy, down for a sell.
    QPainterPath chevronPath(double x, double y) const;
    // The x of the bar's centre, or nothing when it lies off screen (half a bar of slack).
    static std::optional<double> visibleColumnX(const ChartViewport& viewport, double bar,
                                                double paneRight, double firstVisible,
                                                double lastVisible);
    // The displayed bar the fill belongs to, or nothing.
    std::optional<int> barIn(const ChartPaintContext& ctx) const;
    // The chevron's tip, or nothing when nothing is drawn.
    std::optional<QPointF> tipAt(const ChartPaintContext& ctx) const;
    std::uint32_t color(const ChartTheme& theme) const;
};

// The legend's trade chips, as far as the pointer is concerned: the legend painter draws them,
// this object registers their regions and keeps the quantity chip for the quantity editor.
class LegendTradeChips : public ChartObject {
  public:
    static inline const QString kId = QStringLiteral("legend-trade");

    LegendTradeChips() : ChartObject(kId) {}

    // The quantity chip as placed by the last registration; nothing when none is shown.
    std::optional<QRectF> quantityRect;

    void paint(const ChartPaintContext& /*ctx*/) override {}
    void registerHit(ChartHitRegistrar& registrar, const ChartPaintContext& ctx) override;
};

}  // namespace pm::chart
