#include "app/chat/ui/linked_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

#include "app/i18n/line_breaks.h"
#include "app/i18n/locale_settings.h"

namespace pm::app::chat {

LinkedText::LinkedText(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LinkedText::setContent(Content content) {
    content_ = std::move(content);
    const QString& text = content_.source.text;
    shown_ = i18n::wordsKeptWhole(text, i18n::LocaleSettings::instance().currentLocale());
    shownAt_.assign(static_cast<std::size_t>(text.size()) + 1, static_cast<int>(shown_.size()));
    for (qsizetype from = 0, at = 0; from < text.size() && at < shown_.size(); ++at) {
        if (shown_[at] == text[from]) {
            shownAt_[static_cast<std::size_t>(from++)] = static_cast<int>(at);
        }
    }
    ranges_ = linkedRanges(content_.source);
    pressed_ = nullptr;
    setAccessibleName(content_.source.text);
    relayout();
}

void LinkedText::setLook(Look look) {
    look_ = std::move(look);
    relayout();
}

Qt::LayoutDirection LinkedText::textDirection() const {
    return content_.detectDirection ? textDirectionOf(content_.source.text, layoutDirection())
                                    : layoutDirection();
}

int LinkedText::shownAt(int position) const {
    return shownAt_[static_cast<std::size_t>(
        std::clamp(position, 0, static_cast<int>(shownAt_.size()) - 1))];
}

int LinkedText::sourceAt(int shownPosition) const {
    const auto after = std::upper_bound(shownAt_.begin(), shownAt_.end(), shownPosition);
    return std::max(0, static_cast<int>(after - shownAt_.begin()) - 1);
}

void LinkedText::prepare(QTextLayout& layout) const {
    layout.setText(shown_);
    layout.setFont(look_.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(textDirection());
    option.setAlignment(Qt::AlignLeading | Qt::AlignAbsolute);
    option.setAlignment(textDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const LinkedRange& range : ranges_) {
        QTextLayout::FormatRange format{
            shownAt(range.start), shownAt(range.end) - shownAt(range.start), {}};
        switch (range.style) {
            case LinkedStyle::link:
                format.format.setForeground(look_.linkColour);
                format.format.setFontWeight(QFont::DemiBold);
                break;
            case LinkedStyle::mention:
                format.format.setForeground(look_.mentionColour);
                format.format.setFontWeight(QFont::DemiBold);
                break;
            case LinkedStyle::mine:
                format.format.setForeground(look_.mineColour);
                format.format.setBackground(look_.mineBackground);
                format.format.setFontWeight(QFont::Bold);
                break;
        }
        formats.append(format);
    }
    layout.setFormats(formats);
}

int LinkedText::layOut(QTextLayout& layout, int width) const {
    const qreal usable = std::max(1, width);
    const qreal leading = (kLineHeight - QFontMetricsF(look_.font).height()) / 2.0;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(usable);
        line.setPosition(QPointF(0, y + leading));
        y += kLineHeight;
    }
    layout.endLayout();
    return std::max(kLineHeight, static_cast<int>(std::ceil(y)));
}

void LinkedText::relayout() {
    prepare(layout_);
    laidWidth_ = width();
    layOut(layout_, laidWidth_);
    updateGeometry();
    update();
}

int LinkedText::heightForWidth(int width) const {
    QTextLayout probe;
    prepare(probe);
    return layOut(probe, width);
}

QSize LinkedText::sizeHint() const {
    const int w = std::max(width(), 120);
    return {w, heightForWidth(w)};
}

QSize LinkedText::minimumSizeHint() const {
    return {0, kLineHeight};
}

void LinkedText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() != laidWidth_) {
        relayout();
    }
}

void LinkedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(look_.colour);
    layout_.draw(&painter, QPointF(0, 0));
}

const LinkedRange* LinkedText::rangeAt(QPoint point) const {
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        const QRectF rect = line.naturalTextRect();
        if (point.y() < rect.top() || point.y() >= rect.top() + kLineHeight) {
            continue;
        }
        const int position = sourceAt(line.xToCursor(point.x(), QTextLine::CursorOnCharacter));
        for (const LinkedRange& range : ranges_) {
            if (position >= range.start && position < range.end) {
                return &range;
            }
        }
    }
    return nullptr;
}

QPoint LinkedText::pointOf(int sourcePosition) const {
    const int position = shownAt(sourcePosition);
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        if (position >= line.textStart() && position < line.textStart() + line.textLength()) {
            const qreal a = line.cursorToX(position);
            const qreal b = line.cursorToX(position + 1);
            return QPointF((a + b) / 2.0, line.y() + line.height() / 2.0).toPoint();
        }
    }
    return {};
}

void LinkedText::activate(const LinkedRange& range) const {
    if (range.link) {
        const auto index = static_cast<std::size_t>(*range.link);
        if (index < content_.linkActions.size() && content_.linkActions[index]) {
            content_.linkActions[index]();
        }
    } else if (range.symbol && content_.onSymbol) {
        content_.onSymbol(*range.symbol);
    }
}

namespace {
bool linkedRangeActs(const LinkedRange* range) {
    return range != nullptr && (range->link || range->symbol);
}
}  // namespace

void LinkedText::mouseMoveEvent(QMouseEvent* event) {
    if (linkedRangeActs(rangeAt(event->position().toPoint()))) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void LinkedText::mousePressEvent(QMouseEvent* event) {
    const LinkedRange* range = rangeAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && linkedRangeActs(range)) {
        pressed_ = range;
        event->accept();
        return;
    }
    pressed_ = nullptr;
    QWidget::mousePressEvent(event);
}

void LinkedText::mouseReleaseEvent(QMouseEvent* event) {
    const LinkedRange* pressed = pressed_;
    pressed_ = nullptr;
    if (pressed != nullptr && rangeAt(event->position().toPoint()) == pressed) {
        event->accept();
        activate(*pressed);  // may replace this text's content: nothing of it is read after
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void LinkedText::leaveEvent(QEvent* event) {
    unsetCursor();
    QWidget::leaveEvent(event);
}

}  // namespace pm::app::chat
