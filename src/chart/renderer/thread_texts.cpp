#include "chart/renderer/thread_texts.h"

#include <QThread>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace pm::chart {

namespace {

struct Kept {
    std::uint64_t generation = 0;
    std::unique_ptr<ChartTexts> texts;
};

// The texts of every renderer on one thread, by renderer.
using Shelf = std::map<std::uint64_t, Kept>;

struct Registry {
    std::mutex mutex;
    std::map<const QThread*, Shelf> shelves;
    // The renderers alive: a shelf drops the texts of the others when its thread next asks.
    std::set<std::uint64_t> owners;
    std::uint64_t nextId = 1;
    int kept = 0;
};

// Made once and never destroyed: texts still kept when the process exits go with it, after
// Qt's fonts are gone.
Registry& registry() {
    static auto* const made = new Registry;
    return *made;
}

// On the ending thread, before Qt closes its fonts.
void dropShelfOf(const QThread* thread) {
    Registry& r = registry();
    Shelf gone;
    {
        const std::lock_guard lock(r.mutex);
        auto node = r.shelves.extract(thread);
        if (node.empty()) {
            return;
        }
        gone = std::move(node.mapped());
        r.kept -= static_cast<int>(gone.size());
    }
    // `gone` and its texts are destroyed here, on their thread.
}

void dropShelfWhenEnding(QThread* thread) {
    // Direct: the slot runs on the ending thread itself, which emits finished before its
    // thread-local data (FreeType's among them) goes.
    QObject::connect(
        thread, &QThread::finished, thread, [thread] { dropShelfOf(thread); },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}

}  // namespace

ThreadTexts::ThreadTexts()
    : id_([] {
          Registry& r = registry();
          const std::lock_guard lock(r.mutex);
          const std::uint64_t id = r.nextId++;
          r.owners.insert(id);
          return id;
      }()) {}

ThreadTexts::~ThreadTexts() {
    Registry& r = registry();
    std::unique_ptr<ChartTexts> mine;
    const std::lock_guard lock(r.mutex);
    r.owners.erase(id_);
    const auto shelf = r.shelves.find(QThread::currentThread());
    if (shelf == r.shelves.end()) {
        return;
    }
    if (const auto at = shelf->second.find(id_); at != shelf->second.end()) {
        mine = std::move(at->second.texts);
        shelf->second.erase(at);
        --r.kept;
    }
}

ChartTexts& ThreadTexts::here() {
    QThread* const thread = QThread::currentThread();
    Registry& r = registry();
    // Destroyed after the lock is released, still on this thread.
    std::vector<std::unique_ptr<ChartTexts>> dropped;
    bool newShelf = false;
    ChartTexts* texts = nullptr;
    {
        const std::lock_guard lock(r.mutex);
        auto [shelfAt, made] = r.shelves.try_emplace(thread);
        newShelf = made;
        Shelf& shelf = shelfAt->second;
        for (auto at = shelf.begin(); at != shelf.end();) {
            if (r.owners.contains(at->first)) {
                ++at;
                continue;
            }
            dropped.push_back(std::move(at->second.texts));
            at = shelf.erase(at);
            --r.kept;
        }
        Kept& kept = shelf[id_];
        const std::uint64_t generation = generation_.load();
        if (!kept.texts) {
            ++r.kept;
        } else if (kept.generation != generation) {
            dropped.push_back(std::move(kept.texts));
        }
        if (!kept.texts) {
            kept.texts = std::make_unique<ChartTexts>();
            kept.generation = generation;
        }
        texts = kept.texts.get();
    }
    if (newShelf) {
        dropShelfWhenEnding(thread);
    }
    return *texts;
}

void ThreadTexts::clear() {
    ++generation_;
}

const ChartTexts* ThreadTexts::on(const QThread* thread) const {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto shelf = r.shelves.find(thread);
    if (shelf == r.shelves.end()) {
        return nullptr;
    }
    const auto at = shelf->second.find(id_);
    if (at == shelf->second.end() || at->second.generation != generation_.load()) {
        return nullptr;
    }
    return at->second.texts.get();
}

int ThreadTexts::kept() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.kept;
}

}  // namespace pm::chart
