#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/terminal/ui/tables/trades_loader.h"
#include "broker/broker_records.h"
#include "core/clock.h"
#include "core/observable.h"

class QVBoxLayout;

namespace pm::app::terminal {
class AccountFeed;
class SymbolDesk;
}  // namespace pm::app::terminal

namespace pm::app::phone {

// Today's closed trades: how many, the wins and losses (a net of exactly 0 is neither) and the
// summed net result (pnl - fees).
struct Tally {
    int trades = 0;
    int wins = 0;
    int losses = 0;
    double net = 0;
    friend bool operator==(const Tally&, const Tally&) = default;
};
// Over the trades whose close falls on the local calendar day of `now`.
Tally tradesTally(const std::vector<broker::TradeRecord>& trades, const QDateTime& now);
bool closedToday(std::int64_t closedAtMs, const QDateTime& now);
// A trade's size: 0 decimals when whole, else 4, in the current language.
QString tradeQtyText(double qty);
// The close time: the hour and minute for today, else the day and month before them.
QString tradeTimeText(std::int64_t closedAtMs, const QDateTime& now);
// "2 trades · 1 W / 0 L".
QString tallyText(const Tally& tally);

// The trades view of the Portfolio tab: loads the closed trades when made and on every change of
// the feed's trade counter through a trades loader without a gap (never two loads at once:
// requests during a load make one more),
// then lists them newest first under today's tally. A first failure offers Retry; a later one
// keeps the shown list.
class PortfolioTrades : public QWidget {
    Q_OBJECT

  public:
    using Trades = std::vector<broker::TradeRecord>;
    using Load = std::function<QCoro::Task<Trades>()>;
    struct Options {
        // None: the desk's trade history.
        Load load;
        // None: the current time when the list is built.
        std::function<QDateTime()> now;
        // The loads' timers; none: the system clock.
        core::Clock* clock = nullptr;
    };

    PortfolioTrades(terminal::SymbolDesk& desk, terminal::AccountFeed& feed, Options options,
                    QWidget* parent = nullptr);
    PortfolioTrades(terminal::SymbolDesk& desk, terminal::AccountFeed& feed,
                    QWidget* parent = nullptr)
        : PortfolioTrades(desk, feed, Options{}, parent) {}
    ~PortfolioTrades() override;

    const std::optional<Trades>& trades() const { return trades_; }
    bool failed() const { return failed_; }
    bool loading() const { return loader_->loading(); }
    int loadsStarted() const { return loader_->loadsStarted(); }
    void load() { loader_->requestLoad(); }

  private:
    void onLoaded();
    void rebuild();
    QWidget* makeTally(const QDateTime& now);
    QWidget* makeCard(const broker::TradeRecord& trade, const QDateTime& now);

    terminal::SymbolDesk& desk_;
    terminal::AccountFeed& feed_;
    Options options_;
    std::optional<Trades> trades_;  // newest first
    bool failed_ = false;
    QVBoxLayout* outer_ = nullptr;
    QPointer<QWidget> body_;
    terminal::TradesLoader* loader_ = nullptr;
    std::shared_ptr<const Trades> shown_;  // the loader's list that trades_ holds
    core::ListenerList<>::Handle loaderListener_;
};

}  // namespace pm::app::phone
