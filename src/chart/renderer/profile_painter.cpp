// The session profile charts: the market profile and the session volume profile draw each
// session in view as one profile standing in its own stretch of the time axis.

#include "chart/renderer/profile_painter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "chart/chart_type.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/session_profile_painter.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace {

// Rows at least this many pixels tall give up their bottom pixel as a gap to the next row; shorter
// rows touch, so a thin bar does not lose most of its height.
constexpr double kRowGapFrom = 4;
// Serves both as the font size of a row's value and as the least bar height that gets one.
constexpr double kValueSize = 9;
constexpr double kValueMinWidth = 40;
constexpr double kValueInset = 2;

}  // namespace

// The negated comparisons also drop a rectangle whose width or height is NaN, which a plain <= 0
// test would let through.
void RectBatch::add(Argb color, const QRectF& rect) {
    if (!(rect.width() > 0) || !(rect.height() > 0)) {
        return;
    }
    rects_.putIfAbsent(color, [] { return std::vector<QRectF>(); }).push_back(rect);
}

// Colours overlap one another where their rectangles do, so the colour added first lies lowest.
// The pen and brush set here are undone by the restore.
void RectBatch::flush(QPainter& canvas) {
    canvas.save();
    canvas.setPen(Qt::NoPen);
    for (auto& [color, rects] : rects_) {
        canvas.setBrush(paint::colorOf(color));
        canvas.drawRects(rects.data(), static_cast<int>(rects.size()));
    }
    canvas.restore();
    rects_.clear();
}

namespace {

// One session's volume at price: its box, the rows' bars, their values and the value-area and
// point-of-control lines.
void paintProfileSvp(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                     const PaneGeometry& pane, const QRectF& session,
                     const market::VolumeProfile& profile, const VolumeAtPriceStyle& style,
                     RectBatch& batch) {
    // Rows count upwards from the profile's low, while y grows downwards, so the top edge comes
    // from the price above the last row.
    const int n = profile.rows();
    const QRectF& r = pane.rect;
    const double top = pane.valueToY(profile.low + n * profile.rowSize);
    const double bottom = pane.valueToY(profile.low);
    // Written as negations so that a NaN coordinate counts as out of view and nothing is drawn for
    // it.
    if (!(bottom >= r.top()) || !(top <= r.bottom())) {
        return;
    }
    // The box goes into the batch before any bar, which puts its colour first in the flush order
    // and so beneath the bars.
    if (style.showBox) {
        batch.add(style.boxColor,
                  QRectF(QPointF(session.left(), top), QPointF(session.right(), bottom)));
    }
    // Bars grow from the base edge into the session: with right placement, a base of 200 and a
    // length of 10, a bar covers x 190 to 200.
    const bool left = style.placement == ProfilePlacement::left;
    const double base = left ? session.left() : session.right();
    const double direction = left ? 1 : -1;
    const bool delta = style.volume == ProfileVolume::delta;
    const auto measure = [&](int k) {
        return delta ? std::fabs(profile.up[k] - profile.down[k]) : profile.up[k] + profile.down[k];
    };
    // Taken over the whole profile and not just the rows in view, so bar lengths stay put when the
    // price scale is scrolled.
    double most = 0;
    for (int k = 0; k < n; ++k) {
        most = std::max(most, measure(k));
    }
    // Without volume, or in delta mode with each row balanced, there is nothing to scale by: the
    // division below would be by zero. The box stays, but values and lines are left out too.
    if (!(most > 0)) {
        return;
    }
    // Pixels per unit of volume, with style.width as a percentage of the session: a width of 40, a
    // session of 200 px and a longest row of 1000 give 0.08, so a row of 500 is 40 px long.
    const double unit = style.width * session.width() / 100 / most;
    const auto bar = [&](double from, double length, double yt, double yb, Argb color) {
        const double a = base + direction * from;
        const double b = base + direction * (from + length);
        batch.add(color, QRectF(QPointF(std::min(a, b), yt), QPointF(std::max(a, b), yb)));
    };
    const bool values = style.showValues && session.width() >= kValueMinWidth;
    for (int k = 0; k < n; ++k) {
        const double yt = pane.valueToY(profile.low + (k + 1) * profile.rowSize);
        double yb = pane.valueToY(profile.low + k * profile.rowSize);
        if (!(yb >= r.top()) || !(yt <= r.bottom())) {
            continue;
        }
        if (yb - yt >= kRowGapFrom) {
            yb -= 1;
        }
        const bool inside = k >= profile.valRow && k <= profile.vahRow;
        const Argb up = inside ? style.vaUpColor : style.upColor;
        const Argb down = inside ? style.vaDownColor : style.downColor;
        const double u = profile.up[k];
        const double d = profile.down[k];
        switch (style.volume) {
            case ProfileVolume::upDown:
                bar(0, u * unit, yt, yb, up);
                bar(u * unit, d * unit, yt, yb, down);
                break;
            case ProfileVolume::total:
                bar(0, (u + d) * unit, yt, yb, up);
                break;
            case ProfileVolume::delta:
                // The length shows the size of the difference and the colour its sign; a balanced
                // row counts as up but has no length, so the batch drops it.
                bar(0, std::fabs(u - d) * unit, yt, yb, u >= d ? up : down);
                break;
        }
        // Checked after the gap was taken off: a row of 10 px leaves 9 and still gets its value,
        // one of 9 px leaves 8 and does not.
        if (values && yb - yt >= kValueSize) {
            const ChartLabel& label = frame.labels->get(
                theme.format->compact(delta ? u - d : u + d), theme, {.fontSize = kValueSize});
            const double x = left ? base + kValueInset : base - kValueInset - label.width();
            label.paint(canvas, QPointF(x, (yt + yb - label.height()) / 2));
        }
    }
    const double end = style.extendLines ? r.right() : session.right();
    if (style.showVah) {
        paintProfileLevelLine(canvas, frame, pane.valueToY(profile.vah()), session.left(), end,
                              style.vaLineColor);
    }
    if (style.showVal) {
        paintProfileLevelLine(canvas, frame, pane.valueToY(profile.val()), session.left(), end,
                              style.vaLineColor);
    }
    if (style.svpShowPoc) {
        // The half row puts the line at the middle of its row: a low of 100, rows of 2 and pocRow
        // 3 give 107.
        paintProfileLevelLine(canvas, frame,
                              pane.valueToY(profile.low + (profile.pocRow + 0.5) * profile.rowSize),
                              session.left(), end, style.svpPocColor);
    }
}

}  // namespace

void paintSessionProfiles(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                          const PaneGeometry& pane, const market::BarSeries& bars, int first,
                          int last, SessionProfiles& profiles) {
    if (bars.length() == 0 || last < first) {
        return;
    }
    const ChartStyle& chartStyle = *frame.style;
    const bool isTpo = chartStyle.type == ChartType::tpo;
    // Must come before sessions(), sessionAt(), tpo() and volume(), which answer from the sessions
    // and the style stored here.
    profiles.sync(frame, bars, isTpo);
    const std::vector<market::ProfileSession>& sessions = profiles.sessions();
    if (sessions.empty()) {
        return;
    }
    // The profile style is held for the frame: a painter never outlives a style change.
    const std::shared_ptr<const VolumeAtPriceStyle> style = chartStyle.profile;
    const double half = frame.viewport.barWidth / 2;
    const QRectF& r = pane.rect;
    canvas.save();
    canvas.setClipRect(r, Qt::IntersectClip);
    RectBatch batch;
    for (int s = profiles.sessionAt(first);
         s < static_cast<int>(sessions.size()) && sessions[s].first <= last; ++s) {
        // From the left side of the first bar to the right side of the last; end is exclusive,
        // hence the - 1. Neighbouring sessions therefore meet without a gap.
        double left = frame.barX(pane, sessions[s].first) - half;
        double right = frame.barX(pane, sessions[s].end - 1) + half;
        // A session wider than the pane is laid out over the visible width only.
        if (right - left > r.width()) {
            left = std::max(left, r.left());
            right = std::min(right, r.right());
        }
        // Spans the pane's full height: the painters take only horizontal positions from it and
        // place rows by price.
        const QRectF session(QPointF(left, r.top()), QPointF(right, r.bottom()));
        if (isTpo) {
            if (const market::TpoProfile* profile = profiles.tpo(s, bars)) {
                paintTpo(canvas, frame, theme, pane, session, *profile, *style, batch);
            }
        } else if (const market::VolumeProfile* profile = profiles.volume(s, bars)) {
            paintProfileSvp(canvas, frame, theme, pane, session, *profile, *style, batch);
        }
    }
    // The blocks and bars of every session go above the lines and texts drawn so far.
    batch.flush(canvas);
    // Drawn after the flush, so the price line lies over the blocks.
    if (isTpo && style->showPriceLine) {
        paintTpoPriceLine(canvas, frame, theme, pane, bars, first, last);
    }
    canvas.restore();
}

}  // namespace pm::chart
