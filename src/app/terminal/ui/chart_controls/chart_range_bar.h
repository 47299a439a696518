#pragma once

#include <QAbstractButton>
#include <QDate>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/terminal/chart_controls/chart_range.h"
#include "chart/chart_display_time.h"
#include "core/clock.h"
#include "core/observable.h"
#include "market/timeframe.h"

class QLabel;

namespace pm::app::terminal {
class SymbolDesk;
}

namespace pm::app::terminal::ui {

// The range chips (1D … All) and the go-to-date button.
class RangeSwitcher : public QWidget {
    Q_OBJECT

  public:
    struct Args {
        std::function<void(chart_controls::ChartRange)> onRange;
        std::function<void()> onGoToDate;
    };
    explicit RangeSwitcher(Args args, QWidget* parent = nullptr);
    void setSelected(std::optional<chart_controls::ChartRange> selected);

  private:
    void refresh();

    Args args_;
    std::optional<chart_controls::ChartRange> selected_;
    std::vector<QAbstractButton*> chips_;
    QAbstractButton* goToDate_ = nullptr;
};

// The exchange time of the chart, HH:MM:SS and the zone, read once a second.
class ExchangeClock : public QLabel {
    Q_OBJECT

  public:
    ExchangeClock(std::function<chart::ChartDateTime()> now, core::TimerFactory& timers,
                  QWidget* parent = nullptr);
    static QString textOf(const chart::ChartDateTime& at);

  private:
    void tick();

    std::function<chart::ChartDateTime()> now_;
    core::Timer timer_;
};

// The strip under a chart: pick a span of time (switching the interval first when the span
// asks for another, then fitting once the new history has arrived) or go to a date; the
// exchange clock on the right.
class ChartRangeBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 28;
    static constexpr std::int64_t kPendingFitMs = 30'000;

    ChartRangeBar(SymbolDesk& desk, std::function<double()> plotWidth, QWidget* parent = nullptr);
    ~ChartRangeBar() override;

    std::optional<chart_controls::ChartRange> selected() const { return selected_; }
    bool fitPending() const { return pending_.has_value(); }

    void applyRange(chart_controls::ChartRange range);
    // Shows about a day of bars up to the start of `date` (UTC) and its first bars.
    void focusDate(const QDate& date);
    // The first and last bar dates (UTC) the date picker offers; nothing without bars.
    std::optional<std::pair<QDate, QDate>> dateBounds() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct PendingFit {
        int seenBars = -1;
        market::Timeframe interval;
        chart_controls::ChartRange range;
        std::int64_t deadlineMs = 0;
    };

    void onDesk();
    void fitPendingRange();
    void fitRange(chart_controls::ChartRange range);
    QCoro::Task<void> goToDate();
    void refresh();

    SymbolDesk& desk_;
    std::function<double()> plotWidth_;
    std::optional<chart_controls::ChartRange> selected_;
    std::optional<PendingFit> pending_;
    RangeSwitcher* switcher_ = nullptr;
    core::ListenerList<>::Handle deskListener_;
};

}  // namespace pm::app::terminal::ui
