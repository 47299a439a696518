// The layout probe needs Qt Widgets: only the views' form of the support library builds it.
#if PM_TEST_VIEWS

#include "support/layout_probe.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "core/drawn_text.h"
#include "support/layout_probe_marks.h"
#include "support/recording_device.h"

namespace pm::test {
namespace layout_probe_detail {

// Whether a thin line runs through the body of a text (not along its edge).
bool crosses(const QRectF& line, const QRectF& text) {
    const QRectF body = text.adjusted(2, 2, -2, -2);
    return body.isValid() && line.intersects(body.adjusted(-0.5, -0.5, 0.5, 0.5));
}

bool opaque(const QBrush& brush, double opacity) {
    if (brush.style() == Qt::NoBrush) {
        return false;
    }
    if (const QGradient* gradient = brush.gradient()) {
        const QGradientStops stops = gradient->stops();
        return std::all_of(stops.begin(), stops.end(), [&](const QGradientStop& stop) {
            return stop.second.alphaF() * opacity >= 0.5;
        });
    }
    if (brush.style() == Qt::TexturePattern) {
        return !brush.textureImage().hasAlphaChannel() && opacity >= 0.5;
    }
    return brush.style() == Qt::SolidPattern && brush.color().alphaF() * opacity >= 0.5;
}

// The one colour a brush paints with, at the painter's opacity; invalid for a gradient, a
// texture or a pattern.
QColor colourOf(const QBrush& brush, double opacity) {
    if (brush.style() != Qt::SolidPattern) {
        return {};
    }
    QColor colour = brush.color();
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

// Keeps what is drawn instead of drawing it.
class Engine : public QPaintEngine {
  public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    std::vector<Mark> marks;
    QWidget* window = nullptr;
    // The visible widgets with the part of the window each shows, deepest last.
    std::vector<std::pair<QPointer<QWidget>, QRect>> parts;

    // A paint event: `widget` paints in the part of the window the system clip gives now.
    void startPainting(QWidget* widget) {
        painting_ = widget;
        paintingPart_ = systemClip().boundingRect();
    }
    QWidget* painting() const { return painting_; }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& next) override {
        const QPaintEngine::DirtyFlags dirty = next.state();
        if (dirty & DirtyTransform) {
            transform_ = next.transform();
        }
        if (dirty & DirtyClipEnabled) {
            clipEnabled_ = next.isClipEnabled();
        }
        if (dirty & DirtyClipRegion) {
            clip(next.clipOperation(), placed(QRectF(next.clipRegion().boundingRect())));
        } else if (dirty & DirtyClipPath) {
            clip(next.clipOperation(), placed(next.clipPath().boundingRect()));
        }
        if (dirty & (DirtyBrush | DirtyOpacity)) {
            brushOpaque_ = opaque(next.brush(), next.opacity());
            brushColour_ = colourOf(next.brush(), next.opacity());
        }
        if (dirty & (DirtyPen | DirtyOpacity)) {
            penShows_ = next.pen().style() != Qt::NoPen && next.pen().color().alphaF() >= 0.3;
            penColour_ = colourOf(next.pen().brush(), next.opacity());
        }
    }

    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QString text = item.text();
        if (text.trimmed().isEmpty()) {
            return;
        }
        const QRectF glyphs = QFontMetricsF(item.font()).tightBoundingRect(text);
        if (glyphs.isEmpty()) {
            return;
        }
        // Across, the run's own advance: measuring its characters again would miss what the
        // shaping made of them (an icon font's ligature, joined Arabic letters).
        const QRectF set(at.x(), at.y() + glyphs.top(), item.width(), glyphs.height());
        Mark& mark = add(Mark::Type::text, transform_.mapRect(set), text);
        mark.colour = penColour_;
        mark.baseline = transform_.map(at).y();
        mark.rightToLeft = item.renderFlags().testFlag(QTextItem::RightToLeft);
        mark.font = item.font();
        // The size the glyphs come out at: the font's, scaled as the painter scales.
        mark.pixels =
            QFontInfo(item.font()).pixelSize() * transform_.map(QLineF(0, 0, 0, 1)).length();
    }

    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            fill(rects[i]);
        }
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            fill(QRectF(rects[i]));
        }
    }
    void drawEllipse(const QRectF& rect) override { fill(rect); }
    void drawPath(const QPainterPath& path) override {
        // A frame's ring (a path with a hole) covers only its edge.
        const QRectF bounds = path.boundingRect();
        if (path.contains(bounds.center())) {
            fill(bounds);
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (mode == PolylineMode) {
            return;
        }
        QPolygonF polygon;
        for (int i = 0; i < count; ++i) {
            polygon << points[i];
        }
        fill(polygon.boundingRect());
    }
    void drawLines(const QLineF* lines, int count) override {
        if (!penShows_) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            const QLineF line = transform_.map(lines[i]);
            add(Mark::Type::line, QRectF(line.p1(), line.p2()).normalized(), {});
        }
    }
    // An image covers what it is opaque over, in colours the probe does not know; one with
    // alpha still hides the colour of the ground.
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF&) override {
        add(pixmap.hasAlphaChannel() ? Mark::Type::tint : Mark::Type::fill,
            transform_.mapRect(rect), {});
    }
    void drawImage(const QRectF& rect, const QImage& image, const QRectF&,
                   Qt::ImageConversionFlags) override {
        add(image.hasAlphaChannel() ? Mark::Type::tint : Mark::Type::fill, transform_.mapRect(rect),
            {});
    }
    void drawTiledPixmap(const QRectF& rect, const QPixmap& pixmap, const QPointF&) override {
        drawPixmap(rect, pixmap, QRectF());
    }

    // What a view reported of its paint, in its own coordinates.
    void reported(QWidget& view, std::span<const core::DrawnText> texts) {
        const QPointF origin = view.mapTo(window, QPointF(0, 0));
        const QRectF area = reach();
        for (const core::DrawnText& drawn : texts) {
            Mark mark{.type = Mark::Type::text,
                      .widget = &view,
                      .text = drawn.text,
                      .rect = drawn.ink.translated(origin),
                      .clip = area,
                      .reached = systemClip(),
                      .colour = drawn.colour ? QColor::fromRgba(*drawn.colour) : QColor(),
                      .box = drawn.box ? std::optional<QRectF>(drawn.box->translated(origin))
                                       : std::nullopt,
                      .fill = colourOr(drawn.fill),
                      .frame = colourOr(drawn.frame),
                      .ground = colourOr(drawn.ground),
                      .reported = true,
                      .leftOut = drawn.leftOut,
                      .order = next_++};
            marks.push_back(std::move(mark));
        }
    }

  private:
    static std::optional<QColor> colourOr(const std::optional<std::uint32_t>& argb) {
        return argb ? std::optional<QColor>(QColor::fromRgba(*argb)) : std::nullopt;
    }

    // A clip in the window's coordinates. The painter hands some clips over already placed
    // (those set before a widget's offset was applied): one the widget's transform would move
    // off its part of the window is taken as it comes.
    QRectF placed(const QRectF& clip) const {
        const QRectF mapped = transform_.mapRect(clip);
        const QRectF part(systemClip().boundingRect());
        if (!transform_.isIdentity() && !mapped.intersects(part) && clip.intersects(part)) {
            return clip;
        }
        return mapped;
    }

    void clip(Qt::ClipOperation operation, const QRectF& rect) {
        switch (operation) {
            case Qt::NoClip:
                clip_.reset();
                break;
            case Qt::ReplaceClip:
                clip_ = rect;
                break;
            case Qt::IntersectClip:
                clip_ = clip_ ? clip_->intersected(rect) : rect;
                break;
        }
    }

    // Where the paint can reach now: the painted widget's part of the window, within the
    // painter's clip.
    QRectF reach() const {
        QRectF area = QRectF(systemClip().boundingRect());
        if (clipEnabled_ && clip_) {
            area = area.intersected(*clip_);
        }
        return area;
    }

    void fill(const QRectF& rect) {
        if (brushOpaque_) {
            add(Mark::Type::fill, transform_.mapRect(rect), {}).colour = brushColour_;
        } else if (brushColour_.isValid() && brushColour_.alpha() > 0) {
            add(Mark::Type::tint, transform_.mapRect(rect), {}).colour = brushColour_;
        }
    }

    // The widget that paints now: the one of the last paint event, or (for the background a
    // window fills before the widget's paint event) the deepest whose part the clip is.
    QWidget* painter() const {
        const QRect part = systemClip().boundingRect();
        if (painting_ != nullptr && part == paintingPart_) {
            return painting_;
        }
        for (auto at = parts.rbegin(); at != parts.rend(); ++at) {
            if (at->second == part && at->first != nullptr) {
                return at->first;
            }
        }
        return painting_;
    }

    // The mark of what was just drawn (one that no widget drew goes to a spare, unkept).
    Mark& add(Mark::Type type, const QRectF& rect, QString text) {
        QWidget* by = painter();
        if (by == nullptr) {
            spare_ = Mark{};
            return spare_;
        }
        marks.push_back({.type = type,
                         .widget = by,
                         .text = std::move(text),
                         .rect = rect,
                         .clip = reach(),
                         .reached = systemClip(),
                         .painterClip = clipEnabled_ ? clip_ : std::nullopt,
                         .order = next_++});
        return marks.back();
    }

    QPointer<QWidget> painting_;
    QRect paintingPart_;
    QTransform transform_;
    std::optional<QRectF> clip_;
    bool clipEnabled_ = true;
    bool brushOpaque_ = false;
    QColor brushColour_;
    bool penShows_ = true;
    QColor penColour_;
    Mark spare_;
    int next_ = 0;
};

using Device = RecordingDevice<Engine>;

QString rectText(const QRectF& rect) {
    const QRect r = rect.toAlignedRect();
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool isAncestor(const QWidget* ancestor, const QWidget* of) {
    for (const QWidget* at = of; at != nullptr; at = at->parentWidget()) {
        if (at == ancestor) {
            return true;
        }
    }
    return false;
}

// Widgets that scroll their own text inside their frame: a field's text runs past its edge
// while the trader types.
bool scrollsItsText(const QWidget& widget) {
    return qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr;
}

// The viewport of a scroll area that never scrolls up and down (a row of chips): its vertical
// bar always off, and no editor's text that scrolls line by line.
bool scrollsOnlySideways(const QWidget& viewport) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(viewport.parentWidget());
    return area != nullptr && area->viewport() == &viewport &&
           area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
           qobject_cast<const QTextEdit*>(area) == nullptr &&
           qobject_cast<const QPlainTextEdit*>(area) == nullptr;
}

// The text a widget holds, for those whose text is not painted because they lie outside.
QString heldText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    return {};
}

class Review {
  public:
    Review(QWidget& window, const LayoutProbe::Options& options, std::vector<Mark> marks,
           std::vector<std::pair<QPointer<QWidget>, QRect>> parts)
        : window_(window), options_(options), marks_(std::move(marks)), parts_(std::move(parts)) {}

    std::vector<LayoutProbe::Finding> run() {
        const Context context{
            .window = window_, .options = options_, .marks = marks_, .found = found_};
        for (const Mark& mark : marks_) {
            if (mark.isText() && mark.widget != nullptr) {
                checkRoom(mark);
                checkHalfShown(context, mark);
                checkContrast(context, mark);
                checkLeftOut(context, mark);
                checkSize(context, mark);
            }
        }
        checkOverlaps();
        checkUnpainted();
        checkDirection(context);
        checkReadingOrder(context);
        checkSplitWords(context);
        checkNotices(context);
        checkColumns(context);
        checkHeaderLabels(context);
        checkHeaderGap(context);
        checkSideways(context);
        checkMirrored(context);
        checkApart(context);
        return found_.take();
    }

    // The checks of the headers alone, over a paint of them alone.
    std::vector<LayoutProbe::Finding> runHeaders() {
        const Context context{
            .window = window_, .options = options_, .marks = marks_, .found = found_};
        for (const Mark& mark : marks_) {
            const auto* header = mark.widget != nullptr
                                     ? qobject_cast<const QHeaderView*>(mark.widget->parentWidget())
                                     : nullptr;
            if (mark.isText() && header != nullptr && mark.widget == header->viewport()) {
                checkRoom(mark);
            }
        }
        checkColumns(context);
        checkHeaderLabels(context);
        checkHeaderGap(context);
        checkSideways(context);
        return found_.take();
    }

  private:
    void add(LayoutProbe::Kind kind, const QWidget* widget, const QString& text, const QRectF& rect,
             const QString& other, const QRectF& otherRect,
             const std::optional<QRectF>& box = std::nullopt,
             const std::optional<QRectF>& otherBox = std::nullopt) {
        found_.add(kind, widget, text, rect, other, otherRect, box, otherBox);
    }

    QRectF windowRectOf(const QWidget& widget) const {
        return layout_probe_detail::windowRectOf(window_, widget);
    }

    bool scrolls(const QWidget& widget) const {
        return isViewportOf(widget) || (options_.scrolls && options_.scrolls(widget));
    }

    // The first ancestor (or the window) that cuts `rect` off, unless a scroll container does
    // first; none when the whole of it shows. A row that scrolls only sideways cuts off what lies
    // above or below it: nothing scrolls there.
    const QWidget* cutter(const QWidget& widget, const QRectF& rect) const {
        for (const QWidget* at = widget.parentWidget(); at != nullptr; at = at->parentWidget()) {
            const QRectF shows = windowRectOf(*at);
            if (!within(rect, shows)) {
                const bool past =
                    rect.top() < shows.top() - kSlack || rect.bottom() > shows.bottom() + kSlack;
                return scrolls(*at) && !(past && scrollsOnlySideways(*at)) ? nullptr : at;
            }
            if (at == &window_) {
                break;
            }
        }
        return nullptr;
    }

    // Whether a scroll container above `widget` shows only part of `rect`: scrolled, not cut.
    bool scrolledPart(const QWidget& widget, const QRectF& rect) const {
        for (const QWidget* at = widget.parentWidget(); at != nullptr && at != &window_;
             at = at->parentWidget()) {
            if (scrolls(*at) && !within(rect, windowRectOf(*at))) {
                return true;
            }
        }
        return false;
    }

    // Whether an ellipsis is the text's own: the whole line the run belongs to (a text set in
    // several runs, its ellipsis in a fallback font) is a text of the tables with its
    // ellipsis. An ellipsis alone is what is left of a text cut short.
    bool ownEllipsis(const Mark& mark) const {
        if (!options_.ownEllipsis) {
            return false;
        }
        std::vector<const Mark*> line;
        if (!mark.reported) {
            for (const Mark& other : marks_) {
                if (other.isText() && other.widget == mark.widget && !other.reported &&
                    std::abs(other.baseline - mark.baseline) < 0.5) {
                    line.push_back(&other);
                }
            }
        }
        if (line.empty()) {
            line = {&mark};
        }
        std::sort(line.begin(), line.end(),
                  [](const Mark* a, const Mark* b) { return a->rect.left() < b->rect.left(); });
        // The runs that touch the run, one after another.
        const auto at = std::find(line.begin(), line.end(), &mark);
        auto first = at;
        while (first != line.begin() && (*first)->rect.left() - (*(first - 1))->rect.right() < 3) {
            --first;
        }
        auto last = at;
        while (last + 1 != line.end() && (*(last + 1))->rect.left() - (*last)->rect.right() < 3) {
            ++last;
        }
        std::vector<const Mark*> runs(first, last + 1);
        if (mark.widget != nullptr && mark.widget->layoutDirection() == Qt::RightToLeft) {
            std::reverse(runs.begin(), runs.end());
        }
        // Runs apart by a space's width stand for words a space parts (the space itself is not
        // kept: it draws nothing).
        QString text;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i > 0 &&
                std::max(runs[i]->rect.left() - runs[i - 1]->rect.right(),
                         runs[i - 1]->rect.left() - runs[i]->rect.right()) > 1 &&
                !text.endsWith(u' ') && !runs[i]->text.startsWith(u' ')) {
                text += u' ';
            }
            text += runs[i]->text;
        }
        text = text.trimmed();
        return text != QString(kEllipsis) && options_.ownEllipsis(text);
    }

    void checkRoom(const Mark& mark) {
        if (mark.leftOut) {
            return;
        }
        const QWidget& widget = *mark.widget;
        if (mark.text.contains(kEllipsis) && !ownEllipsis(mark)) {
            if (isFigure(mark.text) ||
                !(options_.mayElide && options_.mayElide(widget, mark.text))) {
                add(LayoutProbe::Kind::elided, &widget, mark.text, mark.rect,
                    QStringLiteral("its box"), mark.box.value_or(windowRectOf(widget)));
            }
        }
        if (mark.box && !within(mark.rect, *mark.box)) {
            add(LayoutProbe::Kind::cut, &widget, mark.text, mark.rect, QStringLiteral("its box"),
                *mark.box);
        }
        // Qt clips a paint to its widget: a text drawn wholly past it is not shown, and only
        // the part within can reach past an ancestor.
        const QRectF own = windowRectOf(widget);
        const QRectF shown = mark.rect.intersected(own);
        if (!overlaps(mark.rect, own)) {
            return;
        }
        // Ancestors that clip: a scroll container scrolls, any other hides.
        if (const QWidget* by = cutter(widget, shown)) {
            add(LayoutProbe::Kind::outside, &widget, mark.text, mark.rect, LayoutProbe::pathOf(*by),
                windowRectOf(*by));
            return;
        }
        if (scrollsItsText(widget) || isViewportOf(widget) ||
            (options_.scrolls && options_.scrolls(widget))) {
            return;
        }
        // The widget's own rectangle and its painter's clip.
        if (!within(mark.rect, own)) {
            add(LayoutProbe::Kind::cut, &widget, mark.text, mark.rect, QStringLiteral("the widget"),
                own);
        } else if (mark.painterClip && overlaps(mark.rect, *mark.painterClip) &&
                   !within(mark.rect, *mark.painterClip) && !scrolledPart(widget, mark.rect)) {
            // A text its clip hides wholly is not drawn at all (a cell scrolled away): only one
            // shown in part is cut.
            add(LayoutProbe::Kind::cut, &widget, mark.text, mark.rect, QStringLiteral("its clip"),
                *mark.painterClip);
        }
        checkCover(mark);
    }

    // The part of the text that an opaque widget above it hides: Qt does not paint there.
    void checkCover(const Mark& mark) {
        const QRect text = mark.rect.toAlignedRect() & partOf(*mark.widget);
        const QRegion hidden = QRegion(text) - mark.reached;
        const QRect missing = hidden.boundingRect();
        if (missing.width() <= kSlack || missing.height() <= kSlack) {
            return;
        }
        for (auto at = parts_.rbegin(); at != parts_.rend(); ++at) {
            const QWidget* above = at->first;
            if (above != nullptr && above != mark.widget && !isAncestor(above, mark.widget) &&
                at->second.intersects(missing)) {
                add(LayoutProbe::Kind::covered, mark.widget, mark.text, mark.rect,
                    LayoutProbe::pathOf(*above), QRectF(at->second));
                return;
            }
        }
    }

    QRect partOf(const QWidget& widget) const {
        for (const auto& [shown, part] : parts_) {
            if (shown == &widget) {
                return part;
            }
        }
        return windowRectOf(widget).toAlignedRect();
    }

    void checkOverlaps() {
        std::vector<const Mark*> texts;
        for (const Mark& mark : marks_) {
            if (mark.isText() && mark.widget != nullptr && !mark.shown().isEmpty()) {
                texts.push_back(&mark);
            }
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Mark& a = *texts[i];
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                const Mark& b = *texts[j];
                if (!overlaps(a.shown(), b.shown()) || oneItem(a, b)) {
                    continue;
                }
                add(LayoutProbe::Kind::overlap, a.widget, a.text, a.shown(),
                    LayoutProbe::pathOf(*b.widget) + QStringLiteral(" \"") + b.text +
                        QLatin1Char('"'),
                    b.shown(), a.box, b.box);
            }
            for (const Mark* box : texts) {
                if (box != &a && box->box && box->widget == a.widget && box->box != a.box &&
                    overlaps(*box->box, a.shown()) && !(a.box && within(*box->box, *a.box))) {
                    add(LayoutProbe::Kind::covered, a.widget, a.text, a.shown(),
                        QStringLiteral("the box of \"") + box->text + QLatin1Char('"'), *box->box,
                        a.box);
                }
            }
        }
        for (const Mark& mark : marks_) {
            if (mark.isText() || mark.type == Mark::Type::tint || mark.widget == nullptr) {
                continue;
            }
            const QRectF shape = mark.shown();
            if (shape.isEmpty() && mark.type == Mark::Type::fill) {
                continue;
            }
            for (const Mark* text : texts) {
                if (text->widget == mark.widget) {
                    continue;
                }
                const bool hit = mark.type == Mark::Type::fill
                                     ? mark.order > text->order && overlaps(shape, text->shown())
                                     : crosses(mark.rect.intersected(mark.clip), text->shown());
                if (hit) {
                    add(LayoutProbe::Kind::covered, text->widget, text->text, text->shown(),
                        LayoutProbe::pathOf(*mark.widget) +
                            (mark.type == Mark::Type::line ? QStringLiteral("'s line") : QString()),
                        shape);
                }
            }
        }
    }

    // Two texts of one item: the same text drawn twice in place (a shadow, a fade), or the
    // parts of one box.
    static bool oneItem(const Mark& a, const Mark& b) {
        if (a.widget == b.widget && a.text == b.text) {
            return true;
        }
        // A label or button draws one text, in as many runs as its scripts and fonts need.
        if (a.widget == b.widget && !a.reported && !b.reported &&
            (qobject_cast<const QLabel*>(a.widget) != nullptr ||
             qobject_cast<const QAbstractButton*>(a.widget) != nullptr)) {
            return true;
        }
        return a.box && b.box && *a.box == *b.box;
    }

    // Widgets with text that were not painted at all: they lie wholly outside what shows.
    void checkUnpainted() {
        QSet<const QWidget*> painted;
        for (const Mark& mark : marks_) {
            painted.insert(mark.widget.data());
        }
        for (QWidget* widget : window_.findChildren<QWidget*>()) {
            if (!widget->isVisible() || painted.contains(widget) || widget->size().isEmpty() ||
                widget->window() != &window_) {
                continue;
            }
            const QString text = heldText(*widget);
            if (text.trimmed().isEmpty()) {
                continue;
            }
            const QRectF rect = windowRectOf(*widget);
            if (const QWidget* by = cutter(*widget, rect)) {
                add(LayoutProbe::Kind::outside, widget, text, rect, LayoutProbe::pathOf(*by),
                    windowRectOf(*by));
            }
        }
    }

    QWidget& window_;
    const LayoutProbe::Options& options_;
    std::vector<Mark> marks_;
    // The visible widgets in paint order with their parts of the window.
    std::vector<std::pair<QPointer<QWidget>, QRect>> parts_;
    Findings found_;
};

}  // namespace layout_probe_detail

using namespace layout_probe_detail;

QString LayoutProbe::kindName(Kind kind) {
    switch (kind) {
        case Kind::cut:
            return QStringLiteral("cut");
        case Kind::elided:
            return QStringLiteral("elided");
        case Kind::overlap:
            return QStringLiteral("overlap");
        case Kind::covered:
            return QStringLiteral("covered");
        case Kind::outside:
            return QStringLiteral("outside");
        case Kind::halfShown:
            return QStringLiteral("half-shown");
        case Kind::unreadable:
            return QStringLiteral("unreadable");
        case Kind::reordered:
            return QStringLiteral("reordered");
        case Kind::leftOut:
            return QStringLiteral("left out");
        case Kind::shrunk:
            return QStringLiteral("shrunk");
        case Kind::unmirrored:
            return QStringLiteral("unmirrored");
        case Kind::apart:
            return QStringLiteral("apart");
        case Kind::underNotice:
            return QStringLiteral("under a notice");
        case Kind::dropped:
            return QStringLiteral("dropped");
        case Kind::unrestored:
            return QStringLiteral("unrestored");
        case Kind::sideways:
            return QStringLiteral("sideways");
        case Kind::split:
            return QStringLiteral("split");
        case Kind::noGap:
            return QStringLiteral("no gap");
    }
    return {};
}

QString LayoutProbe::pathOf(const QWidget& widget) {
    QStringList names;
    for (const QWidget* at = &widget; at != nullptr && names.size() < 4; at = at->parentWidget()) {
        names.prepend(at->objectName().isEmpty()
                          ? QString::fromLatin1(at->metaObject()->className())
                          : at->objectName());
    }
    return names.join(QLatin1Char('/'));
}

std::string LayoutProbe::Finding::describe() const {
    return (kindName(kind) + QStringLiteral(": ") + where + QStringLiteral(" \"") + text +
            QStringLiteral("\" ") + rectText(rect) + QStringLiteral(" / ") + other +
            QLatin1Char(' ') + rectText(otherRect))
        .toStdString();
}

namespace layout_probe_detail {

// The window's paint, recorded (of `only` where given): its marks and the parts of the window its
// widgets show.
std::pair<std::vector<Mark>, Parts> record(QWidget& window, const QRegion& only = QRegion()) {
    Device device(window.size());
    device.engine.window = &window;
    // The window paints its own ground first.
    device.engine.parts.emplace_back(&window, window.rect());
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // A window of its own (a popup, a dialog) is probed by itself.
        if (!widget->isVisible() || widget->window() != &window) {
            continue;
        }
        QRect part(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        for (QWidget* at = widget->parentWidget(); at != nullptr && at != &window;
             at = at->parentWidget()) {
            part &= QRect(at->mapTo(&window, QPoint(0, 0)), at->size());
        }
        device.engine.parts.emplace_back(widget, part & window.rect());
    }
    // A part is rendered at its place in the window, not at the device's corner.
    renderAsOnScreen(window, device, device.engine, only);
    if (qEnvironmentVariableIsSet("PM_PROBE_DUMP")) {
        for (const Mark& m : device.engine.marks) {
            qDebug() << int(m.type) << (m.widget ? LayoutProbe::pathOf(*m.widget) : QString())
                     << m.text << m.rect << m.clip << m.colour << m.order;
        }
    }
    return {std::move(device.engine.marks), std::move(device.engine.parts)};
}

}  // namespace layout_probe_detail

std::vector<LayoutProbe::Finding> LayoutProbe::in(QWidget& window) const {
    auto [marks, parts] = record(window);
    return Review(window, options_, std::move(marks), std::move(parts)).run();
}

std::vector<LayoutProbe::Finding> LayoutProbe::headersIn(QWidget& window) const {
    QRegion headers;
    for (const QHeaderView* header : window.findChildren<QHeaderView*>()) {
        if (header->isVisible() && header->window() == &window) {
            headers += QRect(header->mapTo(&window, QPoint(0, 0)), header->size());
        }
    }
    if (headers.isEmpty()) {
        return {};
    }
    auto [marks, parts] = record(window, headers);
    return Review(window, options_, std::move(marks), std::move(parts)).runHeaders();
}

std::vector<LayoutProbe::ShownText> LayoutProbe::texts(QWidget& window) const {
    std::vector<ShownText> shown;
    for (const Mark& mark : record(window).first) {
        if (mark.isText() && !mark.reported && mark.widget != nullptr && !mark.shown().isEmpty()) {
            shown.push_back({.where = pathOf(*mark.widget),
                             .text = mark.text,
                             .rect = mark.rect,
                             .pixels = mark.pixels});
        }
    }
    return shown;
}

std::vector<LayoutProbe::SetLine> LayoutProbe::linesOf(QWidget& window,
                                                       const QWidget& widget) const {
    return setLinesOf(record(window).first, widget);
}

std::vector<LayoutProbe::Finding> LayoutProbe::unrestored(const std::vector<ShownText>& before,
                                                          const std::vector<ShownText>& after,
                                                          bool places) {
    // The same words of one widget, in the order they were set: the n-th of `after` against the
    // n-th of `before`.
    QHash<QString, std::vector<const ShownText*>> fresh;
    for (const ShownText& text : before) {
        fresh[text.where + QLatin1Char('|') + text.text].push_back(&text);
    }
    QHash<QString, std::size_t> met;
    std::vector<Finding> found;
    QSet<QString> named;
    for (const ShownText& text : after) {
        const QString key = text.where + QLatin1Char('|') + text.text;
        const auto same = fresh.constFind(key);
        const std::size_t n = met[key]++;
        if (same == fresh.cend() || n >= same->size()) {
            continue;
        }
        const ShownText& was = *(*same)[n];
        const bool resized = std::abs(was.pixels - text.pixels) > 0.5;
        const bool moved = places && (std::abs(was.rect.left() - text.rect.left()) > kSlack ||
                                      std::abs(was.rect.top() - text.rect.top()) > kSlack ||
                                      std::abs(was.rect.width() - text.rect.width()) > kSlack);
        if ((resized || moved) && !named.contains(key)) {
            named.insert(key);
            found.push_back(
                {.kind = Kind::unrestored,
                 .where = text.where,
                 .text = text.text,
                 .rect = text.rect,
                 .other =
                     QStringLiteral("a fresh start's, at %1 px")
                         .arg(QString::number(was.pixels, 'f', 1)) +
                     (resized
                          ? QStringLiteral(" (now %1 px)").arg(QString::number(text.pixels, 'f', 1))
                          : QString()),
                 .otherRect = was.rect});
        }
    }
    return found;
}

}  // namespace pm::test

#endif  // PM_TEST_VIEWS
