#pragma once

#include <QPoint>
#include <QRectF>
#include <QWidget>

#include <optional>

#include "core/observable.h"

namespace pm::chart {
class ChartGestures;
}

namespace pm::app::terminal {

class SymbolDesk;

namespace ui {
class QuickQtyPanel;
}

// Where the quick-quantity strip's top-left goes under the legend's quantity chip in a chart
// area `areaWidth` wide.
QPoint quickStripPlace(const QRectF& anchor, int areaWidth);

// What a chart area shares with the page around it: the plot width it measured at its last
// layout (read by the range bar and the zoom keys), the quantity chip the open strip hangs
// under, and whether the pointer is over the chart (read by the snap-back buttons).
struct ChartAreaState {
    explicit ChartAreaState(double plotWidthBeforeLayout) : plotWidth(plotWidthBeforeLayout) {}

    double plotWidth;
    std::optional<QRectF> quickAnchor;
    core::Observable<bool> hover{false};
};

// The chart with its snap-back buttons and, while the state holds a quick anchor, the
// quick-quantity strip over a transparent catcher whose first tap only closes it. The main
// window's workspace and every symbol window show the chart through this one widget.
class ChartArea : public QWidget {
    Q_OBJECT

  public:
    // `chartDesk` draws the chart; the strip sets the quick quantity of `tradingDesk`.
    ChartArea(SymbolDesk& chartDesk, SymbolDesk& tradingDesk, ChartAreaState& state,
              QWidget* parent);

    chart::ChartGestures* gestures() const { return gestures_; }
    QWidget* snapBack() const { return snapBack_; }
    QWidget* catcher() const { return catcher_; }
    ui::QuickQtyPanel* strip() const { return strip_; }

    // Opens the strip under `anchor` (the quantity chip's rectangle).
    void openStrip(const QRectF& anchor);
    // Clears the anchor and closes the strip.
    void closeStrip();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void showStrip();
    void hideStrip();
    void place();

    SymbolDesk& chartDesk_;
    SymbolDesk& tradingDesk_;
    ChartAreaState& state_;
    chart::ChartGestures* gestures_;
    QWidget* snapBack_ = nullptr;
    QWidget* catcher_ = nullptr;
    ui::QuickQtyPanel* strip_ = nullptr;
};

}  // namespace pm::app::terminal
