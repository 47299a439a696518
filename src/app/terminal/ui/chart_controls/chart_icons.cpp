#include "app/terminal/ui/chart_controls/chart_icons.h"

#include <QFont>

#include "platform/font_registrar.h"

namespace pm::app::terminal::ui {

using chart::ChartType;

char16_t chartTypeGlyph(ChartType type) {
    switch (type) {
        case ChartType::bars:
            return 0xE068;  // bars without axes
        case ChartType::candles:
        case ChartType::hollowCandles:
            return 0xE4A8;  // candlestick
        case ChartType::volumeCandles:
            return 0xE4A7;  // big bars
        case ChartType::line:
            return 0xE2A5;  // line chart
        case ChartType::lineWithMarkers:
            return 0xE48A;  // scatter
        case ChartType::stepLine:
            return 0xE3EA;  // step
        case ChartType::area:
            return 0xE4D3;  // area chart
        case ChartType::hlcArea:
            return 0xE283;  // waves
        case ChartType::baseline:
            return 0xE285;  // baseline
        case ChartType::columns:
            return 0xE2A3;  // columns
        case ChartType::highLow:
            return 0xE27A;  // vertical ranges
        case ChartType::volumeFootprint:
            return 0xE3B9;  // footprints
        case ChartType::tpo:
            return 0xE4C4;  // gantt without axes
        case ChartType::sessionVolumeProfile:
            return 0xE2A2;  // horizontal bars
        case ChartType::heikinAshi:
            return 0xE60C;  // combined chart
        case ChartType::renko:
            return 0xE4FF;  // boxes
        case ChartType::lineBreak:
            return 0xE4DC;  // columns of blocks
        case ChartType::kagi:
            return 0xE60D;  // spline
        case ChartType::pointAndFigure:
            break;
    }
    return 0xE0E9;  // grid
}

bool chartTypeGlyphIsLight(ChartType type) {
    return type == ChartType::hollowCandles;
}

void drawGlyph(QPainter& painter, const QRectF& rect, char16_t code, const QColor& color,
               qreal size, bool heavy, bool light) {
    QFont font =
        platform::iconFont(heavy ? QStringLiteral("Lucide600") : QStringLiteral("Lucide"), size);
    if (light)
        font.setWeight(QFont::Light);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(code)));
    painter.restore();
}

GlyphView::GlyphView(char16_t code, int size, QWidget* parent)
    : QWidget(parent), code_(code), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::setColor(const QColor& color) {
    if (color_ == color)
        return;
    color_ = color;
    update();
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawGlyph(painter, rect(), code_, color_, size_);
}

}  // namespace pm::app::terminal::ui
