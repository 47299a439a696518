#pragma once

// The pills of the main pane's price axis laid out together: the last price's with its countdown
// stays at its price, and every other (a position's, an order's, a bracket's, a study's) stands
// as near its own price as the others let it, over none of them.

#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace pm::chart {

class ChartTheme;
class LabelCache;

// Whose price a pill shows, from the pill that keeps nearest its price to the one that makes way
// first: a position's entry, a working order's price, a bracket (a position's take profit or
// stop loss, an order's leg), a study's value.
enum class AxisPillRank { entry, order, bracket, study };

// A price shown as a pill on the price axis: its text and colours, its height, the y its
// centre wants (its price's), and whose it is.
struct AxisPill {
    QString text;
    std::uint32_t background = 0;
    std::uint32_t textColor = 0;
    std::optional<std::uint32_t> border;
    double height = 0;
    double y = 0;
    AxisPillRank rank = AxisPillRank::study;
};

// A span of the price axis that pills staying at their price hold, [top, bottom], and the y of
// that price: the last price's pill with its countdown under it, at the last price.
struct AxisSpan {
    double top = 0;
    double bottom = 0;
    double at = 0;
};

// The room the pills have on one price axis: from `top` to `bottom`, less the spans `held`, which
// do not overlap.
struct AxisRoom {
    double top = 0;
    double bottom = 0;
    std::vector<AxisSpan> held;
};

// The room kept between two pills' edges, and between a pill and a held span.
inline constexpr double kAxisPillGap = 2;

// Where each pill's centre stands, in the order of `pills`: each whole inside the room, none
// within kAxisPillGap of another or of a held span, the pills in the order of their wanted ys
// (a wanted y beyond the room counts as the room's edge), and each as near its wanted y as
// that allows, a pill of a higher rank before one of a lower (a lower one moves first). A pill
// stands on its own price's side of each held span (above it when its y is at or above the
// span's price) while each side has the room; else they share the stretches where they move
// least. Where the room cannot hold them all, the pills of the lowest rank are left out first,
// the last of them first: nothing for those. A pill without a finite y is left out.
std::vector<std::optional<double>> layoutAxisPills(const std::vector<AxisPill>& pills,
                                                   const AxisRoom& room);

// A pill and the rectangle it stands in.
struct PlacedAxisPill {
    AxisPill pill;
    QRectF rect;
};

// The pills of the price axis `area` (its pill rectangles' left and right) laid out round the
// spans `held` by layoutAxisPills, those left out dropped.
std::vector<PlacedAxisPill> placeAxisPills(const std::vector<AxisPill>& pills, const QRectF& area,
                                           const std::vector<AxisSpan>& held);

// The pill at `centre` on the price axis `axis`.
void paintAxisPill(QPainter& canvas, LabelCache& labels, const ChartTheme& theme,
                   const QRectF& axis, const AxisPill& pill, double centre);

}  // namespace pm::chart
