#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/terminal/chart_controls/interval_prefs.h"
#include "core/observable.h"
#include "market/timeframe.h"

class QHBoxLayout;
class QVariantAnimation;
class QVBoxLayout;

namespace pm::platform {
class AnimationSetting;
}

namespace pm::app::terminal::ui {

class ChartPopup;

// Where the interval button sets its parts: the interval's label (`textWidth` wide) from its start
// side and the chevron after it, 4 px apart; a right-to-left button mirrors both, so that the
// chevron never stands over the label. Without a label the chevron takes the whole button.
struct AnchorParts {
    std::optional<QRect> text;
    QRect chevron;
};
AnchorParts anchorParts(const QRect& button, std::optional<int> textWidth,
                        Qt::LayoutDirection direction);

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
// custom interval and the favourite star. The selected row's inverted background fades in and
// out over 200 ms when the selection moves while the drop-down is open.
class IntervalRow : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kFadeMs = 200;

    struct Args {
        market::Timeframe interval;
        bool selected = false;
        bool favorite = false;
        bool showFavorites = true;
        bool custom = false;
        bool compact = false;
    };
    // `animations` null: the desktop's setting.
    IntervalRow(Args args, chart_controls::IntervalPrefs& prefs,
                platform::AnimationSetting* animations = nullptr, QWidget* parent = nullptr);
    ~IntervalRow() override;

    // Whether the row can show `args` through `apply`: the same interval and buttons.
    bool fits(const Args& args) const;
    // Takes new states in place (selection, favourite, texts); a selection change fades.
    void apply(const Args& args);

    bool selected() const { return args_.selected; }
    bool revealed() const { return hovered_ || args_.compact; }
    // The share of the inverted background as now painted, 0 to 1.
    double fill() const { return fill_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void refresh();

    void fadeTo(double target);

    Args args_;
    platform::AnimationSetting* animations_;
    bool hovered_ = false;
    IntervalIconButton* remove_ = nullptr;
    IntervalIconButton* star_ = nullptr;
    double fill_ = 0;
    QVariantAnimation* fade_ = nullptr;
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
        // Null: the desktop's setting.
        platform::AnimationSetting* animations = nullptr;
    };
    explicit IntervalMenu(Args args, QWidget* parent = nullptr);
    ~IntervalMenu() override;

    void setCurrent(const market::Timeframe& current);
    // The open drop-down, or null.
    QWidget* panel() const;
    void togglePanel();
    void closePanel();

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
    // The panel's rows by interval code, kept across rebuilds so that their states carry over.
    std::map<QString, IntervalRow*> rows_;
    core::ListenerList<>::Handle prefsListener_;
};

}  // namespace pm::app::terminal::ui
