// Arrow Down in the theme picker while the settings page and two more windows are open: the
// time from the key until every window has repainted in the previewed theme, beside a repaint
// of the same windows without a theme change, in one run. The counter is the ratio. Run with
//   bench_theme_picker --benchmark_counters_tabular=true
// Target: BM_PreviewStep within 1.5x of BM_PreviewStep's own baseline (ratio <= 1.5) and
// under 16 ms. The two further windows each show a settings page with their own context; they
// stand in for symbol windows, which restyle through the same window context.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

#include "../support/qt_bench_main.h"
#include "api/client_auth_session_manager.h"
#include "app/auth/identity.h"
#include "app/screens/settings_screen.h"
#include "app/settings/appearance.h"
#include "app/settings/consent.h"
#include "app/terminal/ui/window_context.h"
#include "app/theme/theme_picker.h"
#include "core/clock.h"
#include "core/detach.h"
#include "platform/secure_key_value_storage.h"
#include "support/device_services.h"

using namespace pm;
using namespace pm::app;
using Clock = std::chrono::steady_clock;

namespace {

// The services of a signed-out settings page, kept apart from the process's.
struct Services : test::DeviceServices {
    shell::Analytics analytics{{.preferences = preferences,
                                .setUp = [](bool) -> QCoro::Task<void> { co_return; },
                                .apply = [](bool) -> QCoro::Task<void> { co_return; },
                                .capture = [](const QString&, const QVariantMap&) {}}};
    shell::CrashReports crashReports{{.preferences = preferences,
                                      .start = []() -> QCoro::Task<void> { co_return; },
                                      .stop = []() -> QCoro::Task<void> { co_return; },
                                      .capture = [](const QString&, const QString&) {}}};
    api::ClientAuthSessionManager session{std::make_shared<api::KeyValueClientAuthSuccessStorage>(
        std::make_shared<platform::InMemorySecureKeyValueStorage>(), QStringLiteral("k"))};
    auth::Identity identity{
        {.handle = []() -> QCoro::Task<api::TraderNameWire> { co_return {}; }, .session = session}};

    screens::SettingsScreen::Services forScreen() {
        return {.appearance = &appearance,
                .language = &language,
                .voice = &voice,
                .analytics = &analytics,
                .crashReports = &crashReports,
                .identity = &identity};
    }
};

struct Window {
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
};

void drain() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

void repaintAll(const std::vector<QWidget*>& windows) {
    for (QWidget* window : windows) {
        window->repaint();
    }
}

void BM_PreviewStep(benchmark::State& state) {
    Services services;
    std::vector<Window> windows(3);
    std::vector<QWidget*> shown;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        QWidget* window = windows[i].widget.get();
        window->resize(1280, 800);
        terminal::WindowContext::install(window, {.appearance = &services.appearance,
                                                  .systemBrightness = &services.brightness,
                                                  .timers = &services.clock});
        auto* page = new screens::SettingsScreen(services.forScreen(), i == 0, window);
        page->setGeometry(window->rect());
        window->show();
        shown.push_back(window);
    }
    drain();
    core::detach(
        theme::showThemePicker(windows[0].widget.get(), {.appearance = &services.appearance}),
        QStringLiteral("bench: "));
    drain();
    auto* picker = windows[0].widget->findChild<theme::ThemePicker*>();
    if (picker == nullptr) {
        state.SkipWithError("no picker");
        return;
    }
    shown.push_back(picker->window());
    double steps = 0;
    double bare = 0;
    int index = 0;
    for (auto _ : state) {
        // Down through the catalogue and back to the top.
        index = (index + 1) % static_cast<int>(picker->matches().size());
        const auto t0 = Clock::now();
        if (index == 0) {
            picker->move(0);
        } else {
            QTest::keyClick(picker->searchField(), Qt::Key_Down);
        }
        repaintAll(shown);
        const auto t1 = Clock::now();
        repaintAll(shown);
        const auto t2 = Clock::now();
        const double step = std::chrono::duration<double>(t1 - t0).count();
        steps += step;
        bare += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(step);
    }
    state.counters["ratio"] = bare > 0 ? steps / bare : 0;
    state.counters["baseline_ms"] =
        benchmark::Counter(bare * 1000 / static_cast<double>(state.iterations()));
    QTest::keyClick(picker->searchField(), Qt::Key_Escape);
    drain();
}
BENCHMARK(BM_PreviewStep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QApplication>(argc, argv);
}
