#pragma once

// The phone's two price sheets: the bracket sheet (a position's take profit and stop loss
// together) and the move sheet (one working order or one bracket leg), with their shared price
// field and frame. They never call the server themselves: the desk and the feed do, and the
// feed's action wrapper reports a failure with its toast.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/phone/price_grid.h"
#include "broker/broker_records.h"
#include "broker/exit_legs.h"
#include "chart/chart_intent.h"
#include "core/clock.h"

class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace pm::app::terminal {
class AccountFeed;
class SymbolDesk;
}  // namespace pm::app::terminal

namespace pm::app::phone {

// --- The rules, widget-free ---

// One leg's change: the leg at that price, or (none) removed.
struct LegChange {
    chart::BracketKind kind;
    std::optional<double> price;
    friend bool operator==(const LegChange&, const LegChange&) = default;
};

// The legs' current prices: the exit order's price, else the position's own value.
struct LegPrices {
    std::optional<double> takeProfit;
    std::optional<double> stopLoss;
    std::optional<double> of(chart::BracketKind kind) const {
        return kind == chart::BracketKind::takeProfit ? takeProfit : stopLoss;
    }
};
LegPrices legPricesOf(const broker::PositionExits& exits);

// The changes a save sends, take profit first: a typed price snapped to the grid moves (or puts)
// the leg, an empty field removes an existing one, and a leg left where it is sends nothing.
// A typed value that is not a price sends nothing for its leg.
std::vector<LegChange> bracketChanges(const PriceGrid& grid, std::optional<double> typedTakeProfit,
                                      std::optional<double> typedStopLoss,
                                      const LegPrices& current);

// Whether the account shows the leg at `wanted` (within the tolerance): also when the symbol
// holds no position any more; never before an account state.
bool legShown(const broker::AccountState* state, const QString& symbol, chart::BracketKind kind,
              std::optional<double> wanted, double tolerance);

// Waits until the feed's account shows the leg, or 5 s on `timers`; true when it showed. The
// listener goes when the wait ends, either way.
inline constexpr std::chrono::seconds kLegWait{5};
QCoro::Task<bool> untilLeg(terminal::AccountFeed& feed, core::TimerFactory& timers, QString symbol,
                           chart::BracketKind kind, std::optional<double> wanted, double tolerance);

// --- The views ---

// A price field between a one-tick-lower and a one-tick-higher button: its label, the typed
// text (centred figures, a number keyboard), a help line and an error. Enter asks for the
// sheet's action.
class PriceField : public QWidget {
    Q_OBJECT

  public:
    static constexpr char16_t kMinus = 57628;
    static constexpr char16_t kPlus = 57661;

    struct Options {
        QString key;
        QString label;
        PriceGrid grid;
        // Where the steps start while the field holds no price.
        double reference = 0;
        std::function<void()> onChange;
        std::function<void()> onEnter;
    };
    PriceField(Options options, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QAbstractButton* minus() const { return minus_; }
    QAbstractButton* plus() const { return plus_; }
    // The help and the error shown under the field, as they were given.
    QString helpText() const;
    QString errorText() const;
    std::optional<double> typed() const;

    void setText(const QString& text);
    void setReference(double reference) { options_.reference = reference; }
    void setHelp(const std::optional<QString>& help);
    void setError(const std::optional<QString>& error);
    // One tick down (-1) or up (+1) from the typed price, else the reference; nothing when the
    // result is not above 0.
    void step(int direction);

  private:
    Options options_;
    QLineEdit* edit_ = nullptr;
    QAbstractButton* minus_ = nullptr;
    QAbstractButton* plus_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* help_ = nullptr;
    QLabel* error_ = nullptr;
};

// The sheet's filled action button: at least 48 high, the label or, while busy, a spinner.
class SheetAction : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kMinHeight = 48;
    static constexpr int kSpinner = 18;

    explicit SheetAction(QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer* spin_ = nullptr;
    int angle_ = 0;
    bool busy_ = false;
};

// A sheet's frame: the title, the body, 16 of space and the action button, all scrolling, with
// 12 at the sides and 16 below.
class SheetFrame : public QWidget {
    Q_OBJECT

  public:
    SheetFrame(QString title, QString actionLabel, QString actionKey, QWidget* parent = nullptr);

    void addBody(QWidget* body);
    void setTitle(const QString& title);
    QLabel* title() const { return title_; }
    SheetAction* action() const { return action_; }
    // Busy disables the button and shows the spinner; no enabled action disables it too.
    void setActionState(bool enabled, bool busy);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  private:
    QWidget* content_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QLabel* title_ = nullptr;
    SheetAction* action_ = nullptr;
};

// A position's take-profit and stop-loss legs in two fields; Save sends what changed.
class BracketSheet : public QWidget {
    Q_OBJECT

  public:
    BracketSheet(terminal::SymbolDesk& desk, PriceGrid grid, broker::Position position,
                 std::function<void()> close, QWidget* parent = nullptr);

    PriceField* takeProfit() const { return takeProfit_; }
    PriceField* stopLoss() const { return stopLoss_; }
    SheetFrame* frame() const { return frame_; }
    bool busy() const { return busy_; }
    const LegPrices& current() const { return current_; }
    std::vector<LegChange> changes() const;
    // The Save action; also Enter in a field while Save is enabled.
    void save();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return frame_->heightForWidth(width); }

  private:
    void refresh();
    bool valid() const;
    std::optional<QString> helpFor(const std::optional<double>& typed) const;
    QCoro::Task<void> apply(std::vector<LegChange> changes);

    terminal::SymbolDesk& desk_;
    PriceGrid grid_;
    broker::Position position_;
    std::function<void()> close_;
    LegPrices current_;
    SheetFrame* frame_ = nullptr;
    PriceField* takeProfit_ = nullptr;
    PriceField* stopLoss_ = nullptr;
    bool busy_ = false;
};

// One working order (or leg) and a new price for it; Move sends it.
class MoveOrderSheet : public QWidget {
    Q_OBJECT

  public:
    MoveOrderSheet(terminal::SymbolDesk& desk, PriceGrid grid, broker::WorkingOrder order,
                   std::function<void()> close, QWidget* parent = nullptr);

    PriceField* price() const { return price_; }
    SheetFrame* frame() const { return frame_; }
    bool busy() const { return busy_; }
    void move();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return frame_->heightForWidth(width); }

  private:
    void refresh();
    QCoro::Task<void> apply(double price);

    terminal::SymbolDesk& desk_;
    PriceGrid grid_;
    broker::WorkingOrder order_;
    std::function<void()> close_;
    SheetFrame* frame_ = nullptr;
    PriceField* price_ = nullptr;
    bool busy_ = false;
};

// The bracket sheet of a position, on the grid of its symbol; completes when it has closed.
QCoro::Task<void> showBracketSheet(QWidget* context, terminal::SymbolDesk& desk,
                                   broker::Position position, terminal::AccountFeed& feed);
// The move sheet of a working order, on the grid of its symbol; completes when it has closed.
QCoro::Task<void> showMoveOrderSheet(QWidget* context, terminal::SymbolDesk& desk,
                                     broker::WorkingOrder order, terminal::AccountFeed& feed);

}  // namespace pm::app::phone
