#pragma once

#include <memory>

#include "chart/chart_gestures.h"
#include "chart/renderer/chart_view.h"
#include "core/clock.h"

class QTabletEvent;
class QTouchEvent;

namespace pm::chart {

// The chart view a host places over the chart area: it paints the chart and turns mouse,
// wheel, touch and stylus input into the gesture machine's events. Mouse events that Qt
// synthesizes from touch or a stylus are ignored, since those devices arrive as themselves.
// Hiding the view, destroying it, or losing the window with a press running ends the press
// without acting.
class ChartGestures : public ChartView {
    Q_OBJECT

  public:
    // Long presses, double presses and double clicks are timed on `clock`.
    explicit ChartGestures(ChartController* controller, core::Clock& clock = core::Clock::system(),
                           QWidget* parent = nullptr);
    ~ChartGestures() override;

    // Another controller starts a fresh gesture state.
    void setController(ChartController* controller);
    // Null without a controller.
    ChartGestureMachine* machine() const { return machine_.get(); }

  protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();
    void touch(QTouchEvent* event);
    void mouse(QMouseEvent* event, PointerPhase phase);
    void showCursor(CursorShape shape);

    core::Clock* clock_;
    std::unique_ptr<ChartGestureMachine> machine_;
    QMetaObject::Connection controllerGone_;
    bool mouseDown_ = false;
    bool stylusDown_ = false;
};

}  // namespace pm::chart
