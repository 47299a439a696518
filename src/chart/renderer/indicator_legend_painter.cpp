// The indicator legend: one row per indicator with its name, inputs and values (or its note),
// the action icons while the row is hovered, and the rectangles a tap on the row can hit.

#include "chart/renderer/indicator_legend_painter.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "chart/renderer/legend_icon_painter.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/study_painter.h"
#include "chart/study_indicator.h"

namespace pm::chart {

using paint::colorOf;

namespace {

// Row heights and icon sizes in pixels. A touch icon is as tall as its 32 px row, while a mouse
// icon is an 18 px square that leaves 1 px free above and below in a 20 px row.
constexpr double kTouchRow = 32;
constexpr double kMouseRow = 20;
constexpr double kTouchIconWidth = 36;
constexpr double kMouseIcon = 18;
constexpr double kRowMinWidth = 40;

// The actions a hovered row offers, in order. `first` and `last` are given only to subpane rows.
std::vector<IndicatorLegendAction> actionsOf(const Indicator& indicator, std::optional<bool> first,
                                             std::optional<bool> last) {
    using A = IndicatorLegendAction;
    // Hiding and settings come first and remove comes last, with the conditional actions between
    // them. The middle one of three subpane rows, if its study can change pane, gets toggleHidden,
    // settings, moveUp, moveDown, togglePane, remove.
    std::vector<A> actions{A::toggleHidden, A::settings};
    // An unset flag and a true one both leave the move out: the first means the row has no order
    // to move in, the second that it is already at that end.
    if (first && !*first) {
        actions.push_back(A::moveUp);
    }
    if (last && !*last) {
        actions.push_back(A::moveDown);
    }
    const auto* study = dynamic_cast<const StudyIndicator*>(&indicator);
    if (study && study->canChangePane()) {
        actions.push_back(A::togglePane);
    }
    actions.push_back(A::remove);
    return actions;
}

// One row laid out: its texts where they go, the action icons while it is hovered, and the
// rectangle a tap on it hits.
struct RowLayout {
    // The label is borrowed from the frame's label cache, so a layout is meant to be used at once,
    // not kept. `at` is the text's top left corner.
    struct Placed {
        const ChartLabel* label;
        QPointF at;
    };
    std::vector<Placed> texts;
    std::vector<std::pair<QRectF, IndicatorLegendAction>> icons;
    QRectF row;
    bool hover = false;
};

// One row whose first text starts at x and whose top is y; `first` and `last` are given to
// subpane rows only.
RowLayout layoutIndicatorRow(const RenderFrame& renderFrame, const ChartTheme& theme,
                             const LegendView& view, const IndicatorLegendRow& shown, double x,
                             double y, std::optional<bool> first, std::optional<bool> last) {
    const Indicator& indicator = *shown.indicator;
    const IndicatorFrame* frame = shown.frame.get();
    const int bar = view.bar;
    const bool touch = view.objects->touchInput;
    const std::uint32_t muted = theme.textSoft.value_or(theme.text);
    const std::uint32_t strongColor = theme.textStrong.value_or(theme.text);
    RowLayout laid;
    // An unset hover equals no id, so without a hovered row no icons are laid out.
    laid.hover = view.hover == indicator.id();
    const double h = legendRowHeight(touch);
    const double cy = y + h / 2;
    const std::uint32_t textColor = indicator.hidden() ? muted : strongColor;
    double cursor = x;
    // Puts a text at the cursor, centred on the row's middle, and moves the cursor past it. With
    // the cursor at 8, a label 50 px wide and a gap of 4, the next text starts at 62.
    const auto place = [&](const QString& text, std::uint32_t color, std::optional<int> weight,
                           double gap) {
        const ChartLabel& label = renderFrame.labels->get(
            text, theme, {.foreground = color, .fontSize = theme.labelSize, .weight = weight});
        laid.texts.push_back({&label, QPointF(cursor, cy - label.height() / 2)});
        cursor += label.width() + gap;
    };
    place(theme.strings->indicatorName(indicator), textColor, 500, 4);
    const auto* study = dynamic_cast<const StudyIndicator*>(&indicator);
    if (study) {
        // Empty inputs are skipped altogether, as placing them would still add the 6 px gap.
        if (const QString inputs = study->legendInputs(*theme.format, *theme.strings);
            !inputs.isEmpty()) {
            place(inputs, textColor, std::nullopt, 6);
        }
    }
    // The icons sit between the inputs and the values, so hovering pushes the values right and
    // widens the row. Four mouse icons take 2 + 4 x 20 + 4 = 86 px.
    if (laid.hover) {
        cursor += 2;
        const double width = touch ? kTouchIconWidth : kMouseIcon;
        const double height = touch ? h : kMouseIcon;
        for (const IndicatorLegendAction action : actionsOf(indicator, first, last)) {
            laid.icons.emplace_back(QRectF(cursor, cy - height / 2, width, height), action);
            // Touch icons adjoin without a gap, so no tap between two of them falls through to the
            // row.
            cursor += width + (touch ? 0 : 2);
        }
        cursor += 4;
    }
    // A note takes the place of the values and shows even for a hidden indicator. Values need a
    // visible indicator and a computed frame; without these the row ends after its name, inputs
    // and icons.
    const auto note = study ? study->legendNote() : std::nullopt;
    if (note) {
        place(theme.strings->indicatorNote(*note), muted, std::nullopt, 6);
    } else if (!indicator.hidden() && frame) {
        for (const LinePlot& plot : frame->plots) {
            if (!plot.visible) {
                continue;
            }
            // The colour is looked up at the bar less the plot's offset, while valueAt takes the
            // bar itself: at bar 100 with an offset of 26, the colour comes from index 74.
            const int j = bar - plot.offset;
            const double value = plot.valueAt(bar);
            // A bar without a value shows a dash, so each visible plot keeps its place in the
            // sequence.
            const QString text = std::isnan(value)
                                     ? QStringLiteral("\u2014")
                                     : StudyPainting::fmtValue(indicator, value, *theme.format);
            place(text, plot.labelColorAt(j, theme), std::nullopt, 6);
        }
    }
    // The cursor already includes the last text's gap, which serves as right padding. The minimum
    // keeps a short row easy to hit: with x at 8 and the cursor at 30, the row runs from 4 to 48.
    laid.row = QRectF(QPointF(x - 4, y), QPointF(std::max(cursor, x + kRowMinWidth), y + h));
    return laid;
}

// Lays the row out once and uses that result for both painting and hits, so the rectangles match
// what is drawn. The background goes first, since texts and icons are painted over it.
void paintIndicatorRow(QPainter& canvas, const RenderFrame& renderFrame, const ChartTheme& theme,
                       const LegendView& view, const IndicatorLegendRow& shown, double x, double y,
                       std::optional<bool> first, std::optional<bool> last, LegendHits& hits) {
    const Indicator& indicator = *shown.indicator;
    const RowLayout laid = layoutIndicatorRow(renderFrame, theme, view, shown, x, y, first, last);
    const std::uint32_t muted = theme.textSoft.value_or(theme.text);
    if (laid.hover) {
        QPainterPath back;
        back.addRoundedRect(laid.row, 4, 4);
        canvas.fillPath(back, colorOf(theme.resolvedLegendBackdrop()));
        QPainterPath edge;
        // Half a pixel inside the fill, so the thin outline does not straddle the row's edge.
        edge.addRoundedRect(laid.row.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        canvas.strokePath(edge, paint::hairlinePen(colorOf(pm::chart::withOpacity(muted, 0.35))));
    } else if (!laid.texts.empty()) {
        // Uniting with a null rectangle gives the other one, so the plate starts as the first
        // text's box and covers just the texts, not the row's minimum width.
        QRectF extent;
        for (const RowLayout::Placed& p : laid.texts) {
            extent = extent.united(QRectF(p.at, QSizeF(p.label->width(), p.label->height())));
        }
        paintLegendPlate(canvas, theme, extent);
    }
    for (const RowLayout::Placed& p : laid.texts) {
        p.label->paint(canvas, p.at);
    }
    for (const auto& [box, action] : laid.icons) {
        paintLegendIcon(canvas, renderFrame, theme, box, action, indicator.hidden());
        hits.push_back(std::make_shared<const IndicatorLegendHit>(
            IndicatorLegendHit{box, indicator.id(), action}));
    }
    // Added last because the row's rectangle contains the icon boxes: a search from the front
    // meets an icon before the row around it. A row that is not hovered still gets this hit.
    hits.push_back(std::make_shared<const IndicatorLegendHit>(
        IndicatorLegendHit{laid.row, indicator.id(), IndicatorLegendAction::row}));
}

}  // namespace

double legendRowHeight(bool touchInput) {
    return touchInput ? kTouchRow : kMouseRow;
}

// Runs the same layout as painting, hover included, so a hovered row yields a wider rectangle.
// There is one rectangle per overlay row, in order.
std::vector<QRectF> overlayLegendRects(const RenderFrame& frame, const ChartTheme& theme,
                                       const LegendView& view, double x, double y) {
    std::vector<QRectF> rects;
    for (const IndicatorLegendRow& row : view.overlayRows) {
        rects.push_back(
            layoutIndicatorRow(frame, theme, view, row, x, y, std::nullopt, std::nullopt).row);
        y += legendRowHeight(view.objects->touchInput);
    }
    return rects;
}

// Appends to the hits without clearing them. Three mouse rows from y = 30 return 90; with no rows,
// y comes back unchanged.
double paintOverlayLegends(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                           const LegendView& view, double x, double y, LegendHits& hits) {
    for (const IndicatorLegendRow& row : view.overlayRows) {
        paintIndicatorRow(canvas, frame, theme, view, row, x, y, std::nullopt, std::nullopt, hits);
        y += legendRowHeight(view.objects->touchInput);
    }
    return y;
}

void paintSubpaneLegends(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                         const LegendView& view, LegendHits& hits) {
    const std::vector<PaneGeometry>& panes = frame.panes;
    // Pane 0 is the price pane, so pane i takes row i - 1, and the loop stops at the shorter list.
    // A lone study is both first and last and gets no move actions.
    for (std::size_t i = 1; i < panes.size() && i <= view.subpaneRows.size(); ++i) {
        paintIndicatorRow(canvas, frame, theme, view, view.subpaneRows[i - 1],
                          panes[i].rect.left() + 8, panes[i].rect.top() + 3, i == 1,
                          static_cast<int>(i) == view.paneStudies, hits);
    }
}

}  // namespace pm::chart
