#include "app/phone/leg_moves.h"

#include "app/phone/order_texts.h"
#include "app/terminal/symbol_desk.h"

namespace pm::app::phone {

namespace {

// The leg's kind while its symbol holds a position; none for the order path.
std::optional<chart::BracketKind> bracketPathOf(terminal::SymbolDesk& desk,
                                                const broker::WorkingOrder& order) {
    const std::optional<chart::BracketKind> kind = legKindOf(order);
    if (!kind || !desk.feed().positionFor(order.symbol)) {
        return std::nullopt;
    }
    return kind;
}

}  // namespace

QCoro::Task<void> moveWorkingOrder(terminal::SymbolDesk& desk, broker::WorkingOrder order,
                                   double price) {
    if (const auto kind = bracketPathOf(desk, order)) {
        co_await desk.moveBracket(order.symbol, *kind, price);
    } else {
        co_await desk.moveOrder(order.id, price);
    }
}

QCoro::Task<void> removeWorkingOrder(terminal::SymbolDesk& desk, broker::WorkingOrder order) {
    if (const auto kind = bracketPathOf(desk, order)) {
        co_await desk.removeBracket(order.symbol, *kind);
    } else {
        co_await desk.cancelOrder(order.id);
    }
}

}  // namespace pm::app::phone
