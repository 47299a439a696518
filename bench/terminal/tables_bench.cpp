// The account tables at the floor's pace. Run with
//   bench_terminal --benchmark_filter='Tables|SortRows' --benchmark_counters_tabular=true
// Targets:
// - BM_TablesFrame: one account frame through the feed, the positions, orders and trades
//   models, the metrics and the top bar's strip, under 2 ms a frame on one core; `ratio` is its
//   time over BM_TablesFrameDecode (the bare decode of the same frames) and `resets` counts
//   `modelReset` signals, which must stay 0 over 1,000 frames.
// - BM_SortRows: sortRows of 200 orders by a numeric and by a text column, under 50 µs.

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QCoreApplication>

#include <chrono>

#include "api/generated/records.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/pane_sort.h"
#include "app/terminal/ui/tables/bottom_pane.h"
#include "floor_frames.h"
#include "terminal_rig.h"

using namespace pm;
using namespace pm::app::terminal;
using SteadyClock = std::chrono::steady_clock;

namespace {

// A feed over the busy frames, a desk on one of their contracts, and the bottom pane and the
// strip over both, shown offscreen.
struct TablesRig : bench::FeedRig {
    TablesRig() : FeedRig({.nowMs = bench::accountFrames().next.timeMs}) {
        clock.settle();
        desk = std::make_unique<SymbolDesk>(
            SymbolDesk::Services{
                .feed = feed,
                .floorStream = [this](const QString&) { return market.stream(); },
                .signIn = {},
                .clock = clock,
                .random = *random,
                .chartStore = nullptr,
            },
            bench::accountFrames().next.quotes.front().symbol);
        clock.settle();
        pane = std::make_unique<BottomPane>(BottomPane::Options{
            .desk = *desk, .feed = feed, .onSymbol = {}, .clock = clock, .decimalsOf = {}});
        strip = std::make_unique<AccountStrip>(*desk);
        pane->resize(1200, 320);
        strip->resize(700, 40);
        pane->show();
        strip->show();
        for (auto* model : pane->findChildren<QAbstractItemModel*>()) {
            QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        }
    }

    std::unique_ptr<SymbolDesk> desk;
    std::unique_ptr<BottomPane> pane;
    std::unique_ptr<AccountStrip> strip;
    int resets = 0;
};

double decodeSecondsPerFrame() {
    const auto& frames = bench::accountFrames();
    constexpr int kRounds = 200;
    const auto start = SteadyClock::now();
    for (int i = 0; i < kRounds; ++i) {
        auto previous = api::PbServerFrame::fromBuffer(frames.previousBytes);
        auto next = api::PbServerFrame::fromBuffer(frames.nextBytes);
        benchmark::DoNotOptimize(previous);
        benchmark::DoNotOptimize(next);
    }
    return std::chrono::duration<double>(SteadyClock::now() - start).count() / (2.0 * kRounds);
}

void BM_TablesFrameDecode(benchmark::State& state) {
    const auto& frames = bench::accountFrames();
    for (auto _ : state) {
        auto previous = api::PbServerFrame::fromBuffer(frames.previousBytes);
        auto next = api::PbServerFrame::fromBuffer(frames.nextBytes);
        benchmark::DoNotOptimize(previous);
        benchmark::DoNotOptimize(next);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_TablesFrameDecode);

// Each round is two frames (the previous state, then the next), as the floor alternates.
void BM_TablesFrame(benchmark::State& state) {
    bench::ensureApplication();
    const auto& frames = bench::accountFrames();
    TablesRig rig;
    if (rig.feed.contracts().size() != frames.next.quotes.size()) {
        state.SkipWithError("the contracts did not load");
        return;
    }
    // Each frame arrives on its own turn of the event loop, as the stream delivers them: the
    // views' deferred refreshes run, then what the loop does between frames (layout requests,
    // updates, and the widgets a view let go of deleted).
    const auto deliver = [&rig](const api::AccountFrameWire& frame) {
        rig.account.add(frame);
        rig.clock.settle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    deliver(frames.previous);
    const auto start = SteadyClock::now();
    for (auto _ : state) {
        deliver(frames.next);
        deliver(frames.previous);
    }
    const double perFrame = std::chrono::duration<double>(SteadyClock::now() - start).count() /
                            (2.0 * static_cast<double>(state.iterations()));
    state.counters["ratio"] = perFrame / decodeSecondsPerFrame();
    state.counters["resets"] = rig.resets;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_TablesFrame)->Iterations(500);  // 1,000 frames

std::vector<broker::WorkingOrder> twoHundredOrders() {
    std::vector<broker::WorkingOrder> orders;
    for (int i = 0; i < 200; ++i) {
        orders.push_back(
            {.id = QStringLiteral("O%1").arg(i, 4, 10, QLatin1Char('0')),
             .symbol = QStringLiteral("S%1").arg((i * 37) % 101, 3, 10, QLatin1Char('0')),
             .side = i % 2 ? broker::OrderSide::sell : broker::OrderSide::buy,
             .type = broker::OrderType::limit,
             .qty = 1.0 + i % 9,
             .price = 50.0 + ((i * 7919) % 1000) * 0.01});
    }
    return orders;
}

void BM_SortRows(benchmark::State& state) {
    const bool byText = state.range(0) == 1;
    const auto orders = twoHundredOrders();
    const SortState sort{.column = byText ? 0 : 1, .ascending = false};
    const auto key = [](const broker::WorkingOrder& order, int column) -> std::optional<SortKey> {
        return column == 0 ? SortKey(order.symbol) : SortKey(order.price);
    };
    for (auto _ : state) {
        auto sorted = sortRows(orders, sort, key);
        benchmark::DoNotOptimize(sorted);
    }
    state.SetLabel(byText ? "text column" : "numeric column");
}
BENCHMARK(BM_SortRows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
