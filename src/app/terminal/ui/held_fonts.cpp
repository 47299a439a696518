#include "app/terminal/ui/held_fonts.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QThread>

#include <list>

namespace pm::app::terminal {

namespace {

// Enough for every font of the views at one text size and language with room to switch;
// the least recently asked for goes first past it.
constexpr int kCapacity = 192;

class FontShelf {
  public:
    QFont take(const QFont& font) {
        const QString key = font.key();
        const auto found = index_.constFind(key);
        if (found != index_.constEnd()) {
            for (auto held : found.value()) {
                if (*held == font && held->resolveMask() == font.resolveMask()) {
                    order_.splice(order_.begin(), order_, held);
                    return *held;
                }
            }
        }
        order_.push_front(font);
        // Measuring loads the face on the held copy, which then keeps it loaded.
        QFontMetricsF(order_.front()).height();
        index_[key].append(order_.begin());
        while (static_cast<int>(order_.size()) > kCapacity) {
            drop(std::prev(order_.end()));
        }
        return order_.front();
    }

    void clear() {
        index_.clear();
        order_.clear();
    }

    int size() const { return static_cast<int>(order_.size()); }

  private:
    using Held = std::list<QFont>::iterator;

    void drop(Held held) {
        const QString key = held->key();
        auto& sameKey = index_[key];
        sameKey.removeOne(held);
        if (sameKey.isEmpty()) {
            index_.remove(key);
        }
        order_.erase(held);
    }

    std::list<QFont> order_;
    QHash<QString, QList<Held>> index_;
};

FontShelf& shelf() {
    static auto* const made = new FontShelf;
    return *made;
}

// The shelf is emptied before the application takes down Qt's font cache, so no held font
// outlives it; a later application registers again.
bool emptyingRegistered = false;

void emptyShelf() {
    shelf().clear();
    emptyingRegistered = false;
}

}  // namespace

QFont heldFont(const QFont& font) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return font;
    }
    if (!emptyingRegistered) {
        qAddPostRoutine(emptyShelf);
        emptyingRegistered = true;
    }
    return shelf().take(font);
}

int heldFontCount() {
    return shelf().size();
}

}  // namespace pm::app::terminal
