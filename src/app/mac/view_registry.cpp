/*
 * Gives the program's views ids from a counter that only rises, and drops a view's entry when it
 * is unregistered or destroyed, announcing each change after the map is updated.
 */
#include "app/mac/view_registry.h"

namespace pm::app::mac {

std::int64_t ViewRegistry::registerView(QObject* view) {
    const std::int64_t id = nextId_++;
    views_.emplace(id, view);
    connect(view, &QObject::destroyed, this, [this, id] { unregisterView(id); });
    emit viewsChanged();
    return id;
}

void ViewRegistry::unregisterView(std::int64_t id) {
    const auto found = views_.find(id);
    if (found == views_.end()) {
        return;
    }
    // Already null when destroyed() led here, as Qt clears each QPointer first; then no connection
    // is left to cut.
    if (found->second) {
        disconnect(found->second, &QObject::destroyed, this, nullptr);
    }
    views_.erase(found);
    emit viewsChanged();
}

QObject* ViewRegistry::view(std::int64_t id) const {
    const auto found = views_.find(id);
    return found == views_.end() ? nullptr : found->second.data();
}

std::vector<std::int64_t> ViewRegistry::ids() const {
    std::vector<std::int64_t> result;
    result.reserve(views_.size());
    for (const auto& [id, view] : views_) {
        result.push_back(id);
    }
    return result;
}

}  // namespace pm::app::mac
