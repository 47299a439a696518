#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "app/terminal/chart_controls/interval_prefs.h"
#include "core/observable.h"

class QHBoxLayout;

namespace pm::chart {
class ChartController;
}

namespace pm::app::terminal {
class SymbolDesk;
}

namespace pm::app::terminal::ui {

class IntervalMenu;

// The studies button of the chart bar: a 16 px icon and its label, or in the compact layout a
// 20 px icon alone in a button at least 44 px wide.
class IndicatorsButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kIconSize = 16;
    static constexpr int kCompactIconSize = 20;
    static constexpr int kCompactMinWidth = 44;
    IndicatorsButton(chart::ChartController& controller, bool compact, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool showsLabel() const { return !compact_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    chart::ChartController& controller_;
    bool compact_ = false;
};

// The desk's interval menu; owns the favourites, custom intervals and folds for as long as it
// lives. Choosing the interval already shown changes nothing.
class IntervalButton : public QWidget {
    Q_OBJECT

  public:
    IntervalButton(SymbolDesk& desk, bool showFavorites, QWidget* parent = nullptr);
    ~IntervalButton() override;
    chart_controls::IntervalPrefs& prefs() { return prefs_; }
    IntervalMenu& menu() const { return *menu_; }

  private:
    SymbolDesk& desk_;
    chart_controls::IntervalPrefs prefs_;
    IntervalMenu* menu_ = nullptr;
    core::ListenerList<>::Handle deskListener_;
};

// Interval, chart type and studies buttons of one desk's chart, laid out for the window's
// width: dividers and favourites on the desktop, neither when compact.
class ChartControls : public QWidget {
    Q_OBJECT

  public:
    explicit ChartControls(SymbolDesk& desk, QWidget* parent = nullptr);
    bool compactLayout() const { return compact_; }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void rebuildIfCrossed();
    bool windowIsCompact() const;

    QPointer<QWidget> watched_;

    SymbolDesk& desk_;
    bool compact_ = false;
    QHBoxLayout* row_ = nullptr;
};

// The 40 px strip above a chart holding its controls.
class ChartBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 40;
    explicit ChartBar(SymbolDesk& desk, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pm::app::terminal::ui
