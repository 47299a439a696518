#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "chart/axis_pills.h"
#include "chart/chart_intent.h"
#include "chart/chart_paint_context.h"
#include "chart/chart_theme.h"
#include "chart/dashed_line.h"
#include "chart/hit_testing.h"
#include "chart/pane_geometry.h"
#include "chart/viewport.h"

class QPainter;
class QPen;

namespace pm::market {
class BarSeries;
struct DisplaySeries;
}  // namespace pm::market

namespace pm::chart {

class ChartHitRegistrar;
class LabelCache;
class ChartLabel;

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
    // Whether a drag of the part may start; the kinds with draggable lines say which.
    virtual bool canDrag(int /*part*/) const { return false; }
    virtual std::optional<ChartIntent> commitDrag(int /*part*/, double /*price*/) {
        return std::nullopt;
    }
    // The price a draggable part stands at now, or nothing (a bracket not set yet): a drag
    // that ends at this price changes nothing and commits nothing.
    virtual std::optional<double> partPrice(int /*part*/) const { return std::nullopt; }
    // The prices the object shows as pills on the price axis, which the chart lays out with
    // every other pill there and paints over the objects; paint() leaves them out.
    virtual std::vector<AxisPill> axisPills(const ChartPaintContext& /*context*/) const {
        return {};
    }

  private:
    QString id_;
};

// The part numbers of the object kinds: touchable pieces, drag override keys and the first
// argument of commitDrag.
namespace position_part {
inline constexpr int body = 0;
inline constexpr int takeProfit = 1;
inline constexpr int stopLoss = 2;
inline constexpr int close = 10;
inline constexpr int reverse = 11;
inline constexpr int clearTakeProfit = 12;
inline constexpr int clearStopLoss = 13;
}  // namespace position_part
namespace order_part {
inline constexpr int line = 0;
inline constexpr int cancel = 2;
inline constexpr int takeProfitLeg = 3;
inline constexpr int stopLossLeg = 4;
inline constexpr int clearTakeProfit = 5;
inline constexpr int clearStopLoss = 6;
}  // namespace order_part
namespace chip_part {
inline constexpr int buy = 1;
inline constexpr int sell = 2;
inline constexpr int quantity = 3;
}  // namespace chip_part

enum class ControlIcon { close, reverse };
enum class LevelStyle { solid, dashed, dotted };
enum class TrailBadge { active, paused };
enum class TagGrip { none, outline, filled };

// --- Drawing helpers shared by the object kinds ---

// A horizontal line across the main pane at the crisp y.
void drawLevelLine(const ChartPaintContext& ctx, std::uint32_t color, LevelStyle style, double y);
// Six dots around the centre.
void drawGrip(QPainter& canvas, QPointF centre, std::uint32_t color);
void drawCircleButton(QPainter& canvas, const QRectF& rect, std::uint32_t color,
                      std::uint32_t background, ControlIcon icon, bool filled = false);
void drawControlIcon(QPainter& canvas, const QRectF& rect, std::uint32_t color, ControlIcon icon);
// A label plate with rounded left corners and an 8 px point on its right side.
QPainterPath arrowTagPath(const QRectF& rect);

// A laid-out arrow tag.
struct ArrowTag {
    TagGrip grip = TagGrip::outline;
    QRectF rect;
    std::uint32_t color = 0;
    std::vector<const ChartLabel*> labels;
    std::vector<double> widths;

    // The body with the point.
    QRectF hitRect() const { return rect.adjusted(0, 0, 8, 0); }
};
struct ArrowTagPlace {
    TagGrip grip = TagGrip::outline;
    std::optional<double> left;
    std::optional<double> right;  // the point's tip; used when left is not given
};
ArrowTag layoutArrowTag(std::uint32_t color, std::vector<const ChartLabel*> labels, double centreY,
                        const ArrowTagPlace& place);
void paintArrowTag(const ChartPaintContext& ctx, const ArrowTag& tag);

// Moves anchors (y values) apart by at least `pitch` within [top, bottom], each as near its
// own value as that allows. Anchors outside the range are clamped into it first, so a level
// far off the pane cannot push the others away from their prices.
std::vector<double> spreadAnchors(const std::vector<double>& anchors, double pitch, double top,
                                  double bottom);
// The height of "88" in the theme's label style, plus 4: the spacing of stacked pills.
double badgePitch(LabelCache& labels, const ChartTheme& theme);
// A marker at the top or bottom edge of the main pane for a level outside it.
void drawEdgeMarker(const ChartPaintContext& ctx, std::uint32_t color, double y);
// The 20 x 20 button rectangle left of (x, y).
QRectF circleLeftOf(double x, double y);

}  // namespace pm::chart
