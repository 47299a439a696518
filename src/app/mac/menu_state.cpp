#include "app/mac/menu_state.h"

#include "app/mac/view_registry.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"

namespace pm::app::mac {

MenuState MenuState::read(const terminal::AccountFeed* feed, const terminal::DeskWindow* desk,
                          std::optional<std::int64_t> keyView) {
    MenuState state;
    state.symbol = desk ? desk->desk().activeSymbol.value() : std::nullopt;
    state.signedIn = feed != nullptr;
    state.keyIsMain = keyView.value_or(ViewRegistry::kMainViewId) == ViewRegistry::kMainViewId;
    state.hasDesk = desk != nullptr;
    if (state.symbol && feed) {
        const std::optional<broker::Position> position = feed->positionFor(*state.symbol);
        state.canClose = position && position->qty != 0.0 && !feed->isClosing(*state.symbol);
    }
    state.canCancel = state.symbol && !ordersOf(feed, *state.symbol).empty();
    return state;
}

std::vector<broker::WorkingOrder> ordersOf(const terminal::AccountFeed* feed,
                                           const QString& symbol) {
    std::vector<broker::WorkingOrder> orders;
    const auto account = feed ? feed->account.value() : nullptr;
    if (!account) {
        return orders;
    }
    for (const broker::WorkingOrder& order : account->orders) {
        if (order.symbol == symbol) {
            orders.push_back(order);
        }
    }
    return orders;
}

}  // namespace pm::app::mac
