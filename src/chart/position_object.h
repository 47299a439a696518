#pragma once

#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "chart/chart_object.h"

namespace pm::chart {

class ChartLabel;

// The named arguments of PositionObject's constructor.
struct PositionObjectArgs {
    QString symbol;
    double entryPrice = 0;
    double quantity = 0;  // > 0 long, < 0 short
    std::optional<double> takeProfit;
    std::optional<double> stopLoss;
    int priceDecimals = 2;
    std::optional<TrailBadge> trailBadge;
    bool botHeld = false;
    // The take-profit order's size when the take profit is split; unset it covers the whole
    // position.
    std::optional<double> takeProfitQuantity;
    bool canReverse = true;
};

// The position held in the chart's symbol: the entry line, the position bar (size, open P&L,
// close and reverse buttons), the take-profit and stop-loss brackets with their lines, tags,
// pills and zones, a trailing-stop badge, offer tags that drag out a missing bracket, and edge
// markers for levels off the pane. Nothing is drawn or registered without a positive entry
// price. The desk writes the fields on every account update and repaints the chart.
class PositionObject : public ChartObject {
  public:
    PositionObject(QString id, PositionObjectArgs args);

    QString symbol;
    double entryPrice = 0;
    double quantity = 0;
    std::optional<double> takeProfit;
    std::optional<double> stopLoss;
    int priceDecimals = 2;
    std::optional<TrailBadge> trailBadge;
    bool canReverse = true;  // the owner's; drawing and regions do not consult it
    bool botHeld = false;
    std::optional<double> takeProfitQuantity;

    void paint(const ChartPaintContext& ctx) override;
    void registerHit(ChartHitRegistrar& registrar, const ChartPaintContext& ctx) override;
    // Parts 1 (take profit) and 2 (stop loss).
    bool canDrag(int part) const override;
    // Stores the bracket price and returns BracketDragged; nothing for any other part.
    std::optional<ChartIntent> commitDrag(int part, double price) override;
    std::optional<double> partPrice(int part) const override;

    // The stop loss and the take profit as shown: at the drag price while that part is dragged,
    // a bracket dragged out of an offer tag included.
    std::pair<std::optional<double>, std::optional<double>> shownLegs(
        const ChartPaintContext& ctx) const;
    // The take-profit order's size, signed like the position.
    double takeProfitSize() const;

    // --- Layout, shared by painting and regions ---
    struct TailSegment {
        double width = 0;
        std::optional<std::uint32_t> ink;  // fill; nothing for none
        const ChartLabel* label = nullptr;
    };
    struct TailPill {
        QRectF rect;
        std::uint32_t ink = 0;  // outline
        std::vector<TailSegment> segments;
    };
    struct BarLayout {
        TailPill pill;
        QRectF closeCircle;
        QRectF reverseCircle;
        std::optional<ArrowTag> takeProfitOffer;
        std::optional<ArrowTag> stopLossOffer;
    };
    struct BracketLayout {
        ArrowTag tag;
        QRectF clearCircle;
    };
    // The position bar at the entry's y.
    BarLayout barLayout(const ChartPaintContext& ctx, double y) const;
    // One bracket's tag and clear button at its y.
    BracketLayout bracketBarLayout(const ChartPaintContext& ctx, std::uint32_t color, double y,
                                   double price, double size) const;
    // Where the label of the take profit's or the stop loss's level goes while it lies beyond
    // the pane's top or bottom edge; nothing while it is on the pane or not set.
    std::optional<QRectF> edgeLabelRect(const ChartPaintContext& ctx, int part) const;
    // The price pills on the axis, the entry's first, then the take profit's and the stop
    // loss's when shown.
    std::vector<AxisPill> axisPills(const ChartPaintContext& ctx) const override;
    // Hovered, selected, a bracket selected, or painted as a drag ghost.
    bool isActive(const ChartPaintContext& ctx) const;
    std::uint32_t positionColor(const ChartTheme& theme) const;
    std::uint32_t pnlColor(const ChartTheme& theme, double value) const;
    // (bracket price - entry) x size; nothing without a last price.
    std::optional<double> bracketPnl(const ChartPaintContext& ctx, double price, double size) const;
    // The width the P&L segment keeps for "+$99,999.99", so the pill does not jitter.
    static double pnlReserveWidth(const ChartPaintContext& ctx);

    // Pixels left of the main pane's right edge where the pill and tags end, and where the
    // bracket connector runs.
    static constexpr double kAnchorInset = 64;
    static constexpr double kConnectorInset = 32;
    static constexpr double kOfferOffset = 24;

  private:
    std::optional<double> effectiveTakeProfit(const ChartPaintContext& ctx) const;
    std::optional<double> effectiveStopLoss(const ChartPaintContext& ctx) const;
    const ChartLabel& text(const ChartPaintContext& ctx, const QString& text, std::uint32_t color,
                           std::optional<int> weight = std::nullopt) const;
    void paintBracket(const ChartPaintContext& ctx, int part, double price, bool active);
    void registerBracket(ChartHitRegistrar& registrar, const ChartPaintContext& ctx, int part,
                         int clearPart, double price, double size, bool active) const;
    void paintBracketBar(const ChartPaintContext& ctx, std::uint32_t color, double y, double price,
                         double size, bool active, bool withTrail);
    void paintTrailBadge(const ChartPaintContext& ctx, std::uint32_t color, double right, double y);
    void paintEdgeLevel(const ChartPaintContext& ctx, int part, double price);
    // The label of a bracket level beyond the pane's edge, and where it goes.
    const ChartLabel& edgeLabel(const ChartPaintContext& ctx, int part, double price) const;
    QRectF edgeLabelRect(const ChartPaintContext& ctx, const ChartLabel& label, double y) const;
    // The rows of the position's tag and of its brackets' tags on the pane, from the top.
    std::vector<QRectF> tagRows(const ChartPaintContext& ctx) const;
    void paintConnector(const ChartPaintContext& ctx, double ye, std::optional<double> tp,
                        std::optional<double> sl);
    void paintPositionBar(const ChartPaintContext& ctx, double ye, bool active);
    void paintTailPill(const ChartPaintContext& ctx, const TailPill& pill);
};

// Whether y lies within n px of the main pane.
bool withinPane(const PaneGeometry& pane, double y, double n);

// A pixel rectangle of the main pane as a hit region: bars from its left edge - 1 px to its
// right edge + 1 px, prices from its bottom + 2 px to its top - 2 px.
void registerPaddedRect(ChartHitRegistrar& registrar, const ChartPaintContext& ctx, bool isHandle,
                        int part, const QRectF& rect);

}  // namespace pm::chart
