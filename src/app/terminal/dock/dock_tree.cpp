#include "app/terminal/dock/dock_tree.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace pm::app::terminal::dock {

namespace {

std::uint64_t nextSerial() {
    static std::uint64_t serial = 0;
    return ++serial;
}

bool usableWeight(std::optional<double> weight) {
    return weight && std::isfinite(*weight) && *weight > 0;
}

DockKind splitKindOf(DockEdge edge) {
    return edge == DockEdge::left || edge == DockEdge::right ? DockKind::row : DockKind::column;
}

bool edgeLeads(DockEdge edge) {
    return edge == DockEdge::left || edge == DockEdge::top;
}

}  // namespace

std::vector<double> normalisedWeights(const std::vector<std::optional<double>>& weights) {
    std::vector<double> out(weights.size(), 0.0);
    if (weights.empty()) {
        return out;
    }
    double given = 0;
    int count = 0;
    for (const auto& w : weights) {
        if (usableWeight(w)) {
            given += *w;
            ++count;
        }
    }
    const double fill = count > 0 ? given / count : 1.0;
    double total = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        out[i] = usableWeight(weights[i]) ? *weights[i] : fill;
        total += out[i];
    }
    for (auto& w : out) {
        w /= total;
    }
    return out;
}

// --- Nodes ---------------------------------------------------------------------------------------

DockNode::Ptr DockNode::item(DockItem item, std::optional<double> weight) {
    Ptr node(new DockNode(DockKind::item));
    node->item_ = std::move(item);
    node->serial_ = nextSerial();
    node->weight_ = weight;
    return node;
}

DockNode::Ptr DockNode::tabs(std::vector<Ptr> items, int selected, std::optional<double> weight) {
    if (items.empty()) {
        throw std::invalid_argument("a tab group needs at least one item");
    }
    Ptr node(new DockNode(DockKind::tabs));
    node->weight_ = weight;
    for (auto& child : items) {
        if (!child || !child->isItem()) {
            throw std::invalid_argument("a tab group holds items only");
        }
        child->weight_.reset();
        node->adopt(std::move(child), node->childCount());
    }
    node->selected_ = std::clamp(selected, 0, node->childCount() - 1);
    return node;
}

DockNode::Ptr DockNode::split(DockKind kind, std::vector<Ptr> children,
                              std::optional<double> weight) {
    if (children.empty()) {
        throw std::invalid_argument("a row or column needs at least one child");
    }
    Ptr node(new DockNode(kind));
    node->weight_ = weight;
    for (auto& child : children) {
        if (!child) {
            throw std::invalid_argument("a missing child");
        }
        node->adopt(std::move(child), node->childCount());
    }
    return node;
}

DockNode::Ptr DockNode::row(std::vector<Ptr> children, std::optional<double> weight) {
    return split(DockKind::row, std::move(children), weight);
}

DockNode::Ptr DockNode::column(std::vector<Ptr> children, std::optional<double> weight) {
    return split(DockKind::column, std::move(children), weight);
}

int DockNode::indexOf(const DockNode* child) const {
    for (int i = 0; i < childCount(); ++i) {
        if (children_[static_cast<std::size_t>(i)].get() == child) {
            return i;
        }
    }
    return -1;
}

const DockNode* DockNode::selectedItem() const {
    return isTabs() && !children_.empty() ? child(selected_) : nullptr;
}

std::vector<const DockNode*> DockNode::items() const {
    if (isItem()) {
        return {this};
    }
    std::vector<const DockNode*> out;
    for (const auto& child : children_) {
        const auto below = child->items();
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

double DockNode::minimalExtent(DockKind axis) const {
    if (isSplit()) {
        double extent = 0;
        for (const auto& child : children_) {
            const double e = child->minimalExtent(axis);
            extent = kind_ == axis ? extent + e : std::max(extent, e);
        }
        return extent;
    }
    // An area's least extent holds along the axis of the split it sits in.
    if (parent_ != nullptr && parent_->kind() != axis) {
        return 0;
    }
    if (isItem()) {
        return item_.minimalSize;
    }
    double extent = 0;
    for (const auto& child : children_) {
        extent = std::max(extent, child->item_.minimalSize);
    }
    return extent;
}

void DockNode::adopt(Ptr child, int index) {
    child->parent_ = this;
    children_.insert(children_.begin() + std::clamp(index, 0, childCount()), std::move(child));
}

DockNode::Ptr DockNode::release(int index) {
    Ptr child = std::move(children_.at(static_cast<std::size_t>(index)));
    children_.erase(children_.begin() + index);
    child->parent_ = nullptr;
    if (isTabs()) {
        if (index < selected_ || selected_ >= childCount()) {
            selected_ = std::max(0, selected_ - 1);
        }
    }
    return child;
}

// --- Layout --------------------------------------------------------------------------------------

DockLayout::DockLayout(DockNode::Ptr root, QObject* parent)
    : core::ChangeNotifier(parent), root_(std::move(root)) {
    if (!root_) {
        throw std::invalid_argument("a layout needs a root");
    }
    root_->weight_.reset();
    tidy();
}

DockLayout::~DockLayout() = default;

DockNode* DockLayout::findItem(const QString& id) const {
    for (const DockNode* node : root_->items()) {
        if (node->id() == id) {
            return const_cast<DockNode*>(node);
        }
    }
    return nullptr;
}

DockNode* DockLayout::findSerial(std::uint64_t serial) const {
    for (const DockNode* node : root_->items()) {
        if (node->serial() == serial) {
            return const_cast<DockNode*>(node);
        }
    }
    return nullptr;
}

bool DockLayout::contains(const DockNode* node) const {
    if (node == nullptr) {
        return false;
    }
    while (node->parent() != nullptr) {
        node = node->parent();
    }
    return node == root_.get();
}

void DockLayout::maximise(DockNode* area) {
    if (!contains(area) || area->isSplit() || area == maximised_) {
        return;
    }
    maximised_ = area;
    changed();
}

void DockLayout::restore() {
    if (maximised_ == nullptr) {
        return;
    }
    maximised_ = nullptr;
    changed();
}

void DockLayout::setSelected(DockNode* tabs, int index) {
    if (tabs == nullptr || !tabs->isTabs() || !contains(tabs)) {
        return;
    }
    tabs->selected_ = std::clamp(index, 0, tabs->childCount() - 1);
}

void DockLayout::replaceRoot(DockNode::Ptr root) {
    if (!root) {
        throw std::invalid_argument("a layout needs a root");
    }
    root->weight_.reset();
    root_ = std::move(root);
    maximised_ = nullptr;
    tidy();
    changed();
}

void DockLayout::addAtRightEdge(DockNode::Ptr item) {
    if (!item) {
        return;
    }
    if (root_->kind() != DockKind::row) {
        std::vector<DockNode::Ptr> children;
        children.push_back(std::move(root_));
        root_ = DockNode::row(std::move(children));
    }
    root_->adopt(std::move(item), root_->childCount());
    tidy();
    changed();
}

void DockLayout::addIntoGroup(DockNode* tabs, int index, DockNode::Ptr item) {
    if (!item || !item->isItem() || tabs == nullptr || !tabs->isTabs() || !contains(tabs)) {
        return;
    }
    item->weight_.reset();
    const int at = std::clamp(index, 0, tabs->childCount());
    tabs->adopt(std::move(item), at);
    if (at <= tabs->selected_ && tabs->childCount() > 1) {
        ++tabs->selected_;
    }
    changed();
}

void DockLayout::addOnto(DockNode* target, int index, DockNode::Ptr item) {
    if (!item || !item->isItem() || target == nullptr || !target->isItem() || !contains(target)) {
        return;
    }
    DockNode* parent = target->parent();
    if (parent != nullptr && parent->isTabs()) {
        addIntoGroup(parent, parent->indexOf(target) + std::clamp(index, 0, 1), std::move(item));
        return;
    }
    const std::optional<double> weight = target->weight_;
    const int at = parent != nullptr ? parent->indexOf(target) : 0;
    DockNode::Ptr own = parent != nullptr ? parent->release(at) : std::move(root_);
    std::vector<DockNode::Ptr> pair;
    pair.push_back(std::move(own));
    pair.insert(pair.begin() + std::clamp(index, 0, 1), std::move(item));
    const int shown = index <= 0 ? 1 : 0;
    DockNode::Ptr group = DockNode::tabs(std::move(pair), shown, weight);
    if (parent != nullptr) {
        parent->adopt(std::move(group), at);
    } else {
        root_ = std::move(group);
    }
    tidy();
    changed();
}

bool DockLayout::remove(const QString& id) {
    DockNode* item = findItem(id);
    if (item == nullptr || root_->items().size() < 2) {
        return false;  // the layout keeps its last panel
    }
    detach(item);
    changed();
    return true;
}

DockNode::Ptr DockLayout::detach(DockNode* item) {
    DockNode* parent = item->parent();
    DockNode::Ptr own = parent->release(parent->indexOf(item));
    own->weight_.reset();
    if (maximised_ == item) {
        maximised_ = nullptr;
    }
    // A group or split left empty goes too; one left with a single child collapses.
    while (parent->childCount() == 0 && parent->parent() != nullptr) {
        DockNode* empty = parent;
        parent = empty->parent();
        if (maximised_ == empty) {
            maximised_ = nullptr;
        }
        parent->release(parent->indexOf(empty));
    }
    collapse(parent);
    tidy();
    return own;
}

void DockLayout::collapse(DockNode* node) {
    if (node->childCount() != 1) {
        return;
    }
    DockNode* parent = node->parent();
    DockNode::Ptr only = node->release(0);
    only->weight_ = node->weight_;
    if (maximised_ == node) {
        maximised_ = only.get();
    }
    if (parent == nullptr) {
        only->weight_.reset();
        root_ = std::move(only);
        return;
    }
    const int at = parent->indexOf(node);
    parent->release(at);  // `node` is gone from here on
    parent->adopt(std::move(only), at);
}

void DockLayout::tidy() {
    // Bottom-up: flatten splits inside splits of the same axis, collapse single children,
    // renormalise weights.
    std::function<void(DockNode*)> visit = [&](DockNode* node) {
        if (node->isItem()) {
            return;
        }
        for (int i = 0; i < node->childCount(); ++i) {
            visit(node->child(i));
        }
        if (!node->isSplit()) {
            return;
        }
        for (int i = 0; i < node->childCount(); ++i) {
            DockNode* child = node->child(i);
            if (child->kind() != node->kind()) {
                continue;
            }
            // The child's children take its place, their weights scaled by its share.
            const auto shares = normalisedWeights([&] {
                std::vector<std::optional<double>> w;
                for (const auto& c : node->children()) {
                    w.push_back(c->weight_);
                }
                return w;
            }());
            const double share = shares[static_cast<std::size_t>(i)];
            DockNode::Ptr inner = node->release(i);
            const auto innerShares = normalisedWeights([&] {
                std::vector<std::optional<double>> w;
                for (const auto& c : inner->children()) {
                    w.push_back(c->weight_);
                }
                return w;
            }());
            // Keep the others' shares as they were.
            for (int k = 0; k < node->childCount(); ++k) {
                node->child(k)->weight_ = shares[static_cast<std::size_t>(k < i ? k : k + 1)];
            }
            for (int k = 0; inner->childCount() > 0; ++k) {
                DockNode::Ptr grandchild = inner->release(0);
                grandchild->weight_ = innerShares[static_cast<std::size_t>(k)] * share;
                node->adopt(std::move(grandchild), i + k);
            }
            --i;  // look at the adopted ones again
        }
    };
    visit(root_.get());

    std::function<void(DockNode*)> collapseAll = [&](DockNode* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            collapseAll(node->child(i));
        }
        if (node->isSplit()) {
            collapse(node);
        }
    };
    collapseAll(root_.get());

    std::function<void(DockNode*)> renormalise = [&](DockNode* node) {
        if (node->isSplit()) {
            std::vector<std::optional<double>> w;
            for (const auto& c : node->children()) {
                w.push_back(c->weight_);
            }
            const auto shares = normalisedWeights(w);
            for (int i = 0; i < node->childCount(); ++i) {
                node->child(i)->weight_ = shares[static_cast<std::size_t>(i)];
            }
        } else if (node->isTabs()) {
            for (const auto& c : node->children()) {
                c->weight_.reset();
            }
            node->selected_ = std::clamp(node->selected_, 0, node->childCount() - 1);
        }
        for (int i = 0; i < node->childCount(); ++i) {
            renormalise(node->child(i));
        }
    };
    root_->weight_.reset();
    renormalise(root_.get());
    if (maximised_ != nullptr && !contains(maximised_)) {
        maximised_ = nullptr;
    }
}

void DockLayout::changed() {
    notifyListeners();
}

bool DockLayout::moveToEdge(const QString& id, const DockNode* target, DockEdge edge) {
    DockNode* item = findItem(id);
    if (item == nullptr || target == nullptr || target == item || !contains(target) ||
        target->isSplit() || item == root_.get()) {
        return false;
    }
    // The target is found again after the item leaves, by an item of its own.
    const DockNode* anchor = nullptr;
    for (const DockNode* candidate : target->items()) {
        if (candidate != item) {
            anchor = candidate;
            break;
        }
    }
    if (anchor == nullptr) {
        return false;  // the group holds only this item
    }
    DockNode::Ptr own = detach(item);
    // Beside the area the anchor shows in: its group, or itself when lone (also when the item
    // leaving took its group's second tab).
    DockNode* place = const_cast<DockNode*>(anchor);
    if (place->parent() != nullptr && place->parent()->isTabs()) {
        place = place->parent();
    }
    DockNode* parent = place->parent();
    const DockKind axis = splitKindOf(edge);
    if (parent != nullptr && parent->kind() == axis) {
        const int at = parent->indexOf(place);
        const double half = place->weight_.value_or(1.0) / 2;
        place->weight_ = half;
        own->weight_ = half;
        parent->adopt(std::move(own), edgeLeads(edge) ? at : at + 1);
    } else {
        const std::optional<double> weight = place->weight_;
        const int at = parent != nullptr ? parent->indexOf(place) : 0;
        DockNode::Ptr placed = parent != nullptr ? parent->release(at) : std::move(root_);
        placed->weight_ = 0.5;
        own->weight_ = 0.5;
        std::vector<DockNode::Ptr> pair;
        pair.push_back(std::move(placed));
        pair.insert(edgeLeads(edge) ? pair.begin() : pair.end(), std::move(own));
        DockNode::Ptr split = DockNode::split(axis, std::move(pair), weight);
        if (parent != nullptr) {
            parent->adopt(std::move(split), at);
        } else {
            root_ = std::move(split);
        }
    }
    tidy();
    changed();
    return true;
}

bool DockLayout::moveInto(const QString& id, const DockNode* target, int index) {
    DockNode* item = findItem(id);
    if (item == nullptr || target == nullptr || target == item || !contains(target) ||
        target->isSplit()) {
        return false;
    }
    DockNode* group = const_cast<DockNode*>(target);
    if (!group->isTabs()) {
        group = group->parent() != nullptr && group->parent()->isTabs() ? group->parent() : nullptr;
    }
    if (group != nullptr && item->parent() == group) {
        // A reorder inside its own group.
        const int from = group->indexOf(item);
        int to = std::clamp(index, 0, group->childCount());
        if (to > from) {
            --to;
        }
        DockNode::Ptr own = group->release(from);
        group->adopt(std::move(own), to);
        group->selected_ = to;
        changed();
        return true;
    }
    if (item == root_.get()) {
        return false;
    }
    if (group != nullptr) {
        // Another group: leaving its own place never touches this one.
        DockNode::Ptr own = detach(item);
        const int at = std::clamp(index, 0, group->childCount());
        group->adopt(std::move(own), at);
        group->selected_ = at;
    } else {
        DockNode* place = const_cast<DockNode*>(target);
        DockNode::Ptr own = detach(item);
        // Onto a lone item: the two become a group, the moved one shown.
        DockNode* parent = place->parent();
        const std::optional<double> weight = place->weight_;
        const int at = parent != nullptr ? parent->indexOf(place) : 0;
        DockNode::Ptr placed = parent != nullptr ? parent->release(at) : std::move(root_);
        const int slot = std::clamp(index, 0, 1);
        std::vector<DockNode::Ptr> pair;
        pair.push_back(std::move(placed));
        pair.insert(pair.begin() + slot, std::move(own));
        DockNode::Ptr tabs = DockNode::tabs(std::move(pair), slot, weight);
        if (parent != nullptr) {
            parent->adopt(std::move(tabs), at);
        } else {
            root_ = std::move(tabs);
        }
    }
    tidy();
    changed();
    return true;
}

void DockLayout::setWeights(DockNode* split, const std::vector<double>& weights) {
    if (split == nullptr || !split->isSplit() || !contains(split) ||
        static_cast<int>(weights.size()) != split->childCount()) {
        return;
    }
    std::vector<std::optional<double>> given(weights.begin(), weights.end());
    const auto shares = normalisedWeights(given);
    for (int i = 0; i < split->childCount(); ++i) {
        split->child(i)->weight_ = shares[static_cast<std::size_t>(i)];
    }
}

}  // namespace pm::app::terminal::dock
