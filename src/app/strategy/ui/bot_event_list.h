#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/strategy/bot_day.h"
#include "app/strategy/bot_events.h"
#include "core/observable.h"

class QVBoxLayout;

namespace pm::app::terminal {
class ContractCatalog;
}

namespace pm::app::strategy {

class PnlText;

// Today's bot events merged with its fills, newest first: each row its local time, a mark in its
// colour and its sentence. A row that names a contract opens it on a click. Without rows it reads
// "Nothing yet today.".
class BotEventList : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        std::optional<std::size_t> limit;
        std::function<void(const QString& symbol)> onSymbol;
        // None: the app's catalog, for the fills' price decimals.
        const terminal::ContractCatalog* catalog = nullptr;
    };

    explicit BotEventList(Options options, QWidget* parent = nullptr);
    ~BotEventList() override;

    void setData(std::vector<api::StrategyEventWire> events, std::vector<BotFill> fills);

    const std::vector<BotEventRow>& rows() const { return rows_; }
    // The row widgets as shown ("bot-event-<i>"), newest first.
    QWidget* rowView(std::size_t index) const;

  private:
    void refresh();

    Options options_;
    const terminal::ContractCatalog& catalog_;
    std::vector<api::StrategyEventWire> events_;
    std::vector<BotFill> fills_;
    std::vector<BotEventRow> rows_;
    QVBoxLayout* column_;
    QLabel* empty_;
    std::vector<QWidget*> rowViews_;
};

// The bot's day: "Today +12.50 ZLD", then " · open +3.00 ZLD" while it holds a position on a
// symbol it manages, valued live from the account; the open figure goes under the day's when the
// two do not fit one line. With today's report the day is the Today
// tab's figures (its P&L less its fees, and the open P&L), so it moves with the open figure.
class BotDayPnl : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        // None: the account of the floor shown now.
        AccountValue* account = nullptr;
        double size = 12;
    };

    BotDayPnl(api::StrategyStatusWire status, Options options, QWidget* parent = nullptr);
    explicit BotDayPnl(api::StrategyStatusWire status, QWidget* parent = nullptr)
        : BotDayPnl(std::move(status), Options{}, parent) {}

    // The status shown, and today's report (none before it has loaded).
    void setStatus(api::StrategyStatusWire status,
                   std::optional<api::StrategyReportWire> today = std::nullopt);
    PnlText* today() const { return today_; }
    // "bot-open-pnl"; hidden without an open P&L.
    PnlText* open() const { return open_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();
    bool oneLine(int width) const;
    int lineHeight() const;
    void relayout();

    api::StrategyStatusWire status_;
    std::optional<api::StrategyReportWire> report_;
    AccountValue& account_;
    double size_;
    PnlText* today_;
    QLabel* separator_;
    PnlText* open_;
    core::ListenerList<>::Handle accountListener_;
};

// The today tab's "Open" figure: the bot's open P&L at 13, or a muted "—" without one.
class BotOpenPnl : public QWidget {
    Q_OBJECT

  public:
    explicit BotOpenPnl(api::StrategyStatusWire status, QWidget* parent = nullptr);

    void setStatus(api::StrategyStatusWire status);
    std::optional<double> value() const;
    QLabel* dash() const { return dash_; }
    PnlText* figure() const { return figure_; }

  private:
    void refresh();

    api::StrategyStatusWire status_;
    AccountValue& account_;
    QLabel* dash_;
    PnlText* figure_;
    core::ListenerList<>::Handle accountListener_;
};

// Today's events with today's fills of the floor shown now, refreshed when the fills change.
class BotDayFeed : public BotEventList {
    Q_OBJECT

  public:
    BotDayFeed(std::vector<api::StrategyEventWire> events, Options options,
               QWidget* parent = nullptr);

    void setEvents(std::vector<api::StrategyEventWire> events);

  private:
    void follow();

    std::vector<api::StrategyEventWire> events_;
    BotFillsValue& fills_;
    core::ListenerList<>::Handle fillsListener_;
};

}  // namespace pm::app::strategy
