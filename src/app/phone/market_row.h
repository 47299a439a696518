#pragma once

// What one contract row of the phone's Markets lists shows: the price, the day's change and its
// tone, whether the sparkline fits, and the watch toggle. Widget-free.

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

#include "core/observable.h"
#include "market/market_records.h"

class QPainter;

namespace pm::app::terminal {
class AccountFeed;
class TerminalTheme;
struct WatchQuote;
}  // namespace pm::app::terminal

namespace pm::app::phone {

class LongPress;

enum class RowTone { up, down, soft };

struct MarketRowView {
    static constexpr int kMinHeight = 56;
    static constexpr int kStartPadding = 12;
    static constexpr int kIconSize = 28;
    static constexpr int kSparklineMinRowWidth = 330;
    static constexpr int kSparklineWidth = 48;
    static constexpr int kSparklineHeight = 26;
    static constexpr double kSparklineStroke = 1.2;
    static constexpr int kPriceColumn = 104;
    static constexpr int kToggle = 48;

    QString symbol;
    QString name;
    QString price;   // "—" without a quote
    QString change;  // "+1.25 (+0.50%)", "—" without a quote
    RowTone tone = RowTone::soft;
    bool sparkline = false;
    // The watch toggle ("watch:<symbol>").
    char16_t toggleIcon = 57661;
    int toggleSize = 22;
    RowTone toggleTone = RowTone::soft;
    QString toggleTip;
    bool toggleWatches = true;  // a press watches; else it unwatches
};

struct MarketRowInput {
    market::SymbolInfo contract;
    std::optional<double> last;  // the quote's, none without one
    std::optional<double> dayOpen;
    bool watched = false;
    bool watchlistMode = false;
    int rowWidth = 0;
};

MarketRowView marketRowView(const MarketRowInput& input);
// The row's input from the feed: its quote, whether it is watched, at that width.
MarketRowInput marketRowInput(const terminal::AccountFeed& feed, const market::SymbolInfo& contract,
                              bool watchlistMode, int rowWidth);

// Where a row's parts lie in its rectangle: icon, names, sparkline, price and toggle from the
// start of the reading direction, mirrored right to left.
struct MarketRowGeometry {
    QRect icon;
    QRect text;
    std::optional<QRect> sparkline;
    QRect price;
    QRect toggle;
};
MarketRowGeometry marketRowGeometry(const QRect& row, bool sparkline,
                                    Qt::LayoutDirection direction = Qt::LeftToRight);

// Paints one row: the list delegate and the MarketRow widget share it. The sparkline is drawn
// left to right in either direction.
void paintMarketRow(QPainter& painter, const QRect& row, const MarketRowView& view,
                    std::span<const double> closes, const terminal::TerminalTheme& theme,
                    const QFont& base, Qt::LayoutDirection direction = Qt::LeftToRight);

// One contract row as a widget (Home's watchlist): a tap opens its chart through the shell, the
// toggle watches or unwatches it through the feed, a long press calls back.
class MarketRow : public QWidget {
    Q_OBJECT

  public:
    MarketRow(terminal::AccountFeed& feed, market::SymbolInfo contract, bool watchlistMode,
              std::function<void()> onLongPress = {}, QWidget* parent = nullptr);
    ~MarketRow() override;

    MarketRowView view() const;
    const market::SymbolInfo& contract() const { return contract_; }
    // What a press of the toggle does.
    void pressToggle();

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    terminal::AccountFeed& feed_;
    market::SymbolInfo contract_;
    bool watchlistMode_;
    std::function<void()> onLongPress_;
    LongPress* longPress_ = nullptr;
    core::ListenerList<>::Handle feedListener_;
};

}  // namespace pm::app::phone
