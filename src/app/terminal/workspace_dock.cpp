#include "app/terminal/workspace_dock.h"

#include <utility>

#include "app/auth/identity.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::terminal {

using dock::DockLayout;
using dock::DockNode;

const std::vector<QString>& workspacePanelIds() {
    static const std::vector<QString> ids = {
        panel_ids::watchlist, panel_ids::chart, panel_ids::account, panel_ids::ticket,
        panel_ids::book,      panel_ids::quote, panel_ids::chat,    panel_ids::bot};
    return ids;
}

PanelEntry panelEntryOf(const QString& id) {
    const auto& t = i18n::t();
    if (id == panel_ids::watchlist) {
        return {t.workspace.watchlist(), 57530, 180};
    }
    if (id == panel_ids::chart) {
        return {t.workspace.chart(), 58536, 320};
    }
    if (id == panel_ids::account) {
        return {t.workspace.account(), 57860, 150};
    }
    if (id == panel_ids::ticket) {
        return {t.workspace.ticket(), 57871, 260};
    }
    if (id == panel_ids::book) {
        return {t.workspace.book(), 57439, 240};
    }
    if (id == panel_ids::quote) {
        return {t.workspace.quote(), 57400, 240};
    }
    if (id == panel_ids::chat) {
        return {t.workspace.chat(), 58381, 160};
    }
    if (id == panel_ids::bot) {
        return {t.strategy.title(), 57787, 160};
    }
    return {};
}

bool botFlagOf(const auth::Identity& identity) {
    return identity.hasStrategyAccess();
}

DockNode::Ptr workspaceItem(const QString& id, std::optional<double> weight) {
    const PanelEntry panel = panelEntryOf(id);
    return DockNode::item({.id = id,
                           .name = panel.title,
                           .icon = panel.icon,
                           .minimalSize = panel.minimalSize,
                           .closable = false},
                          weight);
}

namespace {

template <typename... Nodes>
std::vector<DockNode::Ptr> nodes(Nodes&&... n) {
    std::vector<DockNode::Ptr> out;
    (out.push_back(std::forward<Nodes>(n)), ...);
    return out;
}

}  // namespace

DockNode::Ptr defaultDock(const dock::DockItemFactory& item, bool botFlag) {
    auto lowerRight = nodes(item(panel_ids::chat, std::nullopt));
    if (botFlag) {
        lowerRight.push_back(item(panel_ids::bot, std::nullopt));
    }
    auto left = DockNode::column(
        nodes(DockNode::row(nodes(item(panel_ids::watchlist, 0.26), item(panel_ids::chart, 0.74)),
                            0.72),
              item(panel_ids::account, 0.28)),
        0.78);
    auto right = DockNode::column(nodes(DockNode::tabs(nodes(item(panel_ids::ticket, std::nullopt),
                                                             item(panel_ids::book, std::nullopt),
                                                             item(panel_ids::quote, std::nullopt)),
                                                       0, 0.7),
                                        DockNode::tabs(std::move(lowerRight), 0, 0.3)),
                                  0.22);
    return DockNode::row(nodes(std::move(left), std::move(right)));
}

void syncBotPanel(DockLayout& layout, const dock::DockItemFactory& item, bool botFlag) {
    DockNode* bot = layout.findItem(panel_ids::bot);
    if (botFlag && bot == nullptr) {
        DockNode* chat = layout.findItem(panel_ids::chat);
        if (chat == nullptr) {
            layout.addAtRightEdge(item(panel_ids::bot, std::nullopt));
        } else if (chat->parent() != nullptr && chat->parent()->isTabs()) {
            DockNode* group = chat->parent();
            layout.addIntoGroup(group, group->childCount(), item(panel_ids::bot, std::nullopt));
        } else {
            layout.addOnto(chat, 1, item(panel_ids::bot, std::nullopt));
        }
    } else if (!botFlag && bot != nullptr) {
        layout.remove(panel_ids::bot);
    }
}

}  // namespace pm::app::terminal
