// The phone's bottom bar, painted with its frosted backdrop, measured against rendering the same
// strip of the page behind it alone, in the same run; the counter is the ratio. Run with
//   bench_phone_bar --benchmark_counters_tabular=true
// Target: BM_BarOverPage/1 and /2 (800 x 82 at device pixel ratio 1 and 2): ratio <= 1.5.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>

#include <chrono>

#include "../support/qt_bench_main.h"
#include "app/phone/phone_bottom_bar.h"

using namespace pm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 800;
constexpr int kPageHeight = 800;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_BarOverPage(benchmark::State& state) {
    const double ratio = static_cast<double>(state.range(0));
    QWidget window;
    window.resize(kWidth, kPageHeight);
    // A page of rows under the bar, as the tabs' lists are.
    auto* page = new QListWidget(&window);
    page->setGeometry(0, 0, kWidth, kPageHeight);
    for (int i = 0; i < 200; ++i) {
        page->addItem(QStringLiteral("GLD  Gold  2,049.%1  +0.%2%").arg(i % 100).arg(i % 10));
    }
    auto* bar = new app::phone::PhoneBottomBar(app::phone::PhoneTab::home, {}, &window);
    bar->setBackdrop(page);
    bar->setGeometry(0, kPageHeight - app::phone::PhoneBottomBar::kHeight, kWidth,
                     app::phone::PhoneBottomBar::kHeight);
    window.show();
    QApplication::processEvents();
    const QRect strip = bar->geometry();

    QImage target(strip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    double withBar = 0;
    double alone = 0;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        const auto t0 = Clock::now();
        {
            QPainter p(&target);
            bar->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        const double frame = seconds(Clock::now() - t0);
        withBar += frame;
        const auto t1 = Clock::now();
        {
            QPainter p(&target);
            page->render(&p, QPoint(), QRegion(strip), QWidget::DrawChildren);
        }
        alone += seconds(Clock::now() - t1);
        state.SetIterationTime(frame);
    }
    state.counters["ratio"] = withBar / alone;
}
BENCHMARK(BM_BarOverPage)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QApplication>(argc, argv);
}
