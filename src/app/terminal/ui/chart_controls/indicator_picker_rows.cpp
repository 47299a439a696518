#include "app/terminal/ui/chart_controls/indicator_picker_rows.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"

namespace pm::app::terminal::ui {

namespace {
constexpr char16_t kSettingsGlyph = 0xE154;  // cog
}  // namespace

namespace picker {

QFont pixelFont(const QWidget* widget, int size, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QToolButton* glyphButton(char16_t code, const QString& key, int side, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setText(QString(QChar(code)));
    button->setAutoRaise(true);
    button->setFixedSize(side, side);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font(QStringLiteral("Lucide"));
    font.setPixelSize(kIconSize);
    button->setFont(font);
    return button;
}

}  // namespace picker

using namespace picker;

OnChartRow::OnChartRow(const QString& id, bool isStudy, int height, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("on-chart-") + id);
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kCaptionIndent, 0, 8, 0);
    row->setSpacing(0);
    row->addStretch(1);
    if (isStudy) {
        settings =
            glyphButton(kSettingsGlyph, QStringLiteral("on-chart-settings-") + id, height, this);
        row->addWidget(settings);
    }
    remove = glyphButton(glyph::close, QStringLiteral("on-chart-remove-") + id, height, this);
    row->addWidget(remove);
}

void OnChartRow::set(const QString& name, const QString& inputs) {
    name_ = name;
    inputs_ = inputs;
    setAccessibleName(text());
    update();
}

QString OnChartRow::text() const {
    return inputs_.isEmpty() ? name_ : name_ + QStringLiteral("  ") + inputs_;
}

void OnChartRow::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.setFont(pixelFont(this, kRowTextSize));
    int right = width() - 8;
    for (const QToolButton* button : {settings, remove}) {
        if (button != nullptr)
            right = std::min(right, button->x());
    }
    const QRect area(kCaptionIndent, 0, std::max(0, right - kCaptionIndent - 8), height());
    const QFontMetrics metrics(painter.font());
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, area.width());
    painter.setPen(style.text);
    if (shown.size() <= name_.size()) {
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
        return;
    }
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, name_);
    painter.setPen(style.textSoft);
    painter.drawText(area.adjusted(metrics.horizontalAdvance(name_), 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter, shown.mid(name_.size()));
}

StudyResultRow::StudyResultRow(const QString& studyId, int height, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("indicator-") + studyId);
    setFixedHeight(height);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kHighlightFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        tint_ = value.toDouble();
        update();
    });
}

void StudyResultRow::set(const QString& name, int badge) {
    if (name == name_ && badge == badge_)
        return;
    name_ = name;
    badge_ = badge;
    setAccessibleName(name);
    update();
}

void StudyResultRow::setHighlighted(bool on) {
    if (on == highlighted_)
        return;
    highlighted_ = on;
    fade_->stop();
    fade_->setStartValue(tint_);
    fade_->setEndValue(on ? 1.0 : 0.0);
    fade_->start();
}

void StudyResultRow::mouseMoveEvent(QMouseEvent*) {
    if (onHover)
        onHover();
}

void StudyResultRow::enterEvent(QEnterEvent*) {
    if (onHover)
        onHover();
}

void StudyResultRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

void StudyResultRow::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (tint_ > 0) {
        QColor tint = style.accent;
        tint.setAlphaF(static_cast<float>(kHighlightAlpha * tint_));
        painter.fillRect(rect(), tint);
    }
    int right = width() - kCaptionIndent;
    if (badge_ > 0) {
        const QFont badgeFont = pixelFont(this, kBadgeTextSize, QFont::DemiBold);
        const QString count = QString::number(badge_);
        const int w = std::max(18, QFontMetrics(badgeFont).horizontalAdvance(count) + 10);
        const QRect badge(right - w, (height() - 16) / 2, w, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.accent);
        painter.drawRoundedRect(badge, 8, 8);
        painter.setFont(badgeFont);
        painter.setPen(style.onAccent);
        painter.drawText(badge, Qt::AlignCenter, count);
        right = badge.left() - 8;
    }
    painter.setFont(pixelFont(this, kRowTextSize));
    painter.setPen(style.textStrong);
    const QRect text(kCaptionIndent, 0, std::max(0, right - kCaptionIndent), height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(painter.font()).elidedText(name_, Qt::ElideRight, text.width()));
}

}  // namespace pm::app::terminal::ui
