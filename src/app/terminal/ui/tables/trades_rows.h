#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "app/i18n/fmt.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/pane_sort.h"
#include "broker/broker_records.h"

namespace pm::app::terminal {

class ContractCatalog;

// The columns of the trades table, in order.
enum class TradesColumn { time, symbol, side, qty, entry, exit, gross, fees, net };
inline constexpr int kTradesColumns = 9;
inline constexpr std::array<double, kTradesColumns> kTradesBaseWidths{96, 88, 92, 56, 96,
                                                                      96, 96, 72, 100};

// Up above zero, down below, the soft text colour at zero (a money figure that shows as 0.00)
// and for a value that is no number.
QColor resultColor(double value, const TerminalTheme& theme);

// One shown trade: the texts and colours of its cells.
struct TradeRowView {
    QString time;
    QString symbol;
    QString side;
    QColor sideColor;
    bool liquidated = false;
    bool bot = false;
    QString qty;
    QString entry;
    QString exit;
    QString gross;
    QColor grossColor;
    QString fees;
    QString net;
    QColor netColor;
    // The three amounts without their unit.
    QString grossBare;
    QString feesBare;
    QString netBare;
    QColor textColor;  // plain cells
    QColor softColor;  // the time and the fees

    friend bool operator==(const TradeRowView&, const TradeRowView&) = default;
};

// What the trades presenter reads besides the trades: the formatter, the theme, the decimals of
// a symbol and the current time (read once per refresh; days are the system zone's).
struct TradesContext {
    const i18n::Fmt& fmt;
    const TerminalTheme& theme;
    std::function<int(const QString&)> decimalsOf;
    QDateTime now;
};

// The close time: the time alone on the day of `now`, else day and month before it.
QString tradeTimeText(std::int64_t closedAtMs, const QDateTime& now, const i18n::Fmt& fmt);
// A quantity: 0 decimals when whole, else 4.
QString tradeQtyText(double qty, const i18n::Fmt& fmt);
TradeRowView tradeRowOf(const broker::TradeRecord& trade, const TradesContext& context);
std::optional<SortKey> tradeSortKey(const broker::TradeRecord& trade, int column);
std::vector<broker::TradeRecord> sortTrades(const std::vector<broker::TradeRecord>& trades,
                                            const std::optional<SortState>& sort);

// The day's figures under the table.
struct TradesTally {
    double gross = 0;
    double fees = 0;
    double net = 0;
    int trades = 0;
    int wins = 0;
    int losses = 0;
};
// Over the trades that closed on the local day of `now`; a zero net is neither win nor loss.
TradesTally tradesTally(const std::vector<broker::TradeRecord>& trades, const QDateTime& now);
QString tallyText(const TradesTally& tally, const i18n::Fmt& fmt);

// The header labels and which hold numbers.
std::vector<std::pair<QString, bool>> tradesHeaders();

}  // namespace pm::app::terminal
