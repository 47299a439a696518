#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>

#include "core/errors.h"

namespace pm::market {

// A call with an argument the callee refuses; carries the argument's name and value so that
// callers and logs can say which value was wrong.
class ArgumentError : public core::ArgumentError {
  public:
    ArgumentError(QString name, double value, const QString& message);

    const QString& name() const { return name_; }
    double value() const { return value_; }
    const QString& message() const { return message_; }

  private:
    QString name_;
    double value_;
    QString message_;
};

// The five values of a bar besides its time, for the named arguments of append/replaceBar:
// series.append(t, {.open = 1, .high = 2, .low = 0.5, .close = 1.5, .volume = 10}).
struct BarValues {
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
};

// Lowest low, highest high and largest volume of a range of bars.
struct BarExtremes {
    std::optional<double> low;
    std::optional<double> high;
    double volume = 0.0;
};

// The growable column store of bars that charts, transforms, profiles and studies read. Six
// parallel columns of doubles (time, open, high, low, close, volume) so that painting and
// studies walk plain arrays. Times are strictly increasing.
//
// Two counters let caches tell what changed: revision grows on every change; structureEpoch
// grows only on changes that rewrite history (clear, or replacing a bar other than the last).
// Compared by identity where callers cache; used from one thread only.
class BarSeries {
  public:
    static constexpr int kInitialCapacity = 1024;

    BarSeries();
    BarSeries(const BarSeries& other);
    BarSeries& operator=(const BarSeries& other);
    // A moved-from series is empty without columns; appending to it allocates them again.
    BarSeries(BarSeries&& other) noexcept;
    BarSeries& operator=(BarSeries&& other) noexcept;

    int length() const { return length_; }
    int capacity() const { return capacity_; }
    std::int64_t revision() const { return revision_; }
    std::int64_t structureEpoch() const { return structureEpoch_; }

    // Row accessors. The caller passes 0 <= i < length(); an index outside the allocated
    // columns throws std::out_of_range.
    std::int64_t timeMs(int i) const;
    double open(int i) const { return column(kOpen)[checked(i)]; }
    double high(int i) const { return column(kHigh)[checked(i)]; }
    double low(int i) const { return column(kLow)[checked(i)]; }
    double close(int i) const { return column(kClose)[checked(i)]; }
    double volume(int i) const { return column(kVolume)[checked(i)]; }

    // The columns over rows 0 .. length() - 1, for readers that walk them directly.
    std::span<const double> times() const { return {column(kTime), size()}; }
    std::span<const double> opens() const { return {column(kOpen), size()}; }
    std::span<const double> highs() const { return {column(kHigh), size()}; }
    std::span<const double> lows() const { return {column(kLow), size()}; }
    std::span<const double> closes() const { return {column(kClose), size()}; }
    std::span<const double> volumes() const { return {column(kVolume), size()}; }

    // Adds a bar at the end. Throws ArgumentError "timeMs" (and changes nothing) when the time
    // is not later than the last bar's.
    void append(std::int64_t timeMs, const BarValues& values);

    // Overwrites bar `index` in place (no time-order check). Replacing any bar but the last
    // rewrites history and bumps structureEpoch.
    void replaceBar(int index, std::int64_t timeMs, const BarValues& values);

    // Folds a live trade price into the last bar: close = price, high/low widened to it.
    // Throws std::out_of_range on an empty series.
    void foldLastMark(double price);

    // Empties the series; the allocated columns are kept.
    void clear();

    // Index of the last bar whose time is at or before timeMs, or nothing.
    std::optional<int> indexAtOrBefore(std::int64_t timeMs) const;

    // Extremes over bars [from, to), clamped to the series. Values start from bar `from` and
    // are replaced only by a strictly lower low / higher high / larger volume, so a NaN met
    // later is ignored.
    BarExtremes extremes(int from, int to) const;

  private:
    enum Column { kTime, kOpen, kHigh, kLow, kClose, kVolume, kColumns };
    struct FreeBlock {
        void operator()(double* block) const noexcept;
    };
    // The six columns live in one zero-filled block, column k at rows k × capacity.
    using Block = std::unique_ptr<double[], FreeBlock>;
    static Block allocate(int capacity);

    double* column(Column c) { return block_.get() + static_cast<std::size_t>(c) * capacity_; }
    const double* column(Column c) const {
        return block_.get() + static_cast<std::size_t>(c) * capacity_;
    }
    std::size_t size() const { return static_cast<std::size_t>(length_); }
    std::size_t checked(int i) const {
        if (i < 0 || i >= capacity_) {
            throwIndexError(i);
        }
        return static_cast<std::size_t>(i);
    }
    [[noreturn]] void throwIndexError(int i) const;
    void ensure(int rows);
    void write(std::size_t row, std::int64_t timeMs, const BarValues& values);

    int capacity_ = kInitialCapacity;
    int length_ = 0;
    std::int64_t revision_ = 0;
    Block block_;
    std::int64_t structureEpoch_ = 0;
};

}  // namespace pm::market
