#include "app/terminal/ui/tables/table_icons.h"

#include <QAbstractButton>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace pm::app::terminal {

namespace {

QIcon drawTableIcon(TableIcon icon, const QColor& color) {
    constexpr int kSize = 14;
    constexpr qreal kRatio = 2;
    QPixmap pixmap(static_cast<int>(kSize * kRatio), static_cast<int>(kSize * kRatio));
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    switch (icon) {
        case TableIcon::trail: {
            // A stop that steps up behind the price.
            QPainterPath path(QPointF(2, 11));
            path.lineTo(5, 11);
            path.lineTo(5, 7.5);
            path.lineTo(8.5, 7.5);
            path.lineTo(8.5, 4);
            path.lineTo(12, 4);
            p.drawPath(path);
            p.drawLine(QPointF(10, 2), QPointF(12, 4));
            p.drawLine(QPointF(10, 6), QPointF(12, 4));
            break;
        }
        case TableIcon::trailPaused:
            p.drawLine(QPointF(5, 3), QPointF(5, 11));
            p.drawLine(QPointF(9, 3), QPointF(9, 11));
            break;
        case TableIcon::close:
            p.drawLine(QPointF(3.5, 3.5), QPointF(10.5, 10.5));
            p.drawLine(QPointF(10.5, 3.5), QPointF(3.5, 10.5));
            break;
        case TableIcon::reverse:
            p.drawLine(QPointF(2, 5), QPointF(12, 5));
            p.drawLine(QPointF(9, 2), QPointF(12, 5));
            p.drawLine(QPointF(12, 9), QPointF(2, 9));
            p.drawLine(QPointF(5, 12), QPointF(2, 9));
            break;
        case TableIcon::warning: {
            QPainterPath path(QPointF(7, 1.5));
            path.lineTo(13, 12.5);
            path.lineTo(1, 12.5);
            path.closeSubpath();
            p.drawPath(path);
            p.drawLine(QPointF(7, 5.5), QPointF(7, 8.5));
            p.drawPoint(QPointF(7, 10.5));
            break;
        }
    }
    p.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon tableIcon(TableIcon icon, const QColor& color) {
    // The tables ask for the same few icons on every account frame: each is drawn once.
    static QHash<quint64, QIcon> drawn;
    const quint64 key = (quint64(icon) << 32) | color.rgba();
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd()) {
        found = drawn.insert(key, drawTableIcon(icon, color));
    }
    return *found;
}

void showTableIcon(QAbstractButton& button, const QIcon& icon) {
    if (button.icon().cacheKey() != icon.cacheKey()) {
        button.setIcon(icon);
    }
}

void showTableTip(QAbstractButton& button, const QString& tip) {
    if (button.toolTip() != tip || button.accessibleName() != tip) {
        button.setToolTip(tip);
        button.setAccessibleName(tip);
    }
}

void showStyleSheet(QWidget& widget, const QString& sheet) {
    if (widget.styleSheet() != sheet) {
        widget.setStyleSheet(sheet);
    }
}

}  // namespace pm::app::terminal
