#include "app/terminal/ui/segmented_choice.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal {

namespace {

constexpr int kCompactPadding = 10;
// Filling, each segment keeps 8 points at its sides.
constexpr int kFillPadding = 8;

// A segment is a transparent target: the choice draws every segment itself.
class Segment final : public QAbstractButton {
  public:
    using QAbstractButton::QAbstractButton;

  protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

SegmentedChoice::SegmentedChoice(const QStringList& labels, int selected, bool fill,
                                 QWidget* parent)
    : QWidget(parent), fill_(fill) {
    setLabels(labels);
    setSelected(selected);
    setFill(fill);
}

void SegmentedChoice::setLabels(const QStringList& labels) {
    while (count() > labels.size()) {
        delete segments_.back();
        segments_.pop_back();
    }
    while (count() < labels.size()) {
        auto* segment = new Segment(this);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setCheckable(false);
        const int index = count();
        connect(segment, &QAbstractButton::clicked, this, [this, index] {
            if (onChanged && index != selected_) {
                onChanged(index);
            }
        });
        segment->show();
        segments_.push_back(segment);
    }
    for (int i = 0; i < count(); ++i) {
        segments_[static_cast<std::size_t>(i)]->setText(labels[i]);
        segments_[static_cast<std::size_t>(i)]->setAccessibleName(labels[i]);
    }
    setSelected(selected_);
    updateGeometry();
    place();
    update();
}

void SegmentedChoice::setSelected(int index) {
    selected_ = index >= 0 && index < count() ? index : -1;
    for (int i = 0; i < count(); ++i) {
        segments_[static_cast<std::size_t>(i)]->setAccessibleDescription(
            i == selected_ ? QStringLiteral("selected") : QString());
    }
    update();
}

void SegmentedChoice::setFill(bool fill) {
    fill_ = fill;
    setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    place();
    update();
}

QAbstractButton* SegmentedChoice::segment(int index) const {
    return index >= 0 && index < count() ? segments_[static_cast<std::size_t>(index)] : nullptr;
}

QFont SegmentedChoice::labelFont() const {
    QFont label = font();
    label.setPixelSize(kLabelSize);
    label.setWeight(QFont::DemiBold);
    return label;
}

int SegmentedChoice::segmentWidth(int index) const {
    const int padding = fill_ ? kFillPadding : kCompactPadding;
    return QFontMetrics(labelFont()).horizontalAdvance(segment(index)->text()) + 2 * padding;
}

QSize SegmentedChoice::sizeHint() const {
    int width = 0;
    for (int i = 0; i < count(); ++i) {
        width += segmentWidth(i);
    }
    return {std::max(width, 1), fill_ ? kFillHeight : kCompactHeight};
}

QSize SegmentedChoice::minimumSizeHint() const {
    return fill_ ? QSize(count() * 24, kFillHeight) : sizeHint();
}

void SegmentedChoice::place() {
    if (count() == 0) {
        return;
    }
    // Filling, the segments share the width equally; compact, each is as wide as its label.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0;
    for (int i = 0; i < count(); ++i) {
        const int w = fill_ ? (i + 1) * width() / count() - i * width() / count() : segmentWidth(i);
        const int left = rtl ? width() - x - w : x;
        segment(i)->setGeometry(left, 0, w, height());
        x += w;
    }
}

void SegmentedChoice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SegmentedChoice::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        place();
    }
}

void SegmentedChoice::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const double radius = theme.radii().md;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(outline, radius, radius);
    if (selected_ >= 0) {
        painter.save();
        painter.setClipPath(frame);
        painter.fillRect(segment(selected_)->geometry(), argb(theme.chrome.accent));
        painter.restore();
    }
    painter.setPen(QPen(argb(theme.chrome.border), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
    for (int i = 1; i < count(); ++i) {
        const QRect box = segment(i)->geometry();
        const double x =
            (layoutDirection() == Qt::RightToLeft ? box.right() + 1 : box.left()) + 0.5;
        painter.drawLine(QPointF(x, outline.top()), QPointF(x, outline.bottom()));
    }
    const QFont label = labelFont();
    const QFontMetricsF metrics(label);
    painter.setFont(label);
    const int padding = fill_ ? kFillPadding : kCompactPadding / 2;
    for (int i = 0; i < count(); ++i) {
        const QRectF box = QRectF(segment(i)->geometry()).adjusted(padding, 0, -padding, 0);
        const QString& text = segment(i)->text();
        painter.setPen(argb(i == selected_ ? theme.chrome.onAccent : theme.textMuted()));
        const double wanted = metrics.horizontalAdvance(text);
        if (!fill_ || wanted <= box.width() || box.width() <= 0) {
            painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
            continue;
        }
        // Filling, a label too long for its segment stays on one line, scaled down as a whole.
        const double scale = box.width() / wanted;
        painter.save();
        painter.translate(box.center());
        painter.scale(scale, scale);
        painter.drawText(
            QRectF(-wanted / 2, -box.height() / 2 / scale, wanted, box.height() / scale),
            Qt::AlignCenter | Qt::TextSingleLine, text);
        painter.restore();
    }
}

}  // namespace pm::app::terminal
