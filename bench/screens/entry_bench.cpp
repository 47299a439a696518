// The first window a trader meets: the sign-in page (the rain, the sign-in buttons, the consent
// and the disclaimer) with the usage analytics question over it, in a window styled as the
// program styles its own, made, shown at 1100 × 760, laid out and painted. Run with
//   bench_entry --benchmark_repetitions=9
// Target: BM_FirstWindow in Japanese, Chinese and Korean at most 1.1 times its English figure
// (/0). BM_FirstWindowCold is the first window of a process in its language, the fonts, the
// breakers and the caches of the language still to be made: one iteration, so each process gives
// one figure (run it in a process of its own for each, --benchmark_filter='Cold/10$').

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

#include "../support/languages.h"
#include "../support/qt_bench_main.h"
#include "api/client_auth_session_manager.h"
#include "app/screens/consent_banner.h"
#include "app/screens/sign_in_screen.h"
#include "app/settings/consent.h"
#include "app/shell/ui/sign_in_buttons.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/theme_fixture.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/random.h"
#include "core/shared_task.h"
#include "platform/asset_bundle.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"
#include "platform/secure_key_value_storage.h"

using namespace pm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr QSize kWindow(1100, 760);

// What the page stands on: fake platform services, a catalogue for the rain's symbols, an
// appearance, a signed-out session and the analytics question unanswered.
struct EntryWorld {
    EntryWorld() {
        auto services = platform::PlatformServices::createFakes(directory.path());
        // Drawings for the logos the page shows: any art stands for them.
        auto* assets = static_cast<platform::InMemoryAssetBundle*>(services->assets.get());
        for (const char* name :
             {"brand/plovermint-logo.svg", "brand/kestravon-logo.svg", "icons/brands/github.svg",
              "icons/brands/google.svg", "icons/brands/apple.svg"}) {
            assets->files[QString::fromLatin1(name)] = QByteArrayLiteral(
                "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 18 18\">"
                "<rect width=\"18\" height=\"18\" fill=\"black\"/></svg>");
        }
        scoped.emplace(std::move(services));
        app::terminal::ContractCatalog::setInstance(&catalog);
        test::runTask(analytics.load());
    }
    ~EntryWorld() { app::terminal::ContractCatalog::setInstance(nullptr); }
    EntryWorld(const EntryWorld&) = delete;
    EntryWorld& operator=(const EntryWorld&) = delete;

    QTemporaryDir directory;
    std::optional<platform::ScopedPlatformServices> scoped;
    platform::InMemoryPreferencesStore store;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::seeded(5);
    app::terminal::ContractCatalog catalog{
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return {}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .preferences = store,
         .clock = core::Clock::system(),
         .random = *random}};
    app::terminal::test::ThemeWorld themes;
    api::ClientAuthSessionManager session{std::make_shared<api::KeyValueClientAuthSuccessStorage>(
        std::make_shared<platform::InMemorySecureKeyValueStorage>(), QStringLiteral("k"))};
    app::shell::Analytics analytics{{.preferences = store,
                                     .setUp = [](bool) -> QCoro::Task<void> { co_return; },
                                     .apply = [](bool) -> QCoro::Task<void> { co_return; },
                                     .capture = [](const QString&, const QVariantMap&) {}}};
};

std::unique_ptr<QWidget> firstWindow(EntryWorld& world) {
    auto window = std::make_unique<QWidget>();
    app::terminal::WindowContext::install(
        window.get(),
        {.appearance = &world.themes.appearance, .systemBrightness = &world.themes.platform});
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    // The real buttons over flows that start nothing.
    const auto buttons = [](app::shell::SignInSucceeded ok, app::shell::SignInFailed failed,
                            bool rectangular, QWidget* parent) -> QWidget* {
        const auto none = []() -> QCoro::Task<bool> { co_return false; };
        app::shell::SignInButtonFlows flows{
            .google = none,
            .gitHub = none,
            .apple = none,
            .googleReady =
                [] { return core::SharedTask<void>([]() -> QCoro::Task<void> { co_return; }()); },
            .sheet = nullptr,
            .assets = platform::PlatformServices::instance().assets.get()};
        return new app::shell::SignInColumn(std::move(ok), std::move(failed),
                                            rectangular ? app::shell::SignInButtonShape::rectangular
                                                        : app::shell::SignInButtonShape::pill,
                                            std::move(flows), parent);
    };
    auto* page = new app::screens::SignInScreen(
        new QWidget(), {.signIns = &world.session.authInfo(), .buttons = buttons});
    column->addWidget(new app::screens::ConsentBanner(page, world.analytics));
    window->resize(kWindow);
    window->show();
    bench::settleViews();
    return window;
}

// The timed part, a function of its own: under callgrind, --toggle-collect='*timedFirstWindow*'
// counts it alone.
[[gnu::noinline]] std::unique_ptr<QWidget> timedFirstWindow(EntryWorld& world) {
    return firstWindow(world);
}

void BM_FirstWindow(benchmark::State& state) {
    const app::i18n::AppLocale locale = bench::localeOf(state);
    bench::speak(locale);
    EntryWorld world;
    firstWindow(world);
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = timedFirstWindow(world);
        state.SetIterationTime(bench::secondsOf(Clock::now() - start));
        window.reset();
        bench::settleViews();
    }
    state.SetLabel(app::i18n::languageTag(locale).toStdString());
    bench::speak(app::i18n::AppLocale::en);
}
BENCHMARK(BM_FirstWindow)
    ->Apply(bench::inEachLanguage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FirstWindowCold(benchmark::State& state) {
    const app::i18n::AppLocale locale = bench::localeOf(state);
    bench::speak(locale);
    EntryWorld world;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = timedFirstWindow(world);
        state.SetIterationTime(bench::secondsOf(Clock::now() - start));
    }
    state.SetLabel(app::i18n::languageTag(locale).toStdString());
}
BENCHMARK(BM_FirstWindowCold)
    ->Apply(bench::inEachLanguage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QApplication>(argc, argv);
}
