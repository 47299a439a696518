// The watchlist panel over the busy account frames: 200 watched contracts with sparklines, the
// frames arriving as they would at 4 Hz (the account of the previous and the next frame in turn,
// a quarter of the quotes moving a tick each time). Each
// iteration times the panel's model update for one frame (from the feed's notification to the
// model's last signal) beside the bare decode of the same frame's bytes. Run with
//   bench_watchlist --benchmark_counters_tabular=true
// Target: ratio (update / decode) at most 1; resets 0; changed_rows (a frame) 50, the quarter
// of the contracts whose quote the frame moved. /320 has the sparklines, /240 none.
// Measured here: ratio about 0.9 (21 us against 24 us); the figures are formatted when drawn,
// a frame over the same rows rebuilds only the rows it moved, and a row's line is compared by
// the feed's revision of it.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>

#include "../support/qt_bench_main.h"
#include "api/generated/records.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/ui/watchlist_panel.h"
#include "floor_frames.h"
#include "terminal_rig.h"

using namespace pm;
using namespace pm::app::terminal;
using SteadyClock = std::chrono::steady_clock;

namespace {

const bench::AccountFrames& frames() {
    static const bench::AccountFrames all = bench::accountFrames();
    return all;
}

void BM_WatchlistFrame(benchmark::State& state) {
    const auto& all = frames();
    api::ExchangeSparklinesResponse lines;
    for (const auto& quote : all.next.quotes) {
        api::SparklineWire line{.symbol = quote.symbol, .intervalMinutes = 15};
        for (int i = 96; i > 0; --i) {
            line.times.push_back(all.next.timeMs - i * 900'000);
            line.closes.push_back(quote.last + (i % 7) * bench::kTick);
        }
        lines.value.push_back(std::move(line));
    }
    bench::FeedRig rig(
        {.nowMs = all.next.timeMs, .replies = {{"sparklines", lines.writeToBuffer()}}});
    rig.clock.settle();
    if (rig.feed.watchlist().watched().size() != all.next.quotes.size()) {
        state.SkipWithError("the contracts did not load");
        return;
    }

    // The feed calls its listeners in the order they were added: the panel's runs between these.
    SteadyClock::time_point started;
    SteadyClock::duration updating{};
    const auto before = rig.feed.addListener([&] { started = SteadyClock::now(); });
    WatchlistPanel panel(
        {.feed = rig.feed, .activeSymbol = std::nullopt, .onSymbol = {}, .clock = rig.clock});
    panel.resize(static_cast<int>(state.range(0)), 600);  // 320: sparklines, 240: none
    const auto after = rig.feed.addListener([&] { updating += SteadyClock::now() - started; });

    std::int64_t resets = 0;
    std::int64_t changed = 0;
    QObject::connect(&panel.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&panel.model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         changed += to.row() - from.row() + 1;
                     });
    rig.account.add(all.previous);
    rig.account.add(all.next);
    changed = 0;

    SteadyClock::duration decoding{};
    SteadyClock::duration totalUpdating{};
    std::int64_t frameCount = 0;
    // A quarter of the contracts tick each frame, a different quarter every time.
    api::AccountFrameWire moving = all.next;
    const int count = static_cast<int>(moving.quotes.size());
    for (auto _ : state) {
        const bool next = frameCount % 2 == 0;
        const QByteArray& bytes = next ? all.previousBytes : all.nextBytes;
        moving.account = (next ? all.previous : all.next).account;
        for (int i = static_cast<int>(frameCount % 4); i < count; i += 4) {
            moving.quotes[static_cast<std::size_t>(i)].last += bench::kTick;
        }
        updating = {};
        rig.account.add(moving);
        const auto decodeStart = SteadyClock::now();
        auto decoded = api::PbServerFrame::fromBuffer(bytes);
        benchmark::DoNotOptimize(decoded);
        decoding += SteadyClock::now() - decodeStart;
        rig.clock.advance(std::chrono::milliseconds(250));
        state.SetIterationTime(std::chrono::duration<double>(updating).count());
        ++frameCount;
        totalUpdating += updating;
    }
    state.counters["ratio"] = std::chrono::duration<double>(totalUpdating).count() /
                              std::chrono::duration<double>(decoding).count();
    if (resets != 0) {
        state.SkipWithError("the model was reset");
        return;
    }
    state.counters["resets"] = static_cast<double>(resets);
    state.counters["changed_rows"] =
        benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WatchlistFrame)->Arg(320)->Arg(240)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QApplication>(argc, argv);
}
