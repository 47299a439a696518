#pragma once

// The phone layout's input kit: long presses, the swipe pager and the back keys, each working
// with a mouse, a wheel and a keyboard as well as touch (Qt turns touches that no widget takes
// into mouse events marked as synthesised).

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/clock.h"

class QAbstractButton;
class QLabel;
class QMouseEvent;
class QVariantAnimation;

namespace pm::app::phone {

// How far a press may move and still be held or tapped: more for a finger than a mouse.
int pressSlop(const QMouseEvent* event);

// A long press on `target`: the left button (or a finger) held 500 ms without moving past the
// slop, a right click, the Menu key or Shift+F10. A held press that fired does not click. Owned
// by the target.
class LongPress : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kHold{500};

    LongPress(QWidget& target, std::function<void()> onLongPress, core::Clock* clock = nullptr);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fire();

    QWidget& target_;
    std::function<void()> onLongPress_;
    core::Clock& clock_;
    core::Timer hold_;
    std::optional<QPoint> pressedAt_;
    int slop_ = 0;
    bool fired_ = false;
    bool enabled_ = true;
};

// The drag of a pager, in pixels along its row: it decides, once the pointer has moved past the
// slop, whether the drag is horizontal (the pager's) or vertical (left to the list below); on
// release a horizontal drag moves a page when it went past half a page or was flung (700 px/s),
// else it settles.
class SwipeGesture {
  public:
    static constexpr int kTouchSlop = 18;
    static constexpr double kFlingVelocity = 700;
    static constexpr std::chrono::milliseconds kVelocityWindow{100};

    enum class Phase { idle, undecided, horizontal, vertical };
    // -1: back a page, 0: settle, 1: on a page (towards the end of the row).
    using Step = int;

    // `slop`: the touch slop, or the platform's drag distance for a mouse.
    SwipeGesture(double pageWidth, int slop) : width_(pageWidth), slop_(slop) {}

    void press(QPointF at, std::chrono::milliseconds time);
    // The drag's offset along the row (positive: the pointer went towards the end).
    double move(QPointF at, std::chrono::milliseconds time);
    Step release(QPointF at, std::chrono::milliseconds time);
    void cancel();

    Phase phase() const { return phase_; }
    double offset() const { return phase_ == Phase::horizontal ? offset_ : 0; }
    // Along the row, pixels per second over the last kVelocityWindow.
    double velocity() const;

  private:
    struct Sample {
        double x;
        std::chrono::milliseconds time;
    };
    void record(double x, std::chrono::milliseconds time);

    double width_;
    int slop_;
    Phase phase_ = Phase::idle;
    QPointF start_;
    double offset_ = 0;
    std::deque<Sample> samples_;
};

// Keyed pages side by side, one viewport wide: a horizontal drag (touch or left button) or a
// horizontal wheel (or Shift+wheel) moves between them, a jump animates; vertical drags and
// wheels stay with the page's own lists. Tells of every new page.
class SwipePager : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kSlide{250};
    static constexpr int kWheelStep = 120;

    explicit SwipePager(QWidget* parent = nullptr, core::Clock* clock = nullptr);
    ~SwipePager() override;

    // Adds a page at the end; the pager owns it.
    void addPage(const QString& key, QWidget* page);
    int count() const { return static_cast<int>(pages_.size()); }
    int current() const { return current_; }
    std::optional<QString> currentKey() const;
    int indexOf(const QString& key) const;
    QWidget* page(int index) const;
    // Moves to the page, sliding when `animate` (and the pager is shown).
    void jumpTo(int index, bool animate = true);
    void jumpTo(const QString& key, bool animate = true);
    // Where the row is drawn: the current page's left edge is at -offset.
    double offset() const { return offset_; }
    bool sliding() const;
    const SwipeGesture* gesture() const { return gesture_ ? &*gesture_ : nullptr; }

  signals:
    void pageChanged(int index);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Page {
        QString key;
        QPointer<QWidget> widget;
    };
    bool inside(const QObject* watched) const;
    bool onPress(QWidget* receiver, QMouseEvent* event);
    bool onMove(QMouseEvent* event);
    bool onRelease(QMouseEvent* event);
    bool onWheel(QWheelEvent* event);
    void place(double offset);
    void slideTo(double offset);
    void settle(int index);
    double rest(int index) const { return static_cast<double>(index) * width(); }

    core::Clock& clock_;
    std::vector<Page> pages_;
    QWidget* strip_ = nullptr;
    int current_ = 0;
    double offset_ = 0;
    std::optional<SwipeGesture> gesture_;
    QPointer<QWidget> pressedChild_;
    quint64 pressTime_ = 0;
    bool grabbing_ = false;
    // Sending the pressed child its release: the pager lets that one pass.
    bool cancelling_ = false;
    bool filtering_ = false;
    int wheel_ = 0;
    std::chrono::milliseconds lastWheelPage_{-100000};
    QVariantAnimation* slide_ = nullptr;
};

// Enter and Return click the button as Space does (the phone's controls all take both).
void clickOnEnter(QAbstractButton& button);

// Keeps a label's text at the start of the reading direction (the right, right to left), also
// for left-to-right text such as a handle or a symbol, which a label would align by its own
// direction: now and whenever the label's direction changes.
void keepAtStart(QLabel& label);

// The back keys of a scope: Escape, Alt+Left and the mouse's Back button call `onBack` (the
// shown tab's back). Owned by the scope.
class BackKeys : public QObject {
    Q_OBJECT

  public:
    BackKeys(QWidget& scope, std::function<void()> onBack);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> onBack_;
};

}  // namespace pm::app::phone
