#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/pane_sort.h"
#include "app/terminal/ui/tables/row_cache.h"
#include "broker/broker_records.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal {

class SymbolDesk;

enum class PositionsColumn {
    symbol,
    side,
    qty,
    avgPrice,
    takeProfit,
    stopLoss,
    last,
    pnl,
    pnlPercent,
    actions
};
inline constexpr int kPositionsColumns = 10;
inline constexpr std::array<double, kPositionsColumns> kPositionsBaseWidths{84,  56, 48,  104, 128,
                                                                            128, 96, 112, 100, 96};

// One take-profit or stop-loss leg as its cell shows it; no price: "—".
struct BracketView {
    std::optional<QString> price;
    QString ticks;    // "-12t"
    QString tooltip;  // how far from entry and what a click does; the managed note when locked
    bool removable = false;
    friend bool operator==(const BracketView&, const BracketView&) = default;
};

enum class TrailIcon { trail, paused };

struct TrailToggleView {
    bool enabled = false;
    QString tooltip;
    std::optional<QColor> iconColor;  // none: the default button colour
    TrailIcon icon = TrailIcon::trail;
    bool editable = false;  // secondary click and long press open the plan editor
    bool turnsOff = false;  // a click clears the trail instead of arming it
    friend bool operator==(const TrailToggleView&, const TrailToggleView&) = default;
};

enum class PositionActions { closing, botLocked, open };

struct PositionRowView {
    QString symbol;
    QString side;
    QColor sideColor;
    bool bot = false;
    QString qty;
    QString avgPrice;
    BracketView takeProfit;
    BracketView stopLoss;
    QString last;
    QString pnl;
    QString pnlBare;  // the amount without its unit
    QString pnlPercent;
    QColor pnlColor;
    QColor textColor;
    QColor softColor;
    PositionActions actions = PositionActions::open;
    TrailToggleView trail;
    QString closeTip;
    QString reverseTip;
    QString closingTip;
    QString managedTip;
    friend bool operator==(const PositionRowView&, const PositionRowView&) = default;
};

// The row's price decimals: the feed's quote's, else 2.
int positionDecimals(const SymbolDesk& desk, const QString& symbol);
// The row's tick: the quote's, the first matching contract's, the desk's contract's, else 0.01.
double positionTick(const SymbolDesk& desk, const QString& symbol);
// (price − average) ÷ tick, halves away from zero, signed.
std::int64_t bracketTicks(double price, double average, double tick);

// The listed positions: no flat one, only the filter's symbol when set, in the sort's order.
std::vector<broker::Position> positionRows(const SymbolDesk& desk,
                                           const std::optional<QString>& filter,
                                           const std::optional<SortState>& sort);
std::optional<SortKey> positionSortKey(const SymbolDesk& desk, const broker::Position& position,
                                       int column);
PositionRowView positionRowOf(const SymbolDesk& desk, const broker::Position& position,
                              const TerminalTheme& theme);

// Everything a row is made from.
struct PositionRowInputs {
    broker::Position position;
    int decimals = 2;
    double tick = 0;
    bool locked = false;
    bool holds = false;
    bool closing = false;
    std::optional<double> mark;
    std::optional<double> pnl;
    std::optional<double> percent;
    broker::TrailPlan plan;  // the plan a click on the toggle arms
    // The server's trail of the position, as its toggle shows it.
    std::optional<broker::TrailPlan> trailPlan;
    broker::TrailPhase trailPhase = broker::TrailPhase::armed;
    std::optional<double> trailAtr;
    std::optional<double> trailBest;
    std::optional<QString> trailReason;
    QColor up;
    QColor down;
    QColor soft;
    QColor text;
    QColor accent;
    const i18n::Fmt* fmt = nullptr;
    const i18n::Translations* texts = nullptr;
    friend bool operator==(const PositionRowInputs&, const PositionRowInputs&) = default;
};
using PositionRowCache = RowCache<PositionRowInputs, PositionRowView>;

// The same row, taken from the cache when nothing it is made from changed.
PositionRowView positionRowOf(const SymbolDesk& desk, const broker::Position& position,
                              const TerminalTheme& theme, PositionRowCache& cache);
std::vector<std::pair<QString, bool>> positionsHeaders();

}  // namespace pm::app::terminal
