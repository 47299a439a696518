/*
 * Checks the workspace's default panel tree, the table of panels and the bot panel's comings and
 * goings. Trees are flattened by shapeOf into one line of text, so a single string comparison
 * covers nesting, order, weights and the selected tab. The default tree and the sync step get the
 * same item factory, so a panel added later is built like those there from the start. The sync
 * tests wrap a tree in a layout, change it in place and read the shape back from the layout's
 * root.
 */
#include "app/terminal/workspace_dock.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <vector>

namespace pm::app::terminal {
namespace {

using dock::DockKind;
using dock::DockLayout;
using dock::DockNode;

// The tree in one line with weights: row(col(row(watchlist 0.26,...) 0.72,...) 0.78,...).
QString shapeOf(const DockNode& node) {
    // The weight carries its own leading space, so a node without one, such as the root, adds
    // nothing to the text. Four significant digits keep 0.72 from printing with rounding noise.
    const QString weight = node.weight() ? u' ' + QString::number(*node.weight(), 'g', 4) : "";
    if (node.isItem()) {
        return node.id() + weight;
    }
    QStringList parts;
    for (int i = 0; i < node.childCount(); ++i) {
        // Only a tab group stars its selected child; children of rows and columns are written
        // plain. With chat at index 0 selected, chat and bot come out as "chat* bot".
        parts << shapeOf(*node.child(i)) + (node.isTabs() && i == node.selected() ? "*" : "");
    }
    if (node.isTabs()) {
        return "tabs[" + parts.join(' ') + "]" + weight;
    }
    return (node.kind() == DockKind::row ? "row(" : "col(") + parts.join(',') + ")" + weight;
}

const dock::DockItemFactory kItem = workspaceItem;

TEST(WorkspaceDockTest, TheDefaultArrangementWithAndWithoutTheBot) {
    EXPECT_EQ(shapeOf(*defaultDock(kItem, false)),
              "row(col(row(watchlist 0.26,chart 0.74) 0.72,account 0.28) 0.78,"
              "col(tabs[ticket* book quote] 0.7,tabs[chat*] 0.3) 0.22)");
    EXPECT_EQ(shapeOf(*defaultDock(kItem, true)),
              "row(col(row(watchlist 0.26,chart 0.74) 0.72,account 0.28) 0.78,"
              "col(tabs[ticket* book quote] 0.7,tabs[chat* bot] 0.3) 0.22)");
    // A layout over it keeps the arrangement as given.
    DockLayout layout(defaultDock(kItem, true));
    EXPECT_EQ(shapeOf(*layout.root()), shapeOf(*defaultDock(kItem, true)));
}

TEST(WorkspaceDockTest, ThePanelTable) {
    struct Row {
        QString id;
        QString title;
        std::optional<char32_t> icon;
        double minimal;
    };
    // The last row is an id the table lacks: it yields an empty title, no icon and a minimal size
    // of 0, and an item can still be built from it.
    const std::vector<Row> rows = {
        {"watchlist", "Watchlist", 57530, 180}, {"chart", "Chart", 58536, 320},
        {"account", "Account", 57860, 150},     {"ticket", "Ticket", 57871, 260},
        {"book", "Book", 57439, 240},           {"quote", "Quote", 57400, 240},
        {"chat", "Chat", 58381, 160},           {"bot", "Bot", 57787, 160},
        {"elsewhere", "", std::nullopt, 0},
    };
    QStringList ids;
    for (const auto& id : workspacePanelIds()) {
        ids << id;
    }
    // Joining the ids makes their order part of the check, not just their presence.
    EXPECT_EQ(ids.join(','), "watchlist,chart,account,ticket,book,quote,chat,bot");
    for (const auto& row : rows) {
        const PanelEntry panel = panelEntryOf(row.id);
        EXPECT_EQ(panel.title, row.title) << row.id.toStdString();
        EXPECT_EQ(panel.icon, row.icon) << row.id.toStdString();
        EXPECT_EQ(panel.minimalSize, row.minimal) << row.id.toStdString();
        const auto item = workspaceItem(row.id, 0.5);
        EXPECT_EQ(item->item().name, row.title);
        EXPECT_EQ(item->item().minimalSize, row.minimal);
        EXPECT_FALSE(item->item().closable);
        EXPECT_EQ(item->weight(), 0.5);
    }
}

TEST(WorkspaceDockTest, TheBotPanelFollowsTheFlag) {
    // The tree is held as a function, so each pass builds a fresh one for its layout to change and
    // no case sees another's edits.
    struct Case {
        const char* name;
        std::function<DockNode::Ptr()> tree;
        bool flag;
        QString shape;
    };
    auto item = [](const char* id, std::optional<double> w = std::nullopt) {
        return workspaceItem(id, w);
    };
    // The nodes are moved in one at a time because a vector made from a braced list copies its
    // elements.
    auto two = [](DockNode::Ptr a, DockNode::Ptr b) {
        std::vector<DockNode::Ptr> out;
        out.push_back(std::move(a));
        out.push_back(std::move(b));
        return out;
    };
    // Chat's surroundings decide where the bot goes: into chat's group, into a new group that
    // takes over a lone chat's weight (0.4 here), or, without chat, beside the old root, which is
    // wrapped in a row at 0.5 to 0.5. Removing the bot dissolves a group left with one tab:
    // "tabs[chat* bot] 0.3" becomes "chat 0.3", not the "tabs[chat*] 0.3" of the default tree.
    const std::vector<Case> cases = {
        {"added after the last tab of chat's group", [&] { return defaultDock(kItem, false); },
         true,
         "row(col(row(watchlist 0.26,chart 0.74) 0.72,account 0.28) 0.78,"
         "col(tabs[ticket* book quote] 0.7,tabs[chat* bot] 0.3) 0.22)"},
        {"added after chat's group's other tabs",
         [&] {
             // Quote, at index 1, is the selected tab; adding the bot must leave it selected.
             return DockNode::row(
                 two(item("chart", 0.6), DockNode::tabs(two(item("chat"), item("quote")), 1, 0.4)));
         },
         true, "row(chart 0.6,tabs[chat quote* bot] 0.4)"},
        {"onto a lone chat: the two become a group, bot second",
         [&] { return DockNode::row(two(item("chart", 0.6), item("chat", 0.4))); }, true,
         "row(chart 0.6,tabs[chat* bot] 0.4)"},
        {"at the right edge without chat",
         [&] { return DockNode::column(two(item("chart", 0.6), item("book", 0.4))); }, true,
         "row(col(chart 0.6,book 0.4) 0.5,bot 0.5)"},
        {"removed when the flag goes", [&] { return defaultDock(kItem, true); }, false,
         "row(col(row(watchlist 0.26,chart 0.74) 0.72,account 0.28) 0.78,"
         "col(tabs[ticket* book quote] 0.7,chat 0.3) 0.22)"},
        {"nothing with the flag and a bot", [&] { return defaultDock(kItem, true); }, true,
         "row(col(row(watchlist 0.26,chart 0.74) 0.72,account 0.28) 0.78,"
         "col(tabs[ticket* book quote] 0.7,tabs[chat* bot] 0.3) 0.22)"},
        {"nothing without the flag or a bot", [&] { return defaultDock(kItem, false); }, false,
         "row(col(row(watchlist 0.26,chart 0.74) 0.72,account 0.28) 0.78,"
         "col(tabs[ticket* book quote] 0.7,tabs[chat*] 0.3) 0.22)"},
    };
    for (const auto& c : cases) {
        DockLayout layout(c.tree());
        int told = 0;
        const auto listener = layout.addListener([&] { ++told; });
        // Taken before the sync, since the layout is changed in place.
        const QString before = shapeOf(*layout.root());
        syncBotPanel(layout, kItem, c.flag);
        EXPECT_EQ(shapeOf(*layout.root()), c.shape) << c.name;
        // Listeners hear of a sync exactly when it changes the shape. How often they are told for
        // one change is left open.
        EXPECT_EQ(told > 0, before != c.shape) << c.name;
    }
}

// Removal leaves chat alone at 0.3, so the return goes through the lone-chat case, which makes the
// group again with the same weight and chat still selected.
TEST(WorkspaceDockTest, TheBotComesBackAsChatsSecondTabAfterGoing) {
    DockLayout layout(defaultDock(kItem, true));
    syncBotPanel(layout, kItem, false);
    syncBotPanel(layout, kItem, true);
    EXPECT_EQ(shapeOf(*layout.root()),
              "row(col(row(watchlist 0.26,chart 0.74) 0.72,account 0.28) 0.78,"
              "col(tabs[ticket* book quote] 0.7,tabs[chat* bot] 0.3) 0.22)");
}

}  // namespace
}  // namespace pm::app::terminal
