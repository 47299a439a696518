#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "broker/broker_records.h"

namespace pm::app::terminal {
class AccountFeed;
class DeskWindow;
}  // namespace pm::app::terminal

namespace pm::app::mac {

// What the menu bar enables, read from the floor, the key window and its desk. Compared whole:
// the menus change only when one of the six fields does.
struct MenuState {
    bool canCancel = false;
    bool canClose = false;
    bool hasDesk = false;
    bool keyIsMain = false;
    bool signedIn = false;
    std::optional<QString> symbol;

    friend bool operator==(const MenuState&, const MenuState&) = default;

    // `feed`: the floor services' account feed, none while signed out; `desk`: the key desk
    // window, none while the key window has no desk; `keyView`: the key view the host reported.
    static MenuState read(const terminal::AccountFeed* feed, const terminal::DeskWindow* desk,
                          std::optional<std::int64_t> keyView);
};

// The working orders of the symbol in the account's order; none without a feed or an account.
std::vector<broker::WorkingOrder> ordersOf(const terminal::AccountFeed* feed,
                                           const QString& symbol);

}  // namespace pm::app::mac
