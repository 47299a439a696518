#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "chart/chart_controller.h"
#include "chart/renderer/chart_renderer.h"
#include "core/clock.h"

namespace pm::chart {

// The chart on screen: one widget that repaints on every change of its controller and hands
// each paint to its renderer. Always laid out left to right. While a bar countdown shows, one
// single-shot timer wakes the view when the countdown's text changes (at most a second ahead),
// so the countdown never freezes between data changes; none runs while none shows or the view
// is hidden.
class ChartView : public QWidget {
    Q_OBJECT

  public:
    explicit ChartView(ChartController* controller,
                       core::TimerFactory& timers = core::Clock::system(),
                       QWidget* parent = nullptr);
    ~ChartView() override;

    ChartController* controller() const { return controller_; }
    // The same controller does nothing; another gets a new renderer with empty caches.
    void setController(ChartController* controller);
    // Null without a controller.
    ChartRenderer* renderer() const { return renderer_.get(); }
    bool countdownTimerActive() const { return countdownTimer_.isActive(); }

    QSize sizeHint() const override { return {640, 400}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void attach(ChartController* controller);
    void detach();
    void armCountdown();

    core::TimerFactory* timers_;
    QPointer<ChartController> controller_;
    std::unique_ptr<ChartRenderer> renderer_;
    QMetaObject::Connection changed_;
    QMetaObject::Connection destroyed_;
    core::Timer countdownTimer_;
};

}  // namespace pm::chart
