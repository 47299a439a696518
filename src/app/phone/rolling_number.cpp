#include "app/phone/rolling_number.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"

namespace pm::app::phone {

namespace rolling_number {

const i18n::Fmt& figureFmt(const i18n::Fmt& fmt) {
    return fmt.locale() == i18n::AppLocale::ar ? i18n::Fmt::forLocale(i18n::AppLocale::en) : fmt;
}

}  // namespace rolling_number

QString rollingNumberText(double value, const i18n::Fmt& fmt) {
    return rolling_number::figureFmt(fmt).number(value, 2) + QStringLiteral(" ZLD");
}

RollingNumber::RollingNumber(QWidget* parent) : QWidget(parent) {
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    roll_ = new QVariantAnimation(this);
    roll_->setDuration(kRollMs);
    roll_->setStartValue(0.0);
    roll_->setEndValue(1.0);
    roll_->setEasingCurve(QEasingCurve::OutCubic);
    connect(roll_, &QVariantAnimation::valueChanged, this, [this](const QVariant& at) {
        progress_ = at.toDouble();
        update();
    });
    connect(roll_, &QVariantAnimation::finished, this, [this] {
        progress_ = 1.0;
        update();
    });
}

void RollingNumber::setAnimated(bool animated) {
    animated_ = animated;
    if (!animated_ && rolling()) {
        roll_->stop();
        progress_ = 1.0;
        update();
    }
}

bool RollingNumber::rolling() const {
    return roll_->state() == QAbstractAnimation::Running;
}

void RollingNumber::setValue(double value) {
    if (value_ && *value_ == value) {
        return;
    }
    const bool first = !value_;
    value_ = value;
    previous_ = text_;
    retext();
    roll_->stop();
    if (first || !animated_ || !isVisible()) {
        progress_ = 1.0;
    } else {
        progress_ = 0.0;
        roll_->start();
    }
    update();
}

void RollingNumber::retext() {
    if (!value_) {
        return;
    }
    const i18n::Fmt& fmt = i18n::Fmt::current();
    text_ = rollingNumberText(*value_, fmt);
    setAccessibleName(fmt.zld(*value_));
    updateGeometry();
}

void RollingNumber::setColour(const QColor& colour) {
    if (colour_ != colour) {
        colour_ = colour;
        update();
    }
}

QSize RollingNumber::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_), metrics.height()};
}

QSize RollingNumber::minimumSizeHint() const {
    return {0, QFontMetrics(font()).height()};
}

void RollingNumber::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont shown = font();
    const QFontMetricsF natural(shown);
    const double wide = natural.horizontalAdvance(text_);
    // Shrunk to fit the width, aligned to the start.
    if (wide > width() && wide > 0) {
        const double scale = width() / wide;
        if (shown.pixelSize() > 0) {
            shown.setPixelSize(
                std::max(1, static_cast<int>(std::floor(shown.pixelSize() * scale))));
        } else {
            shown.setPointSizeF(std::max(1.0, shown.pointSizeF() * scale));
        }
    }
    painter.setFont(shown);
    painter.setPen(colour_);
    const QFontMetricsF metrics(shown);
    const double lineHeight = metrics.height();
    const double baseline = (height() - lineHeight) / 2 + metrics.ascent();
    painter.setClipRect(rect());
    // The columns line up from the end: the same place of old and new value rolls together.
    const qsizetype offset = previous_.size() - text_.size();
    double x = 0;
    for (qsizetype i = 0; i < text_.size(); ++i) {
        const QChar now = text_.at(i);
        const qsizetype was = i + offset;
        const QChar before = was >= 0 && was < previous_.size() ? previous_.at(was) : QChar();
        const double advance = metrics.horizontalAdvance(now);
        if (progress_ >= 1.0 || before == now) {
            painter.drawText(QPointF(x, baseline), QString(now));
        } else {
            // The old character leaves upwards as the new one comes in from below.
            const double shift = lineHeight * progress_;
            if (!before.isNull()) {
                painter.drawText(QPointF(x, baseline - shift), QString(before));
            }
            painter.drawText(QPointF(x, baseline + lineHeight - shift), QString(now));
        }
        x += advance;
    }
}

void RollingNumber::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retext();
        update();
    }
}

}  // namespace pm::app::phone
