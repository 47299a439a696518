#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace pm::platform {
class AnimationSetting;
}

namespace pm::app::terminal {

// The drag that closes a bottom sheet, in the sheet's vertical pixels: the sheet follows the
// pointer down from where it was pressed, never up past its place. Released past half the
// sheet's height, or flung down, it closes; otherwise it goes back.
class SheetDrag {
  public:
    static constexpr double kCloseFraction = 0.5;
    // Pixels per second downwards that close the sheet however short the drag.
    static constexpr double kFlingVelocity = 700;
    // The pointer's speed is measured over its last moves within this time.
    static constexpr std::chrono::milliseconds kVelocityWindow{100};

    enum class Outcome { close, settle };

    explicit SheetDrag(double sheetHeight) : height_(sheetHeight) {}

    // `offset`: where the sheet already is (caught while it slides back).
    void press(double y, std::chrono::milliseconds at, double offset = 0);
    // The sheet's new offset below its place (0 when no drag runs).
    double move(double y, std::chrono::milliseconds at);
    // Ends the drag (settle when none ran).
    Outcome release(double y, std::chrono::milliseconds at);

    bool active() const { return start_.has_value(); }
    double offset() const { return offset_; }
    double height() const { return height_; }
    // Downwards positive, in pixels per second, over the last kVelocityWindow; 0 with fewer
    // than two samples in it.
    double velocity() const;

  private:
    struct Sample {
        double y;
        std::chrono::milliseconds at;
    };
    void record(double y, std::chrono::milliseconds at);

    double height_;
    std::optional<double> start_;
    double offset_ = 0;
    std::deque<Sample> samples_;
};

// Lets a sheet (a widget the overlay host placed along the window's bottom) be dragged down by
// its grip: it follows the pointer, and on release slides out and calls onDismiss, or slides
// back to its place. Without animations both happen at once. Owned by the sheet.
class SheetDragger : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kSlide{200};

    struct Options {
        // Whether a press at that point of the sheet starts a drag.
        std::function<bool(const QPoint&)> grip;
        // The sheet was dragged away: close it.
        std::function<void()> onDismiss;
        // None: the desktop's.
        platform::AnimationSetting* animations = nullptr;
    };

    SheetDragger(QWidget& sheet, Options options);

    const SheetDrag& drag() const { return drag_; }
    // Sliding back or out after a release. A press on the grip catches a sheet sliding back.
    bool sliding() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place(double offset);
    void finish(SheetDrag::Outcome outcome);
    void done(SheetDrag::Outcome outcome);

    QWidget& sheet_;
    Options options_;
    SheetDrag drag_{0};
    QPoint home_;
    bool dismissed_ = false;
    bool slidingOut_ = false;
    double shown_ = 0;  // the offset the sheet is drawn at
    QVariantAnimation* slide_;
};

}  // namespace pm::app::terminal
