/*
 * Draws word-wrapped plain text with its own line layout in place of QLabel's, adding coloured,
 * weighted and underlined spans and links that the mouse or keys can activate. setsItsLines()
 * decides whether that layout applies; where it does not, sizing and painting go to QLabel.
 * wrapped() brings the one shared layout up to date with text, font, direction and locale before
 * it is measured, drawn or searched. Painting, link hits and pointOf() all go through textRect(),
 * textOrigin() and shownAlignment(), so a change to those moves all three together. Spans count
 * only while the label shows the text they were set with.
 */
#include "app/terminal/ui/wrapped_label.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLine>

#include <algorithm>
#include <cmath>

#include "app/i18n/locale_settings.h"

namespace pm::app::terminal {

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) {}

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

// Span offsets index into `text`, so the two are handed over together. Colours and underlines show
// only while setsItsLines() holds; word wrap is not switched on here.
void WrappedLabel::setSpannedText(const QString& text, std::vector<Span> spans) {
    setTextFormat(Qt::PlainText);
    spans_ = std::move(spans);
    spannedText_ = text;
    // The same text with other spans is no change to WrappedText::set(), so the flag has to force
    // the formats to be applied again.
    formatsSet_ = false;
    focusedLink_.reset();
    // pressed_ points into the spans just replaced, and a release after this must not read it.
    pressed_ = nullptr;
    const bool linked = !links().empty();
    setFocusPolicy(linked ? Qt::StrongFocus : Qt::NoFocus);
    setMouseTracking(linked);
    setText(text);
    update();
}

// The pointers lead into spans_ and hold only until the next setSpannedText(). A plain setText()
// with other words leaves spans_ filled, but the comparison with spannedText_ makes them inert,
// since their offsets would fall on the wrong characters.
std::vector<const WrappedLabel::Span*> WrappedLabel::links() const {
    std::vector<const Span*> links;
    if (text() == spannedText_) {
        for (const Span& span : spans_) {
            if (!span.anchor.isEmpty()) {
                links.push_back(&span);
            }
        }
    }
    return links;
}

void WrappedLabel::setLineHeight(qreal share) {
    lineShare_ = share;
    formatsSet_ = false;
    updateGeometry();
    update();
}

// Unwrapped, empty, rich or selectable text and labels with a buddy stay with QLabel, which
// handles selection, mnemonics and markup. AutoText counts as plain only if Qt would not take it
// for rich text.
bool WrappedLabel::setsItsLines() const {
    if (!wordWrap() || text().isEmpty() || buddy() != nullptr ||
        (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard))) {
        return false;
    }
    const Qt::TextFormat format = textFormat();
    return format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text()));
}

Qt::LayoutDirection WrappedLabel::textDirection() const {
    // As a label sets plain text: in the direction of its own first letter.
    return text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

// Const callers share this layout, so it is refreshed on demand. Line height and formats are
// applied again only when set() reports a change or formatsSet_ was cleared; whatever alters the
// spans or the line share must clear that flag.
WrappedText& WrappedLabel::wrapped() const {
    const bool changed = wrapped_.set(text(), font(), textDirection(),
                                      i18n::LocaleSettings::instance().currentLocale());
    if (changed || !formatsSet_) {
        formatsSet_ = true;
        if (lineShare_) {
            wrapped_.setLineHeight(*lineShare_ * QFontMetricsF(font()).lineSpacing());
        }
        QList<QTextLayout::FormatRange> formats;
        if (text() == spannedText_) {
            for (const Span& span : spans_) {
                QTextLayout::FormatRange range{
                    static_cast<int>(span.start), static_cast<int>(span.length), {}};
                // An invalid colour or an absent weight leaves that property out of the format, so
                // the text keeps the label's own pen or font weight there.
                if (span.colour.isValid()) {
                    range.format.setForeground(span.colour);
                }
                if (span.weight) {
                    range.format.setFontWeight(*span.weight);
                }
                range.format.setFontUnderline(!span.anchor.isEmpty());
                formats.append(range);
            }
        }
        if (!formats.isEmpty()) {
            wrapped_.setFormats(formats);
        }
    }
    return wrapped_;
}

// The room that margin and indent add around the text when sizing. A negative indent counts only
// with a frame: with margin 2 and an "x" 8 wide it becomes 8 - 4 = 4, so hextra is 4 + 4 = 8 for
// left or right aligned text. Centred text gets no indent in that direction.
WrappedLabel::Box WrappedLabel::box() const {
    Box box{.hextra = 2 * margin(), .vextra = 2 * margin()};
    const Qt::Alignment align = shownAlignment();
    int indent = this->indent();
    if (indent < 0 && frameWidth() > 0) {
        indent = fontMetrics().horizontalAdvance(u'x') - margin() * 2;
    }
    if (indent > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight)) {
            box.hextra += indent;
        }
        if (align & (Qt::AlignTop | Qt::AlignBottom)) {
            box.vextra += indent;
        }
    }
    return box;
}

// As a label sizes its text: `width` the label's (none: the width it would like, tried at 80
// average characters, then half and a quarter of it while the text stays short).
QSize WrappedLabel::sizeForWidth(int width) const {
    // Comes before the test for a negative width: a label with a minimum width is measured at that
    // width, and the narrower trials below are skipped.
    if (minimumWidth() > 0) {
        width = std::max(width, minimumWidth());
    }
    const QMargins margins = contentsMargins();
    const QSize around(margins.left() + margins.right(), margins.top() + margins.bottom());
    const Box box = this->box();
    const QFontMetrics metrics = fontMetrics();
    const bool tryWidth = width < 0;
    if (tryWidth) {
        width = std::min(metrics.averageCharWidth() * 80, maximumSize().width());
    }
    width -= box.hextra + around.width();
    WrappedText& text = wrapped();
    // Rounded up so that a fraction of a pixel does not cut off the text; a width used up by
    // margins is measured as 0 rather than negative.
    const auto bounds = [&text](int room) {
        const WrappedSize size = text.sizeAt(std::max(room, 0));
        return QSize(static_cast<int>(std::ceil(size.width)),
                     static_cast<int>(std::ceil(size.height)));
    };
    QSize shown = bounds(width);
    // With a character width of 7, a line spacing of 16 and no margins, the first try is 560 wide.
    // Text 300 wide on one line is under 64 high and wider than 280, so it is measured again at
    // 280; if that gives two lines, 32 is not below 32 and the quarter width is not tried.
    if (tryWidth && shown.height() < 4 * metrics.lineSpacing() && shown.width() > width / 2) {
        shown = bounds(width / 2);
    }
    if (tryWidth && shown.height() < 2 * metrics.lineSpacing() && shown.width() > width / 4) {
        shown = bounds(width / 4);
    }
    return (QSize(shown.width() + box.hextra, shown.height() + box.vextra) + around)
        .expandedTo(minimumSize());
}

QSize WrappedLabel::sizeHint() const {
    if (!setsItsLines()) {
        return QLabel::sizeHint();
    }
    // The style may still have to set the font, and measuring before that would use the wrong one.
    ensurePolished();
    return sizeForWidth(-1);
}

QSize WrappedLabel::minimumSizeHint() const {
    if (!setsItsLines()) {
        return QLabel::minimumSizeHint();
    }
    ensurePolished();
    const QMargins margins = contentsMargins();
    // No narrower than the widest piece, plus the same margins and indent that sizeForWidth()
    // adds.
    const int width = static_cast<int>(std::ceil(wrapped().widestPiece())) + box().hextra +
                      margins.left() + margins.right();
    // The second height is taken at a practically unlimited width, where wrapping adds the fewest
    // lines, so the minimum does not insist on the taller wrapped shape.
    const int height = std::min(sizeForWidth(-1).height(), sizeForWidth(QWIDGETSIZE_MAX).height());
    return QSize(width, height).expandedTo(minimumSize());
}

int WrappedLabel::heightForWidth(int width) const {
    if (!setsItsLines()) {
        return QLabel::heightForWidth(width);
    }
    return sizeForWidth(width).height();
}

// Left and right swap for right-to-left text unless the alignment is absolute. The direction comes
// from the text, not from the widget's layout direction.
Qt::Alignment WrappedLabel::shownAlignment() const {
    return QStyle::visualAlignment(textDirection(), alignment());
}

// The area the lines are laid out in. The indent moves only the edge the text is aligned to, and
// the automatic one is half an "x" less the margin: 8 / 2 - 2 = 2 in the case worked out at box().
QRect WrappedLabel::textRect() const {
    QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = shownAlignment();
    int indent = this->indent();
    if (indent < 0 && frameWidth() > 0) {
        indent = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    }
    if (indent > 0) {
        if (align & Qt::AlignLeft) {
            rect.setLeft(rect.left() + indent);
        } else if (align & Qt::AlignRight) {
            rect.setRight(rect.right() - indent);
        }
        if (align & Qt::AlignTop) {
            rect.setTop(rect.top() + indent);
        } else if (align & Qt::AlignBottom) {
            rect.setBottom(rect.bottom() - indent);
        }
    }
    return rect;
}

// Where the layout's own (0, 0) falls in the widget. Only the vertical alignment is settled here,
// as laidOut() is given the horizontal one. Text taller than its area starts above it when
// centred: 32 in a height of 20 gives an offset of -6.
QPointF WrappedLabel::textOrigin() const {
    const QRect rect = textRect();
    const Qt::Alignment align = shownAlignment();
    const qreal height = wrapped().sizeAt(rect.width()).height;
    qreal top = rect.top();
    if (align & Qt::AlignVCenter) {
        top += (rect.height() - height) / 2;
    } else if (align & Qt::AlignBottom) {
        top += rect.height() - height;
    }
    return {static_cast<qreal>(rect.left()), top};
}

QStringList WrappedLabel::shownLines() const {
    QStringList lines;
    if (!setsItsLines()) {
        return lines;
    }
    const QTextLayout& layout = wrapped().laidOut(textRect().width(), shownAlignment());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.append(text().mid(line.textStart(), line.textLength()));
    }
    return lines;
}

// The centre of the character at `position`, in widget coordinates. A null point comes back when
// no line holds that position or QLabel does the layout.
QPoint WrappedLabel::pointOf(qsizetype position) const {
    if (!setsItsLines()) {
        return {};
    }
    // The reference is read again after textOrigin() has called sizeAt(), so sizeAt() must leave
    // this layout as it is.
    const QTextLayout& layout = wrapped().laidOut(textRect().width(), shownAlignment());
    const QPointF origin = textOrigin();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (position >= line.textStart() && position < line.textStart() + line.textLength()) {
            const qreal a = line.cursorToX(static_cast<int>(position));
            const qreal b = line.cursorToX(static_cast<int>(position + 1));
            return (origin + QPointF((a + b) / 2, line.y() + line.height() / 2)).toPoint();
        }
    }
    return {};
}

void WrappedLabel::paintEvent(QPaintEvent* event) {
    if (!setsItsLines()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    const QRect rect = textRect();
    WrappedText& text = wrapped();
    const WrappedSize size = text.sizeAt(rect.width());
    // Clipped only when the text does not fit, which also cuts the focus outline drawn below.
    if (size.width > rect.width() || size.height > rect.height()) {
        painter.setClipRect(rect);
    }
    const QPointF origin = textOrigin();
    text.draw(painter, origin, rect.width(), shownAlignment());
    const std::vector<const Span*> linked = links();
    // The index can outlive its links, because a plain setText() empties links() without resetting
    // focusedLink_; hence the bounds check.
    if (focusedLink_ && hasFocus() && *focusedLink_ < linked.size()) {
        const Span& link = *linked[*focusedLink_];
        const QTextLayout& layout = text.laidOut(rect.width(), shownAlignment());
        painter.setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const qsizetype from = std::max<qsizetype>(link.start, line.textStart());
            const qsizetype to =
                std::min<qsizetype>(link.start + link.length, line.textStart() + line.textLength());
            if (from >= to) {
                continue;
            }
            const qreal a = line.cursorToX(static_cast<int>(from));
            const qreal b = line.cursorToX(static_cast<int>(to));
            // In right-to-left text the end lies left of the start, so the rectangle takes the
            // smaller x and the absolute width.
            painter.drawRect(QRectF(std::min(a, b), line.y(), std::abs(b - a), line.height())
                                 .translated(origin)
                                 .adjusted(-1, 0, 1, 0));
        }
    }
}

void WrappedLabel::changeEvent(QEvent* event) {
    // The line height is a share of the font's spacing and has to be worked out again.
    if (event->type() == QEvent::FontChange) {
        formatsSet_ = false;
    }
    QLabel::changeEvent(event);
}

// Takes a point in widget coordinates. The natural rectangle of a line leaves out the blank space
// beside it, so a click past the end of a short line does not hit its last link.
const WrappedLabel::Span* WrappedLabel::linkAt(QPoint point) const {
    const std::vector<const Span*> linked = links();
    if (linked.empty() || !setsItsLines()) {
        return nullptr;
    }
    const QRect rect = textRect();
    const QTextLayout& layout = wrapped().laidOut(rect.width(), shownAlignment());
    const QPointF at = QPointF(point) - textOrigin();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const QRectF shown = line.naturalTextRect();
        if (at.y() < line.y() || at.y() >= line.y() + line.height() || at.x() < shown.left() ||
            at.x() > shown.right()) {
            continue;
        }
        const int position = line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
        for (const Span* link : linked) {
            if (position >= link->start && position < link->start + link->length) {
                return link;
            }
        }
    }
    return nullptr;
}

void WrappedLabel::mouseMoveEvent(QMouseEvent* event) {
    if (hasMouseTracking()) {
        if (linkAt(event->position().toPoint()) != nullptr) {
            setCursor(Qt::PointingHandCursor);
        } else {
            unsetCursor();
        }
    }
    QLabel::mouseMoveEvent(event);
}

void WrappedLabel::mousePressEvent(QMouseEvent* event) {
    // Any other button, or a press beside the links, forgets an earlier press.
    pressed_ = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : nullptr;
    if (pressed_ != nullptr) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void WrappedLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the signal goes out, so neither its slot nor a later release finds the old
    // press. The same span must be under both press and release; two spans with equal anchors
    // still count as different.
    const Span* pressed = std::exchange(pressed_, nullptr);
    if (pressed != nullptr && linkAt(event->position().toPoint()) == pressed) {
        event->accept();
        // The slot may set another text: nothing of this one is read after.
        const QString anchor = pressed->anchor;
        emit linkActivated(anchor);
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void WrappedLabel::leaveEvent(QEvent* event) {
    if (hasMouseTracking()) {
        unsetCursor();
    }
    QLabel::leaveEvent(event);
}

void WrappedLabel::focusLink(std::optional<std::size_t> index) {
    focusedLink_ = index;
    update();
}

void WrappedLabel::focusInEvent(QFocusEvent* event) {
    if (const std::size_t count = links().size(); count > 0) {
        // Shift+Tab enters at the last link, any other way of gaining focus at the first: of three
        // links, index 2 or 0.
        focusLink(event->reason() == Qt::BacktabFocusReason ? count - 1 : 0);
    }
    QLabel::focusInEvent(event);
}

void WrappedLabel::focusOutEvent(QFocusEvent* event) {
    if (focusedLink_) {
        focusLink(std::nullopt);
    }
    QLabel::focusOutEvent(event);
}

// Tab steps through the links before leaving the label; returning true keeps the focus here. With
// three links, Tab at index 2 and Shift+Tab at index 0 go on to QLabel, which moves to another
// widget.
bool WrappedLabel::focusNextPrevChild(bool next) {
    if (focusedLink_ && hasFocus()) {
        const std::size_t at = *focusedLink_;
        if (next && at + 1 < links().size()) {
            focusLink(at + 1);
            return true;
        }
        if (!next && at > 0) {
            focusLink(at - 1);
            return true;
        }
    }
    return QLabel::focusNextPrevChild(next);
}

void WrappedLabel::keyPressEvent(QKeyEvent* event) {
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       event->key() == Qt::Key_Space;
    const std::vector<const Span*> linked = links();
    if (opens && focusedLink_ && *focusedLink_ < linked.size()) {
        event->accept();
        // Copied first, because a slot that calls setSpannedText() destroys the span it came from.
        const QString anchor = linked[*focusedLink_]->anchor;
        emit linkActivated(anchor);
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace pm::app::terminal
