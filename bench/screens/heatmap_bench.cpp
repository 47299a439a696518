// The heatmap's treemap, measured against a bare QPainter pass in the same run; the counters
// are the ratios. Run with
//   bench_heatmap --benchmark_counters_tabular=true
// Targets:
// - BM_TreemapFrame: one frame of 300 tiles in 12 categories with icons, symbols and changes at
//   1200 × 800 into an image, within 1.5x of a bare pass that fills 300 rectangles and draws
//   600 texts into an image of that size (ratio <= 1.5).
// - BM_HeatmapLayout: heatmapLayout of those 300 entries, at most 10 % of that frame
//   (ofFrame <= 0.1).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>

#include "../support/qt_bench_main.h"
#include "app/screens/heatmap/heatmap_layout.h"
#include "app/screens/heatmap/treemap_view.h"
#include "app/terminal/contract_catalog.h"
#include "core/clock.h"
#include "core/random.h"
#include "platform/preferences_store.h"

using namespace pm;
using namespace pm::app::screens;
using BenchClock = std::chrono::steady_clock;

namespace {

constexpr QSize kSize(1200, 800);
constexpr int kTiles = 300;
constexpr int kCategories = 12;

double secondsOf(BenchClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Market {
    Market() {
        api::CatalogWire wire;
        wire.epoch = 1;
        auto draw = core::RandomSource::seeded(5);
        for (int i = 0; i < kTiles; ++i) {
            api::ContractWire contract;
            contract.symbol = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
            contract.name = QStringLiteral("Contract %1").arg(i);
            contract.category = QStringLiteral("c%1").arg(i % kCategories);
            contract.tickSize = 0.01;
            wire.contracts.push_back(contract);
            const double change = (static_cast<int>(draw->nextUint32() % 900) - 450) / 100.0;
            const double turnover = 1000.0 + draw->nextUint32() % 500000;
            const api::HeatTileWire tile{.symbol = contract.symbol,
                                         .last = 100 * (1 + change / 100),
                                         .dayOpen = 100,
                                         .turnover = turnover};
            entries.push_back({.contract = contract, .tile = tile, .change = dayChange(tile)});
        }
        catalog.replace(wire);
    }
    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({0x80000000u});
    platform::InMemoryPreferencesStore preferences;
    app::terminal::ContractCatalog catalog{
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return api::CatalogWire{}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .preferences = preferences,
         .clock = clock,
         .random = *random}};
    std::vector<HeatEntry> entries;
};

Market& market() {
    static Market made;
    return made;
}

const HeatPalette& palette() {
    static const HeatPalette made = HeatPalette::of(app::terminal::TerminalTheme::builtInDark());
    return made;
}

// One frame of the view and one bare pass, timed apart.
struct Frames {
    double frame = 0;
    double bare = 0;
};

Frames measureFrames(benchmark::State* state, int rounds) {
    TreemapView view({.catalog = &market().catalog});
    view.resize(kSize);
    view.setEntries(market().entries, palette(), std::nullopt, false);
    view.finishAnimations();
    const HeatmapLayout& layout = view.layout();
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter warm(&image);
        view.paintInto(warm);
    }
    QFont symbolFont = heatSymbolFont(view.font(), 14);
    QFont changeFont = heatFigureFont(view.font(), 11);
    Frames total;
    const auto once = [&] {
        const auto t0 = BenchClock::now();
        {
            QPainter p(&image);
            view.paintInto(p);
        }
        const double frame = secondsOf(BenchClock::now() - t0);
        total.frame += frame;
        const auto t1 = BenchClock::now();
        {
            QPainter p(&image);
            for (const HeatTileBox& tile : layout.tiles) {
                p.fillRect(tile.rect, tile.fill);
            }
            for (const HeatTileBox& tile : layout.tiles) {
                const HeatEntry& entry = market().entries[static_cast<std::size_t>(tile.entry)];
                p.setFont(symbolFont);
                p.setPen(tile.ink);
                p.drawText(tile.rect, Qt::AlignCenter, entry.contract.symbol);
                p.setFont(changeFont);
                p.drawText(tile.rect.adjusted(0, 20, 0, 0), Qt::AlignCenter, tile.changeText);
            }
        }
        total.bare += secondsOf(BenchClock::now() - t1);
        return frame;
    };
    if (state != nullptr) {
        for (auto _ : *state) {
            state->SetIterationTime(once());
        }
    } else {
        for (int i = 0; i < rounds; ++i) {
            once();
        }
    }
    return total;
}

void BM_TreemapFrame(benchmark::State& state) {
    const Frames frames = measureFrames(&state, 0);
    state.counters["ratio"] = frames.frame / frames.bare;
    state.counters["tiles"] = kTiles;
}
BENCHMARK(BM_TreemapFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HeatmapLayout(benchmark::State& state) {
    const QFont font = QApplication::font();
    double layouts = 0;
    std::int64_t count = 0;
    for (auto _ : state) {
        const auto t0 = BenchClock::now();
        HeatmapLayout layout = heatmapLayout({.entries = market().entries,
                                              .palette = palette(),
                                              .size = QSizeF(kSize),
                                              .categoryName = {},
                                              .font = font});
        benchmark::DoNotOptimize(layout);
        const double spent = secondsOf(BenchClock::now() - t0);
        layouts += spent;
        ++count;
        state.SetIterationTime(spent);
    }
    // The frame in the same run, for the share.
    const Frames frames = measureFrames(nullptr, 30);
    state.counters["ofFrame"] = (layouts / static_cast<double>(count)) / (frames.frame / 30);
}
BENCHMARK(BM_HeatmapLayout)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QApplication>(argc, argv);
}
