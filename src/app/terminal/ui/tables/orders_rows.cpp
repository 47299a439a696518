/*
 * Turns an account state into the contents of the orders table, without touching widgets.
 * ordersBuild() filters the orders by symbol, checks each position's exits for excess, sorts, and
 * makes one row per order through orderRowOf(), reusing cached rows where a cache is given. On the
 * way it splits the orders into those that may be cancelled and a count of those that stay, the
 * two values cancelAllTexts() words for the confirmation. Texts come from the current language, so
 * the results hold only until it changes.
 */
#include "app/terminal/ui/tables/orders_rows.h"

#include <QSet>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "broker/exit_legs.h"

namespace pm::app::terminal {

namespace {

// Slack for comparing sums of quantities held as doubles, so that a rounding error alone does not
// raise a warning.
constexpr double kEpsilon = 1e-9;

// Whole values are shown without decimals and others are formatted with 4: 3.0 uses 0 decimals,
// 2.5 uses 4.
QString countText(double value) {
    return i18n::Fmt::current().number(value, value == std::trunc(value) ? 0 : 4);
}

QString typeLabel(broker::OrderType type) {
    const auto& texts = i18n::t().orders;
    switch (type) {
        case broker::OrderType::market:
            return texts.typeMarket();
        case broker::OrderType::limit:
            return texts.typeLimit();
        case broker::OrderType::stop:
            return texts.typeStop();
    }
    // Reached only by a value outside the enum, which is then labelled as a market order.
    return texts.typeMarket();
}

// The wording for use inside a sentence, as in the cancel tooltip; typeLabel() gives the one for
// the table cell.
QString typeInline(broker::OrderType type) {
    const auto& texts = i18n::t().orders;
    switch (type) {
        case broker::OrderType::market:
            return texts.typeMarketInline();
        case broker::OrderType::limit:
            return texts.typeLimitInline();
        case broker::OrderType::stop:
            return texts.typeStopInline();
    }
    return texts.typeMarketInline();
}

// Type and status sort by their translated labels, so their order follows the shown language.
// Quantity and price sort by number, not by their formatted text.
std::optional<SortKey> orderSortKey(const broker::WorkingOrder& order, int column) {
    switch (static_cast<OrdersColumn>(column)) {
        case OrdersColumn::symbol:
            return SortKey(order.symbol);
        case OrdersColumn::order:
            return SortKey(order.id);
        case OrdersColumn::side:
            // Buys get 0 and sells 1, which groups the sides without depending on their translated
            // names.
            return SortKey(order.side == broker::OrderSide::buy ? 0.0 : 1.0);
        case OrdersColumn::type:
            return SortKey(typeLabel(order.type));
        case OrdersColumn::qty:
            return sortKeyOf(order.qty);
        case OrdersColumn::price:
            return sortKeyOf(order.price);
        case OrdersColumn::status:
            return SortKey(orderStatusLabel(order));
        case OrdersColumn::actions:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

QString excessExitsMessage(int count, double quantity, bool stop, const QString& symbol,
                           double size) {
    const auto& texts = i18n::t().orders;
    const auto& fmt = i18n::Fmt::current();
    const QString sizeText = texts.contracts({.count = countText(size), .n = size});
    QString what;
    // A single exit is described by its quantity, several by their count. One stop for 3 on a
    // position of 2 names 3 and 2; two stops on the same position name the count 2 and the size 2,
    // without their total.
    if (count < 2) {
        what = stop ? texts.aStopFor({.quantity = countText(quantity), .size = sizeText})
                    : texts.aTargetFor({.quantity = countText(quantity), .size = sizeText});
    } else {
        const QString n = fmt.number(count, 0);
        what = stop ? texts.stopsFor({.count = n, .n = count, .size = sizeText})
                    : texts.targetsFor({.count = n, .n = count, .size = sizeText});
    }
    return texts.excessExits({.symbol = fmt.ltr(symbol), .what = what});
}

QString extraExitWarning(const broker::WorkingOrder& order) {
    const auto& texts = i18n::t().orders;
    return order.type == broker::OrderType::stop ? texts.extraStopWarning()
                                                 : texts.extraTargetWarning();
}

// Either reason is enough: the bot placed the order, or it trades the symbol. An order the bot did
// not place is therefore also managed while its symbol is locked.
bool orderManaged(const broker::WorkingOrder& order, const strategy::BotMarks& marks) {
    return marks.placed(order.id) || marks.locks(order.symbol);
}

QString orderStatusLabel(const broker::WorkingOrder& order) {
    const auto& texts = i18n::t().orders;
    return order.bracket ? texts.workingBracket() : texts.working();
}

OrdersBuild ordersBuild(const OrdersInput& input) {
    OrdersBuild out;
    if (input.account == nullptr) {
        return out;
    }
    const auto& fmt = i18n::Fmt::current();
    const chart::ChartTheme& chart = *input.theme.chart;
    // The filtered list feeds both the exit check and the rows. Positions on other symbols are
    // skipped below, so none is checked against a list that lacks its orders.
    std::vector<broker::WorkingOrder> orders;
    for (const auto& order : input.account->orders) {
        if (!input.symbol || order.symbol == *input.symbol) {
            orders.push_back(order);
        }
    }
    QSet<QString> extra;
    for (const auto& position : input.account->positions) {
        // A flat position has nothing to exit, so it raises no warning.
        if (position.qty == 0.0 || (input.symbol && position.symbol != *input.symbol)) {
            continue;
        }
        // Short positions have a negative quantity; a short of 2 is compared as 2.
        const double held = std::abs(position.qty);
        const broker::PositionExits exits = broker::exitsOf(position, orders);
        // Stops and targets are measured separately against the position. Holding 2 with stops for
        // 2 and targets for 2 gives no warning, while stops for 3 give one for the stops alone.
        if (exits.stopQty > held + kEpsilon) {
            out.warnings.push_back(
                excessExitsMessage(exits.stopCount, exits.stopQty, true, position.symbol, held));
        }
        if (exits.targetQty > held + kEpsilon) {
            out.warnings.push_back(excessExitsMessage(exits.targetCount, exits.targetQty, false,
                                                      position.symbol, held));
        }
        // Ids are collected over all checked positions first, so the row loop can mark an extra
        // exit by lookup, whatever the sort order.
        for (const auto& order : exits.excessStops) {
            extra.insert(order.id);
        }
        for (const auto& order : exits.excessTargets) {
            extra.insert(order.id);
        }
    }
    // Sorting comes before the loop so that the rows and the cancellable orders come out in the
    // same order.
    const std::vector<broker::WorkingOrder> sorted = sortRows(orders, input.sort, orderSortKey);
    const QColor soft = argb(chart.textSoft.value_or(chart.text));
    out.rows.reserve(sorted.size());
    for (const auto& order : sorted) {
        const bool managed = orderManaged(order, input.marks);
        // Whatever can change a row has to be among these inputs. They are what the cache
        // compares, so a value read from elsewhere could change and leave an old row on show.
        const OrderRowInputs row{.order = order,
                                 .decimals = input.decimalsOf(order.symbol),
                                 .managed = managed,
                                 .bot = input.marks.placed(order.id),
                                 .extra = extra.contains(order.id),
                                 .up = argb(chart.up),
                                 .down = argb(chart.down),
                                 .soft = soft,
                                 .text = argb(input.theme.textPrimary()),
                                 .fmt = &fmt,
                                 .texts = &i18n::t()};
        out.rows.push_back(input.cache != nullptr
                               ? input.cache->get(order.id, row, [&] { return orderRowOf(row); })
                               : orderRowOf(row));
        // Each listed order lands on one side, so kept plus the cancellable count equals the
        // number of rows: 5 orders with 2 managed give 2 kept and 3 cancellable.
        if (managed) {
            ++out.kept;
        } else {
            out.cancellable.push_back(order);
        }
    }
    if (input.cache != nullptr) {
        // Runs once after the loop, when each listed order has been looked up in this build; any
        // earlier, orders still to come would not have been.
        input.cache->sweep();
    }
    return out;
}

OrderRowView orderRowOf(const OrderRowInputs& in) {
    const auto& texts = i18n::t();
    const auto& fmt = in.fmt != nullptr ? *in.fmt : i18n::Fmt::current();
    const broker::WorkingOrder& order = in.order;
    const bool buy = order.side == broker::OrderSide::buy;
    // Formatted once, so the price cell and the cancel tooltip show the same text.
    const QString price = fmt.number(order.price, in.decimals);
    // An extra exit takes over the status cell: its label replaces the working or bracket one, and
    // the color, weight and tip change with it. For other orders the tip stays empty, which the
    // model turns into no tooltip.
    return OrderRowView{
        .id = order.id,
        .symbol = order.symbol,
        .side = buy ? texts.orders.buy() : texts.orders.sell(),
        .sideColor = buy ? in.up : in.down,
        .bot = in.bot,
        .type = typeLabel(order.type),
        .qty = fmt.number(order.qty, 0),
        .price = price,
        .status = in.extra ? texts.orders.workingExtra() : orderStatusLabel(order),
        .statusColor = in.extra ? argb(kOrdersWarningColor) : in.soft,
        .statusStrong = in.extra,
        .statusTip = in.extra ? extraExitWarning(order) : QString(),
        .managed = in.managed,
        .cancelTip = in.managed ? texts.strategyTrading.managedTip()
                                : texts.orders.cancelOrderTooltip({.price = price,
                                                                   .symbol = fmt.ltr(order.symbol),
                                                                   .type = typeInline(order.type)}),
        .textColor = in.text,
        .softColor = in.soft,
    };
}

// The title counts only the orders that will be cancelled; the body has a line per symbol, and a
// last line for the orders that stay if there are any.
CancelAllTexts cancelAllTexts(const std::vector<broker::WorkingOrder>& cancellable, int kept) {
    const auto& texts = i18n::t();
    const auto& fmt = i18n::Fmt::current();
    const int count = static_cast<int>(cancellable.size());
    // A vector searched in turn keeps the symbols in the order they first appear, which is the
    // order of the table. Orders on A, B, A give A with 2, then B with 1.
    std::vector<std::pair<QString, int>> perSymbol;
    for (const auto& order : cancellable) {
        auto it = std::find_if(perSymbol.begin(), perSymbol.end(),
                               [&](const auto& entry) { return entry.first == order.symbol; });
        if (it == perSymbol.end()) {
            perSymbol.emplace_back(order.symbol, 1);
        } else {
            ++it->second;
        }
    }
    QStringList lines;
    for (const auto& [symbol, n] : perSymbol) {
        lines << texts.orders.symbolCount({.count = fmt.number(n, 0), .symbol = fmt.ltr(symbol)});
    }
    if (kept > 0) {
        lines << texts.strategyTrading.botOrdersKept({.count = fmt.number(kept, 0), .n = kept});
    }
    return {.title = texts.orders.cancelAllTitle({.count = fmt.number(count, 0), .n = count}),
            .body = lines.join(QLatin1Char('\n'))};
}

// The entries must follow the order of OrdersColumn, since the panel matches them by position with
// its sortable flags. The flag is true for quantity, price and actions.
std::vector<std::pair<QString, bool>> ordersHeaders() {
    const auto& texts = i18n::t().orders;
    return {{texts.symbol(), false}, {texts.order(), false}, {texts.side(), false},
            {texts.type(), false},   {texts.qty(), true},    {texts.price(), true},
            {texts.status(), false}, {texts.actions(), true}};
}

}  // namespace pm::app::terminal
