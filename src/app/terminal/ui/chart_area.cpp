/*
 * Stacks a gesture layer, corner buttons and a temporary quantity strip over a chart. The open
 * strip's anchor, the plot width and the hover flag live in a state object owned by the caller, so
 * a new area given the same state reopens the strip. openStrip() and closeStrip() change that
 * state, showStrip() and hideStrip() only the widgets, and place() sets geometry and stacking for
 * both opening and resizing.
 */
#include "app/terminal/ui/chart_area.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/chart_controls/snap_back.h"
#include "app/terminal/ui/quick_qty_panel.h"
#include "chart/renderer/chart_gestures_view.h"
#include "core/clock.h"

namespace pm::app::terminal {

QPoint quickStripPlace(const QRectF& anchor, int areaWidth) {
    const double width = ui::QuickQtyPanel::kWidth;
    // Centred under the anchor and kept 4 from the edges. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow; an area narrower than the
    // strip puts it at 4.
    const double left =
        std::clamp(anchor.center().x() - width / 2, 4.0, std::max(4.0, areaWidth - width - 4));
    return {static_cast<int>(std::lround(left)),
            static_cast<int>(std::lround(anchor.bottom() + 6))};
}

namespace {

// Takes the first tap on the chart while the strip is open, which only closes it.
class TapCatcher : public QWidget {
  public:
    TapCatcher(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("quick-qty-catcher"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        const auto tap = onTap_;  // the catcher goes with the tap
        tap();
    }

  private:
    std::function<void()> onTap_;
};

}  // namespace

ChartArea::ChartArea(SymbolDesk& chartDesk, SymbolDesk& tradingDesk, ChartAreaState& state,
                     QWidget* parent)
    : QWidget(parent),
      chartDesk_(chartDesk),
      tradingDesk_(tradingDesk),
      state_(state),
      gestures_(new chart::ChartGestures(&chartDesk.chart(), core::Clock::system(), this)) {
    setObjectName(QStringLiteral("chart-area"));
    setMouseTracking(true);
    snapBack_ = new ui::SnapBackButtons(
        ui::SnapBackButtons::Args{
            .desk = &chartDesk_, .fitWidth = state_.plotWidth, .hover = &state_.hover},
        this);
    // Comes after the layers are created, since showStrip() calls place(), which uses them.
    if (state_.quickAnchor) {
        showStrip();
    }
}

void ChartArea::openStrip(const QRectF& anchor) {
    state_.quickAnchor = anchor;
    showStrip();
}

void ChartArea::closeStrip() {
    state_.quickAnchor.reset();
    hideStrip();
}

void ChartArea::showStrip() {
    // Removes a strip that is already open, so opening twice leaves one strip and one catcher.
    hideStrip();
    // The callback is handed to child widgets, so it checks that the area still exists before
    // using it.
    const QPointer<ChartArea> self(this);
    auto close = [self] {
        if (self) {
            self->closeStrip();
        }
    };
    catcher_ = new TapCatcher(close, this);
    strip_ = new ui::QuickQtyPanel(tradingDesk_, close, this);
    strip_->setObjectName(QStringLiteral("quick-qty-strip"));
    place();
    catcher_->show();
    strip_->show();
    strip_->raise();
}

void ChartArea::hideStrip() {
    if (catcher_ != nullptr) {
        catcher_->hide();
        // Deletion is deferred because this can run inside the catcher's own mouse press, through
        // its callback. Hiding takes effect at once, and the null pointer makes place() skip the
        // widget.
        catcher_->deleteLater();
        catcher_ = nullptr;
    }
    if (strip_ != nullptr) {
        strip_->hide();
        strip_->deleteLater();
        strip_ = nullptr;
    }
}

void ChartArea::place() {
    const int w = width();
    const int h = height();
    const chart::ChartTheme& theme = *chartDesk_.chart().theme();
    // The order of the raise() calls matters: gestures lie below the buttons, the catcher covers
    // both, and the strip stays above the catcher so that its own controls get their clicks.
    gestures_->setGeometry(0, 0, w, h);
    if (auto* buttons = static_cast<ui::SnapBackButtons*>(snapBack_)) {
        buttons->setFitWidth(state_.plotWidth);
        buttons->adjustSize();
        const QSize size = buttons->sizeHint();
        // Sits 8 inside the corner formed by the two axes: at width 800, with an axis of 60 and
        // buttons 50 wide, the left edge is 682.
        buttons->setGeometry(w - static_cast<int>(theme.priceAxisWidth) - 8 - size.width(),
                             h - static_cast<int>(theme.timeAxisHeight) - 8 - size.height(),
                             size.width(), size.height());
        buttons->raise();
    }
    if (catcher_ != nullptr) {
        catcher_->setGeometry(0, 0, w, h);
        catcher_->raise();
    }
    if (strip_ != nullptr && state_.quickAnchor) {
        strip_->adjustSize();
        strip_->move(quickStripPlace(*state_.quickAnchor, w));
        strip_->raise();
    }
}

void ChartArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Must precede place(), which passes this width on to the buttons.
    state_.plotWidth = width() - chartDesk_.chart().theme()->priceAxisWidth;
    place();
}

void ChartArea::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    state_.hover.set(true);
}

void ChartArea::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    state_.hover.set(false);
}

}  // namespace pm::app::terminal
