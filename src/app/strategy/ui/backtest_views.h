#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "api/generated/records.h"

class QGridLayout;
class QLabel;
class QPainter;
class QPushButton;
class QVBoxLayout;

// A backtest report as the bot views show it: the equity chart, the key figures and the sweep
// table, and the Backtest tab that runs the draft and shows its report or why it failed.
namespace pm::app::strategy {

class BotCaption;
class BotClosedBanner;
class StrategyController;

// The colours and label texts of the equity chart.
struct EquityLook {
    QColor strategy;
    QColor hold;
    QColor shade;
    QColor startLine;
    QColor kill;
    QColor label;
    QFont labelFont;
    QString heldBackLabel;
    QString killLabel;

    friend bool operator==(const EquityLook&, const EquityLook&) = default;
};

// Paints the report's equity chart into an area of `size` at the painter's origin.
void paintEquity(QPainter& painter, const api::BacktestReportWire& report, const QSizeF& size,
                 const EquityLook& look);

// The equity chart: the painted area (always left to right) over its legend.
class BacktestChart : public QWidget {
    Q_OBJECT

  public:
    BacktestChart(api::BacktestReportWire report, double height, QWidget* parent = nullptr);

    void setReport(api::BacktestReportWire report);
    const api::BacktestReportWire& report() const { return report_; }
    QWidget* area() const { return area_; }
    // The legend's items ("legend-strategy", "legend-hold", "legend-held-back").
    QWidget* legend() const { return legend_; }
    const EquityLook& look() const { return look_; }

  private:
    friend class BacktestEquityArea;
    void refresh();

    api::BacktestReportWire report_;
    EquityLook look_;
    QWidget* area_;
    QWidget* legend_;
};

// Return, drawdown, trades, fees and held-back return, with the simulated-history, kill switch
// and fill-limit notes.
class BacktestFigures : public QWidget {
    Q_OBJECT

  public:
    BacktestFigures(api::BacktestReportWire report, bool compact, QWidget* parent = nullptr);

    void setReport(api::BacktestReportWire report);
    // The value labels in order ("figure-<i>").
    std::vector<QLabel*> values() const { return values_; }
    QLabel* simulated() const { return simulated_; }
    QLabel* killed() const { return killed_; }
    QLabel* fillLimit() const { return fillLimit_; }

  private:
    void refresh();

    api::BacktestReportWire report_;
    bool compact_;
    QWidget* row_;
    std::vector<QLabel*> labels_;
    std::vector<QLabel*> values_;
    QLabel* simulated_;
    QLabel* killed_;
    QLabel* fillLimit_;
};

// One row per sweep entry: its inputs and the two periods' returns.
class BacktestSweepTable : public QWidget {
    Q_OBJECT

  public:
    explicit BacktestSweepTable(std::vector<api::BacktestSweepWire> sweep,
                                QWidget* parent = nullptr);

    void setSweep(std::vector<api::BacktestSweepWire> sweep);
    // The cell at (row, column), the header being row 0.
    QLabel* cell(int row, int column) const;
    int rows() const;

  private:
    void rebuild();

    std::vector<api::BacktestSweepWire> sweep_;
    QGridLayout* grid_;
};

// The Backtest tab of the bot views.
class BacktestTab : public QWidget {
    Q_OBJECT

  public:
    explicit BacktestTab(StrategyController& controller, QWidget* parent = nullptr);

    void refresh();
    // With a report: at least the height that shows the chart and the figures under it whole,
    // so that a page splitting its height gives the tab that much before it scrolls.
    QSize minimumSizeHint() const override;

    BotClosedBanner* closedBanner() const { return banner_; }
    QPushButton* runButton() const { return run_; }
    QLabel* rangeLabel() const { return range_; }
    QLabel* failure() const { return failure_; }
    QLabel* placeholder() const { return placeholder_; }
    BacktestChart* chart() const { return chart_; }
    BacktestFigures* figures() const { return figures_; }
    QWidget* sweepBlock() const { return sweepBlock_; }
    BacktestSweepTable* sweepTable() const { return sweep_; }

  private:
    void showReport(const api::BacktestReportWire* report);

    StrategyController& controller_;
    BotClosedBanner* banner_;
    QWidget* body_;
    QLabel* range_;
    QPushButton* run_;
    QLabel* failure_;
    QLabel* placeholder_;
    QWidget* reportBlock_;
    BacktestChart* chart_;
    BacktestFigures* figures_;
    QWidget* sweepBlock_;
    BacktestSweepTable* sweep_;
};

}  // namespace pm::app::strategy
