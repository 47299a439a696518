/*
 * Builds the bars of a chart interval from a page of history and the live one-minute bars. Frames
 * go through ChartTape::apply into the MinuteBook, which keeps the minutes unfolded, so they
 * survive a change of interval. select and reload hand out a TapeRequest, whose reply comes back
 * through receive and counts while its generation is current. bars joins the two sources at
 * coverStart, the first interval bucket that the live minutes cover from its beginning.
 */
#include "app/terminal/chart_tape.h"

#include <algorithm>

#include "app/terminal/floor_mapping.h"
#include "market/bar_aggregator.h"

namespace pm::app::terminal {

namespace {

bool earlier(const market::Bar& a, const market::Bar& b) {
    return a.timeMs < b.timeMs;
}

// Sorted by time with one bar per time, the later of two kept, so that the series built from
// it is strictly ascending.
void sortUnique(std::vector<market::Bar>& bars) {
    // Stability matters: bars of equal time keep their order of arrival, so the overwrite below
    // leaves the later one.
    std::stable_sort(bars.begin(), bars.end(), earlier);
    std::vector<market::Bar> unique;
    unique.reserve(bars.size());
    for (const auto& bar : bars) {
        if (!unique.empty() && unique.back().timeMs == bar.timeMs) {
            unique.back() = bar;
        } else {
            unique.push_back(bar);
        }
    }
    bars = std::move(unique);
}

std::int64_t intervalMs(const market::Timeframe& timeframe) {
    return timeframe.seconds() * 1000;
}

}  // namespace

std::vector<market::Bar> MinuteBook::apply(const api::MarketFrameWire& frame,
                                           const market::Timeframe& timeframe) {
    if (frame.kind == QStringLiteral("snapshot")) {
        bars_.clear();
        bars_.reserve(frame.bars.size());
        for (const auto& wire : frame.bars) {
            bars_.push_back(barOf(wire));
        }
        sortUnique(bars_);
        return fold(timeframe);
    }
    std::vector<std::int64_t> touched;
    for (const auto& wire : frame.bars) {
        const market::Bar bar = barOf(wire);
        // Minutes older than the newest one held are dropped, which keeps bars_ ascending for the
        // binary searches in bucketAt.
        if (!bars_.empty() && bar.timeMs < bars_.back().timeMs) {
            continue;
        }
        if (!bars_.empty() && bar.timeMs == bars_.back().timeMs) {
            bars_.back() = bar;
        } else {
            bars_.push_back(bar);
        }
        const std::int64_t start = bucketStart(bar.timeMs, timeframe);
        if (std::find(touched.begin(), touched.end(), start) == touched.end()) {
            touched.push_back(start);
        }
    }
    std::sort(touched.begin(), touched.end());
    std::vector<market::Bar> result;
    result.reserve(touched.size());
    for (const std::int64_t start : touched) {
        // Recomputed from the book, so the bar includes minutes that came with earlier frames.
        if (auto bar = bucketAt(start, timeframe)) {
            result.push_back(*bar);
        }
    }
    return result;
}

std::optional<market::Bar> MinuteBook::bucketAt(std::int64_t start,
                                                const market::Timeframe& timeframe) const {
    const std::int64_t end = start + intervalMs(timeframe);
    const auto first = std::lower_bound(
        bars_.begin(), bars_.end(), start,
        [](const market::Bar& bar, std::int64_t time) { return bar.timeMs < time; });
    const auto last = std::lower_bound(
        first, bars_.end(), end,
        [](const market::Bar& bar, std::int64_t time) { return bar.timeMs < time; });
    if (first == last) {
        return std::nullopt;
    }
    market::Bar bucket{.timeMs = start,
                       .open = first->open,
                       .high = first->high,
                       .low = first->low,
                       .close = std::prev(last)->close,
                       .volume = 0.0};
    // Visits the first minute too, which is why the volume starts at 0.
    for (auto it = first; it != last; ++it) {
        bucket.high = std::max(bucket.high, it->high);
        bucket.low = std::min(bucket.low, it->low);
        bucket.volume += it->volume;
    }
    return bucket;
}

std::vector<market::Bar> MinuteBook::fold(const market::Timeframe& timeframe) const {
    return market::BarAggregator::instance().aggregate(bars_, timeframe);
}

std::optional<std::int64_t> MinuteBook::firstTimeMs() const {
    if (bars_.empty()) {
        return std::nullopt;
    }
    return bars_.front().timeMs;
}

ChartTape::Applied ChartTape::apply(const api::MarketFrameWire& frame) {
    auto touched = book_.apply(frame, timeframe_);
    if (frame.kind == QStringLiteral("snapshot")) {
        return {.bars = bars(), .snapshot = true};
    }
    return {.bars = std::move(touched), .snapshot = false};
}

std::optional<std::int64_t> ChartTape::coverStart() const {
    const auto first = book_.firstTimeMs();
    if (!first) {
        return std::nullopt;
    }
    // At 5 minutes, a first live minute of 10:02 lies in the 10:00 bucket, whose beginning is
    // missing, so the cover starts at 10:05. A first minute of exactly 10:05 also gives 10:05.
    const std::int64_t start = bucketStart(*first, timeframe_);
    return start == *first ? start : start + intervalMs(timeframe_);
}

std::vector<market::Bar> ChartTape::bars() const {
    const auto cover = coverStart();
    if (!cover) {
        return history_;
    }
    std::vector<market::Bar> merged;
    merged.reserve(history_.size() + book_.bars().size());
    for (const auto& bar : history_) {
        if (bar.timeMs < *cover) {
            merged.push_back(bar);
        }
    }
    const bool hasHistory = !merged.empty();
    const std::int64_t lastHistory = hasHistory ? merged.back().timeMs : 0;
    for (const auto& bar : book_.fold(timeframe_)) {
        // A partly covered bucket is used where history has no bar for it: history ending with the
        // 10:00 bar keeps that bar, while history ending with 9:55 is followed by the folded 10:00
        // bar.
        if (bar.timeMs >= *cover || !hasHistory || bar.timeMs > lastHistory) {
            merged.push_back(bar);
        }
    }
    return merged;
}

std::optional<std::vector<market::Bar>> ChartTape::receive(const TapeRequest& request,
                                                           std::vector<market::Bar> bars) {
    // reload, select and clear raise the counter, so a reply to a request made before them is
    // dropped and leaves the history as it was.
    if (request.generation != generation_) {
        return std::nullopt;
    }
    std::erase_if(bars, [&](const market::Bar& bar) { return bar.timeMs >= request.beforeMs; });
    sortUnique(bars);
    history_ = std::move(bars);
    // Stores the requested end, not the last bar's time, so hasGap can also judge an empty page.
    historyBefore_ = request.beforeMs;
    return this->bars();
}

TapeRequest ChartTape::reload(std::int64_t nowMs) {
    ++generation_;
    // The page ends where the running bucket starts, so history holds no bar of an interval still
    // in progress.
    return {.beforeMs = bucketStart(nowMs, timeframe_),
            .minutes = tapeMinutesOf(timeframe_).value_or(1),
            .generation = generation_};
}

TapeRequest ChartTape::select(const market::Timeframe& timeframe, std::int64_t nowMs) {
    timeframe_ = timeframe;
    // The old bars belong to another interval and cannot stay. reload alone keeps the history
    // until a new page replaces it.
    history_.clear();
    historyBefore_.reset();
    return reload(nowMs);
}

bool ChartTape::hasGap() const {
    const auto cover = coverStart();
    // False until a page has been received and live minutes exist.
    return historyBefore_ && cover && *historyBefore_ < *cover;
}

void ChartTape::clear() {
    book_.clear();
    history_.clear();
    historyBefore_.reset();
    ++generation_;
}

}  // namespace pm::app::terminal
