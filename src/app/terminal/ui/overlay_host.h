#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/toast_kind.h"
#include "core/clock.h"

class QVariantAnimation;

namespace pm::app::terminal {

class WindowContext;

// 3 s, or 6 s for errors.
std::chrono::milliseconds toastDuration(ToastKind kind);
// The shown text: the first character (a surrogate pair counts as one) upper-cased.
QString toastText(const QString& message);
// The kind's colour: down for errors, up for successes, the ask colour for information.
std::uint32_t toastColour(ToastKind kind, const TerminalTheme& theme);

// Where the toast floats in a window of that width: side margins of at least 12 that keep it
// at most 460 wide and centred; 36 above the bottom in wide windows, 12 in compact ones.
struct ToastMargins {
    double side = 0;
    double bottom = 0;
    friend bool operator==(const ToastMargins&, const ToastMargins&) = default;
};
ToastMargins toastMargins(double windowWidth);
// The share of the window's height a sheet may take: the fraction asked for when it lies in
// (0, 1], else 0.9.
double sheetHeightCap(double fraction);

// Marks `widget` as one no notice (a toast, a snack bar) covers while both show: a banner at the
// window's foot, the figures and legends a trader reads at a page's foot. The notice then stands
// above it.
void keepClearOfNotices(QWidget& widget);
// The shown parts of the window's widgets marked so, in the window's coordinates.
std::vector<QRect> keptClearOfNotices(const QWidget& window);
// Where a notice goes in its window: at its own place, raised above every shown part of `clear`
// (window rectangles) that it would cover, and never above the window's top.
QRect noticePlace(QRect place, const QRect& window, const std::vector<QRect>& clear);

// One toast: the kind's icon and the message as plain text on a raised card with a border in
// the kind's colour. Painted by itself; the host places it and ends it.
class Toast : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 460;
    static constexpr int kIconSize = 18;
    static constexpr int kIconGap = 10;
    static constexpr int kTextSize = 12;
    // Room around the card for its shadow.
    static constexpr int kShadow = 8;

    Toast(const QString& message, ToastKind kind, QWidget* parent);

    ToastKind kind() const { return kind_; }
    // As shown (first character upper-cased).
    const QString& text() const { return text_; }
    // Dismissed and fading out.
    bool isLeaving() const { return leaving_; }
    // The card inside the widget's shadow margin, in the window's coordinates.
    QRect cardGeometry() const;
    // The card's height for a card width.
    int cardHeightFor(int cardWidth) const;

    // Starts the closing fade; the toast deletes itself at its end.
    void leave();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont textFont() const;
    QRect textRect(const QRect& card) const;

    QString text_;
    // The text as its lines set it: no line parts a figure from its unit.
    ToastKind kind_;
    bool leaving_ = false;
    double opacity_ = 1.0;
    QVariantAnimation* fade_ = nullptr;
};

// The overlays of one window, above everything else in it, in this order from the bottom:
// the modal barrier, the bottom sheet, the snack bar, the toast. Each layer holds at most one
// widget (a child of the window, raised above the window's content) and places it again when
// the window is resized; overlays follow the window's layout direction. The two notices, the
// snack bar and the toast, never lie over each other: the one shown later stands above the
// other (a toast on its way out included) until that one goes. Reached through the window's
// context.
class OverlayHost : public QObject {
    Q_OBJECT

  public:
    enum class Layer { barrier, sheet, snackBar, toast };
    static constexpr int kLayerCount = 4;
    // The dimming of every modal barrier: black at 55 % (140 of 255).
    static constexpr int kBarrierAlpha = 140;

    // The geometry of a layer's widget in a window of that rectangle.
    using Placement = std::function<QRect(const QRect& window, const QWidget& widget)>;

    OverlayHost(WindowContext& context, core::TimerFactory& timers);
    ~OverlayHost() override;

    // Toasts: a new one replaces the one shown (which fades out), and hides itself after its
    // own full duration.
    Toast* showToast(const QString& message, ToastKind kind);
    // The toast shown, not leaving; null when none.
    Toast* currentToast() const;
    void dismissToast();

    // The modal barrier: a dimming layer over the window's content that takes every click and,
    // while it is up, every key meant for the content below it; a click on it calls `onTap`
    // (for example to close a sheet).
    void showBarrier(std::function<void()> onTap = {});
    void hideBarrier();
    bool barrierShown() const;

    // The bottom sheet: `sheet` (taken over) along the window's bottom edge, full width up to
    // `maxWidth` and centred, as high as its size hint (or height for width) asks but at most
    // `maxHeight` of the window's height, over the barrier; its height follows its content's as
    // that changes (a layout request of the sheet). A click on the barrier or Escape closes it
    // when `dismissible`.
    struct SheetOptions {
        int maxWidth = 640;
        double maxHeight = 0.9;
        bool dismissible = true;
        std::function<void()> onClosed;
    };
    void showSheet(QWidget* sheet, SheetOptions options);
    void showSheet(QWidget* sheet) { showSheet(sheet, SheetOptions{}); }
    // Closes the sheet (it is deleted) and its barrier; calls its onClosed.
    void closeSheet();
    QWidget* sheet() const { return widgetIn(Layer::sheet); }
    // The height the trader dragged the sheet to: until it closes it stands at least that high
    // (within the window) whatever its content asks. None: its own height again.
    void setSheetHeight(std::optional<int> height);
    // The sheet's own height in the window as it is now: its content's, within `maxHeight`
    // (0 without a sheet).
    int sheetOwnHeight() const;
    // The tallest a sheet may be dragged: the window's height.
    int sheetTallest() const { return windowRect().height(); }

    // A layer's widget, placed by `placement`; what the layer held before is deleted. Snack
    // bars and other overlays come in through here.
    void setLayerWidget(Layer layer, QWidget* widget, Placement placement);
    QWidget* widgetIn(Layer layer) const;
    // Deletes the layer's widget.
    void clearLayer(Layer layer);

    // Places every layer again (after a resize).
    void relayout();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Slot {
        QPointer<QWidget> widget;
        Placement placement;
        // When a notice came: a later one stands above it.
        std::uint64_t shownAt = 0;
    };
    QRect windowRect() const;
    // Where the sheet goes in a window of that rectangle; its own height there.
    QRect sheetPlace(const QRect& window, const QWidget& sheet) const;
    int ownHeightIn(const QRect& window, const QWidget& sheet) const;
    void placeSheet();
    // Where a layer's widget goes: its placement, and for a notice above the notice before it.
    QRect placed(Layer layer, const QRect& window) const;
    // The notices before `layer`'s, shown still: the other layer's and a toast on its way out.
    std::vector<const QWidget*> noticesBefore(Layer layer) const;
    void raiseAll();
    void updateAll();
    // Whether the widget is one of the overlays above the barrier or inside one.
    bool inOverlayAboveBarrier(const QWidget* widget) const;
    bool blocksForBarrier(QObject* watched, QEvent* event);
    void paintSheetCanvas();

    WindowContext& context_;
    core::TimerFactory& timers_;
    std::array<Slot, kLayerCount> layers_;
    std::uint64_t shown_ = 0;
    // The toast fading out, with when it came.
    QPointer<QWidget> leavingToast_;
    std::uint64_t leavingShownAt_ = 0;
    core::Timer toastTimer_;
    std::function<void()> barrierTap_;
    bool filteringKeys_ = false;
    SheetOptions sheetOptions_;
    std::optional<int> sheetHeight_;  // dragged to
};

// Shows a toast in the window of `context` (any widget of it). Without a window context the
// message is logged and nothing is shown.
void showToast(const QWidget* context, const QString& message, ToastKind kind);

}  // namespace pm::app::terminal
