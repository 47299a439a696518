#include "app/terminal/ui/trail/trail_views.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/view_colors.h"

namespace pm::app::terminal::ui {

namespace {

constexpr int kSegmentText = 11;

void setLabelColour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

// --- Segment -----------------------------------------------------------------------------------

TrailSegment::TrailSegment(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(TrailChoice::kBoxHeight);
}

void TrailSegment::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

QSize TrailSegment::sizeHint() const {
    const QFontMetrics metrics(fontAtPixels(font(), kSegmentText, QFont::Bold));
    return {metrics.horizontalAdvance(text()) + 12, TrailChoice::kBoxHeight};
}

void TrailSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewColors colors = ViewColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (selected_) {
        painter.setPen(QPen(colors.accent, 1.0));
        painter.setBrush(colors.raised);
        painter.drawRoundedRect(box, 4, 4);
    }
    // One line, scaled down until it fits.
    QFont font = fontAtPixels(this->font(), kSegmentText, selected_ ? QFont::Bold : QFont::Medium);
    const int room = std::max(1, width() - 8);
    const int natural = QFontMetrics(font).horizontalAdvance(text());
    if (natural > room) {
        font.setPixelSize(std::max(6, kSegmentText * room / natural));
    }
    painter.setFont(font);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- Choice ------------------------------------------------------------------------------------

TrailChoice::TrailChoice(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), box_(new QWidget(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(fontAtPixels(label_->font(), 10, QFont::Normal));
    column->addWidget(label_);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    box_->setFixedHeight(kBoxHeight);
    column->addWidget(box_);
    refreshColors();
}

void TrailChoice::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        refreshColors();
    }
}

void TrailChoice::refreshColors() {
    setLabelColour(label_, ViewColors::of(this).secondary);
}

void TrailChoice::setOptions(const QString& label, const std::vector<Option>& options,
                             int selected) {
    label_->setText(label);
    bool sameKeys = options.size() == segments_.size();
    for (std::size_t i = 0; sameKeys && i < options.size(); ++i) {
        sameKeys = segments_[i]->objectName() == options[i].key;
    }
    if (!sameKeys) {
        for (TrailSegment* old : segments_) {
            delete old;
        }
        segments_.clear();
        auto* row = static_cast<QHBoxLayout*>(box_->layout());
        for (std::size_t i = 0; i < options.size(); ++i) {
            auto* segment = new TrailSegment(box_);
            segment->setObjectName(options[i].key);
            const int index = static_cast<int>(i);
            connect(segment, &QAbstractButton::clicked, this, [this, index] {
                // A copy: the callback may bind the choice again while it runs.
                const std::function<void(int)> callback = onChanged;
                if (callback) {
                    callback(index);
                }
            });
            row->addWidget(segment, 1);  // equal widths
            segments_.push_back(segment);
        }
    }
    for (std::size_t i = 0; i < options.size(); ++i) {
        segments_[i]->setText(options[i].text);
        segments_[i]->setToolTip(options[i].tooltip);
        segments_[i]->setAccessibleName(options[i].text);
        segments_[i]->setSelected(static_cast<int>(i) == selected);
    }
    selected_ = selected;
}

// --- Worth and note ----------------------------------------------------------------------------

TrailWorth::TrailWorth(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Qt 6.4 has no tabular-figure feature: a monospaced face keeps the columns of digits.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    setFont(font);
    setLabelColour(this, ViewColors::of(this).secondary);
}

void TrailWorth::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        setLabelColour(this, ViewColors::of(this).secondary);
    }
}

void TrailWorth::setLines(const std::vector<QString>& lines) {
    setText(QStringList(lines.begin(), lines.end()).join(u'\n'));
}

TrailServerNote::TrailServerNote(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), text_(new WrappedLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    icon_->setTextFormat(Qt::PlainText);
    icon_->setText(QStringLiteral("\u24D8"));  // circled i
    icon_->setFont(fontAtPixels(icon_->font(), 13, QFont::Normal));
    icon_->setAlignment(Qt::AlignTop);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setFont(fontAtPixels(text_->font(), 10, QFont::Normal));
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    refresh();
}

void TrailServerNote::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (refreshesOn(event)) {
        refresh();
    }
}

void TrailServerNote::refresh() {
    text_->setText(trading::trailRunsOnServer());
    const ViewColors colors = ViewColors::of(this);
    setLabelColour(icon_, colors.secondary);
    setLabelColour(text_, colors.secondary);
}

}  // namespace pm::app::terminal::ui
