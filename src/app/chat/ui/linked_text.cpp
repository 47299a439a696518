#include "app/chat/ui/linked_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/wrapped_text.h"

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

void LinkedText::prepare() const {
    if (prepared_) {
        return;
    }
    prepared_ = true;
    layout_.setCacheEnabled(true);
    layout_.setText(content_.source.text);
    layout_.setFont(look_.font);
    QTextOption option;
    option.setTextDirection(textDirection());
    layout_.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const LinkedRange& range : ranges_) {
        QTextLayout::FormatRange format{range.start, range.end - range.start, {}};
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
    layout_.setFormats(formats);
}

int LinkedText::layOut(int width) const {
    prepare();
    const terminal::WrappedSize size = terminal::wrapLines(
        layout_, std::max(1, width),
        {.locale = i18n::LocaleSettings::instance().currentLocale(),
         .alignment = textDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft,
         .lineHeight = kLineHeight});
    laidWidth_ = width;
    return std::max(kLineHeight, static_cast<int>(std::ceil(size.height)));
}

void LinkedText::layOutAt(int width) const {
    if (width != laidWidth_) {
        layOut(width);
    }
}

void LinkedText::relayout() {
    // Made again when next laid out: content and look often change together.
    prepared_ = false;
    heights_.clear();
    laidWidth_ = -1;
    updateGeometry();
    update();
}

int LinkedText::heightForWidth(int width) const {
    for (const auto& [at, height] : heights_) {
        if (at == width) {
            return height;
        }
    }
    const int height = layOut(width);
    if (heights_.size() == 4) {
        heights_.erase(heights_.begin());
    }
    heights_.emplace_back(width, height);
    return height;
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
        layOut(width());
        update();
    }
}

void LinkedText::paintEvent(QPaintEvent*) {
    layOutAt(width());
    QPainter painter(this);
    painter.setPen(look_.colour);
    layout_.draw(&painter, QPointF(0, 0));
}

const LinkedRange* LinkedText::rangeAt(QPoint point) const {
    layOutAt(width());
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        const QRectF rect = line.naturalTextRect();
        if (point.y() < rect.top() || point.y() >= rect.top() + kLineHeight) {
            continue;
        }
        const int position = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        for (const LinkedRange& range : ranges_) {
            if (position >= range.start && position < range.end) {
                return &range;
            }
        }
    }
    return nullptr;
}

QPoint LinkedText::pointOf(int position) const {
    layOutAt(width());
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
