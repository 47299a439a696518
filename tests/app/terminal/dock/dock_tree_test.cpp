/*
 * Checks that edits to a dock tree of rows, columns, tab groups and items leave it well formed.
 * Most tests build a fresh sample tree, edit it through DockLayout and compare a one-line text of
 * the result. After an edit case, expectSound walks the tree for rules the shape does not show,
 * such as parent links and weight sums. Weights, maximising, serials and minimal sizes have tests
 * of their own. Edits restructure the tree, so nodes are mostly looked up by id right before use.
 */
#include "app/terminal/dock/dock_tree.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <functional>
#include <vector>

namespace pm::app::terminal::dock {
namespace {

// The weight is the share of the parent split. Left out, it is filled in when the item joins a
// split, and tabs go without one.
DockNode::Ptr item(const QString& id, std::optional<double> weight = std::nullopt,
                   double minimal = 0) {
    return DockNode::item({.id = id, .name = id.toUpper(), .minimalSize = minimal}, weight);
}

// Builds the child list by pushing each node in argument order. A braced initializer would copy
// its elements, whereas forwarding moves the temporaries passed in.
template <typename... Nodes>
std::vector<DockNode::Ptr> list(Nodes&&... n) {
    std::vector<DockNode::Ptr> out;
    (out.push_back(std::forward<Nodes>(n)), ...);
    return out;
}

// The tree in one line: row(a 0.5, tabs[b* c] 0.5); a star marks the shown tab.
QString shapeOf(const DockNode& node, bool withWeight = false) {
    auto weight = [&] {
        // Tabs have no weight, so nothing is printed for them even when weights are asked for.
        if (!withWeight || !node.weight()) {
            return QString();
        }
        // Four significant digits keep the expected texts short: a share of 0.8 / 1.5 prints as
        // 0.5333.
        return u' ' + QString::number(*node.weight(), 'g', 4);
    };
    if (node.isItem()) {
        return node.id() + weight();
    }
    QStringList parts;
    for (int i = 0; i < node.childCount(); ++i) {
        QString part = shapeOf(*node.child(i), withWeight);
        // The star goes by index, so a selection that points at the wrong tab after an insert or
        // removal shows up as a changed text.
        if (node.isTabs() && i == node.selected()) {
            part += u'*';
        }
        parts << part;
    }
    const QString name = node.isTabs()                  ? QStringLiteral("tabs[")
                         : node.kind() == DockKind::row ? QStringLiteral("row(")
                                                        : QStringLiteral("col(");
    const QString close = node.isTabs() ? QStringLiteral("]") : QStringLiteral(")");
    return name + parts.join(node.isTabs() ? u' ' : u',') + close + weight();
}

QString shapeOf(const DockLayout& layout, bool withWeight = false) {
    return shapeOf(*layout.root(), withWeight);
}

// Every split's weights sum to 1, every child knows its parent, tab items carry no weight, and
// no split holds a single child or a child split of its own axis.
void expectSound(const DockNode& node, const QString& context) {
    // An item has no children to check; its own parent link and weight were checked by the
    // caller's loop.
    if (node.isItem()) {
        return;
    }
    double sum = 0;
    for (int i = 0; i < node.childCount(); ++i) {
        const DockNode* child = node.child(i);
        EXPECT_EQ(child->parent(), &node) << context.toStdString();
        if (node.isSplit()) {
            // An assertion that leaves the function, because the next line reads the weight. It
            // ends the walk of this node only; callers further up go on.
            ASSERT_TRUE(child->weight().has_value()) << context.toStdString();
            sum += *child->weight();
            // Holds for items too, whose kind differs from that of a split. A row directly inside
            // a row should have been merged into it.
            EXPECT_NE(child->kind(), node.kind()) << "nested same axis: " << context.toStdString();
        } else {
            EXPECT_TRUE(child->isItem());
            EXPECT_FALSE(child->weight().has_value()) << context.toStdString();
        }
        expectSound(*child, context);
    }
    if (node.isSplit()) {
        // A split needs two children, but a tab group may hold one, as the group around "g" does
        // in the sample.
        EXPECT_GE(node.childCount(), 2) << context.toStdString();
        EXPECT_NEAR(sum, 1.0, 1e-9) << context.toStdString();
    } else {
        EXPECT_GE(node.selected(), 0);
        // Together with the check above, this also rules out an empty group, since no index is
        // both at least 0 and below 0.
        EXPECT_LT(node.selected(), node.childCount());
    }
}

QStringList idsOf(const DockLayout& layout) {
    QStringList ids;
    for (const DockNode* node : layout.root()->items()) {
        ids << node->id();
    }
    // Sorted, so that two trees compare equal when they hold the same ids in different places.
    // Repeats are kept, so an item that ended up in the tree twice is noticed.
    ids.sort();
    return ids;
}

// row(col(row(a 0.25, b 0.75) 0.6, c 0.4) 0.8, col(tabs[d e f] 0.7, tabs[g] 0.3) 0.2)
DockNode::Ptr sample() {
    return DockNode::row(list(
        DockNode::column(
            list(DockNode::row(list(item("a", 0.25), item("b", 0.75)), 0.6), item("c", 0.4)), 0.8),
        DockNode::column(list(DockNode::tabs(list(item("d"), item("e"), item("f")), 0, 0.7),
                              DockNode::tabs(list(item("g")), 0, 0.3)),
                         0.2)));
}

TEST(DockTreeTest, FindsItemsParentsGroupsAndIndexes) {
    DockLayout layout(sample());
    EXPECT_EQ(shapeOf(layout), "row(col(row(a,b),c),col(tabs[d* e f],tabs[g*]))");
    DockNode* e = layout.findItem("e");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(layout.findItem("zz"), nullptr);
    ASSERT_TRUE(e->parent()->isTabs());
    EXPECT_EQ(e->parent()->indexOf(e), 1);
    EXPECT_EQ(layout.findSerial(e->serial()), e);
    EXPECT_FALSE(layout.findItem("a")->parent()->isTabs());
    // The sample's items are made with a minimal size of 0, so the sum is 0 too.
    EXPECT_EQ(layout.root()->minimalExtent(DockKind::row), 0);

    int told = 0;
    const auto listener = layout.addListener([&] { ++told; });
    layout.setSelected(e->parent(), 2);
    EXPECT_EQ(told, 0) << "selecting leaves the notification to the caller";
    EXPECT_EQ(e->parent()->selectedItem()->id(), "f");
    // The group has three tabs, so 9 is cut back to the last index, 2.
    layout.setSelected(e->parent(), 9);
    EXPECT_EQ(e->parent()->selected(), 2) << "clamped";
    layout.notify();
    EXPECT_EQ(told, 1);
}

TEST(DockTreeTest, EveryOperationKeepsTheTreeSound) {
    struct Case {
        const char* name;
        std::function<void(DockLayout&)> act;
        QString shape;
    };
    // In tab moves the index counts positions before the item is taken out: moving "d" to 3 in [d
    // e f] puts it last. A move also shows the moved tab, while adding a tab keeps the one shown.
    // Taking "g" out of its group empties that group, which goes away; the column is then left
    // with one child and collapses as well.
    const std::vector<Case> cases = {
        {"add at the right edge of a row root", [](DockLayout& l) { l.addAtRightEdge(item("x")); },
         "row(col(row(a,b),c),col(tabs[d* e f],tabs[g*]),x)"},
        {"add into a group at an index keeps the shown tab",
         [](DockLayout& l) { l.addIntoGroup(l.findItem("d")->parent(), 0, item("x")); },
         "row(col(row(a,b),c),col(tabs[x d* e f],tabs[g*]))"},
        {"add into a group past its end goes last",
         [](DockLayout& l) { l.addIntoGroup(l.findItem("g")->parent(), 7, item("x")); },
         "row(col(row(a,b),c),col(tabs[d* e f],tabs[g* x]))"},
        {"add onto a lone item at index 1",
         [](DockLayout& l) { l.addOnto(l.findItem("c"), 1, item("x")); },
         "row(col(row(a,b),tabs[c* x]),col(tabs[d* e f],tabs[g*]))"},
        {"remove a tab", [](DockLayout& l) { l.remove("e"); },
         "row(col(row(a,b),c),col(tabs[d* f],tabs[g*]))"},
        {"a group left with one tab becomes its item",
         [](DockLayout& l) {
             // Two removals, because the collapse needs a group of three to shrink to one: [d e f]
             // becomes [d f], then the plain item "d".
             l.remove("e");
             l.remove("f");
         },
         "row(col(row(a,b),c),col(d,tabs[g*]))"},
        {"a split left with one child collapses into its parent",
         [](DockLayout& l) { l.remove("a"); }, "row(col(b,c),col(tabs[d* e f],tabs[g*]))"},
        {"a column left with one row gives the row's children to the root row",
         [](DockLayout& l) { l.remove("c"); }, "row(a,b,col(tabs[d* e f],tabs[g*]))"},
        {"move onto the right edge of an item in a row",
         [](DockLayout& l) { l.moveToEdge("g", l.findItem("a"), DockEdge::right); },
         "row(col(row(a,g,b),c),tabs[d* e f])"},
        {"move onto the top edge of an item in a row makes a column there",
         [](DockLayout& l) { l.moveToEdge("e", l.findItem("b"), DockEdge::top); },
         "row(col(row(a,col(e,b)),c),col(tabs[d* f],tabs[g*]))"},
        {"move onto the left edge of a group",
         [](DockLayout& l) { l.moveToEdge("a", l.findItem("d")->parent(), DockEdge::left); },
         "row(col(b,c),col(row(a,tabs[d* e f]),tabs[g*]))"},
        {"a tab dragged to its own group's edge",
         [](DockLayout& l) { l.moveToEdge("f", l.findItem("f")->parent(), DockEdge::bottom); },
         "row(col(row(a,b),c),col(tabs[d* e],f,tabs[g*]))"},
        {"move into another group at an index shows it",
         [](DockLayout& l) { l.moveInto("a", l.findItem("d")->parent(), 1); },
         "row(col(b,c),col(tabs[d a* e f],tabs[g*]))"},
        {"move onto a lone item makes a group",
         [](DockLayout& l) { l.moveInto("g", l.findItem("c"), 0); },
         "row(col(row(a,b),tabs[g* c]),tabs[d* e f])"},
        {"reorder tabs forward",
         [](DockLayout& l) { l.moveInto("d", l.findItem("d")->parent(), 3); },
         "row(col(row(a,b),c),col(tabs[e f d*],tabs[g*]))"},
        {"reorder tabs backward",
         [](DockLayout& l) { l.moveInto("f", l.findItem("f")->parent(), 0); },
         "row(col(row(a,b),c),col(tabs[f* d e],tabs[g*]))"},
        {"an item moved beside itself does nothing",
         [](DockLayout& l) { EXPECT_FALSE(l.moveToEdge("a", l.findItem("a"), DockEdge::left)); },
         "row(col(row(a,b),c),col(tabs[d* e f],tabs[g*]))"},
        {"the only tab of a group moved to its own group's edge does nothing",
         [](DockLayout& l) {
             // Pulling out the lone tab would leave no group to be placed beside, so the move is
             // refused and the tree stays as it was.
             EXPECT_FALSE(l.moveToEdge("g", l.findItem("g")->parent(), DockEdge::left));
         },
         "row(col(row(a,b),c),col(tabs[d* e f],tabs[g*]))"},
        {"removing an unknown id does nothing", [](DockLayout& l) { EXPECT_FALSE(l.remove("zz")); },
         "row(col(row(a,b),c),col(tabs[d* e f],tabs[g*]))"},
        {"replace the root",
         [](DockLayout& l) { l.replaceRoot(DockNode::column(list(item("p"), item("q")))); },
         "col(p,q)"},
    };
    for (const auto& c : cases) {
        // A new layout for each case, so that no case depends on the edits of an earlier one.
        DockLayout layout(sample());
        const QStringList before = idsOf(layout);
        c.act(layout);
        EXPECT_EQ(shapeOf(layout), c.shape) << c.name;
        expectSound(*layout.root(), c.name);
        // The start of the case name decides whether the ids are compared, so renaming a case can
        // switch this check off. Adding, removing and replacing change the set of ids and are left
        // out.
        if (QString(c.name).startsWith("move") || QString(c.name).startsWith("reorder") ||
            QString(c.name).startsWith("a tab") || QString(c.name).startsWith("an item")) {
            EXPECT_EQ(idsOf(layout), before) << "every id once: " << c.name;
        }
    }
}

TEST(DockTreeTest, WeightsAreRenormalisedAndSharesKept) {
    struct Case {
        const char* name;
        std::function<void(DockLayout&)> act;
        QString weights;
    };
    // An edge drop splits the target's share: 0.75 of "b" becomes 0.375 for it and 0.375 for "g".
    // An item without a weight counts as the mean of the others. For "x" beside 0.8 and 0.2 that
    // is 0.5, and dividing by the new sum of 1.5 gives 0.5333, 0.1333 and 0.3333.
    const std::vector<Case> cases = {
        {"as built", [](DockLayout&) {},
         "row(col(row(a 0.25,b 0.75) 0.6,c 0.4) 0.8,col(tabs[d* e f] 0.7,tabs[g*] 0.3) 0.2)"},
        {"removing a child shares its weight out", [](DockLayout& l) { l.remove("c"); },
         // The column's row gives its children to the root: 0.25 and 0.75 of 0.8.
         "row(a 0.2,b 0.6,col(tabs[d* e f] 0.7,tabs[g*] 0.3) 0.2)"},
        {"a collapsed group passes its weight to its item", [](DockLayout& l) { l.remove("g"); },
         "row(col(row(a 0.25,b 0.75) 0.6,c 0.4) 0.8,tabs[d* e f] 0.2)"},
        {"an edge drop halves the target's share",
         [](DockLayout& l) { l.moveToEdge("g", l.findItem("b"), DockEdge::right); },
         "row(col(row(a 0.25,b 0.375,g 0.375) 0.6,c 0.4) 0.8,tabs[d* e f] 0.2)"},
        {"an item added at the edge without weight takes a mean share",
         [](DockLayout& l) { l.addAtRightEdge(item("x")); },
         "row(col(row(a 0.25,b 0.75) 0.6,c 0.4) 0.5333,col(tabs[d* e f] 0.7,tabs[g*] 0.3) 0.1333,"
         "x 0.3333)"},
        {"divider weights are normalised",
         [](DockLayout& l) {
             // Weights may come in any scale: 3 and 1 are divided by their sum of 4.
             l.setWeights(l.root(), {3, 1});
         },
         "row(col(row(a 0.25,b 0.75) 0.6,c 0.4) 0.75,col(tabs[d* e f] 0.7,tabs[g*] 0.3) 0.25)"},
    };
    for (const auto& c : cases) {
        DockLayout layout(sample());
        c.act(layout);
        EXPECT_EQ(shapeOf(layout, true), c.weights) << c.name;
        expectSound(*layout.root(), c.name);
    }

    // The missing weight takes the mean of 2 and 6, which is 4, and the sum of 12 then gives 1/6,
    // 1/3 and 1/2.
    EXPECT_EQ(normalisedWeights({2.0, std::nullopt, 6.0}),
              (std::vector<double>{1.0 / 6, 1.0 / 3, 0.5}));
    EXPECT_EQ(normalisedWeights({std::nullopt, std::nullopt}), (std::vector<double>{0.5, 0.5}));
    // A negative weight and NaN count as missing. With no usable weight left, the children share
    // equally.
    EXPECT_EQ(normalisedWeights({-1.0, NAN}), (std::vector<double>{0.5, 0.5}));
}

TEST(DockTreeTest, MaximiseAndRestore) {
    DockLayout layout(sample());
    int told = 0;
    const auto listener = layout.addListener([&] { ++told; });
    DockNode* b = layout.findItem("b");
    layout.maximise(b);
    EXPECT_EQ(layout.maximised(), b);
    // Unlike selecting a tab, maximising and restoring notify the listeners by themselves.
    EXPECT_EQ(told, 1);
    layout.restore();
    EXPECT_EQ(layout.maximised(), nullptr);
    EXPECT_EQ(told, 2);
    layout.restore();
    EXPECT_EQ(told, 2) << "nothing to restore";

    // A maximised group that collapses leaves its item maximised; a removed area ends it.
    DockNode* group = layout.findItem("d")->parent();
    layout.maximise(group);
    layout.remove("d");
    layout.remove("e");
    // The group node is gone by now, so the pointer taken above must not be used; the item is
    // looked up again and has inherited the maximised state.
    EXPECT_EQ(layout.maximised(), layout.findItem("f"));
    layout.remove("f");
    EXPECT_EQ(layout.maximised(), nullptr);

    layout.maximise(layout.root());
    EXPECT_EQ(layout.maximised(), nullptr) << "a split is no area";
    layout.maximise(layout.findItem("a"));
    layout.replaceRoot(sample());
    EXPECT_EQ(layout.maximised(), nullptr) << "a new tree starts restored";
}

TEST(DockTreeTest, MovedItemsKeepTheirSerialsAndNewOnesGetOthers) {
    DockLayout layout(sample());
    // The serial tells nodes apart where the id cannot: it survives moves, but a new tree with the
    // same ids gets other serials.
    const auto serial = layout.findItem("a")->serial();
    layout.moveInto("a", layout.findItem("g")->parent(), 0);
    // The first move turned "a" into a tab; this one takes it out again and places it below "c",
    // so the serial is tested through both kinds of move.
    layout.moveToEdge("a", layout.findItem("c"), DockEdge::bottom);
    EXPECT_EQ(layout.findItem("a")->serial(), serial);
    layout.replaceRoot(sample());
    EXPECT_NE(layout.findItem("a")->serial(), serial);
}

TEST(DockTreeTest, MinimalExtentAddsAlongTheAxisAndTakesTheLargestAcross) {
    DockLayout layout(DockNode::row(list(
        item("a", 0.5, 180), DockNode::column(list(item("b", 0.5, 100), item("c", 0.5, 150)), 0.5),
        DockNode::tabs(list(item("d", {}, 260), item("e", {}, 240))))));
    // Along the row: a, nothing of the column's panels (theirs hold vertically), the group's
    // largest panel. Down the column: only the column's two panels.
    EXPECT_EQ(layout.root()->minimalExtent(DockKind::row), 180 + 260);
    // 250 in all. The 180 of "a" is left out, because a panel's size counts along the axis of the
    // split that holds it, here a row.
    EXPECT_EQ(layout.root()->minimalExtent(DockKind::column), 100 + 150);
    EXPECT_EQ(layout.findItem("d")->parent()->minimalExtent(DockKind::row), 260);
}

}  // namespace
}  // namespace pm::app::terminal::dock
