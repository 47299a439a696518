#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

#include "core/observable.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace pm::app::terminal {
class SymbolDesk;
}

namespace pm::app::terminal::ui {

// A 26 px icon button of the snap-back panel; lit (accent) while active.
class SnapButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kSize = 26;
    SnapButton(char16_t glyph, QWidget* parent = nullptr);
    void setActive(bool active);
    bool active() const { return active_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    char16_t glyph_;
    bool active_ = false;
};

// The floating panel in the chart's corner: snap back to the newest bar, fit all, reset zoom,
// reset the price scale. Shown while the pointer is over the chart (`hover`) or the chart is
// scrolled back; otherwise transparent and letting clicks through to the chart.
class SnapBackButtons : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kFadeMs = 150;

    struct Args {
        SymbolDesk* desk = nullptr;
        // The plot width fit-all fits to (the chart width without its price axis).
        double fitWidth = 0;
        core::Observable<bool>* hover = nullptr;
    };
    explicit SnapBackButtons(Args args, QWidget* parent = nullptr);

    bool shown() const { return shown_; }
    double fitWidth() const { return args_.fitWidth; }
    // The chart area was laid out again.
    void setFitWidth(double width) { args_.fitWidth = width; }
    const std::vector<SnapButton*>& buttons() const { return buttons_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    Args args_;
    std::vector<SnapButton*> buttons_;
    bool shown_ = true;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    core::ListenerList<>::Handle chartListener_;
    core::ListenerList<>::Handle hoverListener_;
};

// The phone chart's "Live" pill: shown only while the chart is scrolled back; a tap snaps
// back to the newest bar.
class LiveChip : public QAbstractButton {
    Q_OBJECT

  public:
    explicit LiveChip(SymbolDesk& desk, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    SymbolDesk& desk_;
    core::ListenerList<>::Handle chartListener_;
};

}  // namespace pm::app::terminal::ui
