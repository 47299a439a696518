#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pm::floor {

// One minute of a contract, in price units.
struct MinuteBar {
    std::int64_t timeMs = 0;  // open time
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

// A contract's minute bars, oldest first, as chunks that are never copied together: completed
// UTC days are shared by every backtest, replay and bot that reads them, today's so far by the
// bots of the same minute. Chunks are non-empty and each starts after the last one ends.
class MinuteSeries {
  public:
    using Chunk = std::shared_ptr<const std::vector<MinuteBar>>;

    MinuteSeries() = default;
    template <class Bars>
    MinuteSeries(std::shared_ptr<Bars> bars) {  // NOLINT: one chunk reads as a series
        append(Chunk(std::move(bars)));
    }

    void append(Chunk chunk) {
        if (chunk && !chunk->empty()) {
            size_ += chunk->size();
            chunks_.push_back(std::move(chunk));
        }
    }
    const std::vector<Chunk>& chunks() const { return chunks_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const MinuteBar& front() const { return chunks_.front()->front(); }
    const MinuteBar& back() const { return chunks_.back()->back(); }

    // Every bar, oldest first, until `visit` returns false.
    template <class Visit>
    void each(Visit&& visit) const {
        for (const Chunk& chunk : chunks_) {
            for (const MinuteBar& bar : *chunk) {
                if (!visit(bar)) {
                    return;
                }
            }
        }
    }
    // Every bar opened in [fromMs, untilMs), oldest first.
    template <class Visit>
    void eachOpenedIn(std::int64_t fromMs, std::int64_t untilMs, Visit&& visit) const {
        auto chunk =
            std::upper_bound(chunks_.begin(), chunks_.end(), fromMs,
                             [](std::int64_t x, const Chunk& c) { return x < c->front().timeMs; });
        if (chunk != chunks_.begin()) {
            --chunk;  // the chunk that may hold fromMs
        }
        for (; chunk != chunks_.end(); ++chunk) {
            const std::vector<MinuteBar>& bars = **chunk;
            auto bar =
                std::lower_bound(bars.begin(), bars.end(), fromMs,
                                 [](const MinuteBar& b, std::int64_t x) { return b.timeMs < x; });
            for (; bar != bars.end(); ++bar) {
                if (bar->timeMs >= untilMs) {
                    return;
                }
                visit(*bar);
            }
        }
    }
    // The bar opened at `t`; none without one.
    const MinuteBar* at(std::int64_t t) const {
        const MinuteBar* bar = lastOpenedBy(t);
        return bar != nullptr && bar->timeMs == t ? bar : nullptr;
    }
    // The last bar opened at or before `t`; none before the first.
    const MinuteBar* lastOpenedBy(std::int64_t t) const {
        const auto chunk =
            std::upper_bound(chunks_.begin(), chunks_.end(), t,
                             [](std::int64_t x, const Chunk& c) { return x < c->front().timeMs; });
        if (chunk == chunks_.begin()) {
            return nullptr;
        }
        const std::vector<MinuteBar>& bars = **std::prev(chunk);
        const auto bar =
            std::upper_bound(bars.begin(), bars.end(), t,
                             [](std::int64_t x, const MinuteBar& b) { return x < b.timeMs; });
        return &*std::prev(bar);  // the chunk's first bar opened at or before t
    }

  private:
    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
};

}  // namespace pm::floor
