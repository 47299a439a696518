#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "chart/hit_testing.h"
#include "chart/pane_geometry.h"
#include "core/clock.h"

namespace pm::chart {

class ChartController;
struct IndicatorLegendHit;

// What sent a pointer event. Touch and both stylus ends count as touch input.
enum class PointerDevice { mouse, trackpad, touch, stylus, invertedStylus };

enum class PointerPhase { down, move, hover, up, cancel };

// Buttons held during a pointer event, as bits.
namespace pointer_button {
inline constexpr int primary = 1;
inline constexpr int secondary = 2;
inline constexpr int middle = 4;
}  // namespace pointer_button

// One raw pointer event in the chart view's local pixels. A mouse is one pointer that goes
// down with its first button and up with its last; a touch contact or stylus has its own id
// from down to up.
struct PointerEvent {
    PointerDevice device = PointerDevice::mouse;
    int pointer = 0;
    int buttons = 0;
    PointerPhase phase = PointerPhase::move;
    QPointF position;
};

// A wheel or trackpad scroll: the scrolled distance in pixels, positive down and right.
struct ScrollEvent {
    QPointF position;
    double dx = 0;
    double dy = 0;
};

enum class CursorShape { basic, pointingHand, rowResize, closedHand, openHand };
QString toString(CursorShape shape);  // "CursorShape.openHand"

// The pointer state machine of one chart view: turns presses, moves, releases, scrolls and
// long presses into controller calls (pan, zoom, price scroll, crosshair, hover, taps, object
// drags, the order ghost from the price axis, pane resizing, legend clicks). It keeps only
// gesture state; every visible effect is a controller call. The view feeds it events and
// shows the cursor it asks for.
//
// A click never moves an order: a drag commits only when the pointer travelled (mouse: 4 px,
// touch: past the slop) and the price changed. A cancel never trades: a cancelled drag or
// ghost is reset without an intent.
//
// UI thread only.
class ChartGestureMachine {
  public:
    static constexpr double kTouchSlop = 18;
    static constexpr std::chrono::milliseconds kLongPress{400};
    static constexpr std::int64_t kAxisDoublePressMs = 350;
    static constexpr std::int64_t kRowDoubleClickMs = 400;
    static constexpr double kTapDistance = 4;
    static constexpr double kPriceScrollAfter = 4;
    static constexpr double kGhostInset = 24;
    static constexpr double kDividerReach = 3;
    static constexpr double kMinPaneHeight = 30;
    static constexpr double kTouchTarget = 44;
    static constexpr double kTimeAxisDragPx = 200;
    static constexpr double kWheelPx = 200;

    // Where the chart is drawn: the view's laid-out size (none before the first layout) and the
    // pane layout the renderer uses for a plot.
    struct Layout {
        std::function<std::optional<QSizeF>()> size;
        std::function<std::vector<PaneGeometry>(const PlotGeometry&)> panes;
    };

    enum class DragMode {
        none,
        pan,
        priceAxis,
        timeAxis,
        object,
        axisOrder,
        paneDivider,
        crosshair,
        pinch
    };

    // Wall-clock times and the long-press timer come from `clock`.
    ChartGestureMachine(ChartController& controller, core::Clock& clock, Layout layout);
    ~ChartGestureMachine();
    ChartGestureMachine(const ChartGestureMachine&) = delete;
    ChartGestureMachine& operator=(const ChartGestureMachine&) = delete;

    // Down, move, hover, up and cancel events.
    void handle(const PointerEvent& event);
    void scroll(const ScrollEvent& event);
    // The mouse left the view: no crosshair, no hovers.
    void exit();
    // Ends whatever the pointers are doing without acting (the view hid, went, or lost its
    // window with a button down): drags and ghosts are reset, an edit group is closed.
    void cancelAll();

    DragMode mode() const { return mode_; }
    CursorShape cursor() const { return cursor_; }
    bool longPressPending() const { return longPressTimer_.isActive(); }

    // Told when the cursor shape changes.
    std::function<void(CursorShape)> onCursorChanged;
    // A selection click; does nothing unless the host sets it.
    std::function<void()> onHaptic;

  private:
    struct Geometry {
        double plotRight = 0;
        double plotBottom = 0;
        std::optional<PaneGeometry> mainPane;
        std::vector<PaneGeometry> panes;
        bool laidOut = false;
    };
    struct Armed {
        ObjectHit hit;
        bool arming = false;
    };

    void onDown(const PointerEvent& event);
    void onMove(const PointerEvent& event);
    void onUp(const PointerEvent& event);
    void moveByMode(const PointerEvent& event, QPointF delta, bool touch,
                    const std::optional<HitTarget>& hit, const Geometry& geo);
    void releaseByMode(QPointF at, bool touch, bool cancelled);
    void endDrag(QPointF at, bool touch, bool cancelled);

    Geometry geometry() const;
    DragMode modeFor(QPointF p, const Geometry& geo) const;
    std::optional<int> dividerAt(QPointF p, const Geometry& geo) const;
    std::optional<Armed> objectHitAt(QPointF p, const Geometry& geo) const;
    std::optional<HitTarget> objectAt(QPointF p, const Geometry& geo) const;
    std::optional<IndicatorLegendHit> legendHitAt(QPointF p) const;
    void tap(QPointF p, bool touch, const Geometry& geo);
    void touchTap(const std::optional<HitTarget>& target);
    void syncCursor(QPointF p, const std::optional<HitTarget>& hit, bool hitKnown);
    bool passTouchSlop(QPointF p);
    void showTouchCrosshair();
    void beginPinch();
    void rebasePinch();
    std::pair<QPointF, double> pinchShape() const;
    void pinchMove();
    void dragDivider(double dy);
    bool ghostAllowed() const;

    ChartController& controller_;
    core::Clock& clock_;
    Layout layout_;

    DragMode mode_ = DragMode::none;
    std::int64_t lastAxisPressMs_ = 0;
    std::optional<QPointF> pressAt_;
    double panDy_ = 0;
    CursorShape cursor_ = CursorShape::basic;
    std::map<int, QPointF> touchPoints_;
    std::optional<int> primaryPointer_;
    bool touchSlopPassed_ = false;
    std::optional<HitTarget> touchTarget_;
    core::Timer longPressTimer_;
    QPointF pinchCentre_;
    double pinchSpread_ = 0;
    std::optional<int> dividerIndex_;
    std::optional<QString> lastRowUid_;
    std::int64_t lastRowTapMs_ = 0;
    // The mouse's last position, for the deltas of its moves.
    std::optional<QPointF> lastMouse_;
};

}  // namespace pm::chart
