#include "market/bar_series.h"

#include <algorithm>
#include <limits>

#include "core/int_math.h"
#include "core/number_text.h"

namespace pm::market {

ArgumentError::ArgumentError(QString name, double value, const QString& message)
    : core::ArgumentError(
          QStringLiteral("Invalid argument (%1): %2").arg(name, message).toStdString()),
      name_(std::move(name)),
      value_(value),
      message_(message) {}

BarSeries::BarSeries()
    : times_(kInitialCapacity),
      open_(kInitialCapacity),
      high_(kInitialCapacity),
      low_(kInitialCapacity),
      close_(kInitialCapacity),
      volume_(kInitialCapacity) {}

void BarSeries::throwIndexError(int i) const {
    throw std::out_of_range("BarSeries: index " + std::to_string(i) +
                            " outside the columns (capacity " + std::to_string(capacity_) + ")");
}

std::int64_t BarSeries::timeMs(int i) const {
    return core::saturatingToInt(times_[checked(i)]);
}

void BarSeries::ensure(int rows) {
    if (capacity_ >= rows) {
        return;
    }
    std::int64_t grown = capacity_;
    while (grown < rows) {
        grown *= 2;
    }
    if (grown > std::numeric_limits<int>::max()) {
        throw std::length_error("BarSeries: too many bars");
    }
    // resize keeps the old rows and zero-fills the new ones.
    for (auto* column : {&times_, &open_, &high_, &low_, &close_, &volume_}) {
        column->reserve(static_cast<std::size_t>(grown));
        column->resize(static_cast<std::size_t>(grown));
    }
    capacity_ = static_cast<int>(grown);
}

void BarSeries::write(std::size_t row, std::int64_t timeMs, const BarValues& v) {
    times_[row] = static_cast<double>(timeMs);
    open_[row] = v.open;
    high_[row] = v.high;
    low_[row] = v.low;
    close_[row] = v.close;
    volume_[row] = v.volume;
}

void BarSeries::append(std::int64_t timeMs, const BarValues& values) {
    const double time = static_cast<double>(timeMs);
    if (length_ > 0) {
        const double last = times_[size() - 1];
        if (last >= time) {
            throw ArgumentError(QStringLiteral("timeMs"), time,
                                QStringLiteral("must be strictly increasing (last: ") +
                                    core::dartDoubleToQString(last) + u')');
        }
    }
    ensure(length_ + 1);
    write(size(), timeMs, values);
    ++length_;
    ++revision_;
}

void BarSeries::replaceBar(int index, std::int64_t timeMs, const BarValues& values) {
    write(checked(index), timeMs, values);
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
    close_[last] = price;
    if (price > high_[last]) {
        high_[last] = price;
    }
    if (price < low_[last]) {
        low_[last] = price;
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
    if (length_ == 0 || t < times_[0]) {
        return std::nullopt;
    }
    int lo = 0;
    int hi = length_ - 1;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (times_[static_cast<std::size_t>(mid)] > t) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return times_[static_cast<std::size_t>(hi)] <= t ? hi : lo;
}

BarExtremes BarSeries::extremes(int from, int to) const {
    if (from >= to || length_ == 0) {
        return {};
    }
    from = std::max(from, 0);
    to = std::min(to, length_);
    if (from >= to) {
        return {};
    }
    auto row = static_cast<std::size_t>(from);
    double lo = low_[row];
    double hi = high_[row];
    double vol = volume_[row];
    for (++row; row < static_cast<std::size_t>(to); ++row) {
        if (low_[row] < lo) {
            lo = low_[row];
        }
        if (high_[row] > hi) {
            hi = high_[row];
        }
        if (volume_[row] > vol) {
            vol = volume_[row];
        }
    }
    return {lo, hi, vol};
}

}  // namespace pm::market
