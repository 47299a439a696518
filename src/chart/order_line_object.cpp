#include "chart/order_line_object.h"

#include "chart/label_cache.h"

namespace pm::chart {

OrderLineObject::OrderLineObject(QString id, OrderLineArgs args)
    : ChartObject(std::move(id)),
      botPlaced(args.botPlaced),
      price(args.price),
      side(args.side),
      warning(std::move(args.warning)),
      takeProfit(args.takeProfit),
      stopLoss(args.stopLoss),
      quantity(args.quantity),
      orderType(std::move(args.orderType)) {}

bool OrderLineObject::canDrag(int part) const {
    return part == order_part::line || part == order_part::takeProfitLeg ||
           part == order_part::stopLossLeg;
}

std::optional<ChartIntent> OrderLineObject::commitDrag(int part, double to) {
    if (part == order_part::takeProfitLeg) {
        takeProfit = to;
        return OrderBracketDragged{id(), BracketKind::takeProfit, to};
    }
    if (part == order_part::stopLossLeg) {
        stopLoss = to;
        return OrderBracketDragged{id(), BracketKind::stopLoss, to};
    }
    const double delta = to - price;
    if (takeProfit) {
        *takeProfit += delta;
    }
    if (stopLoss) {
        *stopLoss += delta;
    }
    price = to;
    return LineDragged{id(), to};
}

std::optional<double> OrderLineObject::partPrice(int part) const {
    switch (part) {
        case order_part::line:
            return price;
        case order_part::takeProfitLeg:
            return takeProfit;
        case order_part::stopLossLeg:
            return stopLoss;
        default:
            return std::nullopt;
    }
}

void OrderLineObject::paint(const ChartPaintContext&) {}
void OrderLineObject::registerHit(ChartHitRegistrar&, const ChartPaintContext&) {}

TradeMarkerObject::TradeMarkerObject(QString id, TradeMarkerArgs args)
    : ChartObject(std::move(id)),
      time(args.time),
      price(args.price),
      quantity(args.quantity),
      isBuy(args.isBuy.value_or(args.quantity >= 0)) {}

void TradeMarkerObject::paint(const ChartPaintContext&) {}

void LegendTradeChips::registerHit(ChartHitRegistrar&, const ChartPaintContext&) {
    quantityRect.reset();
}

}  // namespace pm::chart
