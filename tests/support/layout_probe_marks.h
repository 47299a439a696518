#pragma once

// What the layout probe keeps of a window's paint, and the checks that read it beside the
// probe's own (layout_probe.cpp): each check is one function over the marks, so that a check
// can be added without touching the others. Inside the probe only.

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "support/layout_probe.h"

namespace pm::test::layout_probe_detail {

inline constexpr QChar kEllipsis(0x2026);
// Rectangles that share less than this, across or along, do not overlap: anti-aliased edges
// and touching boxes.
inline constexpr double kSlack = 1.5;

// One thing the window's paint drew, in the window's coordinates, in the order drawn.
struct Mark {
    // A tint is a fill a text still shows through (a hover or selection wash): it colours the
    // ground but covers nothing.
    enum class Type { text, fill, line, tint };
    Type type = Type::text;
    QPointer<QWidget> widget;
    // A text as the run was set, its spaces included.
    QString text;
    QRectF rect;
    // What of the device the paint could reach: the widget's part of the window and the
    // painter's clip.
    QRectF clip;
    // The part of the window the widget's paint reached: Qt leaves out what opaque widgets above
    // it cover.
    QRegion reached;
    // The painter's own clip (a cell, a rectangle the text was drawn into), when it had one.
    std::optional<QRectF> painterClip;
    // A text's colour, or a fill's or tint's; invalid where it is not one colour (an image, a
    // gradient).
    QColor colour;
    // A text run: where its baseline lies, whether it was set right to left and its size in
    // pixels (after the painter's scale; 0 where not known).
    double baseline = 0;
    bool rightToLeft = false;
    double pixels = 0;
    // The font a text run was set in (the probe measures where its characters stand by it).
    QFont font;
    // A text a view reported: the box it laid the text in, when it gave one, and what it said
    // of the box's colours.
    std::optional<QRectF> box;
    std::optional<QColor> fill;
    std::optional<QColor> frame;
    std::optional<QColor> ground;
    bool reported = false;
    bool leftOut = false;
    int order = 0;

    QRectF shown() const { return rect.intersected(clip); }
    bool isText() const { return type == Type::text; }
};

using Parts = std::vector<std::pair<QPointer<QWidget>, QRect>>;

inline bool overlaps(const QRectF& a, const QRectF& b) {
    const QRectF both = a.intersected(b);
    return both.width() > kSlack && both.height() > kSlack;
}

// Whether `inner` lies within `outer`, give or take the slack.
inline bool within(const QRectF& inner, const QRectF& outer) {
    return outer.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(inner);
}

inline bool isViewportOf(const QWidget& widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area != nullptr && area->viewport() == &widget;
}

inline QRectF windowRectOf(const QWidget& window, const QWidget& widget) {
    return QRectF(QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size()));
}

// The findings of one probe, each once.
class Findings {
  public:
    void add(LayoutProbe::Kind kind, const QWidget* widget, const QString& text, const QRectF& rect,
             const QString& other, const QRectF& otherRect,
             const std::optional<QRectF>& box = std::nullopt,
             const std::optional<QRectF>& otherBox = std::nullopt);
    std::vector<LayoutProbe::Finding> take() { return std::move(found_); }

  private:
    std::vector<LayoutProbe::Finding> found_;
    QSet<QString> seen_;
};

// What every check reads.
struct Context {
    QWidget& window;
    const LayoutProbe::Options& options;
    const std::vector<Mark>& marks;
    Findings& found;
};

// A text only partly shown by the scroll area it lies in, at the area's edge: a row cut in half.
void checkHalfShown(const Context& context, const Mark& text);
// A text whose colour hardly differs from the ground under it, and a view's box over other text
// that does not stand out from its own ground (what it covers then reads as cut).
void checkContrast(const Context& context, const Mark& text);
// In a right-to-left window: a line of mixed scripts laid out left to right (its left-to-right
// runs carry the spaces that part them from the right-to-left ones), and a left-to-right run
// of code or figures broken apart (its brackets do not pair up).
void checkDirection(const Context& context);
// A text a view left out although it drew what it names.
void checkLeftOut(const Context& context, const Mark& text);
// A text of letters or figures set below the smallest size.
void checkSize(const Context& context, const Mark& text);
// A figure of another widget under a notice's paint.
void checkNotices(const Context& context);
// A column its header always shows that is hidden, has no width or lies outside the header.
void checkColumns(const Context& context);
// A header's label set past its column or past what its header shows (a second line below it).
void checkHeaderLabels(const Context& context);
// A table's header whose last line keeps less than half the room above the rows that its first
// keeps below the header's top, or that reaches into the rows.
void checkHeaderGap(const Context& context);
// A table that must fit its width whose columns are wider than its view.
void checkSideways(const Context& context);
// A window of its own (a popup, a menu, a dialog) laid out in the other direction than the
// window it belongs to.
void checkMirrored(const Context& context);
// In a right-to-left window, the order its texts are read in, measured by where their characters
// stand (layout_probe_order.cpp): a run isolated as left to right in a text that does not read
// left to right, and a left-to-right stretch (figures, a Latin name, code) that the letters
// around it do not stand on the sides their order puts them.
void checkReadingOrder(const Context& context);
// A text set over lines that parts two letters or figures where its language breaks no line
// (layout_probe_order.cpp).
void checkSplitWords(const Context& context);
// Words standing away from the icon that leads their row, and, right to left, a label whose
// left-to-right text stands at the left end of its line.
void checkApart(const Context& context);
// A figure: digits with no letters (prices, counts, percentages).
bool isFigure(const QString& text);
// Whether a text holds a letter of a right-to-left script.
bool hasRightToLeftLetters(const QString& text);
// The lines `widget` set of its text (layout_probe_order.cpp).
std::vector<LayoutProbe::SetLine> setLinesOf(const std::vector<Mark>& marks, const QWidget& widget);

}  // namespace pm::test::layout_probe_detail
