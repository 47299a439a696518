/*
 * Pins down how one-minute bars fold into the candles of a chart timeframe, and how those live
 * candles join a page of history. MinuteBook takes snapshot and update frames and returns the
 * candles a frame touched; ChartTape holds such a book beside a history list and merges the two
 * when its bars are read. Selecting, reloading and clearing move a generation on, the request
 * carries it, and a reply is taken only while that generation is current. The helpers derive
 * prices from the close, so expected candles can be worked out by hand.
 */
#include "app/terminal/chart_tape.h"

#include <gtest/gtest.h>

namespace pm::app::terminal {
namespace {

using market::Bar;
using market::IntervalUnit;
using market::Timeframe;

constexpr std::int64_t kMinute = 60'000;
// 10:00 UTC of some day.
constexpr std::int64_t kTen = 20'000LL * 86'400'000 + 10 * 3'600'000;

// The other prices hang on the close: a close of 100 gives open 99, high 101 and low 98, so a
// folded candle's open, high and low tell which minutes went into it.
api::MinuteBarWire minute(std::int64_t timeMs, double close, std::int64_t volume = 1) {
    return {.symbol = "CLD",
            .timeMs = timeMs,
            .open = close - 1,
            .high = close + 1,
            .low = close - 2,
            .close = close,
            .volume = volume};
}

api::MarketFrameWire frame(QString kind, std::vector<api::MinuteBarWire> bars) {
    api::MarketFrameWire f;
    f.symbol = "CLD";
    f.kind = std::move(kind);
    f.bars = std::move(bars);
    return f;
}

std::vector<api::MinuteBarWire> minutes(std::int64_t from, int count) {
    std::vector<api::MinuteBarWire> bars;
    for (int i = 0; i < count; ++i) {
        bars.push_back(minute(from + i * kMinute, 100 + i));
    }
    return bars;
}

const Timeframe kFive{IntervalUnit::minute, 5};

TEST(MinuteBook, UpdatesTouchBucketsAndIgnoreOlderMinutes) {
    MinuteBook book;
    book.apply(frame("snapshot", minutes(kTen, 3)), kFive);  // 10:00 .. 10:02

    // 10:03 and 10:04 complete the 10:00 candle. It opens at 99 from the first minute (close 100),
    // peaks at 105 from the last (close 104) and adds up five volumes of 1.
    const auto touched = book.apply(
        frame("update", {minute(kTen + 3 * kMinute, 103), minute(kTen + 4 * kMinute, 104)}), kFive);
    ASSERT_EQ(touched.size(), 1u);
    EXPECT_EQ(touched[0], (Bar{kTen, 99, 105, 98, 104, 5}));

    EXPECT_TRUE(book.apply(frame("update", {minute(kTen + kMinute, 50)}), kFive).empty());
    EXPECT_EQ(book.bars().size(), 5u);

    // The forming minute again replaces it.
    const auto replaced = book.apply(frame("update", {minute(kTen + 4 * kMinute, 110, 3)}), kFive);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].close, 110);
    EXPECT_EQ(replaced[0].high, 111);
    // Four untouched minutes of volume 1 plus the new 3; adding to the old 10:04 minute instead of
    // replacing it would give 8.
    EXPECT_EQ(replaced[0].volume, 7);
    EXPECT_EQ(book.bars().size(), 5u);

    // Two buckets touched come out ascending.
    const auto two = book.apply(
        frame("update", {minute(kTen + 5 * kMinute, 1), minute(kTen + 10 * kMinute, 2)}), kFive);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].timeMs, kTen + 5 * kMinute);
    EXPECT_EQ(two[1].timeMs, kTen + 10 * kMinute);
}

TEST(MinuteBook, SnapshotWithDuplicateMinuteKeepsTheLaterOne) {
    MinuteBook book;
    // The minutes arrive out of order, yet the fold comes out ascending. For 10:01 the close of 3
    // beats 2 because it stands later in the frame.
    const auto folded = book.apply(
        frame("snapshot", {minute(kTen + kMinute, 2), minute(kTen, 1), minute(kTen + kMinute, 3)}),
        Timeframe{IntervalUnit::minute, 1});
    ASSERT_EQ(folded.size(), 2u);
    EXPECT_EQ(folded[1].close, 3);
    EXPECT_EQ(book.firstTimeMs(), kTen);
}

TEST(ChartTape, HistoryWinsThePartlyCoveredBucket) {
    ChartTape tape;
    tape.clear();
    const TapeRequest request = tape.select(kFive, kTen + 30 * kMinute);
    EXPECT_EQ(request.beforeMs, kTen + 30 * kMinute);
    EXPECT_EQ(request.minutes, 5);
    EXPECT_EQ(request.generation, 2);

    // Live minutes from 09:57 to 10:04.
    tape.apply(frame("snapshot", minutes(kTen - 3 * kMinute, 8)));
    // Without history: the folded book including its partial first bucket.
    const auto live = tape.bars();
    // 09:57 to 09:59 fall into the 09:55 candle, 10:00 to 10:04 into the next.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].timeMs, kTen - 5 * kMinute);

    std::vector<Bar> history;
    for (int i = 4; i >= 1; --i) {  // 09:40 .. 09:55, sent newest first
        history.push_back({kTen - i * 5 * kMinute, 1, 1, 1, 1, 1});
    }
    history.push_back({kTen + 30 * kMinute, 9, 9, 9, 9, 9});  // at the before time: dropped
    const auto merged = tape.receive(request, history);
    ASSERT_TRUE(merged);
    // Four history candles plus the live 10:00 one. The live 09:55 candle gives way because it
    // lacks the minutes 09:55 and 09:56.
    ASSERT_EQ(merged->size(), 5u);
    EXPECT_EQ((*merged)[3], (Bar{kTen - 5 * kMinute, 1, 1, 1, 1, 1}));
    EXPECT_EQ((*merged)[4].timeMs, kTen);
    EXPECT_EQ((*merged)[4].close, 107);
    EXPECT_EQ(tape.history().size(), 4u);
    EXPECT_FALSE(tape.hasGap());
}

TEST(ChartTape, StaleRepliesAndGaps) {
    ChartTape tape;
    const TapeRequest old = tape.select(kFive, kTen);
    const TapeRequest current = tape.select(Timeframe{IntervalUnit::minute, 1}, kTen);
    // The second select has overtaken this request, so its page is refused whole and leaves no
    // history behind.
    EXPECT_FALSE(tape.receive(old, {{kTen - kMinute, 1, 1, 1, 1, 1}}));
    EXPECT_TRUE(tape.history().empty());
    EXPECT_FALSE(tape.historyBefore());

    // A page that ends well before the live minutes is a gap.
    tape.apply(frame("snapshot", minutes(kTen + 30 * kMinute, 2)));
    ASSERT_TRUE(tape.receive(current, {{kTen - kMinute, 1, 1, 1, 1, 1}}));
    EXPECT_TRUE(tape.hasGap());
    // A gap is reported but does not stop the merge: one history bar at 09:59 and the live bars at
    // 10:30 and 10:31.
    EXPECT_EQ(tape.bars().size(), 3u);

    const std::int64_t generation = tape.generation();
    tape.receive(current, {});
    EXPECT_EQ(tape.generation(), generation);  // receiving does not advance
    tape.reload(kTen);
    tape.clear();
    EXPECT_EQ(tape.generation(), generation + 2);
    EXPECT_TRUE(tape.book().bars().empty());
    EXPECT_FALSE(tape.receive(current, {}));
}

TEST(ChartTape, UpdatesGiveTouchedBucketsAndDayBucketsAtMidnight) {
    ChartTape tape;
    const auto request = tape.select(Timeframe{IntervalUnit::day, 1}, kTen);
    // The before time is rounded down to the start of its candle, here from 10:00 to midnight, so
    // the page asked for ends before the running day.
    EXPECT_EQ(request.beforeMs, kTen - 10 * 3'600'000);
    EXPECT_EQ(request.minutes, 1440);
    const auto snap = tape.apply(frame("snapshot", minutes(kTen, 2)));
    EXPECT_TRUE(snap.snapshot);
    ASSERT_EQ(snap.bars.size(), 1u);
    EXPECT_EQ(snap.bars[0].timeMs % 86'400'000, 0);
    const auto update = tape.apply(frame("update", {minute(kTen + 2 * kMinute, 5)}));
    EXPECT_FALSE(update.snapshot);
    ASSERT_EQ(update.bars.size(), 1u);
    EXPECT_EQ(update.bars[0].close, 5);
    EXPECT_EQ(update.bars[0].volume, 3);

    // A tape that cannot serve the interval still asks for one minute.
    EXPECT_EQ(tape.select(Timeframe{IntervalUnit::week, 1}, kTen).minutes, 1);
}

}  // namespace
}  // namespace pm::app::terminal
