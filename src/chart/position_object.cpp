/*
 * Draws an open position on the price pane, with its entry line, P&L pill, buttons and take-profit
 * and stop-loss brackets, and registers the regions the pointer can hit. Painting and registration
 * take their places from the same two layout functions, so a change to a layout moves both the
 * picture and its regions. Leg levels come from the object's fields or, while none is stored, from
 * the price overrides in the paint context. A tag can move away from the legend while its line
 * stays at its price. After construction, only a committed drag changes the object here.
 */
#include "chart/position_object.h"

#include "core/number_text.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "chart/label_cache.h"
#include "chart/legend_chips.h"
#include "chart/object_paint.h"
#include "chart/scale_pill.h"

namespace pm::chart {

namespace {

using namespace object_paint;

constexpr double kPillHeight = 20;
// The whole padding of a segment, not one side's: labels are centred in their segments, so each
// side gets 7.
constexpr double kSegmentPad = 14;
constexpr double kZoneAlpha = 0.12;
// How far beyond the pane's top or bottom a level may lie and still have its tag registered. The
// entry pill is painted and registered with this same slack, so the two appear and vanish
// together.
constexpr double kRegionSlack = 14;
// Where an edge level's label starts right of the pane's left edge, past its marker, and the
// space it keeps after the legend's first line.
constexpr double kEdgeLabelInset = 26;
constexpr double kEdgeLabelGap = 8;

QPen pen(std::uint32_t color, double width) {
    return QPen(colorOf(color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

std::uint32_t softColor(const ChartTheme& theme) {
    return theme.textSoft.value_or(theme.text);
}

}  // namespace

// Both ends are included, and a y that is not a number is outside. With a pane from 0 to 300 and n
// = 14, y from -14 to 314 passes.
bool withinPane(const PaneGeometry& pane, double y, double n) {
    return pane.rect.top() - n <= y && y <= pane.rect.bottom() + n;
}

// Regions are held in bars and prices, not pixels, so the rectangle is converted here, widened by
// 1 pixel at the sides and 2 at the top and bottom. The y axis points down: the rectangle's bottom
// gives the lower price and is passed first.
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

// Stores the new level at once, so the next paint shows it without waiting for an answer to the
// returned intent. Any part but the two legs changes nothing and yields no intent.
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

// The stored level, whatever the overrides hold; a leg that exists only as an override has no
// price here.
std::optional<double> PositionObject::partPrice(int part) const {
    if (part == position_part::takeProfit) {
        return takeProfit;
    }
    if (part == position_part::stopLoss) {
        return stopLoss;
    }
    return std::nullopt;
}

// The take-profit may cover a part of the position. Its size takes its sign from the position and
// not from the given quantity, so that bracketPnl comes out right for shorts: a quantity of -5
// with a take-profit quantity of 2 gives -2. Without a take-profit quantity the whole position
// counts.
double PositionObject::takeProfitSize() const {
    if (!takeProfitQuantity) {
        return quantity;
    }
    const double size = std::abs(*takeProfitQuantity);
    return quantity < 0 ? -size : (quantity > 0 ? size : 0.0);
}

namespace {

// A level that is not a finite number is no level: nothing to draw or touch.
std::optional<double> finite(std::optional<double> v) {
    return v && std::isfinite(*v) ? v : std::nullopt;
}

}  // namespace

// A stored level wins over an override here; the override only supplies a level where none is
// stored, as when a new leg is being pulled out. An override is returned as it is, even if it is
// not finite: shownLegs filters that.
std::optional<double> PositionObject::effectiveTakeProfit(const ChartPaintContext& ctx) const {
    if (finite(takeProfit)) {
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

// The same rule as for the take-profit, with the stop-loss part.
std::optional<double> PositionObject::effectiveStopLoss(const ChartPaintContext& ctx) const {
    if (finite(stopLoss)) {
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

// The stop-loss comes first and the take-profit second. Both have the same type, so callers that
// unpack them in the other order still compile but swap the legs.
std::pair<std::optional<double>, std::optional<double>> PositionObject::shownLegs(
    const ChartPaintContext& ctx) const {
    std::optional<double> sl;
    std::optional<double> tp;
    if (const auto v = effectiveStopLoss(ctx)) {
        sl = finite(ctx.priceOf(position_part::stopLoss, *v));
    }
    if (const auto v = effectiveTakeProfit(ctx)) {
        tp = finite(ctx.priceOf(position_part::takeProfit, *v));
    }
    return {sl, tp};
}

// A selected bracket or a pending price override keeps the position active even when the pointer
// has left it, so the buttons do not vanish in the middle of a drag. Paint and registration both
// ask here, which keeps drawn buttons and their regions in step.
bool PositionObject::isActive(const ChartPaintContext& ctx) const {
    return (ctx.hover && ctx.hover->id == id()) || ctx.selectedObject == id() ||
           ctx.selectedBracket.has_value() || (ctx.priceOverrides && !ctx.priceOverrides->empty());
}

// A quantity of zero is coloured as the sell side.
std::uint32_t PositionObject::positionColor(const ChartTheme& theme) const {
    return quantity > 0 ? theme.buyMarker.value_or(theme.up)
                        : theme.sellMarker.value_or(theme.down);
}

std::uint32_t PositionObject::pnlColor(const ChartTheme& theme, double value) const {
    // The colour of the figure as signedMoney shows it: a P&L that shows as zero is neither.
    const int sign = core::shownSign(value, 2);
    if (sign > 0) {
        return theme.up;
    }
    if (sign < 0) {
        return theme.down;
    }
    return softColor(theme);
}

// The P&L if the leg were filled at its price. The last price does not enter the result; it only
// decides whether a figure is shown at all, as for the position's own P&L. With entry 100, a size
// of -2 and a level of 95 the result is (95 - 100) * -2 = 10.
std::optional<double> PositionObject::bracketPnl(const ChartPaintContext& ctx, double price,
                                                 double size) const {
    if (!ctx.lastPrice) {
        return std::nullopt;
    }
    return (price - entryPrice) * size;
}

// The layouts keep the address of the returned label, so a layout must not outlive the label in
// ctx.labels. Build it, use it and drop it within one paint or registration.
const ChartLabel& PositionObject::text(const ChartPaintContext& ctx, const QString& text,
                                       std::uint32_t color, std::optional<int> weight) const {
    return ctx.labels->get(text, *ctx.theme,
                           {.foreground = color, .tabular = true, .weight = weight});
}

// The least width of the P&L segment's text. Reserving room for a five-digit amount keeps the
// pill's left edge and the buttons beside it still while the P&L ticks; a wider amount still
// widens the segment.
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
    // Without a last price the pill has no P&L segment and is narrower. With entry 100, a last
    // price of 103 and a quantity of -2 the figure is (103 - 100) * -2 = -6.
    if (ctx.lastPrice) {
        const double pnl = (*ctx.lastPrice - entryPrice) * quantity;
        const ChartLabel& money =
            text(ctx, ctx.money(format.signedMoney(pnl, QString())), pnlColor(theme, pnl));
        pill.segments.push_back(
            {std::max(pnlReserveWidth(ctx), money.width()) + kSegmentPad, std::nullopt, &money});
    }
    // The segment widths must add up to the pill's width, since paintTailPill lays the segments
    // side by side from the left edge.
    double width = 0;
    for (const TailSegment& segment : pill.segments) {
        width += segment.width;
    }
    const double right = ctx.mainPane.rect.right() - kAnchorInset;
    // Places the pill and both buttons in the layout as a side effect and returns the rectangle
    // around them, from the reverse button through the close button to the pill's right end. Each
    // call overwrites the last, so it serves first to measure and then to place.
    const auto rowAt = [&](double left, double centre) {
        pill.rect = QRectF(QPointF(left, centre - kPillHeight / 2),
                           QPointF(left + width, centre + kPillHeight / 2));
        layout.closeCircle = circleLeftOf(pill.rect.left(), centre);
        layout.reverseCircle = circleLeftOf(layout.closeCircle.left(), centre);
        return QRectF(QPointF(layout.reverseCircle.left(), pill.rect.top()),
                      pill.rect.bottomRight());
    };
    // The legend is painted over the objects. A line under its title and readout has its pill
    // and buttons moved down below them; one passing through its trade chips has them moved
    // past the chips' end, as far as the pane allows, or below the chips where the pane is too
    // narrow for the pill beside them: so that neither the size nor the P&L is covered.
    double ty = y + dropClearOfLegendHeader(ctx, rowAt(right - width, y));
    // Measured again at the lowered y, because whether the row meets the trade chips depends on
    // where the first move left it.
    const QRectF row = rowAt(right - width, ty);
    const QPointF move = moveClearOfTradeChips(ctx, row, QRectF(pill.rect));
    ty += move.y();
    // The final placement, needed for its effect on the layout. It must come before the offers,
    // which are anchored to the pill's left edge.
    rowAt(right - width + move.x(), ty);
    // Since y grows downwards, a negative offset is above the pill. A long position offers its
    // take-profit above and its stop-loss below; a short one the other way round, each on the side
    // where its level would lie.
    const double d = quantity > 0 ? -kOfferOffset : kOfferOffset;
    const ArrowTagPlace place{.grip = TagGrip::outline, .left = pill.rect.left()};
    // An offer stands only for a leg without a level. Once a drag supplies one through the
    // overrides, the offer gives way to the bracket itself.
    if (!effectiveTakeProfit(ctx)) {
        layout.takeProfitOffer = layoutArrowTag(
            theme.takeProfit, {&text(ctx, theme.strings->takeProfit, theme.takeProfit)}, ty + d,
            place);
    }
    if (!effectiveStopLoss(ctx)) {
        layout.stopLossOffer =
            layoutArrowTag(theme.addStopLoss,
                           {&text(ctx, theme.strings->stopLoss, theme.addStopLoss)}, ty - d, place);
    }
    return layout;
}

// Lays out a leg's tag from the right edge leftwards, with the clear button to its left. The
// button's place is computed even when the position is inactive, because the registration and the
// rows that edge labels avoid include it. y is the line's height; the tag can end up elsewhere.
PositionObject::BracketLayout PositionObject::bracketBarLayout(const ChartPaintContext& ctx,
                                                               std::uint32_t color, double y,
                                                               double price, double size) const {
    const ChartTheme& theme = *ctx.theme;
    std::vector<const ChartLabel*> labels{
        &text(ctx, theme.format->quantity(std::abs(size)), color)};
    // The tag shows the size without its sign, but the P&L uses the signed size, so that a short's
    // take-profit below the entry reads as a gain.
    if (const auto pnl = bracketPnl(ctx, price, size)) {
        labels.push_back(&text(ctx, ctx.money(theme.format->signedMoney(*pnl, QString())), color));
    }
    BracketLayout layout;
    const ArrowTagPlace place{.grip = isActive(ctx) ? TagGrip::filled : TagGrip::none,
                              .right = ctx.mainPane.rect.right() - kAnchorInset};
    const auto tagAt = [&](double right, double ty) {
        ArrowTagPlace at = place;
        at.right = right;
        layout.tag = layoutArrowTag(color, labels, ty, at);
        layout.clearCircle = circleLeftOf(layout.tag.rect.left(), ty);
        return QRectF(QPointF(layout.clearCircle.left(), layout.tag.rect.top()),
                      layout.tag.hitRect().bottomRight());
    };
    const double right = *place.right;
    const QRectF row = tagAt(right, y);
    // A level on the pane under the legend's title and readout has its tag moved below them,
    // and one through the trade chips past them or below them, as the position's own pill.
    if (withinPane(ctx.mainPane, y, kLineSlack)) {
        const double ty = y + dropClearOfLegendHeader(ctx, row);
        // The tag is laid out again only if the header pushed it down. The chip test then works on
        // the row as it stands now, and any further move starts from the lowered height.
        const QRectF dropped = ty != y ? tagAt(right, ty) : row;
        const QPointF move = moveClearOfTradeChips(ctx, dropped, layout.tag.hitRect());
        if (!move.isNull()) {
            tagAt(right + move.x(), ty + move.y());
        }
    }
    return layout;
}

// --- Painting ---

void PositionObject::paint(const ChartPaintContext& ctx) {
    // Written as a negation so that a price that is not a number fails as well; infinity is caught
    // by the second test. The axis pills, the regions and the edge label's rectangle use the same
    // condition, so a position without a usable entry leaves nothing on the chart.
    if (!(entryPrice > 0) || !std::isfinite(entryPrice)) {
        return;
    }
    const ChartTheme& theme = *ctx.theme;
    const PaneGeometry& pane = ctx.mainPane;
    QPainter& canvas = *ctx.canvas;
    const double ye = pane.valueToY(entryPrice);
    const auto [sl, tp] = shownLegs(ctx);
    const bool active = isActive(ctx);

    // Zones of the hovered or selected brackets.
    const auto zone = [&](std::optional<double> level, int part, std::uint32_t color) {
        const bool hovered = ctx.hover && ctx.hover->id == id() && ctx.hover->part == part;
        // Hovering a leg shades that leg's zone alone, while a selected bracket shades the zones
        // of both legs.
        if (!level || !(hovered || ctx.selectedBracket)) {
            return;
        }
        const double y = pane.valueToY(*level);
        // A level can lie on either side of the entry, so the two heights are sorted to keep the
        // band's height from going negative.
        const QRectF band(QPointF(pane.rect.left(), std::min(ye, y)),
                          QPointF(pane.rect.right(), std::max(ye, y)));
        // Cut to the pane, since the entry or the level may lie beyond it.
        canvas.fillRect(band.intersected(pane.rect), colorOf(withOpacity(color, kZoneAlpha)));
    };
    zone(tp, position_part::takeProfit, theme.takeProfit);
    zone(sl, position_part::stopLoss, theme.stopLoss);

    const std::uint32_t color = positionColor(theme);
    if (withinPane(pane, ye, kLineSlack)) {
        drawLevelLine(ctx, color, LevelStyle::solid, ye);
    } else {
        drawEdgeMarker(ctx, color, ye);
    }
    if (tp) {
        paintBracket(ctx, position_part::takeProfit, *tp, active);
    }
    if (sl) {
        paintBracket(ctx, position_part::stopLoss, *sl, active);
    }
    if (active) {
        paintConnector(ctx, ye, tp, sl);
    }
    // Painted last, so that the pill and its buttons lie over the brackets and the connector where
    // they meet.
    paintPositionBar(ctx, ye, active);
}

// The take-profit is sized by its own quantity and the stop-loss by the whole position, and only
// the stop-loss can carry the trail badge. A level off the pane gets an edge marker and a label in
// place of its line.
void PositionObject::paintBracket(const ChartPaintContext& ctx, int part, double price,
                                  bool active) {
    const ChartTheme& theme = *ctx.theme;
    const bool isTakeProfit = part == position_part::takeProfit;
    const std::uint32_t color = isTakeProfit ? theme.takeProfit : theme.stopLoss;
    const double y = ctx.mainPane.valueToY(price);
    const bool onPane = withinPane(ctx.mainPane, y, kLineSlack);
    if (onPane) {
        drawLevelLine(ctx, color, LevelStyle::dashed, y);
    }
    paintBracketBar(ctx, color, y, price, isTakeProfit ? takeProfitSize() : quantity, active,
                    !isTakeProfit);
    if (!onPane) {
        paintEdgeLevel(ctx, part, price);
    }
}

// The badge goes left of whatever is leftmost: the clear button while active, else the tag. Its
// height is taken from the laid-out tag and not from y, because the tag may have been moved clear
// of the legend.
void PositionObject::paintBracketBar(const ChartPaintContext& ctx, std::uint32_t color, double y,
                                     double price, double size, bool active, bool withTrail) {
    const BracketLayout layout = bracketBarLayout(ctx, color, y, price, size);
    if (active) {
        drawCircleButton(*ctx.canvas, layout.clearCircle, color, ctx.theme->background,
                         ControlIcon::close);
    }
    paintArrowTag(ctx, layout.tag);
    if (withTrail && trailBadge) {
        paintTrailBadge(ctx, color, active ? layout.clearCircle.left() : layout.tag.rect.left(),
                        layout.tag.rect.center().y());
    }
}

// The box ends 6 pixels left of the given x and is 10 wider than its text. With x = 500 and a text
// 24 wide it spans 460 to 494, and the text starts at 465. A paused trail is outlined in the soft
// colour, a running one is filled with the leg's colour.
void PositionObject::paintTrailBadge(const ChartPaintContext& ctx, std::uint32_t color,
                                     double right, double y) {
    const ChartTheme& theme = *ctx.theme;
    QPainter& canvas = *ctx.canvas;
    const bool paused = trailBadge == TrailBadge::paused;
    const std::uint32_t soft = softColor(theme);
    const ChartLabel& label =
        paused ? text(ctx, theme.strings->trail + QStringLiteral(" \u2016"), soft)
               : text(ctx, theme.strings->trail, kWhite);
    const double width = label.width() + 10;
    const QRectF box(QPointF(right - 6 - width, y - 8), QPointF(right - 6, y + 8));
    QPainterPath shape;
    shape.addRoundedRect(box, 3, 3);
    if (paused) {
        canvas.fillPath(shape, colorOf(theme.background));
        canvas.setPen(pen(soft, 1.0));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPath(shape);
    } else {
        canvas.fillPath(shape, colorOf(color));
    }
    label.paint(canvas, QPointF(box.left() + 5, y - label.height() / 2));
}

// Any level not above the pane's top gets the down arrow, so this is meant for levels off the
// pane; callers check that first.
const ChartLabel& PositionObject::edgeLabel(const ChartPaintContext& ctx, int part,
                                            double price) const {
    const ChartTheme& theme = *ctx.theme;
    const bool isTakeProfit = part == position_part::takeProfit;
    const bool above = ctx.mainPane.valueToY(price) < ctx.mainPane.rect.top();
    const QString line = (isTakeProfit ? theme.strings->takeProfit : theme.strings->stopLoss) +
                         QLatin1Char(' ') + theme.format->number(priceDecimals, price) +
                         QLatin1Char(' ') +
                         (above ? QStringLiteral("\u2191") : QStringLiteral("\u2193"));
    return text(ctx, line, isTakeProfit ? theme.takeProfit : theme.stopLoss);
}

// The rectangles of the tags on the pane, buttons included, for edge labels to keep clear of. They
// are laid out afresh with the same functions as the painting, so they match what is drawn in the
// same context.
std::vector<QRectF> PositionObject::tagRows(const ChartPaintContext& ctx) const {
    std::vector<QRectF> rows;
    const PaneGeometry& pane = ctx.mainPane;
    const double ye = pane.valueToY(entryPrice);
    if (withinPane(pane, ye, kRegionSlack)) {
        const BarLayout layout = barLayout(ctx, ye);
        rows.emplace_back(QPointF(layout.reverseCircle.left(), layout.pill.rect.top()),
                          layout.pill.rect.bottomRight());
    }
    const ChartTheme& theme = *ctx.theme;
    const auto [sl, tp] = shownLegs(ctx);
    const auto bracket = [&](std::optional<double> level, std::uint32_t color, double size) {
        if (!level || !withinPane(pane, pane.valueToY(*level), kLineSlack)) {
            return;
        }
        const BracketLayout layout =
            bracketBarLayout(ctx, color, pane.valueToY(*level), *level, size);
        rows.emplace_back(QPointF(layout.clearCircle.left(), layout.tag.rect.top()),
                          layout.tag.hitRect().bottomRight());
    };
    bracket(tp, theme.takeProfit, takeProfitSize());
    bracket(sl, theme.stopLoss, quantity);
    // Sorted from the top because edgeLabelRect pushes its label downwards in one pass: a label
    // pushed off an upper row is then still tested against the rows below.
    std::sort(rows.begin(), rows.end(),
              [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    return rows;
}

// A level below the pane gets its label at the bottom edge straight away. One above it starts 2
// pixels under the top edge and is then moved past the legend and the position's tags. The order
// of the steps matters, as each one tests the rectangle where the one before left it.
QRectF PositionObject::edgeLabelRect(const ChartPaintContext& ctx, const ChartLabel& label,
                                     double y) const {
    const QRectF& pane = ctx.mainPane.rect;
    const QSizeF size(label.width(), label.height());
    if (y >= pane.top()) {
        return QRectF(QPointF(pane.left() + kEdgeLabelInset, pane.bottom() - size.height() - 2),
                      size);
    }
    // The legend is painted over the objects at the pane's top: the label goes after its first
    // line while it fits there, else below its title and readout, past the trade chips, or below
    // the legend's other lines where it meets them.
    QRectF rect(QPointF(pane.left() + kEdgeLabelInset, pane.top() + 2), size);
    if (ctx.legendHeader && rect.intersects(*ctx.legendHeader)) {
        const QRectF& legend = *ctx.legendHeader;
        rect.moveLeft(legend.right() + kEdgeLabelGap);
        // No room to the right of the header, so the label goes back to the left inset and under
        // the header, where the trade chips may still push it sideways.
        if (rect.right() > pane.right() - kAnchorInset) {
            rect.moveTo(pane.left() + kEdgeLabelInset, legend.bottom() + kLegendHeaderGap);
            rect.translate(shiftClearOfTradeChips(ctx, rect), 0);
        }
    }
    // Nor under the legend's lines below them (the volume line, the indicators' rows and the
    // fold toggle, where no trade chips stand before them): below each it meets.
    for (const QRectF& line : ctx.legendLines) {
        if (rect.intersects(line)) {
            rect.moveTop(line.bottom() + kLegendHeaderGap);
        }
    }
    // Nor under the position's own tags, painted after it: it moves below each it meets.
    for (const QRectF& row : tagRows(ctx)) {
        // The row is widened by 1 pixel above and below so that a label merely touching it moves
        // too. A row ending at 40 counts to 41, and the label then starts at 42.
        if (rect.intersects(row.adjusted(0, -1, 0, 1))) {
            rect.moveTop(row.bottom() + 2);
        }
    }
    return rect;
}

// Tells where paintEdgeLevel puts a leg's label, under the conditions in which it is painted. It
// yields nothing for other parts, for a leg without a level, for a level on the pane and for an
// unusable entry price.
std::optional<QRectF> PositionObject::edgeLabelRect(const ChartPaintContext& ctx, int part) const {
    const auto [sl, tp] = shownLegs(ctx);
    const std::optional<double> level = part == position_part::takeProfit ? tp
                                        : part == position_part::stopLoss ? sl
                                                                          : std::nullopt;
    if (!level || !(entryPrice > 0) || !std::isfinite(entryPrice)) {
        return std::nullopt;
    }
    const double y = ctx.mainPane.valueToY(*level);
    if (withinPane(ctx.mainPane, y, kLineSlack)) {
        return std::nullopt;
    }
    return edgeLabelRect(ctx, edgeLabel(ctx, part, *level), y);
}

void PositionObject::paintEdgeLevel(const ChartPaintContext& ctx, int part, double price) {
    const ChartTheme& theme = *ctx.theme;
    const double y = ctx.mainPane.valueToY(price);
    drawEdgeMarker(ctx, part == position_part::takeProfit ? theme.takeProfit : theme.stopLoss, y);
    const ChartLabel& laid = edgeLabel(ctx, part, price);
    const QRectF rect = edgeLabelRect(ctx, laid, y);
    // Moved off the edge, it lies over the bars: on a plate, as the legend's texts.
    if (rect.top() > ctx.mainPane.rect.top() + 2 &&
        rect.bottom() < ctx.mainPane.rect.bottom() - 2) {
        QPainterPath plate;
        plate.addRoundedRect(rect.adjusted(-3, -1, 3, 1), 3, 3);
        ctx.canvas->fillPath(plate, colorOf(withOpacity(theme.background, 0.8)));
    }
    laid.paint(*ctx.canvas, rect.topLeft());
}

void PositionObject::paintConnector(const ChartPaintContext& ctx, double ye,
                                    std::optional<double> tp, std::optional<double> sl) {
    if (!tp && !sl) {
        return;
    }
    const ChartTheme& theme = *ctx.theme;
    QPainter& canvas = *ctx.canvas;
    const double x = ctx.crisp(ctx.mainPane.rect.right() - kConnectorInset);
    struct Dot {
        double y;
        std::uint32_t color;
        int part;
    };
    std::vector<Dot> dots{{ye, positionColor(theme), position_part::body}};
    if (tp) {
        dots.push_back({ctx.mainPane.valueToY(*tp), theme.takeProfit, position_part::takeProfit});
    }
    if (sl) {
        dots.push_back({ctx.mainPane.valueToY(*sl), theme.stopLoss, position_part::stopLoss});
    }
    // Starts at 1 because the first dot is the entry, from which the line to each leg runs. The
    // dots are drawn in a second loop so that they cover the line ends.
    for (std::size_t i = 1; i < dots.size(); ++i) {
        canvas.setPen(pen(dots[i].color, 1.0));
        canvas.drawLine(QLineF(x, ye, x, dots[i].y));
    }
    for (const Dot& dot : dots) {
        // The selected leg's dot is filled with its colour, the others with the pill background.
        // With no bracket selected the comparison is false for each dot.
        const bool selected = ctx.selectedBracket == dot.part;
        canvas.setBrush(colorOf(selected ? dot.color : pillBackground(theme)));
        canvas.setPen(pen(dot.color, 1.0));
        canvas.drawEllipse(QPointF(x, dot.y), 3.5, 3.5);
    }
    // The painter is shared with the drawing that follows; a brush left set would fill the next
    // outlined shape.
    canvas.setBrush(Qt::NoBrush);
}

std::vector<AxisPill> PositionObject::axisPills(const ChartPaintContext& ctx) const {
    if (!(entryPrice > 0) || !std::isfinite(entryPrice)) {
        return {};
    }
    const ChartTheme& theme = *ctx.theme;
    const auto [sl, tp] = shownLegs(ctx);
    const auto pill = [&](double price, std::uint32_t color, bool entry) {
        AxisPill made{.text = theme.format->number(priceDecimals, price),
                      .background = entry ? color : pillBackground(theme),
                      .textColor = entry ? kWhite : color,
                      .y = ctx.mainPane.valueToY(price),
                      .rank = entry ? AxisPillRank::entry : AxisPillRank::bracket};
        // Only the legs' pills get a border: theirs have the neutral background, while the entry's
        // is filled with the position's colour.
        if (!entry) {
            made.border = color;
        }
        // 20 high, and never lower than its text.
        made.height = std::max(
            kPillHeight,
            ctx.labels->get(made.text, theme, {.foreground = made.textColor}).height() + 2);
        return made;
    };
    // Each at its line's y, even beyond the pane: the chart keeps it on the axis, at the pane's
    // edge.
    std::vector<AxisPill> pills{pill(entryPrice, positionColor(theme), true)};
    if (tp) {
        pills.push_back(pill(*tp, theme.takeProfit, false));
    }
    if (sl) {
        pills.push_back(pill(*sl, theme.stopLoss, false));
    }
    return pills;
}

// The layout already leaves room for the buttons when the position is inactive, so the pill does
// not jump when they appear. The offers come after the pill and are drawn only while active,
// matching the regions in registerHit.
void PositionObject::paintPositionBar(const ChartPaintContext& ctx, double ye, bool active) {
    if (!withinPane(ctx.mainPane, ye, kRegionSlack)) {
        return;
    }
    const ChartTheme& theme = *ctx.theme;
    const BarLayout layout = barLayout(ctx, ye);
    if (!active) {
        paintTailPill(ctx, layout.pill);
        return;
    }
    const std::uint32_t color = positionColor(theme);
    drawCircleButton(*ctx.canvas, layout.reverseCircle, color, theme.background,
                     ControlIcon::reverse);
    drawCircleButton(*ctx.canvas, layout.closeCircle, color, theme.background, ControlIcon::close,
                     true);
    paintTailPill(ctx, layout.pill);
    if (layout.takeProfitOffer) {
        paintArrowTag(ctx, *layout.takeProfitOffer);
    }
    if (layout.stopLossOffer) {
        paintArrowTag(ctx, *layout.stopLossOffer);
    }
}

void PositionObject::paintTailPill(const ChartPaintContext& ctx, const TailPill& pill) {
    QPainter& canvas = *ctx.canvas;
    QPainterPath shape;
    shape.addRoundedRect(pill.rect, 4, 4);
    canvas.save();
    // Intersecting keeps any clip already set on the painter, where replacing it would let the
    // pill paint outside it. The clip also gives the square segment slices the pill's rounded
    // corners.
    canvas.setClipPath(shape, Qt::IntersectClip);
    canvas.fillRect(pill.rect, colorOf(ctx.theme->background));
    double x = pill.rect.left();
    for (const TailSegment& segment : pill.segments) {
        const QRectF slice(x, pill.rect.top(), segment.width, pill.rect.height());
        // A segment without an ink keeps the background painted above, as the P&L and the bot tag
        // do.
        if (segment.ink) {
            canvas.fillRect(slice, colorOf(*segment.ink));
        }
        if (segment.label) {
            segment.label->paint(canvas, slice.center() - QPointF(segment.label->width() / 2,
                                                                  segment.label->height() / 2));
        }
        x += segment.width;
    }
    // The outline is drawn after the clip is lifted; under it, the outer half of the 1.2 wide
    // stroke would be cut away.
    canvas.restore();
    canvas.setPen(pen(pill.ink, 1.2));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(shape);
}

// --- Regions ---

void PositionObject::registerHit(ChartHitRegistrar& registrar, const ChartPaintContext& ctx) {
    if (!(entryPrice > 0) || !std::isfinite(entryPrice)) {
        return;
    }
    // Only a stored leg gets a handle along its line. A leg known from the overrides alone gets
    // just its tag's regions, further down.
    if (finite(takeProfit)) {
        registrar.addHLine(true, position_part::takeProfit,
                           ctx.priceOf(position_part::takeProfit, *takeProfit));
    }
    if (finite(stopLoss)) {
        registrar.addHLine(true, position_part::stopLoss,
                           ctx.priceOf(position_part::stopLoss, *stopLoss));
    }
    // The entry line can be pointed at but is no handle, in line with canDrag, which refuses the
    // body.
    registrar.addHLine(false, position_part::body, entryPrice);
    const bool active = isActive(ctx);
    const double ye = ctx.mainPane.valueToY(entryPrice);
    if (withinPane(ctx.mainPane, ye, kRegionSlack)) {
        const BarLayout layout = barLayout(ctx, ye);
        // The body takes in the room of both buttons even while they are hidden, so a pointer
        // heading for them already meets the position there.
        const QRectF body(QPointF(layout.reverseCircle.left(), layout.pill.rect.top()),
                          layout.pill.rect.bottomRight());
        registerPaddedRect(registrar, ctx, false, position_part::body, body);
        // The buttons and offers take regions only while they are drawn. An offer registers under
        // its leg's own part, so pressing or dragging it concerns that leg although no level is
        // stored yet.
        if (active) {
            registerPaddedRect(registrar, ctx, false, position_part::close, layout.closeCircle);
            registerPaddedRect(registrar, ctx, false, position_part::reverse, layout.reverseCircle);
            if (layout.takeProfitOffer) {
                registerPaddedRect(registrar, ctx, false, position_part::takeProfit,
                                   layout.takeProfitOffer->hitRect());
            }
            if (layout.stopLossOffer) {
                registerPaddedRect(registrar, ctx, false, position_part::stopLoss,
                                   layout.stopLossOffer->hitRect());
            }
        }
    }
    const auto [sl, tp] = shownLegs(ctx);
    if (tp) {
        registerBracket(registrar, ctx, position_part::takeProfit, position_part::clearTakeProfit,
                        *tp, takeProfitSize(), active);
    }
    if (sl) {
        registerBracket(registrar, ctx, position_part::stopLoss, position_part::clearStopLoss, *sl,
                        quantity, active);
    }
}

// Uses the same layout as the painting, so a tag moved clear of the legend is hit where it is
// seen. While active, the tag and the clear button have separate regions, and the button alone is
// a handle.
void PositionObject::registerBracket(ChartHitRegistrar& registrar, const ChartPaintContext& ctx,
                                     int part, int clearPart, double price, double size,
                                     bool active) const {
    const double y = ctx.mainPane.valueToY(price);
    if (!withinPane(ctx.mainPane, y, kRegionSlack)) {
        return;
    }
    const ChartTheme& theme = *ctx.theme;
    const std::uint32_t color =
        part == position_part::takeProfit ? theme.takeProfit : theme.stopLoss;
    const BracketLayout layout = bracketBarLayout(ctx, color, y, price, size);
    const QRectF hit = layout.tag.hitRect();
    if (active) {
        registerPaddedRect(registrar, ctx, false, part, hit);
        registerPaddedRect(registrar, ctx, true, clearPart, layout.clearCircle);
    } else {
        // While inactive there is no clear button to press, so its room joins the tag's region
        // under the leg's part.
        registerPaddedRect(
            registrar, ctx, false, part,
            QRectF(QPointF(layout.clearCircle.left(), hit.top()), hit.bottomRight()));
    }
}

}  // namespace pm::chart
