#include "market/studies/column_pool.h"

#include <utility>

namespace pm::market {

namespace {

// Set when the thread's pool has been destroyed; a plain flag, so it outlives the pool.
thread_local bool localPoolGone = false;

struct LocalPool {
    ColumnPool pool;
    ~LocalPool() { localPoolGone = true; }
};

}  // namespace

// The spare list never grows past its bound, so giving back never allocates.
ColumnPool::ColumnPool() {
    spare_.reserve(kMaxSpare);
}

ColumnPool& ColumnPool::local() {
    thread_local LocalPool local;
    return local.pool;
}

void ColumnPool::giveToLocal(std::vector<double>&& column) noexcept {
    if (localPoolGone) {
        std::vector<double>().swap(column);
        return;
    }
    local().give(std::move(column));
}

std::vector<double> ColumnPool::take(std::size_t n, double fill) {
    std::vector<double> out = storageFor(n);
    out.assign(n, fill);
    return out;
}

std::vector<double> ColumnPool::takeBlank(std::size_t n) {
    std::vector<double> out = storageFor(n);
    out.resize(n);  // writes only values past the spare's own
    return out;
}

std::vector<double> ColumnPool::storageFor(std::size_t n) {
    // Of spares that fit as well, the one given last: its values are likeliest still in the
    // caches (a study run again takes back the columns its last run gave).
    std::size_t best = spare_.size();
    for (std::size_t k = spare_.size(); k-- > 0;) {
        const std::size_t room = spare_[k].capacity();
        if (room >= n && (best == spare_.size() || room < spare_[best].capacity())) {
            best = k;
        }
    }
    std::vector<double> out;
    if (best < spare_.size()) {
        out = std::move(spare_[best]);
        spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(best));  // keeps their order
        spareValues_ -= out.capacity();
    } else {
        out.reserve(n + n / 16);
        ++fresh_;
    }
    return out;
}

void ColumnPool::give(std::vector<double>&& column) noexcept {
    const std::size_t room = column.capacity();
    if (room == 0) {
        return;
    }
    if (spare_.size() >= kMaxSpare || spareValues_ + room > kMaxSpareValues) {
        // Full: the smallest spare makes way for a larger column, else the column is freed.
        std::size_t smallest = 0;
        for (std::size_t k = 1; k < spare_.size(); ++k) {
            if (spare_[k].capacity() < spare_[smallest].capacity()) {
                smallest = k;
            }
        }
        if (spare_.empty() || spare_[smallest].capacity() >= room ||
            spareValues_ - spare_[smallest].capacity() + room > kMaxSpareValues) {
            std::vector<double>().swap(column);
            return;
        }
        spareValues_ -= spare_[smallest].capacity();
        spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(smallest));
    }
    spareValues_ += room;
    spare_.push_back(std::move(column));
}

void ColumnPool::give(StudyOutput&& output) noexcept {
    for (auto& [key, values] : output.values) {
        give(std::move(values));
    }
    output.values.clear();
}

void ColumnPool::clear() {
    spare_.clear();
    spareValues_ = 0;
}

}  // namespace pm::market
