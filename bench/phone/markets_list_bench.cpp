// The All page of the phone's Markets tab over 300 contracts in 10 categories, 12 rows in
// sight, with sparklines: each iteration applies one account frame (a quarter of the quotes
// moving a tick, at 4 Hz) and lets the page repaint, timed from the feed's notification to the
// end of the paint, beside painting those 12 rows alone with the row painter, in the same run;
// the counter is the ratio. Run with
//   bench_markets_list --benchmark_counters_tabular=true
// Target: ratio <= 1.5. Measured here: about 1.1 (4.5 ms against 4.2 ms): the view paints only
// the rows in sight, and the feed's notification costs the page one viewport update.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <chrono>

#include "../support/qt_bench_main.h"
#include "../terminal/terminal_rig.h"
#include "app/phone/market_row.h"
#include "app/phone/markets_list.h"
#include "app/phone/markets_pages.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/ui/window_context.h"

using namespace pm;
using namespace pm::app::phone;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kContracts = 300;
constexpr int kCategories = 10;
constexpr int kVisibleRows = 12;
constexpr int kRowWidth = 390;
constexpr std::int64_t kNowMs = bench::kDayStartMs + 600 * 60'000;

QString symbolOf(int i) {
    return QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
}

QCoro::Task<api::CatalogWire> catalogOf300(QString) {
    api::CatalogWire catalog;
    for (int i = 0; i < kContracts; ++i) {
        api::ContractWire contract;
        contract.symbol = symbolOf(i);
        contract.name = QStringLiteral("Contract number %1").arg(i);
        contract.category = QStringLiteral("cat%1").arg(i * kCategories / kContracts);
        contract.tickSize = bench::kTick;
        catalog.contracts.push_back(contract);
    }
    co_return catalog;
}

api::AccountFrameWire frameOf300() {
    api::AccountFrameWire frame;
    frame.kind = QStringLiteral("snapshot");
    frame.timeMs = kNowMs;
    for (int i = 0; i < kContracts; ++i) {
        frame.quotes.push_back({.symbol = symbolOf(i),
                                .last = 50.0 + i * 0.37,
                                .bid = 49.99 + i * 0.37,
                                .ask = 50.01 + i * 0.37,
                                .dayOpen = 49.0 + i * 0.37 + (i % 3) * 0.5});
    }
    frame.account = bench::accountFrames().next.account;
    return frame;
}

QByteArray sparklinesOf300() {
    api::ExchangeSparklinesResponse lines;
    for (int i = 0; i < kContracts; ++i) {
        api::SparklineWire line{.symbol = symbolOf(i), .intervalMinutes = 15};
        for (int k = 96; k > 0; --k) {
            line.times.push_back(kNowMs - k * 900'000);
            line.closes.push_back(50.0 + i * 0.37 + (k % 7) * bench::kTick);
        }
        lines.value.push_back(std::move(line));
    }
    return lines.writeToBuffer();
}

// The All page's entries: each category's header, then its rows.
std::vector<MarketsEntry> allPage(const app::terminal::AccountFeed& feed) {
    std::vector<MarketsEntry> entries;
    for (const MarketsGroup& group : marketsGroups(feed.contracts())) {
        entries.push_back(MarketsEntry::header(group.code));
        for (const market::SymbolInfo& info : group.contracts) {
            entries.push_back({.contract = info});
        }
    }
    return entries;
}

double seconds(SteadyClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_MarketsAllPageFrame(benchmark::State& state) {
    bench::FeedRig rig(
        {.nowMs = kNowMs, .fetch = catalogOf300, .replies = {{"sparklines", sparklinesOf300()}}});
    api::AccountFrameWire moving = frameOf300();
    rig.account.add(moving);
    rig.clock.settle();
    if (rig.feed.contracts().size() != kContracts) {
        state.SkipWithError("the contracts did not load");
        return;
    }

    QWidget window;
    app::terminal::WindowContext::install(&window, {.styleWindow = false});
    MarketRowDelegate delegate({.feed = rig.feed, .onOpen = {}, .onMenu = {}});
    // The page's listener runs between these two: the timing starts at the notification.
    SteadyClock::time_point started;
    const auto before = rig.feed.addListener([&] { started = SteadyClock::now(); });
    auto* list = new MarketsList(delegate, rig.feed, &window);
    list->setEntries(allPage(rig.feed));
    const QSize viewport(kRowWidth, kVisibleRows * MarketRowView::kMinHeight);
    list->setGeometry(QRect(QPoint(), viewport));
    window.resize(viewport);
    window.show();
    QApplication::processEvents();
    // Twelve rows of the first group in sight, below its header.
    list->verticalScrollBar()->setValue(list->entryRect(2).top() +
                                        list->verticalScrollBar()->value());
    QApplication::processEvents();
    std::vector<MarketsEntry> shown;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->entryRect(row).intersects(list->viewport()->rect())) {
            shown.push_back(list->entries()[static_cast<std::size_t>(row)]);
        }
    }
    if (shown.size() != kVisibleRows) {
        state.SkipWithError("not 12 rows in sight");
        return;
    }

    const app::terminal::TerminalTheme theme = app::terminal::WindowContext::themeOf(list);
    QImage target(viewport, QImage::Format_ARGB32_Premultiplied);
    double applied = 0;
    double alone = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (int i = static_cast<int>(frames % 4); i < kContracts; i += 4) {
            moving.quotes[static_cast<std::size_t>(i)].last += bench::kTick;
        }
        rig.account.add(moving);
        QApplication::processEvents();
        const double frame = seconds(SteadyClock::now() - started);
        applied += frame;
        rig.clock.advance(std::chrono::milliseconds(250));

        const auto paintStart = SteadyClock::now();
        target.fill(Qt::transparent);
        {
            QPainter painter(&target);
            int top = 0;
            for (const MarketsEntry& entry : shown) {
                const QRect row(0, top, kRowWidth, MarketRowView::kMinHeight);
                paintMarketRow(
                    painter, row,
                    marketRowView(marketRowInput(rig.feed, entry.contract, false, kRowWidth)),
                    rig.feed.watchlist().sparkline(entry.contract.symbol), theme, list->font());
                top += MarketRowView::kMinHeight;
            }
        }
        alone += seconds(SteadyClock::now() - paintStart);
        state.SetIterationTime(frame);
        ++frames;
    }
    state.counters["ratio"] = applied / alone;
}
BENCHMARK(BM_MarketsAllPageFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QApplication>(argc, argv);
}
