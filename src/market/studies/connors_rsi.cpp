// Connors RSI in one pass over blocks of bars. Until both RSIs are seeded, a block steps their
// averages one bar at a time (`RsiStep`); after that, the four averages (the up and down moves of
// the closes and of the streak) are the lanes of one vector and step together, and the quotients
// of each block run on whole vectors while the averages of the next block are stepped: the
// divisions then wait for nothing and overlap the averages' chain of dependent multiply-adds.
// Every value is the one the bar-at-a-time steps give.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "market/studies/oscillator_sums.h"
#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market {

using namespace ta;

namespace {

using Index = std::ptrdiff_t;
// One bar's four averages, in the lanes [close up, streak up, close down, streak down].
using Averages = double __attribute__((vector_size(32)));

constexpr Index kBlock = 256;
constexpr int kGroup = 4;

// The one-bar change in percent of the earlier close (NaN at bar 0 and where that close is 0) into
// out, and how many bars from 1 on have a move (the change itself) that is not usable.
PM_STUDIES_KERNEL
std::int64_t oneBarRocIntoBody(const double* close, Index size, double* __restrict out) {
    if (size > 0) {
        out[0] = kNaN;
    }
    std::int64_t unusable = 0;
    for (Index i = 1; i < size; ++i) {
        const double move = close[i] - close[i - 1];
        out[i] = guardedDiv(move * 100, close[i - 1]);
        unusable += !usable(move);
    }
    return unusable;
}
PM_STUDIES_FORMS(oneBarRocInto, compute, oneBarRocIntoBody);

// The run of rising (positive) or falling (negative) closes after a close and the one before
// it: 0 on an unchanged close, falling against a NaN (and at bar 0, whose `before` is NaN). In
// integers chosen without a branch: random closes would send one the wrong way every other bar.
[[gnu::always_inline]] inline std::int64_t streakAfter(std::int64_t streak, double close,
                                                       double before) {
    const std::int64_t rising = std::max<std::int64_t>(streak, 0) + 1;
    const std::int64_t falling = std::min<std::int64_t>(streak, 0) - 1;
    return close > before ? rising : close == before ? 0 : falling;
}

// The direction of a close against the one before: 1 rising, 0 unchanged, -1 falling (also
// against a NaN), as `streakAfter` reads it.
[[gnu::always_inline]] inline std::int64_t directionOf(double close, double before) {
    return static_cast<std::int64_t>(close > before) -
           static_cast<std::int64_t>(!(close >= before));
}

// What the pass carries from bar to bar once both RSIs are seeded: the four averages with their
// smoothing factors, the streak (whose sign is the last bar's direction) and the streak as the RSI
// last read it.
struct SeededState {
    Averages alpha;
    Averages keep;
    Averages averages;
    std::int64_t streak;
    double streakValue;
};

// The percent ranks of the bars in place of their rank counts (NaN before bar rocLength and where
// the change is NaN), on whole vectors.
PM_STUDIES_KERNEL
void ranksInPlaceBody(const double* roc, Index size, int rocLength, double* __restrict counts) {
    const Index first = rocLength > 0 ? std::min<Index>(rocLength, size) : size;
    std::fill(counts, counts + first, kNaN);
    for (Index i = first; i < size; ++i) {
        const double percent = counts[i] * 100.0 / rocLength;
        counts[i] = std::isnan(roc[i]) ? kNaN : percent;
    }
}
PM_STUDIES_FORMS(ranksInPlace, compute, ranksInPlaceBody);

// Wilder's RSI of four bars' smoothed up and down moves into out, as `rsiOf`: the ratio itself
// is NaN where either is NaN, 100 where only d is 0 (u / d is infinite) and 0 where only u is,
// which leaves only u = d = 0 to choose. (Vectors go by reference: by value, their ABI would
// depend on the target.)
[[gnu::always_inline]] inline void rsiOfFour(const Averages& up, const Averages& down,
                                             Averages& out) {
    const Averages ratio = 100.0 - 100.0 / (1.0 + up / down);
    const Averages zero = {};
    out = (up == 0) & (down == 0) ? zero + 100.0 : ratio;
}

// Connors RSI of a group of four bars from their averages and percent ranks, into out: the four
// averages of the bars become four vectors of the bars (lanes gathered across bars), whose
// quotients run on whole vectors.
[[gnu::always_inline]] inline void connorsOfGroup(const Averages* v, const double* rank,
                                                  double* __restrict out) {
    // [close up, streak up, close down, streak down] of each bar -> one vector each.
    const Averages c01 = __builtin_shufflevector(v[0], v[1], 0, 4, 2, 6);
    const Averages s01 = __builtin_shufflevector(v[0], v[1], 1, 5, 3, 7);
    const Averages c23 = __builtin_shufflevector(v[2], v[3], 0, 4, 2, 6);
    const Averages s23 = __builtin_shufflevector(v[2], v[3], 1, 5, 3, 7);
    Averages closeRsi;
    Averages streakRsi;
    rsiOfFour(__builtin_shufflevector(c01, c23, 0, 1, 4, 5),
              __builtin_shufflevector(c01, c23, 2, 3, 6, 7), closeRsi);
    rsiOfFour(__builtin_shufflevector(s01, s23, 0, 1, 4, 5),
              __builtin_shufflevector(s01, s23, 2, 3, 6, 7), streakRsi);
    Averages ranks;
    std::memcpy(&ranks, rank, sizeof ranks);
    const Averages value = (closeRsi + streakRsi + ranks) / 3;
    std::memcpy(out, &value, sizeof value);
}

// The averages of the bars from `start` on, `count` of them, into `stepped` (a group of four bars
// at a time, padded with zeros to a whole group), and meanwhile the Connors RSI of the groups of
// the block before, `pendingGroups` of them, from theirs into `pendingOut`. `Gaps`: some move of
// the block is not usable, and its lane of that bar has no value and leaves the average as it
// was (as `SeededAverage::stepSeeded`).
template <bool Gaps>
[[gnu::always_inline]] inline void stepBlock(const double* close, Index start, Index count,
                                             SeededState& state, Averages* __restrict stepped,
                                             const Averages* pending, const double* pendingRank,
                                             Index pendingGroups, double* __restrict pendingOut) {
    const Averages alpha = state.alpha;
    const Averages keep = state.keep;
    Averages averages = state.averages;
    std::int64_t streak = state.streak;
    std::int64_t direction = (streak > 0) - (streak < 0);
    double streakValue = state.streakValue;
    const Averages zero = {};
    // The averages after bar i.
    const auto step = [&](Index i) {
        const double c = close[i];
        const double before = close[i - 1];
        // The streak goes on while the direction holds, else starts afresh from it.
        const std::int64_t now = directionOf(c, before);
        streak = (streak & -static_cast<std::int64_t>(now == direction)) + now;
        direction = now;
        const double value = static_cast<double>(streak);
        const double closeMove = c - before;
        const double streakMove = value - streakValue;
        streakValue = value;
        const Averages move = {closeMove, streakMove, -closeMove, -streakMove};
        // max(move, 0), which keeps a NaN and -0 as `RsiStep` does.
        const Averages x = move < 0 ? zero : move;
        const Averages next = alpha * x + keep * averages;
        if constexpr (Gaps) {
            const auto usable = x - x == 0;  // false for NaN and infinities
            averages = usable ? next : averages;
            return usable ? averages : zero + kNaN;
        }
        averages = next;
        return averages;
    };
    Index g = 0;
    for (; 4 * g + kGroup <= count; ++g) {
#pragma GCC unroll 4
        for (int j = 0; j < kGroup; ++j) {
            stepped[4 * g + j] = step(start + 4 * g + j);
        }
        if (g < pendingGroups) {
            connorsOfGroup(pending + 4 * g, pendingRank + 4 * g, pendingOut + 4 * g);
        }
    }
    if (4 * g < count) {
        std::fill(stepped + 4 * g, stepped + 4 * g + kGroup, zero);
        for (Index j = 0; j < count - 4 * g; ++j) {
            stepped[4 * g + j] = step(start + 4 * g + j);
        }
    }
    for (; g < pendingGroups; ++g) {
        connorsOfGroup(pending + 4 * g, pendingRank + 4 * g, pendingOut + 4 * g);
    }
    state.averages = averages;
    state.streak = streak;
    state.streakValue = streakValue;
}

// Whether every move (one-bar change) of the closes from `start` (>= 1) on, `count` of them, is
// usable.
PM_STUDIES_KERNEL
bool movesUsableBody(const double* close, Index start, Index count) {
    std::int64_t unusable = 0;  // a count, which the loop can sum on whole vectors
    for (Index i = start; i < start + count; ++i) {
        unusable += !usable(close[i] - close[i - 1]);
    }
    return unusable == 0;
}
PM_STUDIES_FORMS(movesUsable, compute, movesUsableBody);

// The seeded pass over the bars from `start` (>= 1) on into out, a block at a time: the averages
// of each block, and beside them the quotients of the block before.
PM_STUDIES_KERNEL
void seededPassBody(const double* close, const double* rank, Index start, Index size, bool gaps,
                    SeededState& state, double* __restrict out) {
    alignas(32) Averages stepped[2][kBlock];
    Index pendingStart = start;
    Index pendingCount = 0;
    const auto groupsOf = [](Index count) { return (count + kGroup - 1) / kGroup; };
    int current = 0;
    for (Index from = start; from < size; from += kBlock) {
        const Index count = std::min(kBlock, size - from);
        const Averages* pending = stepped[1 - current];
        // Whole groups of the block before straight into out, a last partial one (only at the
        // end of the series) after the pass.
        const Index pendingGroups = pendingCount / kGroup;
        double* pendingOut = out + pendingStart;
        if (!gaps || movesUsable(close, from, count)) {
            stepBlock<false>(close, from, count, state, stepped[current], pending,
                             rank + pendingStart, pendingGroups, pendingOut);
        } else {
            stepBlock<true>(close, from, count, state, stepped[current], pending,
                            rank + pendingStart, pendingGroups, pendingOut);
        }
        pendingStart = from;
        pendingCount = count;
        current = 1 - current;
    }
    // The last block's quotients, its last group through a buffer of whole lanes.
    const Averages* last = stepped[1 - current];
    double ranks[kGroup] = {};
    double values[kGroup];
    for (Index g = 0; g < groupsOf(pendingCount); ++g) {
        const Index at = pendingStart + kGroup * g;
        const Index inGroup = std::min<Index>(kGroup, pendingStart + pendingCount - at);
        if (inGroup == kGroup) {
            connorsOfGroup(last + kGroup * g, rank + at, out + at);
        } else {
            std::copy(rank + at, rank + at + inGroup, ranks);
            connorsOfGroup(last + kGroup * g, ranks, values);
            std::copy(values, values + inGroup, out + at);
        }
    }
}
PM_STUDIES_FORMS(seededPass, compute, seededPassBody);

// The pass of `connorsRsiOf` over the closes and the percent ranks into out.
class ConnorsPass {
  public:
    ConnorsPass(const double* close, int rsiLength, int updownLength)
        : close_(close), closeRsi_(rsiLength), streakRsi_(updownLength) {
        const double closeAlpha = 1.0 / rsiLength;  // as `SeededAverage::rma`
        const double streakAlpha = 1.0 / updownLength;
        state_.alpha = Averages{closeAlpha, streakAlpha, closeAlpha, streakAlpha};
        state_.keep = Averages{1 - closeAlpha, 1 - streakAlpha, 1 - closeAlpha, 1 - streakAlpha};
    }

    // `gaps`: some bar has a move that is not usable.
    void run(const double* rank, Index size, bool gaps, double* __restrict out) {
        Index start = 0;
        // Bar 0 never seeds an RSI (its moves are NaN), so the seeded pass starts from bar 1 on.
        for (; start < size && !(closeRsi_.seeded() && streakRsi_.seeded()); start += kBlock) {
            unseededBlock(rank, start, std::min(kBlock, size - start), out);
        }
        if (start < size) {
            seededPass(close_, rank, start, size, gaps, state_, out);
        }
    }

  private:
    // A bar at a time through `RsiStep`, keeping the state the seeded pass goes on from: the
    // last value of each average (a NaN leaves it as it was).
    void unseededBlock(const double* rank, Index start, Index count, double* __restrict out) {
        double upA[kBlock];
        double downA[kBlock];
        double upB[kBlock];
        double downB[kBlock];
        double a[kBlock];
        double b[kBlock];
        for (Index k = 0; k < count; ++k) {
            const Index i = start + k;
            state_.streak = streakAfter(state_.streak, close_[i], i > 0 ? close_[i - 1] : kNaN);
            const RsiStep::Averages closeMoves = closeRsi_.step(close_[i]);
            upA[k] = closeMoves.up;
            downA[k] = closeMoves.down;
            a[k] = static_cast<double>(state_.streak);
        }
        // The streak's RSI in a loop of its own: with both in one, the seeding states do not all
        // fit in registers.
        for (Index k = 0; k < count; ++k) {
            const RsiStep::Averages streakMoves = streakRsi_.step(a[k]);
            upB[k] = streakMoves.up;
            downB[k] = streakMoves.down;
        }
        state_.streakValue = static_cast<double>(state_.streak);
        Averages& last = state_.averages;
        for (Index k = 0; k < count; ++k) {
            last[0] = std::isnan(upA[k]) ? last[0] : upA[k];
            last[1] = std::isnan(upB[k]) ? last[1] : upB[k];
            last[2] = std::isnan(downA[k]) ? last[2] : downA[k];
            last[3] = std::isnan(downB[k]) ? last[3] : downB[k];
        }
        rsiOfEach(upA, downA, count, a);
        rsiOfEach(upB, downB, count, b);
        for (Index k = 0; k < count; ++k) {
            out[start + k] = (a[k] + b[k] + rank[start + k]) / 3;
        }
    }

    const double* close_;
    RsiStep closeRsi_;
    RsiStep streakRsi_;
    SeededState state_ = {{}, {}, {}, 0, 0.0};
};

}  // namespace

// The one-bar changes first (a loop that vectorises), then their rank counts, which become the
// percent ranks in place, then one pass for the rest.
Series connorsRsiOf(View close, int rsiLength, int updownLength, int rocLength) {
    const Index size = std::ssize(close);
    Scratch roc = blankColumn(close.size());
    const bool gaps = oneBarRocInto(close.data(), size, roc.data()) > 0;
    Scratch rank = blankColumn(close.size());
    if (rocLength > 0) {
        rankCountsOf(roc, rocLength, rank.data());
    }
    ranksInPlace(roc.data(), size, rocLength, rank.data());
    Series out = blankColumn(close.size());
    ConnorsPass(close.data(), rsiLength, updownLength).run(rank.data(), size, gaps, out.data());
    return out;
}

}  // namespace pm::market
