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

class OverlayHost;

// The drag of a bottom sheet by its grip, in the sheet's vertical pixels. Down, the sheet follows
// the pointer from where it was pressed: a sheet dragged taller first shrinks back to its own
// height, then moves down below its place. Up, a sheet that may grow grows with the pointer up
// to its tallest; one that may not never goes above its place. Released moved down past half its
// own height, or flung down, it closes; otherwise it goes back to its place at the height the
// drag left it (a downward fling of a sheet still taller than its own takes it back to its own).
class SheetDrag {
  public:
    static constexpr double kCloseFraction = 0.5;
    // Pixels per second downwards that close the sheet however short the drag.
    static constexpr double kFlingVelocity = 700;
    // The pointer's speed is measured over its last moves within this time.
    static constexpr std::chrono::milliseconds kVelocityWindow{100};

    enum class Outcome { close, settle };

    // The sheet's heights as the drag starts: as shown, its own (its content's) and the tallest
    // a drag may make it.
    struct Heights {
        double shown = 0;
        double own = 0;
        double tallest = 0;
    };

    // A sheet that never grows.
    explicit SheetDrag(double sheetHeight) : SheetDrag(Heights{sheetHeight, sheetHeight, 0}) {}
    explicit SheetDrag(Heights heights);

    // `offset`: where the sheet already is (caught while it slides back).
    void press(double y, std::chrono::milliseconds at, double offset = 0);
    // The sheet's new offset below its place (0 when no drag runs).
    double move(double y, std::chrono::milliseconds at);
    // Ends the drag (settle when none ran).
    Outcome release(double y, std::chrono::milliseconds at);

    bool active() const { return start_.has_value(); }
    double offset() const { return offset_; }
    // The height the drag gives the sheet now, and its own.
    double height() const { return height_; }
    double ownHeight() const { return own_; }
    // Downwards positive, in pixels per second, over the last kVelocityWindow; 0 with fewer
    // than two samples in it.
    double velocity() const;

  private:
    struct Sample {
        double y;
        std::chrono::milliseconds at;
    };
    void record(double y, std::chrono::milliseconds at);

    double own_;
    double tallest_;
    double pressedHeight_;
    double height_;
    std::optional<double> start_;
    double offset_ = 0;
    std::deque<Sample> samples_;
};

// Lets a sheet (a widget the overlay host placed along the window's bottom) be dragged by its
// grip: down it follows the pointer, and on release slides out and calls onDismiss, or slides
// back to its place; up, with `growth`, it grows (the host keeps the height). Without animations
// both slides happen at once. Owned by the sheet.
class SheetDragger : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kSlide{200};

    // How a sheet that may grow learns its heights and takes the one a drag gives it.
    struct Growth {
        std::function<int()> ownHeight;
        std::function<int()> tallest;
        // The height dragged to; none when the drag gave it back its own.
        std::function<void(std::optional<int> height)> resize;
    };

    struct Options {
        // Whether a press at that point of the sheet starts a drag.
        std::function<bool(const QPoint&)> grip;
        // The sheet was dragged away: close it.
        std::function<void()> onDismiss;
        // None: the desktop's.
        platform::AnimationSetting* animations = nullptr;
        // None: the drag only takes the sheet down.
        std::optional<Growth> growth;
    };

    SheetDragger(QWidget& sheet, Options options);

    const SheetDrag& drag() const { return drag_; }
    // Sliding back or out after a release. A press on the grip catches a sheet sliding back.
    bool sliding() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Takes the height the drag gives the sheet, then moves it to `offset` below its place.
    void follow(double offset);
    void place(double offset);
    void finish(SheetDrag::Outcome outcome);
    void done(SheetDrag::Outcome outcome);

    QWidget& sheet_;
    Options options_;
    SheetDrag drag_{0};
    double grownTo_ = 0;  // the height last given to the host
    QPoint home_;
    bool dismissed_ = false;
    bool slidingOut_ = false;
    double shown_ = 0;  // the offset the sheet is drawn at
    QVariantAnimation* slide_;
};

// The growth of the sheet the host shows: its own height and the window's, the height kept by
// the host.
SheetDragger::Growth growsIn(OverlayHost& host);

}  // namespace pm::app::terminal
