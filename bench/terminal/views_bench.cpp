// The terminal's painted views, each measured against a bare QPainter baseline in the same run;
// the counters are the ratios. Run with
//   bench_terminal_views --benchmark_counters_tabular=true
// Targets:
// - BM_Ladder: a ladder of 60 rows (a tall panel), layout and paint into an image, within 1.5x
//   of painting the same 180 texts and 60 rectangles with a bare QPainter (ratio <= 1.5), and
//   under 1 ms.
// - BM_TableIcons: 200 rows of table icons from the raster cache within 1.2x of drawing one
//   plain icon-sized image 200 times (ratio <= 1.2). ratio_flat compares with a flat-colour
//   image, which blends faster than any real icon; ratio_fetched draws the same pictures taken
//   from the cache beforehand (no lookup) against the plain image, the share the pictures set.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>

#include "../support/qt_bench_main.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/book_panel.h"
#include "app/terminal/ui/symbol_icon.h"
#include "core/clock.h"
#include "core/random.h"
#include "platform/preferences_store.h"

using namespace pm;
using namespace pm::app::terminal;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

market::OrderBook tallBook() {
    market::OrderBook book;
    for (int i = 0; i < 40; ++i) {
        book.bids.push_back({100.0 - 0.25 * (i + 1), 1.0 + i % 7});
        book.asks.push_back({100.0 + 0.25 * (i + 1), 2.0 + i % 5});
    }
    return book;
}

constexpr double kWidth = 320;
constexpr double kHeight = 90 + 60 * 22;  // 30 rows a side

void bareLadder(QPainter& painter, const LadderLook& look, const QStringList& texts) {
    for (int i = 0; i < 60; ++i) {
        painter.fillRect(QRectF(kWidth - 100 - i, i * 22.0, 100 + i, 22), QColor(0x1F089981));
    }
    const QFont* fonts[] = {&look.price, &look.size, &look.total};
    const double lefts[] = {8, 110, 220};
    for (int column = 0; column < 3; ++column) {
        painter.setFont(*fonts[column]);
        painter.setPen(QColor(0xFF9A9898));
        for (int i = 0; i < 60; ++i) {
            painter.drawText(QRectF(lefts[column], i * 22.0, 92, 22),
                             Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                             texts[column * 60 + i]);
        }
    }
}

void BM_Ladder(benchmark::State& state) {
    const auto book = tallBook();
    const auto look = LadderLook::of(TerminalTheme::builtInDark());
    const auto& fmt = app::i18n::Fmt::forLocale(app::i18n::AppLocale::en);
    const auto& texts = app::i18n::t();
    QImage image(QSize(kWidth, kHeight), QImage::Format_ARGB32_Premultiplied);
    QImage bare(image.size(), QImage::Format_ARGB32_Premultiplied);
    const auto first = layoutLadder({.book = book, .last = 100, .width = kWidth, .height = kHeight},
                                    look.palette, fmt, texts);
    QStringList bareTexts;
    for (QString LadderLevelRow::*column :
         {&LadderLevelRow::price, &LadderLevelRow::size, &LadderLevelRow::total}) {
        for (const auto& row : first.rows) {
            bareTexts << row.*column;
        }
    }
    double ladderTime = 0;
    double bareTime = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            bare.fill(Qt::transparent);
            QPainter painter(&bare);
            bareLadder(painter, look, bareTexts);
        }
        const auto t1 = Clock::now();
        {
            image.fill(Qt::transparent);
            const auto layout = layoutLadder({.book = book,
                                              .pricing = {.tick = 0.25, .decimals = 2},
                                              .last = 100.25,
                                              .width = kWidth,
                                              .height = kHeight},
                                             look.palette, fmt, texts);
            QPainter painter(&image);
            paintLadder(painter, layout, look);
        }
        const auto t2 = Clock::now();
        bareTime += seconds(t1 - t0);
        ladderTime += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["rows"] = static_cast<double>(first.rows.size());
    state.counters["ratio"] = ladderTime / bareTime;
}
BENCHMARK(BM_Ladder)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct Catalog {
    Catalog() {
        api::CatalogWire wire;
        for (int i = 0; i < 20; ++i) {
            api::ContractWire contract;
            contract.symbol = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
            if (i % 2 == 0) {
                contract.glyph = QStringLiteral(
                    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                    "<circle cx='5' cy='5' r='4'/></svg>");
            }
            wire.contracts.push_back(contract);
        }
        catalog.replace(wire);
    }
    platform::InMemoryPreferencesStore preferences;
    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({1u});
    ContractCatalog catalog{
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return {}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .preferences = preferences,
         .clock = clock,
         .random = *random}};
};

// One icon-sized picture drawn once by hand: what a table would draw without the cache.
QImage plainIcon(double size, const SymbolIconLook& look) {
    QImage image(QSize(size, size), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(look.initialFill));
    painter.drawRoundedRect(QRectF(0, 0, size, size), look.radius, look.radius);
    QFont font(look.fontFamily);
    font.setPixelSize(static_cast<int>(size * 0.6));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(look.initialText));
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("S"));
    return image;
}

void BM_TableIcons(benchmark::State& state) {
    Catalog catalog;
    const SymbolIconLook look{.glyphTint = 0xFFE6E4E4,
                              .initialFill = 0xFF2A2A2B,
                              .initialText = 0xFFCDCBCB,
                              .radius = 2,
                              .fontFamily = QStringLiteral("Sans")};
    constexpr int kRows = 200;
    constexpr double kIcon = 18;
    QImage table(QSize(200, kRows * 22), QImage::Format_ARGB32_Premultiplied);
    table.fill(Qt::black);
    const QImage plain = plainIcon(kIcon, look);
    // A flat colour blends faster than any icon (every pixel alike): shown for comparison.
    QImage flat(QSize(kIcon, kIcon), QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(0x80FF0000));
    std::vector<QString> symbols;
    for (int i = 0; i < kRows; ++i) {
        symbols.push_back(QStringLiteral("S%1").arg(i % 40, 3, 10, QLatin1Char('0')));
    }
    const auto imagePass = [&](const QImage& image) {
        QPainter painter(&table);
        for (int i = 0; i < kRows; ++i) {
            painter.drawImage(QPointF(4, i * 22.0 + 2), image);
        }
    };
    const auto iconPass = [&] {
        QPainter painter(&table);
        for (int i = 0; i < kRows; ++i) {
            paintSymbolIcon(painter, QPointF(4, i * 22.0 + 2), kIcon, symbols[i], look,
                            catalog.catalog);
        }
    };
    // The same pictures taken from the cache once, before the passes: what the icons cost
    // without any lookup, the part of the ratio that the pictures themselves set.
    std::vector<QImage> fetched;
    for (const QString& symbol : symbols) {
        fetched.push_back(
            SymbolIconCache::instance().raster(symbol, kIcon, look, 1.0, catalog.catalog));
    }
    const auto fetchedPass = [&] {
        QPainter painter(&table);
        for (int i = 0; i < kRows; ++i) {
            painter.drawImage(QPointF(4, i * 22.0 + 2), fetched[i]);
        }
    };
    double times[4] = {0, 0, 0, 0};  // icons, plain, flat, fetched
    int turn = 0;
    for (auto _ : state) {
        // The passes take turns at going first, and each is timed on its second run, after
        // itself: a pass right after another finds the table's pixels as that one left them
        // (the flat image's blend leaves every icon's square changed), a cost of the order,
        // not of the pass.
        ++turn;
        double icons = 0;
        for (int k = 0; k < 4; ++k) {
            const int pass = (turn + k) % 4;
            const auto run = [&] {
                if (pass == 0) {
                    iconPass();
                } else if (pass == 3) {
                    fetchedPass();
                } else {
                    imagePass(pass == 1 ? plain : flat);
                }
            };
            run();
            const auto t0 = Clock::now();
            run();
            const double t = seconds(Clock::now() - t0);
            times[pass] += t;
            icons = pass == 0 ? t : icons;
        }
        state.SetIterationTime(icons);
    }
    state.counters["ratio"] = times[0] / times[1];
    state.counters["ratio_flat"] = times[0] / times[2];
    state.counters["ratio_fetched"] = times[3] / times[1];
}
BENCHMARK(BM_TableIcons)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QGuiApplication>(argc, argv);
}
