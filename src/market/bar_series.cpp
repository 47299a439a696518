/*
 * Stores bars as six columns in one heap block and keeps the counters that caches compare. An
 * append checks the time, makes room and writes the row before it raises length and revision, so a
 * refused or failed one leaves the bars as they were. Only rows below length_ hold bars; the rest
 * of the block may hold zeros or values left behind by clear. The time search relies on the order
 * that append enforces.
 */
#include "market/bar_series.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/int_math.h"
#include "core/number_text.h"

namespace pm::market {

// The base is built first, so it reads name before name_ takes it by move.
ArgumentError::ArgumentError(QString name, double value, const QString& message)
    : core::ArgumentError(
          QStringLiteral("Invalid argument (%1): %2").arg(name, message).toStdString()),
      name_(std::move(name)),
      value_(value),
      message_(message) {}

void BarSeries::FreeBlock::operator()(double* block) const noexcept {
    std::free(block);
}

BarSeries::Block BarSeries::allocate(int capacity) {
    // A null block is what a copy of a moved-from series gets.
    if (capacity == 0) {
        return Block();
    }
    // calloc: large blocks come zeroed from the system without a separate fill.
    auto* block = static_cast<double*>(
        std::calloc(static_cast<std::size_t>(capacity) * kColumns, sizeof(double)));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return Block(block);
}

BarSeries::BarSeries() : block_(allocate(kInitialCapacity)) {}

BarSeries::BarSeries(const BarSeries& other)
    : capacity_(other.capacity_),
      length_(other.length_),
      revision_(other.revision_),
      block_(allocate(other.capacity_)),
      structureEpoch_(other.structureEpoch_) {
    if (capacity_ > 0) {
        std::memcpy(block_.get(), other.block_.get(),
                    static_cast<std::size_t>(capacity_) * kColumns * sizeof(double));
    }
}

// Capacity and length drop to 0 along with the block, so checked refuses every index of the
// moved-from series and ensure sees that it must allocate.
BarSeries::BarSeries(BarSeries&& other) noexcept
    : capacity_(std::exchange(other.capacity_, 0)),
      length_(std::exchange(other.length_, 0)),
      revision_(other.revision_),
      block_(std::move(other.block_)),
      structureEpoch_(other.structureEpoch_) {}

BarSeries& BarSeries::operator=(BarSeries&& other) noexcept {
    if (this != &other) {
        capacity_ = std::exchange(other.capacity_, 0);
        length_ = std::exchange(other.length_, 0);
        revision_ = other.revision_;
        block_ = std::move(other.block_);
        structureEpoch_ = other.structureEpoch_;
    }
    return *this;
}

BarSeries& BarSeries::operator=(const BarSeries& other) {
    if (this != &other) {
        // The copy is made first: if its allocation throws, this series keeps its old bars.
        BarSeries copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void BarSeries::throwIndexError(int i) const {
    throw std::out_of_range("BarSeries: index " + std::to_string(i) +
                            " outside the columns (capacity " + std::to_string(capacity_) + ")");
}

std::int64_t BarSeries::timeMs(int i) const {
    return core::saturatingToInt(column(kTime)[checked(i)]);
}

void BarSeries::ensure(int rows) {
    if (capacity_ >= rows) {
        return;
    }
    // Doubles in 64 bits, so the size can pass the int limit without overflowing and be refused
    // below. For 1025 rows, 1024 grows to 2048.
    std::int64_t grown = std::max(capacity_, kInitialCapacity);
    while (grown < rows) {
        grown *= 2;
    }
    if (grown > std::numeric_limits<int>::max()) {
        throw std::length_error("BarSeries: too many bars");
    }
    Block grownBlock = allocate(static_cast<int>(grown));
    // A column starts at its index times the capacity, so growth moves every column but the first:
    // closes go from offset 4096 to 8192 when 1024 doubles. A moved-from series has nothing to
    // copy.
    for (int c = 0; c < kColumns && capacity_ > 0; ++c) {
        std::memcpy(grownBlock.get() + static_cast<std::size_t>(c) * grown,
                    column(static_cast<Column>(c)),
                    static_cast<std::size_t>(capacity_) * sizeof(double));
    }
    block_ = std::move(grownBlock);
    capacity_ = static_cast<int>(grown);
}

void BarSeries::write(std::size_t row, std::int64_t timeMs, const BarValues& v) {
    column(kTime)[row] = static_cast<double>(timeMs);
    column(kOpen)[row] = v.open;
    column(kHigh)[row] = v.high;
    column(kLow)[row] = v.low;
    column(kClose)[row] = v.close;
    column(kVolume)[row] = v.volume;
}

void BarSeries::append(std::int64_t timeMs, const BarValues& values) {
    const double time = static_cast<double>(timeMs);
    if (length_ > 0) {
        // Compared as stored doubles, so two times beyond 2^53 that round to the same double count
        // as equal and are refused.
        const double last = column(kTime)[size() - 1];
        if (last >= time) {
            throw ArgumentError(QStringLiteral("timeMs"), time,
                                QStringLiteral("must be strictly increasing (last: ") +
                                    core::doubleToShortestQString(last) + u')');
        }
    }
    ensure(length_ + 1);
    write(size(), timeMs, values);
    ++length_;
    ++revision_;
}

void BarSeries::replaceBar(int index, std::int64_t timeMs, const BarValues& values) {
    write(checked(index), timeMs, values);
    // Of 5 bars, replacing index 4 raises the revision alone, while index 3 raises both counters.
    if (index < length_ - 1) {
        ++structureEpoch_;
    }
    ++revision_;
}

void BarSeries::foldLastMark(double price) {
    if (length_ == 0) {
        throw std::out_of_range("BarSeries.foldLastMark: the series holds no bar");
    }
    const std::size_t last = size() - 1;
    // A NaN price becomes the close but leaves high and low alone, as both comparisons are false.
    column(kClose)[last] = price;
    if (price > column(kHigh)[last]) {
        column(kHigh)[last] = price;
    }
    if (price < column(kLow)[last]) {
        column(kLow)[last] = price;
    }
    ++revision_;
}

void BarSeries::clear() {
    length_ = 0;
    ++revision_;
    ++structureEpoch_;
}

std::optional<int> BarSeries::indexAtOrBefore(std::int64_t timeMs) const {
    const double t = static_cast<double>(timeMs);
    const double* times = column(kTime);
    if (length_ == 0 || t < times[0]) {
        return std::nullopt;
    }
    // times[lo] <= t holds throughout, and hi is either the last bar or one later than t. For
    // times 10, 20, 30, 40 and t = 25, lo moves to 1 and hi to 2; 30 is too late, so the answer is
    // 1.
    int lo = 0;
    int hi = length_ - 1;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (times[mid] > t) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return times[hi] <= t ? hi : lo;
}

BarExtremes BarSeries::extremes(int from, int to) const {
    if (from >= to || length_ == 0) {
        return {};
    }
    // With 3 bars, the range -5 to 100 becomes 0 to 3, while 5 to 9 becomes 5 to 3 and counts as
    // empty.
    from = std::max(from, 0);
    to = std::min(to, length_);
    if (from >= to) {
        return {};
    }
    const double* lows = column(kLow);
    const double* highs = column(kHigh);
    const double* volumes = column(kVolume);
    double lo = lows[from];
    double hi = highs[from];
    double vol = volumes[from];
    for (int row = from + 1; row < to; ++row) {
        if (lows[row] < lo) {
            lo = lows[row];
        }
        if (highs[row] > hi) {
            hi = highs[row];
        }
        if (volumes[row] > vol) {
            vol = volumes[row];
        }
    }
    return {lo, hi, vol};
}

}  // namespace pm::market
