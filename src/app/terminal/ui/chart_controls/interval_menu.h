#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

#include <qcoro/qcorotask.h>

#include "app/terminal/chart_controls/interval_prefs.h"
#include "core/observable.h"
#include "market/timeframe.h"

class QHBoxLayout;
class QVBoxLayout;

namespace pm::app::terminal::ui {

class ChartPopup;

// A small square icon button of the interval menu (star, remove).
class IntervalIconButton : public QAbstractButton {
    Q_OBJECT

  public:
    IntervalIconButton(char16_t glyph, int size, QWidget* parent = nullptr);
    void setLook(const QColor& color, bool heavy);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    char16_t glyph_;
    QColor color_;
    bool heavy_ = false;
};

// One interval of the drop-down: its long name, then (when revealed) the remove button of a
// custom interval and the favourite star.
class IntervalRow : public QAbstractButton {
    Q_OBJECT

  public:
    struct Args {
        market::Timeframe interval;
        bool selected = false;
        bool favorite = false;
        bool showFavorites = true;
        bool custom = false;
        bool compact = false;
    };
    IntervalRow(Args args, chart_controls::IntervalPrefs& prefs, QWidget* parent = nullptr);
    bool revealed() const { return hovered_ || args_.compact; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void refresh();

    Args args_;
    bool hovered_ = false;
    IntervalIconButton* remove_ = nullptr;
    IntervalIconButton* star_ = nullptr;
    qreal fill_ = 0;
};

// The interval control: a quick row of favourite chips (when favourites are shown) and the
// anchor button, which opens the drop-down of minute and hour intervals with custom intervals
// and foldable sections. The menu never changes the chart itself; `onSelected` does.
class IntervalMenu : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPanelWidth = 232;

    struct Args {
        market::Timeframe current;
        chart_controls::IntervalPrefs* prefs = nullptr;
        std::function<void(const market::Timeframe&)> onSelected;
        bool showFavorites = true;
    };
    explicit IntervalMenu(Args args, QWidget* parent = nullptr);
    ~IntervalMenu() override;

    void setCurrent(const market::Timeframe& current);
    // The open drop-down, or null.
    QWidget* panel() const;
    void togglePanel();
    void closePanel();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    void rebuildPanel();
    void select(const market::Timeframe& interval);
    QCoro::Task<void> addCustom();
    bool compact() const;

    Args args_;
    QHBoxLayout* row_ = nullptr;
    QAbstractButton* anchor_ = nullptr;
    std::map<QString, QAbstractButton*> chips_;
    QPointer<ChartPopup> popup_;
    QVBoxLayout* panelColumn_ = nullptr;
    core::ListenerList<>::Handle prefsListener_;
};

}  // namespace pm::app::terminal::ui
