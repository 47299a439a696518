/*
 * Lays out and paints orders with their take profit and stop loss legs, paints trade markers, and
 * registers the hit regions of the orders and of the legend's trade chips. An order's row is built
 * from right to left: the tag is placed first, the side pill hangs on the tag and the close button
 * on the pill, so a tag moved clear of the legend takes the others along. Painting and hit
 * registration use the same rectangle methods, painting at the shown prices and registration at
 * the stored ones, which commitDrag writes.
 */
#include "chart/order_line_object.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "chart/label_cache.h"
#include "chart/legend_chips.h"
#include "chart/object_paint.h"
#include "chart/position_object.h"
#include "chart/scale_pill.h"
#include "market/bar_series.h"
#include "market/display_series.h"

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

// The cancel and clear parts cannot be dragged. commitDrag relies on this, because it treats any
// part that is not a leg as the order's line.
bool OrderLineObject::canDrag(int part) const {
    return part == order_part::line || part == order_part::takeProfitLeg ||
           part == order_part::stopLossLeg;
}

// A leg moves alone, and an unset one gets its first value here. Moving the order's line carries
// the set legs by the same distance: from 100 to 103, a stop loss of 95 becomes 98. The intent
// names only the price that was dragged.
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

namespace {

using namespace object_paint;

constexpr double kButton = 20;
constexpr double kRowGap = 5;

std::optional<QString> numberFamily(const ChartTheme& theme) {
    return theme.numberFontFamily ? theme.numberFontFamily : theme.fontFamily;
}

// Both comparisons are false for a NaN y, which would then count as inside the pane, so prices are
// tested with isfinite before they get here.
bool outsidePane(const PaneGeometry& pane, double y, double slack) {
    return y < pane.rect.top() - slack || y > pane.rect.bottom() + slack;
}

// A pixel rectangle of the main pane as a handle region, without padding.
void registerRect(ChartHitRegistrar& registrar, const ChartPaintContext& ctx, int part,
                  const QRectF& rect) {
    // Regions are given in bars and values, not pixels. Pixel y grows downward, so the bottom edge
    // goes in before the top: on an upright scale that is the lower value first. With rightEdge
    // 200, barWidth 8 and the pane's right at 800, x 760 becomes bar 195.
    registrar.addRegion(true, part, barAt(ctx, rect.left()), barAt(ctx, rect.right()),
                        ctx.mainPane.yToValue(rect.bottom()), ctx.mainPane.yToValue(rect.top()));
}

}  // namespace

// --- Order line: values ---

std::uint32_t OrderLineObject::lineColor(const ChartTheme& theme) const {
    if (warning) {
        return kWarningColor;
    }
    return side == OrderSideLabel::buy ? theme.orderLine : theme.down;
}

QStringList OrderLineObject::tagTexts(const ChartTheme& theme) const {
    QStringList texts;
    if (botPlaced) {
        texts << theme.strings->botTag;
    }
    texts << theme.format->quantity(quantity) << theme.strings->orderType(orderType);
    if (warning) {
        texts << theme.strings->extraOrder;
    }
    return texts;
}

double OrderLineObject::shownPrice(const ChartPaintContext& ctx) const {
    return ctx.priceOf(order_part::line, price);
}

std::optional<double> OrderLineObject::shownTakeProfit(const ChartPaintContext& ctx) const {
    // While the order's line is shown away from its stored price, the legs go with it, as
    // commitDrag will then store them: price 100, takeProfit 110 and a shown price of 103 make d
    // 3, and 113 is handed to priceOf.
    const double d = takeProfit || stopLoss ? shownPrice(ctx) - price : 0.0;
    if (takeProfit) {
        return ctx.priceOf(order_part::takeProfitLeg, *takeProfit + d);
    }
    // An override alone is enough to show the leg while takeProfit is still empty, at the
    // override's own value without the offset.
    if (ctx.priceOverrides) {
        if (const auto it = ctx.priceOverrides->find(order_part::takeProfitLeg);
            it != ctx.priceOverrides->end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::optional<double> OrderLineObject::shownStopLoss(const ChartPaintContext& ctx) const {
    const double d = takeProfit || stopLoss ? shownPrice(ctx) - price : 0.0;
    if (stopLoss) {
        return ctx.priceOf(order_part::stopLossLeg, *stopLoss + d);
    }
    if (ctx.priceOverrides) {
        if (const auto it = ctx.priceOverrides->find(order_part::stopLossLeg);
            it != ctx.priceOverrides->end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

bool OrderLineObject::isSelected(const ChartPaintContext& ctx) const {
    return ctx.selectedObject == id();
}

// Painting and hit registration both ask this, so a hidden button has no region either. With touch
// input an order must be selected before its buttons exist.
bool OrderLineObject::showsButtons(const ChartPaintContext& ctx) const {
    return !ctx.touchInput || isSelected(ctx);
}

// Positive is a gain for the order's side: with price 100 and quantity 2, v 95 gives -10 for a buy
// and 10 for a sell.
double OrderLineObject::pnlAt(double v) const {
    return side == OrderSideLabel::buy ? (v - price) * quantity : (price - v) * quantity;
}

// --- Order line: layout ---

const ChartLabel& OrderLineObject::label(const ChartPaintContext& ctx, const QString& text,
                                         std::uint32_t color) const {
    return ctx.labels->get(
        text, *ctx.theme,
        {.foreground = color, .weight = 500, .fontFamily = numberFamily(*ctx.theme)});
}

namespace {

// A tag at the objects' anchor on its line at y, moved past the legend's trade chips where its
// line passes through them (they are painted over it), or below them where the pane is too
// narrow for it beside them; with the `lead` points left of it that a trader reads too (the
// side pill).
template <typename Layout>
ArrowTag clearOfTradeChips(const ChartPaintContext& ctx, double y, double lead,
                           const Layout& layout) {
    // The layout runs once at the usual anchor to learn the tag's extent, and again only when it
    // must move. The body is passed as the row too, so a sideways move counts only if it clears
    // the tag and its lead completely.
    const double anchor = ctx.mainPane.rect.right() - PositionObject::kAnchorInset;
    ArrowTag placed = layout(anchor, y);
    const QRectF body = placed.hitRect().adjusted(-lead, 0, 0, 0);
    const QPointF move = moveClearOfTradeChips(ctx, body, body);
    return move.isNull() ? placed : layout(anchor + move.x(), y + move.y());
}

}  // namespace

ArrowTag OrderLineObject::tag(const ChartPaintContext& ctx, double y) const {
    const std::uint32_t c = lineColor(*ctx.theme);
    std::vector<const ChartLabel*> labels;
    for (const QString& text : tagTexts(*ctx.theme)) {
        labels.push_back(&label(ctx, text, c));
    }
    const QString& word =
        side == OrderSideLabel::buy ? ctx.theme->strings->buy : ctx.theme->strings->sell;
    // Must stay equal to the pill's width plus its gap in sideRect, or the pill could end up under
    // the chips; a word 22 wide gives 47. The word is measured in white because the colour is part
    // of the cache key, so measuring and painting share one label.
    const double lead = label(ctx, word, kWhite).width() + 20 + kRowGap;
    return clearOfTradeChips(ctx, y, lead, [&](double right, double ty) {
        return layoutArrowTag(c, labels, ty, {.grip = TagGrip::outline, .right = right});
    });
}

QRectF OrderLineObject::labelRect(const ChartPaintContext& ctx, double y) const {
    return tag(ctx, y).rect;
}

// With the tag's left at 500 and a word 22 wide, the pill spans 453 to 495 and the close button
// 428 to 448. The top comes from the tag, not from y, which keeps the pill level with a tag that
// was moved down.
QRectF OrderLineObject::sideRect(const ChartPaintContext& ctx, double y) const {
    const ChartTheme& theme = *ctx.theme;
    const QRectF body = labelRect(ctx, y);
    const QString& word = side == OrderSideLabel::buy ? theme.strings->buy : theme.strings->sell;
    const double width = label(ctx, word, kWhite).width() + 20;
    const double right = body.left() - kRowGap;
    return QRectF(right - width, body.top(), width, kButton);
}

QRectF OrderLineObject::closeRect(const ChartPaintContext& ctx, double y) const {
    const QRectF sidePill = sideRect(ctx, y);
    const double right = sidePill.left() - kRowGap;
    return QRectF(right - kButton, sidePill.top(), kButton, kButton);
}

ArrowTag OrderLineObject::legTag(const ChartPaintContext& ctx, std::uint32_t color, double v,
                                 double y) const {
    const ChartTheme& theme = *ctx.theme;
    const LabelOptions options{.foreground = color, .tabular = true};
    std::vector<const ChartLabel*> labels{
        &ctx.labels->get(theme.format->quantity(quantity), theme, options),
        &ctx.labels->get(ctx.money(theme.format->signedMoney(pnlAt(v), QString())), theme,
                         options)};
    return clearOfTradeChips(ctx, y, 0, [&](double right, double ty) {
        return layoutArrowTag(color, labels, ty, {.grip = TagGrip::outline, .right = right});
    });
}

// --- Order line: painting ---

void OrderLineObject::paint(const ChartPaintContext& ctx) {
    // A price that is not a finite number has no place on the chart.
    if (!std::isfinite(price)) {
        return;
    }
    const ChartTheme& theme = *ctx.theme;
    QPainter& canvas = *ctx.canvas;
    // The legs are painted before the pane test on the order's own line, because a leg can be in
    // view while that line is not. Being first also puts them under the order's row where the two
    // overlap.
    if (const auto tp = shownTakeProfit(ctx); tp && std::isfinite(*tp)) {
        paintLeg(ctx, theme.takeProfit, *tp);
    }
    if (const auto sl = shownStopLoss(ctx); sl && std::isfinite(*sl)) {
        paintLeg(ctx, theme.stopLoss, *sl);
    }
    const double shown = shownPrice(ctx);
    const double y = ctx.mainPane.valueToY(shown);
    const std::uint32_t c = lineColor(theme);
    if (outsidePane(ctx.mainPane, y, kLineSlack)) {
        drawEdgeMarker(ctx, c, y);
        return;
    }
    drawLevelLine(ctx, c, isSelected(ctx) ? LevelStyle::solid : LevelStyle::dotted, y);
    if (showsButtons(ctx)) {
        drawCircleButton(canvas, closeRect(ctx, y), c, theme.background, ControlIcon::close);
    }
    const QRectF sidePill = sideRect(ctx, y);
    QPainterPath pill;
    pill.addRoundedRect(sidePill, sidePill.height() / 2, sidePill.height() / 2);
    canvas.fillPath(pill, colorOf(c));
    const ChartLabel& word =
        label(ctx, side == OrderSideLabel::buy ? theme.strings->buy : theme.strings->sell, kWhite);
    word.paint(canvas, sidePill.center() - QPointF(word.width() / 2, word.height() / 2));
    paintArrowTag(ctx, tag(ctx, y));
    paintWarning(ctx, y);
}

std::vector<AxisPill> OrderLineObject::axisPills(const ChartPaintContext& ctx) const {
    if (!std::isfinite(price)) {
        return {};
    }
    const ChartTheme& theme = *ctx.theme;
    const auto pill = [&](double value, double at, std::uint32_t color, AxisPillRank rank) {
        AxisPill made{.text = theme.format->number(ctx.priceDecimals, value),
                      .background = pillBackground(theme),
                      .textColor = color,
                      .border = color,
                      .y = at,
                      .rank = rank};
        made.height = ctx.labels->get(made.text, theme, {.foreground = color}).height() + 2;
        return made;
    };
    std::vector<AxisPill> pills;
    // The order's price stays on the axis while its line is off the pane, at the pane's edge.
    const QRectF& pane = ctx.mainPane.rect;
    const double pitch = badgePitch(*ctx.labels, theme);
    const double shown = shownPrice(ctx);
    const double y = ctx.mainPane.valueToY(shown);
    // Half a pitch from either edge keeps the badge in the pane: from 100 to 500 with a pitch of
    // 20, the centre stays within 110 to 490. In a pane lower than one pitch the bounds would
    // cross, which std::clamp does not allow, so the middle is used.
    const double centre = pane.height() < pitch
                              ? pane.center().y()
                              : std::clamp(y, pane.top() + pitch / 2, pane.bottom() - pitch / 2);
    pills.push_back(pill(shown, centre, lineColor(theme), AxisPillRank::order));
    // A leg's only while its line is drawn.
    const auto leg = [&](std::optional<double> v, std::uint32_t color) {
        if (!v || !std::isfinite(*v)) {
            return;
        }
        const double legY = ctx.mainPane.valueToY(*v);
        // The same slack as in paintLeg, so that the pill and the leg's line appear and vanish
        // together.
        if (!outsidePane(ctx.mainPane, legY, kLineSlack)) {
            pills.push_back(pill(*v, legY, color, AxisPillRank::bracket));
        }
    };
    leg(shownTakeProfit(ctx), theme.takeProfit);
    leg(shownStopLoss(ctx), theme.stopLoss);
    return pills;
}

void OrderLineObject::paintWarning(const ChartPaintContext& ctx, double y) {
    const bool hovered = ctx.hover && ctx.hover->id == id();
    if (!warning || !(hovered || isSelected(ctx))) {
        return;
    }
    const ChartTheme& theme = *ctx.theme;
    QPainter& canvas = *ctx.canvas;
    const ChartLabel& text =
        ctx.labels->get(*warning, theme, {.foreground = theme.textStrong.value_or(theme.text)});
    const QRectF button = closeRect(ctx, y);
    const double height = text.height() + 12;
    // Stands 4 points above the close button with 6 points around the text: a text 14 high and a
    // button top of 200 give a box from 170 to 196. closeRect gives the place even when the button
    // is not shown.
    const QRectF box(button.left(), button.top() - 4 - height, text.width() + 12, height);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    canvas.fillPath(shape, colorOf(theme.panel.value_or(theme.background)));
    QPen hairline(colorOf(kWarningColor), 0);
    hairline.setCosmetic(true);
    canvas.setPen(hairline);
    // Without this, drawPath would also fill the shape with whatever brush the painter holds, over
    // the panel colour.
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(shape);
    text.paint(canvas, box.topLeft() + QPointF(6, 6));
}

void OrderLineObject::paintLeg(const ChartPaintContext& ctx, std::uint32_t color, double v) {
    const double y = ctx.mainPane.valueToY(v);
    if (outsidePane(ctx.mainPane, y, kLineSlack)) {
        return;
    }
    const ChartTheme& theme = *ctx.theme;
    drawLevelLine(ctx, color, LevelStyle::dotted, y);
    const ArrowTag legRow = legTag(ctx, color, v, y);
    if (showsButtons(ctx)) {
        drawCircleButton(*ctx.canvas, circleLeftOf(legRow.rect.left(), y), color, theme.background,
                         ControlIcon::close);
    }
    paintArrowTag(ctx, legRow);
}

// --- Order line: regions ---

void OrderLineObject::registerHit(ChartHitRegistrar& registrar, const ChartPaintContext& ctx) {
    if (!std::isfinite(price)) {
        return;
    }
    // The line is registered before the pane test, so it does not depend on where its price lies;
    // the row's regions follow only when y is within the pane, here without the slack.
    registrar.addHLine(true, order_part::line, price);
    const double y = ctx.mainPane.valueToY(price);
    if (outsidePane(ctx.mainPane, y, 0)) {
        return;
    }
    const bool buttons = showsButtons(ctx);
    registerRect(registrar, ctx, order_part::line, tag(ctx, y).hitRect());
    registerRect(registrar, ctx, order_part::line, sideRect(ctx, y));
    if (buttons) {
        registerRect(registrar, ctx, order_part::cancel, closeRect(ctx, y));
    }
    const ChartTheme& theme = *ctx.theme;
    if (takeProfit && std::isfinite(*takeProfit)) {
        registerLeg(registrar, ctx, order_part::takeProfitLeg, order_part::clearTakeProfit,
                    *takeProfit, theme.takeProfit);
    }
    if (stopLoss && std::isfinite(*stopLoss)) {
        registerLeg(registrar, ctx, order_part::stopLossLeg, order_part::clearStopLoss, *stopLoss,
                    theme.stopLoss);
    }
}

void OrderLineObject::registerLeg(ChartHitRegistrar& registrar, const ChartPaintContext& ctx,
                                  int part, int clearPart, double v, std::uint32_t color) const {
    registrar.addHLine(true, part, v);
    const double y = ctx.mainPane.valueToY(v);
    if (outsidePane(ctx.mainPane, y, 0)) {
        return;
    }
    const ArrowTag legRow = legTag(ctx, color, v, y);
    registerRect(registrar, ctx, part, legRow.hitRect());
    if (showsButtons(ctx)) {
        registerRect(registrar, ctx, clearPart, circleLeftOf(legRow.rect.left(), y));
    }
}

// --- Trade marker ---

TradeMarkerObject::TradeMarkerObject(QString id, TradeMarkerArgs args)
    : ChartObject(std::move(id)),
      time(args.time),
      price(args.price),
      quantity(args.quantity),
      isBuy(args.isBuy.value_or(args.quantity >= 0)) {}

std::optional<QString> TradeMarkerObject::sizeLabel(const ChartFormat& format) const {
    // Written as a negation so that NaN gets no label either. Quantities of 1, 0.5 or -1 have
    // none, while -3 is shown as 3, since the chevron already tells the side.
    if (!(std::abs(quantity) > 1)) {
        return std::nullopt;
    }
    return format.quantity(std::abs(quantity));
}

QPainterPath TradeMarkerObject::chevronPath(double x, double y) const {
    // Pixel y grows downward, so a positive dy puts the arms below the tip: a buy points up, a
    // sell down.
    const double dy = isBuy ? 4.5 : -4.5;
    QPainterPath path;
    path.moveTo(x - 5.5, y + dy);
    path.lineTo(x, y);
    path.lineTo(x + 5.5, y + dy);
    return path;
}

std::optional<double> TradeMarkerObject::visibleColumnX(const ChartViewport& viewport, double bar,
                                                        double paneRight, double firstVisible,
                                                        double lastVisible) {
    // A bar may lie half a column outside at either end: with firstVisible 9.4, bar 9 still counts
    // and bar 8 does not. NaN fails the test and gives nullopt.
    if (!(firstVisible - 0.5 <= bar && bar <= lastVisible + 0.5)) {
        return std::nullopt;
    }
    return paneRight - (viewport.rightEdge - bar) * viewport.barWidth;
}

std::optional<int> TradeMarkerObject::barIn(const ChartPaintContext& ctx) const {
    if (!time) {
        return std::nullopt;
    }
    // On a derived display the time is looked up in the source bars first, and the display then
    // translates that index to its own bars. Without source bars the displayed bars are searched
    // by time, as on a plain display.
    const bool derived = ctx.display && ctx.display->isDerived();
    if (derived && ctx.sourceBars && ctx.sourceBars->length() > 0) {
        const auto source = ctx.sourceBars->indexAtOrBefore(*time);
        if (!source) {
            return std::nullopt;
        }
        return ctx.display->indexOfSource(*source);
    }
    if (!ctx.bars) {
        return std::nullopt;
    }
    return ctx.bars->indexAtOrBefore(*time);
}

std::uint32_t TradeMarkerObject::color(const ChartTheme& theme) const {
    return isBuy ? theme.buyMarker.value_or(theme.up) : theme.sellMarker.value_or(theme.down);
}

std::optional<QPointF> TradeMarkerObject::tipAt(const ChartPaintContext& ctx) const {
    const auto bar = barIn(ctx);
    if (!bar) {
        return std::nullopt;
    }
    const auto x = visibleColumnX(ctx.viewport, *bar, ctx.mainPane.rect.right(), ctx.firstVisible,
                                  ctx.lastVisible);
    if (!x) {
        return std::nullopt;
    }
    // The tip stays clear of the bar: a buy at 100 on a bar with low 98 is anchored at 98. The 3
    // points are added after the conversion to pixels, so that distance does not change with the
    // scale. A missing or non-finite low or high leaves the trade's price.
    double anchor = price;
    if (isBuy) {
        if (const auto low = ctx.barLow(*bar); low && std::isfinite(*low)) {
            anchor = std::min(price, *low);
        }
    } else if (const auto high = ctx.barHigh(*bar); high && std::isfinite(*high)) {
        anchor = std::max(price, *high);
    }
    const double y = ctx.mainPane.valueToY(anchor) + (isBuy ? 3 : -3);
    if (!std::isfinite(y) || !std::isfinite(*x)) {
        return std::nullopt;
    }
    return QPointF(*x, y);
}

void TradeMarkerObject::paint(const ChartPaintContext& ctx) {
    const auto tip = tipAt(ctx);
    if (!tip) {
        return;
    }
    const ChartTheme& theme = *ctx.theme;
    QPainter& canvas = *ctx.canvas;
    const std::uint32_t ink = color(theme);
    canvas.setPen(QPen(colorOf(ink), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(chevronPath(tip->x(), tip->y()));
    if (const auto size = sizeLabel(*theme.format)) {
        const ChartLabel& label = ctx.labels->get(*size, theme,
                                                  {.foreground = ink,
                                                   .fontSize = theme.labelSize - 1,
                                                   .weight = 600,
                                                   .fontFamily = numberFamily(theme)});
        // The chevron's arms reach 4.5 points from the tip and half the pen adds 1.25, so 6.5
        // leaves the text 0.75 clear. For a sell the label's height comes off as well, because
        // paint takes the top-left corner.
        const double top = isBuy ? tip->y() + 6.5 : tip->y() - 6.5 - label.height();
        label.paint(canvas, QPointF(tip->x() - label.width() / 2, top));
    }
}

// --- Legend chips ---

void LegendTradeChips::registerHit(ChartHitRegistrar& registrar, const ChartPaintContext& ctx) {
    // Cleared first, so that an early return does not leave the rectangle of an earlier pass
    // behind.
    quantityRect.reset();
    const auto rects = legendChipRects(ctx);
    // legendChipRects does not look at tradeLock, so locked chips keep their place but get no
    // regions.
    if (!rects || ctx.tradeLock) {
        return;
    }
    const double half = 0.5;
    // The half bar widens each region sideways in chart units: at a barWidth of 8 it is 4 points
    // on either side. The height gets no padding.
    const auto add = [&](int part, const QRectF& rect) {
        registrar.addRegion(true, part, barAt(ctx, rect.left()) - half,
                            barAt(ctx, rect.right()) + half, ctx.mainPane.yToValue(rect.bottom()),
                            ctx.mainPane.yToValue(rect.top()));
    };
    add(chip_part::sell, rects->sell);
    add(chip_part::buy, rects->buy);
    quantityRect = rects->quantity;
    if (rects->quantity) {
        add(chip_part::quantity, *rects->quantity);
    }
}

}  // namespace pm::chart
