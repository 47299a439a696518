#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/pane_sort.h"
#include "market/market_records.h"

namespace pm::app::i18n {
class Fmt;
}

namespace pm::app::terminal {

struct WatchQuote;

// The watchlist's fixed widths in logical points.
struct WatchlistColumns {
    static constexpr double kSymbol = 62;  // the least the symbol gets
    static constexpr double kSparkline = 44;
    static constexpr double kLast = 64;
    static constexpr double kChange = 62;
    static constexpr double kChangePercent = 58;
    static constexpr double kPadding = 18;  // the header's 10 at the start and 8 at the end
    static constexpr double kHeaderStart = 10;
    static constexpr double kHeaderEnd = 8;
    static constexpr double kRowPadding = 8;  // a row's space at both ends
    static constexpr double kRowHeight = 30;
    static constexpr double kHeaderHeight = 24;
    static constexpr double kTitleHeight = 30;

    static constexpr double fullWidth() {
        return kSymbol + kSparkline + kLast + kChange + kChangePercent + kPadding;
    }
};

// What the figure columns need: each its design width, or more when its widest figure needs
// more to show whole.
struct WatchlistWidths {
    double last = WatchlistColumns::kLast;
    double change = WatchlistColumns::kChange;
    double percent = WatchlistColumns::kChangePercent;
    // What the widest symbol needs to show whole, its row's padding included; 0 when not
    // measured.
    double symbol = 0;
};

// Which optional columns the panel's width leaves room for, and how wide the figures' are.
struct WatchlistLayout {
    bool sparkline = false;  // from fullWidth − the change column
    bool change = false;     // from fullWidth
    double last = WatchlistColumns::kLast;
    double changeWidth = WatchlistColumns::kChange;
    double percentWidth = WatchlistColumns::kChangePercent;
    double symbolNeed = 0;  // the widest symbol's need it was laid out for, its row's padding in
    // The least width that shows the widest symbol, the last price and the change in percent
    // whole: the columns the panel shows at every width (the sparkline and the change go first).
    double leastWidth = 0;

    friend bool operator==(const WatchlistLayout&, const WatchlistLayout&) = default;
};
// `last`: the width the last price's column needs.
WatchlistLayout watchlistLayoutFor(double width, double last = WatchlistColumns::kLast);
// The full width grows by what the figures need beyond their design widths.
WatchlistLayout watchlistLayoutFor(double width, const WatchlistWidths& widths);

// Where a row's cells lie inside its rectangle: the symbol takes what the figures leave, the
// sparkline (44 × 18, 4 points after the symbol) and the change only when the layout has room.
// Mirrored for right-to-left.
struct WatchRowBoxes {
    QRectF symbol;
    std::optional<QRectF> sparkline;
    QRectF last;
    std::optional<QRectF> change;
    QRectF percent;
};
inline constexpr double kWatchSparklineGap = 4;
inline constexpr double kWatchSparklineHeight = 18;
WatchRowBoxes watchRowBoxes(const QRectF& row, WatchlistLayout layout, bool rtl = false);

// The sortable columns, as the header taps name them.
enum class WatchColumn { symbol = 0, last = 1, change = 2, changePercent = 3 };
inline constexpr int kWatchSortColumns = 4;

// The colours a row is drawn with.
struct WatchRowColors {
    QColor up;
    QColor down;
    QColor muted;
    QColor primary;

    static WatchRowColors of(const TerminalTheme& theme);
    friend bool operator==(const WatchRowColors&, const WatchRowColors&) = default;
};

// What one watched contract's row shows, and the figures it sorts by. The figures stay numbers
// here and become texts only when a row is drawn or read (watchRowTexts): a frame moves many
// rows, most of them out of view.
struct WatchRowView {
    QString symbol;
    QString name;
    int decimals = 2;
    std::optional<double> last;
    std::optional<double> change;         // last − open
    std::optional<double> changePercent;  // 0 for an open of 0
    QColor lastColor;
    QColor changeColor;
    QColor percentColor;
    // The intraday closes; none when the panel has no room for the sparkline. Shared with the
    // previous frame's row while they are the same, so rows compare them by address.
    std::shared_ptr<const std::vector<double>> closes;
    bool selected = false;

    friend bool operator==(const WatchRowView&, const WatchRowView&) = default;
};

// The figures of a row and their colours, from its quote (none: no quote).
struct WatchFigures {
    std::optional<double> last;
    std::optional<double> change;
    std::optional<double> changePercent;
    QColor lastColor;
    QColor changeColor;
    QColor percentColor;

    friend bool operator==(const WatchFigures&, const WatchFigures&) = default;
};
// The figures of a quote, the change toned as it shows with the contract's decimals and the
// percent as it shows with 2.
WatchFigures watchFiguresOf(const WatchQuote* quote, const WatchRowColors& colors, int decimals);
WatchFigures watchFiguresOf(const WatchRowView& row);
void setWatchFigures(WatchRowView& row, const WatchFigures& figures);

WatchRowView watchRowOf(const market::SymbolInfo& info, const WatchQuote* quote,
                        std::shared_ptr<const std::vector<double>> closes, bool selected,
                        const WatchRowColors& colors);

// A row's three figures as shown: "—" without a quote, else the last price with the contract's
// decimals, the signed change and the signed percent with 2 decimals.
struct WatchRowTexts {
    QString last;
    QString change;
    QString percent;
};
WatchRowTexts watchRowTexts(const WatchRowView& row, const i18n::Fmt& fmt);

// A row's key for a sortable column: the symbol text, else the figure; none for a figure of a
// contract without a quote, so that it sorts last in both directions.
std::optional<SortKey> watchSortKey(const WatchRowView& row, int column);

// Where a dragged row lands: `dropRow` counts the rows with the moved one still in place (0 is
// above the first, the row count below the last); the answer counts them without it.
int watchDropIndex(int from, int dropRow);

}  // namespace pm::app::terminal
