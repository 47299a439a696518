// The account feed's whole frame path over the busy account frames: quotes and sparkline marks,
// the mapping, alerts, trail statuses, bot marks and fills, close marks and the account value.
// Target: BM_AccountFeedFrame within 5x of BM_AccountFrameDecode, under 0.5 ms a frame.

#include <benchmark/benchmark.h>

#include "api/generated/records.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/contract_catalog.h"
#include "core/clock.h"
#include "floor_frames.h"
#include "platform/preferences_store.h"
#include "terminal_rig.h"

using namespace pm;
using namespace pm::app::terminal;

namespace {

using bench::InstantCaller;

using bench::NoPrefs;
using bench::QuietNotifier;

using bench::catalogOfFrames;

void BM_AccountFeedFrame(benchmark::State& state) {
    const auto& frames = bench::accountFrames();
    core::FakeClock clock(frames.next.timeMs);
    auto random = core::RandomSource::fixed({0u});
    InstantCaller caller;
    api::ExchangeSparklinesResponse lines;
    for (const auto& quote : frames.next.quotes) {
        lines.value.push_back({.symbol = quote.symbol,
                               .intervalMinutes = 15,
                               .times = {frames.next.timeMs - 900'000},
                               .closes = {quote.last}});
    }
    caller.sparklines = lines.writeToBuffer();
    NoPrefs prefs;
    QuietNotifier language;
    platform::InMemoryPreferencesStore store;
    ContractCatalog catalog({.fetch = catalogOfFrames,
                             .languageTag = [] { return QStringLiteral("en"); },
                             .language = &language,
                             .preferences = store,
                             .clock = clock,
                             .random = *random});
    core::StreamController<bool> connection({.broadcast = true});
    core::StreamController<api::AccountFrameWire> account({.sync = true});
    AccountFeed feed({.caller = caller,
                      .accountStream = [&] { return account.stream(); },
                      .connection = connection.stream(),
                      .prefs = prefs,
                      .catalog = catalog,
                      .signIn = {},
                      .clock = clock,
                      .random = *random,
                      .makeIdempotencyKey = {}});
    clock.settle();
    if (feed.contracts().size() != frames.next.quotes.size()) {
        state.SkipWithError("the contracts did not load");
        return;
    }
    for (auto _ : state) {
        account.add(frames.previous);
        account.add(frames.next);
        core::runPostedWork();  // the trade loads each new trades version starts
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_AccountFeedFrame);

}  // namespace
