// The price legend: title, market status, the readout of one bar, the trade chips or the lock
// chip, the volume line, the indicator rows and the fold toggle. Recorded in the interaction
// layer, so it follows the crosshair.

#include "chart/renderer/legend_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "chart/legend_chips.h"
#include "chart/renderer/indicator_legend_painter.h"
#include "chart/renderer/paint_kit.h"

namespace pm::chart {

using paint::colorOf;

namespace {

std::uint32_t strong(const ChartTheme& theme) {
    return theme.textStrong.value_or(theme.text);
}

std::uint32_t soft(const ChartTheme& theme) {
    return theme.textSoft.value_or(theme.text);
}

// May still be empty when the theme names neither family.
std::optional<QString> numberFont(const ChartTheme& theme) {
    return theme.numberFontFamily ? theme.numberFontFamily : theme.fontFamily;
}

QString changeText(const ChartFormat& format, int decimals, double change, double percent) {
    return format.change(decimals, change) + QStringLiteral(" (") + format.signedPercent(percent) +
           QLatin1Char(')');
}

// Rounded rectangle helpers; every shape of the legend has radius 3 unless said.
void fillRounded(QPainter& canvas, const QRectF& rect, double radius, std::uint32_t argb) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    paint::fillInRowBands(canvas, path, colorOf(argb));
}

// Takes the font from LabelCache::fontFor with the label's own options, so the ascent belongs to
// the font asked for there; texts of different sizes are set on one baseline with it.
double ascentOf(const ChartTheme& theme, const LabelOptions& options) {
    return QFontMetricsF(LabelCache::fontFor(theme, options)).ascent();
}

// One readout text ready to be placed. The label is borrowed from the frame's cache, and a whole
// readout of such pointers is held while more labels are fetched, so the cache has to keep the
// labels it handed out in place.
struct LegendRun {
    const ChartLabel* label;
    double gap = 0;
    double ascent = 0;
    // A value's label ("O", "終"), which stands on the line of its value.
    bool labelsNext = false;
};

}  // namespace

// Builds the texts of one bar's readout, with the gap that follows each. Line-like types have one
// price, so they show that and its change; the others show four labelled values and the change of
// the close. Index i must be a bar of the series. Runs that are not coloured are the labels, which
// readoutLines relies on to keep them with their values.
std::vector<LegendPainting::Run> LegendPainting::ohlcRuns(const market::BarSeries& bars, int i,
                                                          int decimals, ChartType type,
                                                          PriceSource lineSource,
                                                          const ChartFormat& format,
                                                          const ChartStrings& strings) {
    if (isLineLike(type)) {
        const double p = priceOf(lineSource, bars, i);
        // The first bar has no predecessor and is compared with itself, which makes its change 0.
        const double q = i > 0 ? priceOf(lineSource, bars, i - 1) : p;
        // A reference price of 0 would divide by zero, so the percentage reads 0 there.
        const double percent = q == 0 ? 0 : (p - q) / q * 100;
        return {{format.number(decimals, p), true, 8},
                {changeText(format, decimals, p - q, percent), true, 0}};
    }
    const double close = bars.close(i);
    // The change runs from the previous close; the first bar is measured from its own open
    // instead. A close of 105 after one of 100 gives 5 and 5 %.
    const double reference = i > 0 ? bars.close(i - 1) : bars.open(i);
    const double change = close - reference;
    const double percent = reference == 0 ? 0 : change / reference * 100;
    return {{strings.open, false, 2},
            {format.number(decimals, bars.open(i)), true, 8},
            {strings.high, false, 2},
            {format.number(decimals, bars.high(i)), true, 8},
            {strings.low, false, 2},
            {format.number(decimals, bars.low(i)), true, 8},
            {strings.close, false, 2},
            {format.number(decimals, close), true, 8},
            {changeText(format, decimals, change, percent), true, 0}};
}

// Gives each run a line number, filling a line until the next run does not fit. Widths come in as
// numbers, so no font is needed here. The result is as long as the shorter of the two vectors, and
// callers index it by run, so they have to pass one width per run.
std::vector<int> LegendPainting::readoutLines(const std::vector<Run>& runs,
                                              const std::vector<double>& widths, double width) {
    std::vector<int> lines;
    double x = 0;
    int line = 0;
    for (std::size_t i = 0; i < runs.size() && i < widths.size(); ++i) {
        // A value's label goes with its value.
        double need = widths[i];
        if (!runs[i].coloured && i + 1 < widths.size()) {
            need += runs[i].gap + widths[i + 1];
        }
        // The x > 0 test keeps a run wider than the line at the start of its line; without it an
        // empty line would come before it.
        if (x > 0 && x + need > width) {
            ++line;
            x = 0;
        }
        lines.push_back(line);
        // The gap is added after the test, so a gap trailing at the end of a line never forces a
        // break.
        x += widths[i] + runs[i].gap;
    }
    return lines;
}

// Picks the bar the legend reads: the one the crosshair snaps to, or the newest when no crosshair
// shows. Without bars it returns -1, which must not be used as an index.
int legendBar(const RenderFrame& frame, const std::optional<QPointF>& crosshair, bool panning) {
    const market::BarSeries* bars = frame.bars;
    const int newest = bars ? bars->length() - 1 : -1;
    const auto& point = crosshair;
    const QRectF& plot = frame.geometry.plot;
    if (!point || panning || point->x() < plot.left() || point->x() >= plot.right() ||
        point->y() < plot.top() || point->y() >= plot.bottom()) {
        return newest;
    }
    const ChartViewport& v = frame.viewport;
    // The same rounding as in paintCrosshair, so the values read belong to the bar the vertical
    // line stands on. Change both together.
    const double i = std::round(v.rightEdge - (plot.right() - point->x()) / v.barWidth);
    // A pointer before the first bar or past the newest falls back to the newest.
    return i >= 0 && i <= newest ? static_cast<int>(i) : newest;
}

namespace {

// Compares the bar with its own open, while the change beside it runs from the previous close.
// After a close of 110, a bar from 100 to 105 has the up colour and a change of -5.
std::uint32_t legendBarColor(const ChartTheme& theme, const market::BarSeries& bars, int bar) {
    return bars.close(bar) >= bars.open(bar) ? theme.legendUp.value_or(theme.up)
                                             : theme.legendDown.value_or(theme.down);
}

// Used both to make the title's label and to measure its ascent; separate copies could drift apart
// and put the readout off the title's baseline.
LabelOptions legendTitleOptions(const ChartTheme& theme) {
    return {.foreground = strong(theme),
            .fontSize = theme.legendTitleSize,
            .weight = 600,
            .fontFamily = numberFont(theme)};
}

// A null result means no title, in which case legendWrap reports no wrap and the readout starts at
// the left inset.
const ChartLabel* legendTitleText(const RenderFrame& frame, const ChartTheme& theme,
                                  const LegendTitle& title) {
    if (!title.text) {
        return nullptr;
    }
    return &frame.labels->get(*title.text, theme, legendTitleOptions(theme));
}

// The width from the left inset to the first readout text. It has to add the same pieces as the
// cursor in layoutLegendHeader, or the decision to wrap would not match what is drawn.
double legendTitleAdvance(const ChartTheme& theme, const LegendTitle& title,
                          const ChartLabel& text) {
    double advance = text.width() + LegendPainting::kTitleGap;
    if (title.icon) {
        // The icon's edge follows the title's size: at 14 it is 11.9, rounded to 12. The layout
        // computes the same figure for the icon's rectangle.
        advance += std::round(theme.legendTitleSize * 0.85) + LegendPainting::kIconGap;
    }
    if (title.status) {
        advance += LegendPainting::kStatusAdvance;
    }
    return advance;
}

// Turns the texts of ohlcRuns into cached labels, values in the bar's colour and their labels in
// the strong one, and keeps each ascent for the baseline. The pointer to bar must be a valid
// index.
std::vector<LegendRun> legendReadout(const RenderFrame& frame, const ChartTheme& theme,
                                     const market::BarSeries& bars, int bar) {
    const std::uint32_t barColor = legendBarColor(theme, bars, bar);
    std::vector<LegendRun> runs;
    for (const auto& run :
         LegendPainting::ohlcRuns(bars, bar, frame.priceDecimals, frame.style->type,
                                  frame.style->lineSource, *theme.format, *theme.strings)) {
        const LabelOptions options{.foreground = run.coloured ? barColor : strong(theme),
                                   .fontSize = theme.labelSize};
        runs.push_back({&frame.labels->get(run.text, theme, options), run.gap,
                        ascentOf(theme, options), !run.coloured});
    }
    return runs;
}

// The line of each of the readout's runs set on lines `width` wide below the title.
std::vector<int> wrappedLines(const std::vector<LegendRun>& runs, double width) {
    std::vector<LegendPainting::Run> texts;
    std::vector<double> widths;
    for (const LegendRun& run : runs) {
        // The texts themselves are left empty: readoutLines looks at the colouring and the gap
        // alone, and takes the widths separately.
        texts.push_back({.coloured = !run.labelsNext, .gap = run.gap});
        widths.push_back(run.label->width());
    }
    return LegendPainting::readoutLines(texts, widths, width);
}

double wrapWidth(const RenderFrame& frame) {
    return frame.geometry.plotWidth() - LegendPainting::kWrapMargin;
}

}  // namespace

// The extra height the readout needs under the title, or 0 when all fits on the title's line. The
// value has two uses: layoutLegendHeader wraps when it is positive, and layoutColumn moves the
// lines below down by the same field of the context.
double legendWrap(const RenderFrame& frame, const ChartTheme& theme, const LegendTitle& title) {
    const market::BarSeries* bars = frame.bars;
    const ChartLabel* text = legendTitleText(frame, theme, title);
    if (!bars || bars->length() == 0 || !text) {
        return 0;
    }
    const double advance = legendTitleAdvance(theme, title, *text);
    // The newest bar, so the wrap stays put while the crosshair moves.
    const auto runs = legendReadout(frame, theme, *bars, bars->length() - 1);
    double total = advance;
    for (const LegendRun& run : runs) {
        total += run.label->width() + run.gap;
    }
    // The empty test also guards back() and front() below.
    if (total <= wrapWidth(frame) || runs.empty()) {
        return 0;
    }
    // Line numbers start at 0, so the last one plus 1 is their count. Two lines of labels 14 high
    // give 2 * (14 + 2) = 32.
    const int lines = wrappedLines(runs, wrapWidth(frame)).back() + 1;
    return lines * (runs.front().label->height() + 2);
}

namespace {

// The plate's rectangle around the texts' rectangle.
QRectF plateAround(const QRectF& rect) {
    // The plates drawn and the rectangles reported by legendHeaderRect and legendLineRects share
    // this margin, so a change here moves both.
    return rect.adjusted(-4, -1, 4, 1);
}

}  // namespace

void paintLegendPlate(QPainter& canvas, const ChartTheme& theme, const QRectF& rect) {
    // Expects the bare rectangle of the texts, as the margin is added here; one already widened by
    // plateAround would be widened twice.
    fillRounded(canvas, plateAround(rect), 3, pm::chart::withOpacity(theme.background, 0.8));
}

namespace {

// Where the legend's first line and the readout's own lines put their texts, from (x0, y0).
struct LegendHeaderLayout {
    // Placements are worked out once and then read by both the painter and legendHeaderRect. The
    // label is borrowed from the cache, and `at` is its top left corner.
    struct Placed {
        const ChartLabel* label;
        QPointF at;
    };
    std::vector<Placed> first;
    std::vector<Placed> second;
    // Where firstLine starts from: the icon's rectangle when there is one, else a null one.
    QRectF firstExtent;
    std::optional<QRectF> icon;
    std::optional<QPointF> dot;

    // Uniting with a null QRectF gives back the other rectangle, so starting from an empty one
    // does not pull the origin into the result.
    static QRectF extentOf(const std::vector<Placed>& placed, QRectF extent) {
        for (const Placed& p : placed) {
            extent = extent.united(QRectF(p.at, QSizeF(p.label->width(), p.label->height())));
        }
        return extent;
    }
    // The texts of the first line and, when the readout has lines of its own, of those.
    QRectF firstLine() const { return extentOf(first, firstExtent); }
    std::optional<QRectF> readoutLines() const {
        if (second.empty()) {
            return std::nullopt;
        }
        return extentOf(second, QRectF());
    }
};

// Measures and places without drawing, which lets legendHeaderRect ask for the area with no
// canvas. Runs go either behind the title on its baseline or, with a positive wrap, onto lines of
// their own starting at x0.
LegendHeaderLayout layoutLegendHeader(const RenderFrame& frame, const ChartTheme& theme,
                                      const LegendTitle& legend, const std::vector<LegendRun>& runs,
                                      double x0, double y0, double wrap) {
    const ChartLabel* title = legendTitleText(frame, theme, legend);
    LegendHeaderLayout out;
    double cursor = x0;
    double baseline = y0;
    if (title) {
        // The title's top is y0, and smaller texts beside it hang from its baseline: with ascents
        // of 13 for the title and 11 for a run, the run's top is at y0 + 2.
        baseline = y0 + ascentOf(theme, legendTitleOptions(theme));
        double titleX = x0;
        if (legend.icon) {
            const double s = std::round(theme.legendTitleSize * 0.85);
            // Centres the icon 0.35 of the title's size above the baseline, near the middle of its
            // capitals, and not on the label's box, whose height includes the descent.
            out.icon = QRectF(x0, baseline - theme.legendTitleSize * 0.35 - s / 2, s, s);
            titleX = x0 + s + LegendPainting::kIconGap;
            out.firstExtent = *out.icon;
        }
        out.first.push_back({title, QPointF(titleX, y0)});
        cursor = titleX + title->width() + LegendPainting::kTitleGap;
        if (legend.status) {
            // The halo has a radius of 7, so a centre 7 past the cursor puts its left edge on the
            // cursor.
            out.dot = QPointF(cursor + 7, y0 + title->height() / 2);
            cursor += LegendPainting::kStatusAdvance;
        }
    }
    // The title test is needed as well as the wrap, because the lines below are placed from the
    // title's height.
    const bool wrapped = title && wrap > 0;
    if (wrapped) {
        const std::vector<int> lines = wrappedLines(runs, wrapWidth(frame));
        double x = x0;
        int line = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const LegendRun& run = runs[i];
            // A new line number sends x back to the left inset.
            if (lines[i] != line) {
                line = lines[i];
                x = x0;
            }
            // The step of label height plus 2 is the one legendWrap multiplies by its line count,
            // so the reserved height and the lines drawn agree.
            const double y = y0 + title->height() + 2 + line * (run.label->height() + 2);
            out.second.push_back({run.label, QPointF(x, y)});
            x += run.label->width() + run.gap;
        }
    } else {
        for (const LegendRun& run : runs) {
            const double top = title ? baseline - run.ascent : y0;
            out.first.push_back({run.label, QPointF(cursor, top)});
            cursor += run.label->width() + run.gap;
        }
    }
    return out;
}

// Plates go first because the icon, the texts and the status dot lie on them; painted later, they
// would veil the content.
void paintLegendHeader(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                       const LegendTitle& legend, const market::BarSeries& bars, int bar, double x0,
                       double y0, double wrap) {
    const LegendHeaderLayout laid = layoutLegendHeader(
        frame, theme, legend, legendReadout(frame, theme, bars, bar), x0, y0, wrap);
    const auto& icon = laid.icon;
    const auto& dot = laid.dot;
    paintLegendPlate(canvas, theme, laid.firstLine());
    if (const auto lines = laid.readoutLines()) {
        paintLegendPlate(canvas, theme, *lines);
    }
    if (icon) {
        // The save and restore keep the smoothing hint to this one image.
        canvas.save();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(*icon, *legend.icon);
        canvas.restore();
    }
    for (const auto* line : {&laid.first, &laid.second}) {
        for (const LegendHeaderLayout::Placed& p : *line) {
            p.label->paint(canvas, p.at);
        }
    }
    if (dot) {
        // The layout sets the dot only where the title has a status, so the optional holds a value
        // here; the icon above works the same way.
        const LegendStatus status = *legend.status;
        const std::uint32_t color = status == LegendStatus::open ? theme.up
                                    : status == LegendStatus::extended
                                        ? LegendPainting::kExtendedDot
                                        : soft(theme);
        canvas.setPen(Qt::NoPen);
        // A faint halo of twice the dot's radius, then the dot itself in full colour. The brush is
        // cleared afterwards so that later outlines are not filled with it.
        canvas.setBrush(colorOf(pm::chart::withOpacity(color, 0.22)));
        canvas.drawEllipse(*dot, 7, 7);
        canvas.setBrush(colorOf(color));
        canvas.drawEllipse(*dot, 3.5, 3.5);
        canvas.setBrush(Qt::NoBrush);
    }
}

}  // namespace

// The area the header can take up, measured with the newest bar so that it does not depend on the
// crosshair. Empty without bars.
std::optional<QRectF> legendHeaderRect(const RenderFrame& frame, const ChartTheme& theme,
                                       const LegendTitle& title) {
    const market::BarSeries* bars = frame.bars;
    if (!bars || bars->length() == 0) {
        return std::nullopt;
    }
    const double x0 = frame.geometry.plot.left() + LegendPainting::kInsetX;
    const double y0 = frame.geometry.plot.top() + LegendPainting::kInsetY;
    const double wrap = legendWrap(frame, theme, title);
    const LegendHeaderLayout laid = layoutLegendHeader(
        frame, theme, title, legendReadout(frame, theme, *bars, bars->length() - 1), x0, y0, wrap);
    QRectF rect = plateAround(laid.firstLine());
    if (const auto lines = laid.readoutLines()) {
        // Another bar's readout may fill its lines up to the wrap width.
        QRectF readout = *lines;
        // Wrapped lines are widened to the full wrap width, since another bar's longer numbers may
        // reach that far.
        readout.setRight(std::max(readout.right(), x0 + wrapWidth(frame)));
        rect = rect.united(plateAround(readout));
    }
    return rect;
}

namespace {

// Mixes the top colour into the bottom one by the top's alpha and keeps the bottom's alpha. White
// at 0.12 over opaque black gives an opaque grey of about 31 in each channel of 255.
QColor legendBlendOver(std::uint32_t top, std::uint32_t bottom) {
    const QColor a = colorOf(top);
    const QColor b = colorOf(bottom);
    const double t = a.alphaF();
    return QColor::fromRgbF(a.redF() * t + b.redF() * (1 - t),
                            a.greenF() * t + b.greenF() * (1 - t),
                            a.blueF() * t + b.blueF() * (1 - t), b.alphaF());
}

void paintLegendChip(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                     const QRectF& rect, std::uint32_t color, const QString& value,
                     const QString& caption) {
    LabelCache& labels = *frame.labels;
    fillRounded(canvas, rect, 3, color);
    const ChartLabel& captionLabel =
        labels.get(caption, theme,
                   {.foreground = pm::chart::withOpacity(theme.chipText,
                                                         0.9 * colorOf(theme.chipText).alphaF()),
                    .fontSize = theme.badgeSize,
                    .weight = 600,
                    .fontFamily = numberFont(theme),
                    .letterSpacing = 0.6});
    const ChartLabel& valueLabel = labels.get(value, theme,
                                              {.foreground = theme.chipText,
                                               .fontSize = theme.chipTextSize,
                                               .tabular = true,
                                               .weight = 700,
                                               .fontFamily = numberFont(theme)});
    // Value and caption are centred as one block with 1 between them: heights of 16 and 10 make
    // 27, so the block starts 13.5 above the chip's centre.
    double top = rect.center().y() - (valueLabel.height() + 1 + captionLabel.height()) / 2;
    valueLabel.paint(canvas, QPointF(rect.center().x() - valueLabel.width() / 2, top));
    top += valueLabel.height() + 1;
    captionLabel.paint(canvas, QPointF(rect.center().x() - captionLabel.width() / 2, top));
}

void paintLockChip(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const QRectF& rect, const QString& text) {
    QPainterPath path;
    path.addRoundedRect(rect, 3, 3);
    canvas.fillPath(path, colorOf(theme.background));
    canvas.strokePath(path, paint::flatPen(colorOf(soft(theme)), 1));
    const ChartLabel& label = frame.labels->get(text, theme,
                                                {.foreground = strong(theme),
                                                 .fontSize = theme.badgeSize + 1,
                                                 .weight = 600,
                                                 .fontFamily = numberFont(theme)});
    canvas.save();
    // A long text is cut 4 inside the frame; as it is centred, it loses both ends alike.
    // Intersecting keeps a clip already in force, and the restore drops this one.
    canvas.setClipRect(rect.adjusted(4, 4, -4, -4), Qt::IntersectClip);
    label.paint(canvas, rect.center() - QPointF(label.width() / 2, label.height() / 2));
    canvas.restore();
}

// Returns the toggle's rectangle.
QRectF paintLegendToggle(QPainter& canvas, const ChartTheme& theme, double x, double y,
                         bool collapsed) {
    // The whole rectangle is filled and returned; the outline and the chevron are set inside it.
    const QRectF rect(x, y, LegendPainting::kToggleWidth, LegendPainting::kToggleHeight);
    fillRounded(canvas, rect, 3, pm::chart::withOpacity(theme.background, 0.8));
    QPainterPath outline;
    // Inset by half the pen's width, so the 1-wide stroke falls inside the rectangle instead of
    // straddling its edge.
    outline.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    paint::strokeInRowBands(canvas, outline,
                            paint::flatPen(colorOf(pm::chart::withOpacity(soft(theme), 0.5)), 1));
    // With y growing downwards, a positive k puts the middle point lowest, so the chevron points
    // down while folded and up while open.
    const double k = collapsed ? 2 : -2;
    const QPointF centre = rect.center();
    QPainterPath chevron;
    chevron.moveTo(centre + QPointF(-4, -k));
    chevron.lineTo(centre + QPointF(0, k));
    chevron.lineTo(centre + QPointF(4, -k));
    canvas.strokePath(
        chevron, QPen(colorOf(strong(theme)), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    return rect;
}

// Takes the rectangles from legendChipRects and draws nothing when it returns none. The order is
// sell, buy, the quantity between them if there is one, then the spread.
void paintTradeChips(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                     const LegendView& view) {
    const ChartPaintContext& ctx = *view.objects;
    const auto rects = legendChipRects(ctx);
    if (!rects) {
        return;
    }
    // A lock replaces the lot: one chip across both sides, with no quantity and no spread.
    if (ctx.tradeLock) {
        paintLockChip(canvas, frame, theme, rects->sell.united(rects->buy), *ctx.tradeLock);
        return;
    }
    // Without a book a side reads one tick off the legend bar's close, so the chips always
    // show a price to trade at and a spread.
    const int decimals = frame.priceDecimals;
    const ChartFormat& format = *theme.format;
    // Read without a test of its own, so a context that yields chip rectangles has to carry a tick
    // size.
    const double tick = *ctx.tickSize;
    const double close = frame.bars->close(view.bar);
    // Each side falls back by itself. With a close of 100 and a tick of 0.25, no book gives 99.75
    // and 100.25 with a spread of 0.5; a known bid of 99.90 alone still gets 100.25 opposite.
    const double bid = view.bid.value_or(close - tick);
    const double ask = view.ask.value_or(close + tick);
    paintLegendChip(canvas, frame, theme, rects->sell, theme.sellChip.value_or(theme.down),
                    format.number(decimals, bid), theme.strings->sellChip);
    paintLegendChip(canvas, frame, theme, rects->buy, theme.buyChip.value_or(theme.up),
                    format.number(decimals, ask), theme.strings->buyChip);
    if (rects->quantity && ctx.quickQty) {
        // Mixed down to one colour first, so the field has the background's alpha and not the
        // tint's 0.12.
        const QColor mixed =
            legendBlendOver(pm::chart::withOpacity(strong(theme), 0.12), theme.background);
        fillRounded(canvas, *rects->quantity, 3, mixed.rgba());
        const ChartLabel& qty = legendQtyLabel(*frame.labels, theme, *ctx.quickQty);
        qty.paint(canvas, rects->quantity->center() - QPointF(qty.width() / 2, qty.height() / 2));
    }
    const ChartLabel& spread =
        frame.labels->get(format.number(decimals, ask - bid), theme,
                          {.foreground = soft(theme),
                           .fontSize = rects->quantity ? 10.0 : theme.labelSize,
                           .tabular = true,
                           .weight = 500});
    // The anchor is the centre of the text, so the box is moved back by half its size; the plate
    // then adds its margin around it.
    const QRectF box(rects->spreadAnchor - QPointF(spread.width() / 2, spread.height() / 2),
                     QSizeF(spread.width(), spread.height()));
    paintLegendPlate(canvas, theme, box);
    spread.paint(canvas, box.topLeft());
}

}  // namespace

namespace {

// Where the legend's lines under its title and readout stand, from the top: the volume line
// (none with a volume study or while folded), the first indicator row and the fold toggle.
struct ColumnLayout {
    // The bare rectangle of the word and its value together, without the plate's margin.
    std::optional<QRectF> volume;
    double rowsTop = 0;
    QRectF toggle;
};

// Walks down from the plot's top, adding the height of each part that shows. legendLineRects and
// paintLegendOverlay both use the result, so the rectangles reported and the drawing cannot drift
// apart.
ColumnLayout layoutColumn(const RenderFrame& frame, const ChartTheme& theme,
                          const LegendView& view) {
    const ChartPaintContext& ctx = *view.objects;
    ColumnLayout laid;
    const double x0 = frame.geometry.plot.left() + LegendPainting::kInsetX;
    double y = frame.geometry.plot.top() + LegendPainting::kInsetY + ctx.legendWrap +
               LegendPainting::kChipsDrop;
    if (!ctx.legendCollapsed) {
        // Chips take height only while they show and the legend is open. When folded, the chips,
        // the volume line and the rows are all skipped and the toggle moves up to the first free
        // y.
        if (ctx.showTradeChips) {
            y += LegendPainting::kChipsHeight;
        }
        if (!view.hasVolumeStudy) {
            // Measured with no colour set, as colour does not change a label's size. The words and
            // font size must stay the same as in paintLegendOverlay, or the plate would not fit
            // the text.
            LabelCache& labels = *frame.labels;
            const ChartLabel& word = labels.get(theme.strings->volume + QLatin1Char(' '), theme,
                                                {.fontSize = theme.labelSize});
            const ChartLabel& value =
                labels.get(theme.format->compact(frame.bars->volume(view.bar)), theme,
                           {.fontSize = theme.labelSize});
            laid.volume = QRectF(x0, y, word.width() + value.width(),
                                 std::max(word.height(), value.height()));
            y += value.height() + 4;
        }
        laid.rowsTop = y;
        // Three rows of 18 move the toggle down by 54 + 4 = 58; with no rows the 4 is still added.
        y += static_cast<double>(view.overlayRows.size()) * legendRowHeight(ctx.touchInput) + 4;
    } else {
        laid.rowsTop = y;
    }
    laid.toggle = QRectF(x0, y, LegendPainting::kToggleWidth, LegendPainting::kToggleHeight);
    return laid;
}

}  // namespace

// Lists the volume line, the indicator rows and then the toggle, from top to bottom. The header
// has legendHeaderRect for this, and the chips are not among the rectangles.
std::vector<QRectF> legendLineRects(const RenderFrame& frame, const ChartTheme& theme,
                                    const LegendView& view) {
    if (!frame.bars || frame.bars->length() == 0 || !view.objects) {
        return {};
    }
    const ColumnLayout laid = layoutColumn(frame, theme, view);
    std::vector<QRectF> rects;
    if (laid.volume) {
        rects.push_back(plateAround(*laid.volume));
    }
    // A folded legend draws no rows, so none are reported.
    if (!view.objects->legendCollapsed) {
        const double x0 = frame.geometry.plot.left() + LegendPainting::kInsetX;
        const std::vector<QRectF> rows = overlayLegendRects(frame, theme, view, x0, laid.rowsTop);
        rects.insert(rects.end(), rows.begin(), rows.end());
    }
    rects.push_back(laid.toggle);
    return rects;
}

// Paints the whole legend and gathers what can be clicked: the rows' hits and the toggle's
// rectangle. Unlike legendLineRects it makes no tests first, so the caller must bring a frame with
// bars, a view with its objects and a bar index inside the series.
LegendPaint paintLegendOverlay(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                               const LegendView& view) {
    LegendPaint painted;
    const market::BarSeries& bars = *frame.bars;
    const ChartPaintContext& ctx = *view.objects;
    const int bar = view.bar;
    const std::uint32_t barColor = legendBarColor(theme, bars, bar);
    // Taken from the context and not measured again, because layoutColumn adds the same field: the
    // column then starts below the header as it was wrapped.
    const double wrap = ctx.legendWrap;
    // Subpane legends are painted, and their hits collected, whether or not the main legend is
    // folded.
    paintSubpaneLegends(canvas, frame, theme, view, painted.hits);

    const double x0 = frame.geometry.plot.left() + LegendPainting::kInsetX;
    const double y0 = frame.geometry.plot.top() + LegendPainting::kInsetY;
    paintLegendHeader(canvas, frame, theme, view.title, bars, bar, x0, y0, wrap);

    const ColumnLayout laid = layoutColumn(frame, theme, view);
    if (!ctx.legendCollapsed) {
        paintTradeChips(canvas, frame, theme, view);
        if (laid.volume) {
            LabelCache& labels = *frame.labels;
            const LabelOptions letters{.foreground = strong(theme), .fontSize = theme.labelSize};
            const ChartLabel& word =
                labels.get(theme.strings->volume + QLatin1Char(' '), theme, letters);
            const ChartLabel& value =
                labels.get(theme.format->compact(bars.volume(bar)), theme,
                           {.foreground = barColor, .fontSize = theme.labelSize});
            paintLegendPlate(canvas, theme, *laid.volume);
            word.paint(canvas, laid.volume->topLeft());
            // The value follows the word directly, as the space between them is part of the word's
            // label.
            value.paint(canvas, laid.volume->topLeft() + QPointF(word.width(), 0));
        }
        // Appends to the hits the subpanes left; when folded this is skipped, so hidden rows
        // cannot be hit.
        paintOverlayLegends(canvas, frame, theme, view, x0, laid.rowsTop, painted.hits);
    }
    painted.toggle = paintLegendToggle(canvas, theme, x0, laid.toggle.top(), ctx.legendCollapsed);
    return painted;
}

}  // namespace pm::chart
