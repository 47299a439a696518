#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "broker/broker_records.h"
#include "core/life_token.h"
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
// the feed's trade counter (never two loads at once: requests during a load make one more),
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
    };

    PortfolioTrades(terminal::SymbolDesk& desk, terminal::AccountFeed& feed, Options options,
                    QWidget* parent = nullptr);
    PortfolioTrades(terminal::SymbolDesk& desk, terminal::AccountFeed& feed,
                    QWidget* parent = nullptr)
        : PortfolioTrades(desk, feed, Options{}, parent) {}
    ~PortfolioTrades() override;

    const std::optional<Trades>& trades() const { return trades_; }
    bool failed() const { return failed_; }
    bool loading() const { return loading_; }
    int loadsStarted() const { return loadsStarted_; }
    void load();

  private:
    QCoro::Task<void> runLoad();
    void rebuild();
    QWidget* makeTally(const QDateTime& now);
    QWidget* makeCard(const broker::TradeRecord& trade, const QDateTime& now);

    terminal::SymbolDesk& desk_;
    terminal::AccountFeed& feed_;
    Options options_;
    std::optional<Trades> trades_;
    bool failed_ = false;
    bool loading_ = false;
    bool again_ = false;
    int loadsStarted_ = 0;
    QVBoxLayout* outer_ = nullptr;
    QPointer<QWidget> body_;
    core::ListenerList<>::Handle versionListener_;
    core::LifeToken life_;  // last: dies first
};

}  // namespace pm::app::phone
