#pragma once

// The Home tab's value block: the portfolio value as a rolling figure with its change against
// the start of the equity curve and a small equity line, and today's rank as a pill. Curve and
// rank are asked for only while the Home tab is the shown one.

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/terminal/account_feed.h"
#include "core/clock.h"
#include "core/life_token.h"
#include "core/observable.h"

class QLabel;

namespace pm::api {
class EndpointExchange;
}
namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n
namespace pm::app::terminal {
class SparklineView;
class SymbolDesk;
}  // namespace pm::app::terminal

namespace pm::app::phone {

class PhoneTabPage;
class RollingNumber;

// The signed-in trader's rank on today's leaderboard. The default asks the server for the day's
// board with a limit of 1: the server adds the caller's own row after the top rows when it
// ranks lower. Failures reach the caller.
class RankSource {
  public:
    // exchange: none, the app's client.
    explicit RankSource(api::EndpointExchange* exchange = nullptr) : exchange_(exchange) {}
    virtual ~RankSource() = default;

    virtual QCoro::Task<std::optional<int>> today();
    // The one the Home tab uses.
    static RankSource& constant();

  private:
    api::EndpointExchange* exchange_;
};

// The rank of the first row marked as the trader's, else none.
std::optional<int> rankOfYou(const std::vector<api::LeaderRow>& rows);

// The change of the value against the curve's first point, as the line under the figure:
// "+12.50 (+1.25%) since 09:30" while that point is under a day old, "+12.50 (+1.25%) last 24h"
// otherwise; no percentage when the first equity is 0. None for an empty curve.
struct HomeChange {
    double change = 0.0;
    QString text;
};
std::optional<HomeChange> homeChangeLine(const std::vector<terminal::EquityPoint>& curve,
                                         double equity, std::int64_t nowMs,
                                         const i18n::Translations& t, const i18n::Fmt& fmt);

// Loads while shown: at once when it becomes shown, then every 60 seconds until hidden. At most
// one load at a time; a trigger during a load is dropped, and a failed load is silent.
class ShownRefresh {
  public:
    static constexpr std::chrono::seconds kInterval{60};
    using Load = std::function<QCoro::Task<void>()>;

    ShownRefresh(core::TimerFactory& timers, Load load) : timers_(timers), load_(std::move(load)) {}

    bool ticking() const { return ticking_; }
    bool loading() const { return loading_; }
    bool timerRunning() const { return timer_.isActive(); }
    void setTicking(bool ticking);
    // A load now, when shown and none is running.
    void trigger();

  private:
    QCoro::Task<void> run();

    core::TimerFactory& timers_;
    Load load_;
    bool ticking_ = false;
    bool loading_ = false;
    core::Timer timer_;
    core::LifeToken life_;
};

// The figure's pace: a new value after a quiet second shows at once and starts a one-second
// hold; values during the hold wait, and the newest shows when it ends.
class RollingPace {
  public:
    static constexpr std::chrono::seconds kHold{1};

    RollingPace(core::TimerFactory& timers, std::function<void(double)> show)
        : timers_(timers), show_(std::move(show)) {}

    void set(double value);
    std::optional<double> shown() const { return shown_; }
    bool holding() const { return hold_.isActive(); }

  private:
    void showLatest();

    core::TimerFactory& timers_;
    std::function<void(double)> show_;
    double latest_ = 0.0;
    std::optional<double> shown_;
    core::Timer hold_;
};

// The widgets' shared choices.
struct HomeValueOptions {
    // The rank's source; none: the constant one.
    RankSource* rank = nullptr;
    // The refresh and hold timers; none: the system clock.
    core::Clock* clock = nullptr;
};

// The rank pill: nothing until the first load, then "Rank #N today" or "Unranked today". A tap
// opens More on the ranks.
class HomeRank : public QAbstractButton {
    Q_OBJECT

  public:
    HomeRank(terminal::SymbolDesk& desk, HomeValueOptions options, QWidget* parent);

    // None before the first load; then the rank, or none inside for an unranked trader.
    const std::optional<std::optional<int>>& rank() const { return rank_; }
    const ShownRefresh& refresher() const { return refresh_; }
    void setDesk(terminal::SymbolDesk& desk);
    void setTicking(bool ticking) { refresh_.setTicking(ticking); }
    QString label() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QCoro::Task<void> load();
    void refreshLook();

    terminal::SymbolDesk* desk_;
    RankSource& source_;
    std::optional<std::optional<int>> rank_;
    ShownRefresh refresh_;
    core::ListenerList<>::Handle trades_;
};

// The value block.
class HomeValue : public QWidget {
    Q_OBJECT

  public:
    HomeValue(terminal::SymbolDesk& desk, terminal::AccountFeed& feed, HomeValueOptions options,
              QWidget* parent);
    ~HomeValue() override;

    HomeRank* rankPill() const { return rank_; }
    RollingNumber* figure() const { return figure_; }
    QLabel* dash() const { return dash_; }
    QLabel* changeLabel() const { return change_; }
    terminal::SparklineView* equityLine() const { return line_; }
    const std::vector<terminal::EquityPoint>& curve() const { return curve_; }
    const ShownRefresh& refresher() const { return refresh_; }

    // A new floor (the shell's refresh); the same desk changes nothing.
    void setFloor(terminal::SymbolDesk& desk, terminal::AccountFeed& feed);
    // Follows the tab's shown flag, and the shell's animation setting.
    void follow(PhoneTabPage& page);
    void refresh();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QCoro::Task<void> load();
    void setTicking(bool ticking);

    terminal::SymbolDesk* desk_;
    terminal::AccountFeed* feed_;
    core::Clock& clock_;
    std::vector<terminal::EquityPoint> curve_;
    ShownRefresh refresh_;
    RollingPace pace_;
    QLabel* label_ = nullptr;
    HomeRank* rank_ = nullptr;
    RollingNumber* figure_ = nullptr;
    QLabel* dash_ = nullptr;
    QLabel* change_ = nullptr;
    terminal::SparklineView* line_ = nullptr;
    core::ListenerList<>::Handle account_;
    core::ListenerList<>::Handle animations_;
};

}  // namespace pm::app::phone
