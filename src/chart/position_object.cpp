#include "chart/position_object.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "chart/label_cache.h"
#include "chart/scale_pill.h"

namespace pm::chart {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr double kPillHeight = 20;
constexpr double kSegmentPad = 14;
constexpr double kZoneAlpha = 0.12;
constexpr double kLineSlack = 2;
constexpr double kRegionSlack = 14;

QColor colorOf(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

QPen pen(std::uint32_t color, double width) {
    return QPen(colorOf(color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

std::uint32_t softColor(const ChartTheme& theme) {
    return theme.textSoft.value_or(theme.text);
}

std::uint32_t pillBackground(const ChartTheme& theme) {
    return theme.pillBackground.value_or(theme.background);
}

double barAt(const ChartPaintContext& ctx, double x) {
    return ctx.viewport.rightEdge - (ctx.mainPane.rect.right() - x) / ctx.viewport.barWidth;
}

}  // namespace

bool withinPane(const PaneGeometry& pane, double y, double n) {
    return pane.rect.top() - n <= y && y <= pane.rect.bottom() + n;
}

void registerPaddedRect(ChartHitRegistrar& registrar, const ChartPaintContext& ctx, bool isHandle,
                        int part, const QRectF& rect) {
    registrar.addRegion(isHandle, part, barAt(ctx, rect.left() - 1), barAt(ctx, rect.right() + 1),
                        ctx.mainPane.yToValue(rect.bottom() + 2),
                        ctx.mainPane.yToValue(rect.top() - 2));
}

PositionObject::PositionObject(QString id, PositionObjectArgs args)
    : ChartObject(std::move(id)),
      symbol(std::move(args.symbol)),
      entryPrice(args.entryPrice),
      quantity(args.quantity),
      takeProfit(args.takeProfit),
      stopLoss(args.stopLoss),
      priceDecimals(args.priceDecimals),
      trailBadge(args.trailBadge),
      canReverse(args.canReverse),
      botHeld(args.botHeld),
      takeProfitQuantity(args.takeProfitQuantity) {}

// --- Values ---

bool PositionObject::canDrag(int part) const {
    return part == position_part::takeProfit || part == position_part::stopLoss;
}

std::optional<ChartIntent> PositionObject::commitDrag(int part, double price) {
    if (part == position_part::takeProfit) {
        takeProfit = price;
        return BracketDragged{BracketKind::takeProfit, price};
    }
    if (part == position_part::stopLoss) {
        stopLoss = price;
        return BracketDragged{BracketKind::stopLoss, price};
    }
    return std::nullopt;
}

std::optional<double> PositionObject::partPrice(int part) const {
    if (part == position_part::takeProfit) {
        return takeProfit;
    }
    if (part == position_part::stopLoss) {
        return stopLoss;
    }
    return std::nullopt;
}

double PositionObject::takeProfitSize() const {
    if (!takeProfitQuantity) {
        return quantity;
    }
    const double size = std::abs(*takeProfitQuantity);
    return quantity < 0 ? -size : (quantity > 0 ? size : 0.0);
}

std::optional<double> PositionObject::effectiveTakeProfit(const ChartPaintContext& ctx) const {
    if (takeProfit) {
        return takeProfit;
    }
    if (ctx.priceOverrides) {
        if (const auto it = ctx.priceOverrides->find(position_part::takeProfit);
            it != ctx.priceOverrides->end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::optional<double> PositionObject::effectiveStopLoss(const ChartPaintContext& ctx) const {
    if (stopLoss) {
        return stopLoss;
    }
    if (ctx.priceOverrides) {
        if (const auto it = ctx.priceOverrides->find(position_part::stopLoss);
            it != ctx.priceOverrides->end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::pair<std::optional<double>, std::optional<double>> PositionObject::shownLegs(
    const ChartPaintContext& ctx) const {
    std::optional<double> sl;
    std::optional<double> tp;
    if (const auto v = effectiveStopLoss(ctx)) {
        sl = ctx.priceOf(position_part::stopLoss, *v);
    }
    if (const auto v = effectiveTakeProfit(ctx)) {
        tp = ctx.priceOf(position_part::takeProfit, *v);
    }
    return {sl, tp};
}

bool PositionObject::isActive(const ChartPaintContext& ctx) const {
    return (ctx.hover && ctx.hover->id == id()) || ctx.selectedObject == id() ||
           ctx.selectedBracket.has_value() || (ctx.priceOverrides && !ctx.priceOverrides->empty());
}

std::uint32_t PositionObject::positionColor(const ChartTheme& theme) const {
    return quantity > 0 ? theme.buyMarker.value_or(theme.up)
                        : theme.sellMarker.value_or(theme.down);
}

std::uint32_t PositionObject::pnlColor(const ChartTheme& theme, double value) const {
    if (value >= 1e-9) {
        return theme.up;
    }
    if (value <= -1e-9) {
        return theme.down;
    }
    return softColor(theme);
}

std::optional<double> PositionObject::bracketPnl(const ChartPaintContext& ctx, double price,
                                                 double size) const {
    if (!ctx.lastPrice) {
        return std::nullopt;
    }
    return (price - entryPrice) * size;
}

const ChartLabel& PositionObject::text(const ChartPaintContext& ctx, const QString& text,
                                       std::uint32_t color, std::optional<int> weight) const {
    return ctx.labels->get(text, *ctx.theme,
                           {.foreground = color, .tabular = true, .weight = weight});
}

double PositionObject::pnlReserveWidth(const ChartPaintContext& ctx) {
    const ChartTheme& theme = *ctx.theme;
    const QString reserve = ctx.money(theme.format->signedMoney(99999.99));
    return ctx.labels->get(reserve, theme, {.foreground = theme.text, .tabular = true}).width();
}

// --- Layout ---

PositionObject::BarLayout PositionObject::barLayout(const ChartPaintContext& ctx, double y) const {
    const ChartTheme& theme = *ctx.theme;
    const ChartFormat& format = *theme.format;
    const std::uint32_t ink = positionColor(theme);
    BarLayout layout;
    TailPill& pill = layout.pill;
    pill.ink = ink;
    if (botHeld) {
        const ChartLabel& bot = text(ctx, theme.strings->botTag, ink, 700);
        pill.segments.push_back({bot.width() + kSegmentPad, std::nullopt, &bot});
    }
    const ChartLabel& size = text(ctx, format.quantity(quantity), kWhite);
    pill.segments.push_back({size.width() + kSegmentPad, ink, &size});
    if (ctx.lastPrice) {
        const double pnl = (*ctx.lastPrice - entryPrice) * quantity;
        const ChartLabel& money =
            text(ctx, ctx.money(format.signedMoney(pnl, QString())), pnlColor(theme, pnl));
        pill.segments.push_back(
            {std::max(pnlReserveWidth(ctx), money.width()) + kSegmentPad, std::nullopt, &money});
    }
    double width = 0;
    for (const TailSegment& segment : pill.segments) {
        width += segment.width;
    }
    const double right = ctx.mainPane.rect.right() - kAnchorInset;
    pill.rect =
        QRectF(QPointF(right - width, y - kPillHeight / 2), QPointF(right, y + kPillHeight / 2));
    layout.closeCircle = circleLeftOf(pill.rect.left(), y);
    layout.reverseCircle = circleLeftOf(layout.closeCircle.left(), y);
    const double d = quantity > 0 ? -kOfferOffset : kOfferOffset;
    const ArrowTagPlace place{.grip = TagGrip::outline, .left = pill.rect.left()};
    if (!effectiveTakeProfit(ctx)) {
        layout.takeProfitOffer =
            layoutArrowTag(theme.takeProfit,
                           {&text(ctx, theme.strings->takeProfit, theme.takeProfit)}, y + d, place);
    }
    if (!effectiveStopLoss(ctx)) {
        layout.stopLossOffer =
            layoutArrowTag(theme.addStopLoss,
                           {&text(ctx, theme.strings->stopLoss, theme.addStopLoss)}, y - d, place);
    }
    return layout;
}

PositionObject::BracketLayout PositionObject::bracketBarLayout(const ChartPaintContext& ctx,
                                                               std::uint32_t color, double y,
                                                               double size) const {
    const ChartTheme& theme = *ctx.theme;
    const double price = ctx.mainPane.yToValue(y);
    std::vector<const ChartLabel*> labels{
        &text(ctx, theme.format->quantity(std::abs(size)), color)};
    (void)price;
    return {layoutArrowTag(color, std::move(labels), y,
                           {.grip = isActive(ctx) ? TagGrip::filled : TagGrip::none,
                            .right = ctx.mainPane.rect.right() - kAnchorInset}),
            QRectF()};
}

// --- Painting ---

void PositionObject::paint(const ChartPaintContext& ctx) {
    (void)ctx;
}

void PositionObject::registerHit(ChartHitRegistrar& registrar, const ChartPaintContext& ctx) {
    (void)registrar;
    (void)ctx;
}

void PositionObject::paintBracket(const ChartPaintContext&, int, double, double, bool) {}
void PositionObject::paintBracketBar(const ChartPaintContext&, std::uint32_t, double, double,
                                     double, bool, bool) {}
void PositionObject::paintTrailBadge(const ChartPaintContext&, std::uint32_t, double, double) {}
void PositionObject::paintEdgeLevel(const ChartPaintContext&, std::uint32_t, double, const QString&,
                                    double) {}
void PositionObject::paintConnector(const ChartPaintContext&, double, std::optional<double>,
                                    std::optional<double>) {}
void PositionObject::paintPills(const ChartPaintContext&, double, std::optional<double>,
                                std::optional<double>) {}
void PositionObject::paintPositionBar(const ChartPaintContext&, double, bool) {}
void PositionObject::paintTailPill(const ChartPaintContext&, const TailPill&) {}

}  // namespace pm::chart
