#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <span>
#include <vector>

namespace pm::app::terminal {

// Where a close-price sparkline's points lie in a box. Closes that are not finite are left out;
// with fewer than two left, or an empty box, there are no points.
struct SparklineLayout {
    // The last close is below the first: the down colour.
    bool down = false;
    std::vector<QPointF> points;

    static double inset(double strokeWidth) { return 0.3 + strokeWidth; }
};

SparklineLayout layoutSparkline(std::span<const double> closes, QSizeF size, double strokeWidth);

// Draws the line and the fill below it (the colour at 22 % at the top, clear at the bottom).
void paintSparkline(QPainter& painter, const SparklineLayout& layout, QSizeF size, QColor color,
                    double strokeWidth);

// A small close-price chart filling its box. It draws into a cached image that is redone only
// when the closes, the colours, the stroke width, the size or the pixel ratio change.
class SparklineView : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kFillOpacity = 0.22;

    explicit SparklineView(QWidget* parent = nullptr);

    void setCloses(std::vector<double> closes);
    void setColors(QColor up, QColor down);
    void setStrokeWidth(double width);

    const std::vector<double>& closes() const { return closes_; }
    // The colour the line is drawn in now.
    QColor lineColor() const;
    // How often the line was drawn into the cache, for checks that nothing was redone.
    int renderCount() const { return renders_; }

    QSize sizeHint() const override { return {64, 24}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void invalidate();

    std::vector<double> closes_;
    QColor up_{0xFF089981};
    QColor down_{0xFFF23645};
    double strokeWidth_ = 1.2;
    QImage cache_;
    bool stale_ = true;
    int renders_ = 0;
};

}  // namespace pm::app::terminal
