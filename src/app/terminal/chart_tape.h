#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "market/bar.h"
#include "market/timeframe.h"

namespace pm::app::terminal {

// The live one-minute bars of the active symbol: ascending, at most one bar per minute.
class MinuteBook {
  public:
    // A snapshot replaces the book and gives it folded; an update appends or replaces minutes
    // at the end and gives the interval buckets it touched, ascending.
    std::vector<market::Bar> apply(const api::MarketFrameWire& frame,
                                   const market::Timeframe& timeframe);
    // The minutes of [start, start + interval) folded into one bar; none without minutes.
    std::optional<market::Bar> bucketAt(std::int64_t start,
                                        const market::Timeframe& timeframe) const;
    std::vector<market::Bar> fold(const market::Timeframe& timeframe) const;
    std::optional<std::int64_t> firstTimeMs() const;
    void clear() { bars_.clear(); }

    const std::vector<market::Bar>& bars() const { return bars_; }

  private:
    std::vector<market::Bar> bars_;
};

// Asks for the page of history bars that ends before beforeMs, for one tape generation.
struct TapeRequest {
    std::int64_t beforeMs = 0;
    int minutes = 1;
    std::int64_t generation = 0;

    friend bool operator==(const TapeRequest&, const TapeRequest&) = default;
};

// A chart interval's bars from a history page followed by the live minutes folded to it.
class ChartTape {
  public:
    struct Applied {
        std::vector<market::Bar> bars;
        bool snapshot = false;
    };

    Applied apply(const api::MarketFrameWire& frame);
    std::vector<market::Bar> bars() const;
    // The merged bars, or none for a reply to a request that is no longer the newest.
    std::optional<std::vector<market::Bar>> receive(const TapeRequest& request,
                                                    std::vector<market::Bar> bars);
    TapeRequest reload(std::int64_t nowMs);
    TapeRequest select(const market::Timeframe& timeframe, std::int64_t nowMs);
    // The history ends before the live minutes begin.
    bool hasGap() const;
    void clear();

    const MinuteBook& book() const { return book_; }
    const market::Timeframe& timeframe() const { return timeframe_; }
    const std::vector<market::Bar>& history() const { return history_; }
    std::optional<std::int64_t> historyBefore() const { return historyBefore_; }
    std::int64_t generation() const { return generation_; }

  private:
    std::optional<std::int64_t> coverStart() const;

    MinuteBook book_;
    market::Timeframe timeframe_{market::IntervalUnit::minute, 1};
    std::vector<market::Bar> history_;
    std::optional<std::int64_t> historyBefore_;
    std::int64_t generation_ = 0;
};

}  // namespace pm::app::terminal
