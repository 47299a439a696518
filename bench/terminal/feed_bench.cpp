// The account feed's whole frame path over the busy account frames: quotes and sparkline marks,
// the mapping, alerts, trail statuses, bot marks and fills, close marks and the account value.
// Target: BM_AccountFeedFrame within 5x of BM_AccountFrameDecode, under 0.5 ms a frame.

#include <benchmark/benchmark.h>

#include "api/generated/records.h"
#include "app/terminal/account_feed.h"
#include "floor_frames.h"
#include "terminal_rig.h"

using namespace pm;
using namespace pm::app::terminal;

namespace {

void BM_AccountFeedFrame(benchmark::State& state) {
    const auto& frames = bench::accountFrames();
    api::ExchangeSparklinesResponse lines;
    for (const auto& quote : frames.next.quotes) {
        lines.value.push_back({.symbol = quote.symbol,
                               .intervalMinutes = 15,
                               .times = {frames.next.timeMs - 900'000},
                               .closes = {quote.last}});
    }
    bench::FeedRig rig(
        {.nowMs = frames.next.timeMs, .replies = {{"sparklines", lines.writeToBuffer()}}});
    rig.clock.settle();
    if (rig.feed.contracts().size() != frames.next.quotes.size()) {
        state.SkipWithError("the contracts did not load");
        return;
    }
    for (auto _ : state) {
        rig.account.add(frames.previous);
        rig.account.add(frames.next);
        core::runPostedWork();  // the trade loads each new trades version starts
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_AccountFeedFrame);

}  // namespace
