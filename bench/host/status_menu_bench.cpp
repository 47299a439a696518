// The tray menu's update, once a second while signed in: 50 positions and 200 watchlist rows
// changed in place against a new menu each time. Target: in place at most half the new menu's
// time and under 2 ms.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <QApplication>

#include "host/status_item_controller.h"

using namespace pm::host;

namespace {

// The tick changes the texts and the row trends but not the number of rows, which is the positions
// argument plus a fixed 200. Row i = 2 at tick 3 reads "17.3 ZLD" (2 * 7 + 3, then 3 % 100) with
// trend up, as 2 + 3 is odd.
QVariantMap statusUpdate(int positions, int tick) {
    const auto rows = [tick](int count, const char* prefix) {
        QVariantList list;
        for (int i = 0; i < count; ++i) {
            list << QVariantMap{{QStringLiteral("symbol"),
                                 QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i)},
                                {QStringLiteral("detail"),
                                 QStringLiteral("%1.%2 ZLD").arg(i * 7 + tick).arg(tick % 100)},
                                {QStringLiteral("trend"),
                                 (i + tick) % 2 ? QStringLiteral("up") : QStringLiteral("down")}};
        }
        return list;
    };
    return {{QStringLiteral("signedIn"), true},
            {QStringLiteral("title"), QStringLiteral("+%1.00 ZLD").arg(tick)},
            {QStringLiteral("trend"), QStringLiteral("up")},
            {QStringLiteral("equity"), QStringLiteral("10,%1.00 ZLD").arg(tick % 1000)},
            {QStringLiteral("positions"), rows(positions, "P")},
            {QStringLiteral("watchlist"), rows(200, "W")}};
}

// With sameShape each of the eight updates has 50 positions. Without it the count alternates
// between 50 and 51, so neighbours differ in shape, also at the wrap from tick 7 (51) to tick 0
// (50). The updates are built before the loop to keep text formatting out of the timing.
void run(benchmark::State& state, bool sameShape) {
    pm::platform::Messenger messenger;
    StatusItemController controller({.messenger = messenger, .withTray = false});
    std::vector<QVariantMap> updates;
    for (int tick = 0; tick < 8; ++tick) {
        updates.push_back(statusUpdate(sameShape ? 50 : 50 + tick % 2, tick));
    }
    controller.update(updates.back());
    std::size_t next = 0;
    for (auto _ : state) {
        controller.update(updates[next]);
        next = (next + 1) % updates.size();
        // No event loop runs here, so objects handed to deleteLater() would pile up; delivering
        // their deletion now also counts its cost.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void BM_StatusUpdateInPlace(benchmark::State& state) {
    run(state, true);
}
void BM_StatusUpdateNewMenu(benchmark::State& state) {
    run(state, false);
}
BENCHMARK(BM_StatusUpdateInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusUpdateNewMenu)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Lets glibc keep up to 512 MiB of freed heap top, so iterations don't pay for returning pages
    // and faulting them in again.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    // Must come before QApplication, which picks its platform plugin while being constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
