#pragma once

#include <QWidget>

#include <chrono>
#include <optional>

#include "app/terminal/ui/shimmer.h"
#include "core/clock.h"
#include "core/observable.h"

namespace pm::app::terminal {

// Gives the placeholders inside it one shared shimmer phase: one animation (a 1400 ms cycle)
// however many placeholders it holds, started when the first one asks for it and running while
// the scope is shown. The scope never repaints its children; each placeholder repaints itself.
class SkeletonScope : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kCycle{1400};
    static constexpr std::chrono::milliseconds kFrame{16};

    explicit SkeletonScope(QWidget* parent = nullptr, core::Clock& clock = core::Clock::system());
    ~SkeletonScope() override;

    // The scope a widget lies in, if any.
    static SkeletonScope* of(const QWidget* widget);

    // The phase now, 0 to 1; starts the animation on first use.
    double phase();
    // Tells each animation step; placeholders repaint themselves on it.
    [[nodiscard]] core::ListenerList<>::Handle onStep(std::function<void()> step);
    bool animating() const { return ticker_.isActive(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void run();

    core::Clock& clock_;
    std::optional<std::chrono::milliseconds> start_;
    core::Timer ticker_;
    core::ListenerList<> steps_;
};

// One loading placeholder box: the muted text colour with a highlight band that sweeps across
// it in step with the other placeholders of its scope; a still box without a scope.
class Skeleton : public QWidget {
    Q_OBJECT

  public:
    Skeleton(double width, double height, double radius = 2, QWidget* parent = nullptr);
    ~Skeleton() override;

    // The phase drawn at the last paint: none when parked (no scope).
    std::optional<double> paintedPhase() const { return painted_; }
    int paintCount() const { return paints_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void attach();

    double width_;
    double height_;
    double radius_;
    SkeletonScope* scope_ = nullptr;
    core::ListenerList<>::Handle stepping_;
    std::optional<double> painted_;
    int paints_ = 0;
};

}  // namespace pm::app::terminal
