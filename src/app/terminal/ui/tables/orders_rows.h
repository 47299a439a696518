#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/bot_marks.h"
#include "app/terminal/ui/pane_sort.h"
#include "app/terminal/ui/tables/row_cache.h"
#include "broker/broker_records.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal {

enum class OrdersColumn { symbol, order, side, type, qty, price, status, actions };
inline constexpr int kOrdersColumns = 8;
inline constexpr std::array<double, kOrdersColumns> kOrdersBaseWidths{84, 84,  56,  64,
                                                                      48, 104, 128, 64};
// Amber: extra exits and the warning rows.
inline constexpr std::uint32_t kOrdersWarningColor = 0xFFFFA000;

struct OrderRowView {
    QString id;
    QString symbol;
    QString side;
    QColor sideColor;
    bool bot = false;
    QString type;
    QString qty;
    QString price;
    QString status;
    QColor statusColor;
    bool statusStrong = false;  // an extra exit
    QString statusTip;
    bool managed = false;
    QString cancelTip;
    QColor textColor;
    QColor softColor;
    friend bool operator==(const OrderRowView&, const OrderRowView&) = default;
};

// What the table shows of one account state: the warning sentences, the rows, and what the
// cancel-all row offers.
struct OrdersBuild {
    std::vector<QString> warnings;
    std::vector<OrderRowView> rows;
    std::vector<broker::WorkingOrder> cancellable;  // in the shown order
    int kept = 0;                                   // listed orders that stay (the bot's)
};

// Everything one order's row is made from.
struct OrderRowInputs {
    broker::WorkingOrder order;
    int decimals = 2;
    bool managed = false;
    bool bot = false;    // the bot placed it
    bool extra = false;  // an exit beyond the position
    QColor up;
    QColor down;
    QColor soft;
    QColor text;
    // The formatter (none: the current one) and the language's texts the row was made with.
    const i18n::Fmt* fmt = nullptr;
    const i18n::Translations* texts = nullptr;
    friend bool operator==(const OrderRowInputs&, const OrderRowInputs&) = default;
};
using OrderRowCache = RowCache<OrderRowInputs, OrderRowView>;

OrderRowView orderRowOf(const OrderRowInputs& inputs);

struct OrdersInput {
    const broker::AccountState* account = nullptr;
    const strategy::BotMarks& marks;
    std::optional<QString> symbol;
    std::optional<SortState> sort;
    std::function<int(const QString&)> decimalsOf;
    const TerminalTheme& theme;
    // The rows of the previous build; none: every row is made afresh.
    OrderRowCache* cache = nullptr;
};

OrdersBuild ordersBuild(const OrdersInput& input);

// "CLD: a stop for 3 on 2 contracts - filled together they would flip the position".
QString excessExitsMessage(int count, double quantity, bool stop, const QString& symbol,
                           double size);
QString extraExitWarning(const broker::WorkingOrder& order);
bool orderManaged(const broker::WorkingOrder& order, const strategy::BotMarks& marks);
QString orderStatusLabel(const broker::WorkingOrder& order);
std::vector<std::pair<QString, bool>> ordersHeaders();

// The confirmation of a cancel-all.
struct CancelAllTexts {
    QString title;
    QString body;
};
CancelAllTexts cancelAllTexts(const std::vector<broker::WorkingOrder>& cancellable, int kept);

}  // namespace pm::app::terminal
