#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "app/terminal/dock/dock_tree.h"

namespace pm::app::auth {
class Identity;
}

namespace pm::app::terminal {

// The panels of the trading workspace, by id.
namespace panel_ids {
inline const QString watchlist = QStringLiteral("watchlist");
inline const QString chart = QStringLiteral("chart");
inline const QString account = QStringLiteral("account");
inline const QString ticket = QStringLiteral("ticket");
inline const QString book = QStringLiteral("book");
inline const QString quote = QStringLiteral("quote");
inline const QString chat = QStringLiteral("chat");
inline const QString bot = QStringLiteral("bot");
}  // namespace panel_ids

// What the workspace shows a panel with: its tab title (in the current language), the glyph of
// its icon and its least extent along its split. An unknown id has none of them.
struct PanelEntry {
    QString title;
    std::optional<char32_t> icon;
    double minimalSize = 0;
};

// The eight panels in their table order.
const std::vector<QString>& workspacePanelIds();
PanelEntry panelEntryOf(const QString& id);

// Whether the bot panel belongs in the layout: the trader has strategies available, or else
// has a strategy.
bool botFlagOf(const auth::Identity& identity);

// The workspace's item for a panel: its id, title, icon and least extent, not closable.
dock::DockNode::Ptr workspaceItem(const QString& id, std::optional<double> weight);

// The default arrangement: the watchlist beside the chart above the account pane on the left;
// on the right the ticket, book and quote tabs (ticket shown) above chat and, with the bot flag,
// the bot.
dock::DockNode::Ptr defaultDock(const dock::DockItemFactory& item, bool botFlag);

// Adds the bot panel when the flag holds and it is missing (after the last tab of chat's group,
// onto a lone chat as its second tab, or at the right edge without chat), removes it when the
// flag does not hold; nothing otherwise.
void syncBotPanel(dock::DockLayout& layout, const dock::DockItemFactory& item, bool botFlag);

}  // namespace pm::app::terminal
