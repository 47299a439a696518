#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/observable.h"

namespace pm::app::terminal::dock {

// What one leaf of the layout shows: a panel by id, with its title, icon and least extent.
struct DockItem {
    QString id;
    QString name;                  // the title on its tab or title bar
    std::optional<char32_t> icon;  // a glyph of the interface's icon font
    double minimalSize = 0;        // logical pixels along the axis of its split
    bool closable = false;
};

enum class DockKind { item, tabs, row, column };
enum class DockEdge { left, top, right, bottom };

// One node of the docking tree: a panel (item), a tab group of panels, or a row (side by side)
// or column (stacked) of other nodes. Children of rows and columns carry weights, their shares
// of the parent's extent along its axis, summing to 1; panels inside a tab group carry none.
// Every item gets a serial of its own when made, which views key their widgets by: a moved item
// keeps it, a new item with the same id gets another.
class DockNode {
  public:
    using Ptr = std::unique_ptr<DockNode>;

    static Ptr item(DockItem item, std::optional<double> weight = std::nullopt);
    static Ptr tabs(std::vector<Ptr> items, int selected = 0,
                    std::optional<double> weight = std::nullopt);
    static Ptr row(std::vector<Ptr> children, std::optional<double> weight = std::nullopt);
    static Ptr column(std::vector<Ptr> children, std::optional<double> weight = std::nullopt);

    DockKind kind() const { return kind_; }
    bool isItem() const { return kind_ == DockKind::item; }
    bool isTabs() const { return kind_ == DockKind::tabs; }
    bool isSplit() const { return kind_ == DockKind::row || kind_ == DockKind::column; }

    // Items only.
    const DockItem& item() const { return item_; }
    DockItem& item() { return item_; }
    const QString& id() const { return item_.id; }
    std::uint64_t serial() const { return serial_; }

    std::optional<double> weight() const { return weight_; }
    DockNode* parent() const { return parent_; }
    const std::vector<Ptr>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    DockNode* child(int index) const { return children_.at(static_cast<std::size_t>(index)).get(); }
    int indexOf(const DockNode* child) const;

    // Tab groups: the index of the tab shown.
    int selected() const { return selected_; }
    const DockNode* selectedItem() const;

    // Every item below (or this one), in order.
    std::vector<const DockNode*> items() const;
    // The least extent of this node along `axis` (row: width, column: height). A panel's or a
    // tab group's (its largest panel's) holds along the axis of the split it sits in; a split
    // along `axis` adds its children's, a split across it takes the largest.
    double minimalExtent(DockKind axis) const;

  private:
    friend class DockLayout;
    explicit DockNode(DockKind kind) : kind_(kind) {}
    static Ptr split(DockKind kind, std::vector<Ptr> children, std::optional<double> weight);
    void adopt(Ptr child, int index);
    Ptr release(int index);

    DockKind kind_;
    DockItem item_;
    std::uint64_t serial_ = 0;
    std::optional<double> weight_;
    int selected_ = 0;
    DockNode* parent_ = nullptr;
    std::vector<Ptr> children_;
};

// Makes an item of the layout from a panel id and an optional weight.
using DockItemFactory = std::function<DockNode::Ptr(const QString& id, std::optional<double>)>;

// The docking layout: one tree and the area shown maximised, if any. Every change keeps the
// tree sound: a row, column or tab group left with one child is replaced by that child, a split
// inside a split of the same axis gives its children to its parent, and the weights of every
// split are renormalised. Changes notify, except setSelected (the caller notifies). Main thread.
class DockLayout : public core::ChangeNotifier {
    Q_OBJECT

  public:
    explicit DockLayout(DockNode::Ptr root, QObject* parent = nullptr);
    ~DockLayout() override;

    const DockNode* root() const { return root_.get(); }
    DockNode* root() { return root_.get(); }
    // The item of that id anywhere in the tree, or null.
    DockNode* findItem(const QString& id) const;
    // The item with that serial, or null.
    DockNode* findSerial(std::uint64_t serial) const;
    // Whether the node is part of the tree now.
    bool contains(const DockNode* node) const;

    DockNode* maximised() const { return maximised_; }
    // Shows one item or tab group alone (a node outside the tree is ignored).
    void maximise(DockNode* area);
    // Leaves the maximised state.
    void restore();

    // Shows the tab at `index` of a tab group (clamped); no notification.
    void setSelected(DockNode* tabs, int index);
    void notify() { notifyListeners(); }

    // Replaces the whole tree; the old areas are discarded.
    void replaceRoot(DockNode::Ptr root);
    // Puts the item beside the whole layout, on its right.
    void addAtRightEdge(DockNode::Ptr item);
    // Puts the item into a tab group at `index` (clamped), keeping the shown tab.
    void addIntoGroup(DockNode* tabs, int index, DockNode::Ptr item);
    // Makes `target` (an item outside any tab group) a tab group with the item at `index` (0 or
    // 1), the target's tab still shown.
    void addOnto(DockNode* target, int index, DockNode::Ptr item);
    // Takes the item out of the tree; false when there is none or it is the last.
    bool remove(const QString& id);

    // The moves of a drag; each returns false and changes nothing when the move is not possible
    // (an unknown item, a target that is the item itself, or the item as the only one).
    // Beside an item or a tab group, on the given edge.
    bool moveToEdge(const QString& id, const DockNode* target, DockEdge edge);
    // Into a tab group at `index` (reordering when it is the item's own group), or onto a lone
    // item, which becomes a tab group; the moved tab is shown.
    bool moveInto(const QString& id, const DockNode* target, int index);

    // Sets the weights of a split's children (as a divider drag leaves them), renormalised;
    // no notification, since nothing moves that the view does not show already.
    void setWeights(DockNode* split, const std::vector<double>& weights);

  private:
    // Takes the item out and tidies the tree; the item is returned, the tree sound again.
    DockNode::Ptr detach(DockNode* item);
    void collapse(DockNode* node);
    void tidy();
    void changed();

    DockNode::Ptr root_;
    DockNode* maximised_ = nullptr;
};

// Shares summing to 1: missing weights take the mean of the given ones (or an equal share),
// non-positive or non-finite ones count as missing.
std::vector<double> normalisedWeights(const std::vector<std::optional<double>>& weights);

}  // namespace pm::app::terminal::dock
