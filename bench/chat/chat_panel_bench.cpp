// The floor chat panel's cost of one new item against building the panel, in one run; the
// counter is the ratio. Run with
//   bench_chat_panel --benchmark_counters_tabular=true
// Target:
// - BM_ItemIntoFullRoom: one "item" frame into a room of 200 shown rows (the oldest leaves),
//   laid out, at most 10 % of building the panel over those 200 items and laying it out
//   (ratio <= 0.10).
// - BM_PanelOver200Lines: the panel built over 200 items, laid out and painted, with the
//   interface and the traders' lines in Japanese, Chinese and Korean, at most 1.1 times its
//   figure in English (/0).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>

#include <chrono>
#include <memory>

#include "../support/languages.h"
#include "../support/qt_bench_main.h"
#include "api/client_auth_session_manager.h"
#include "app/auth/identity.h"
#include "app/chat/chat_controller.h"
#include "app/chat/ui/chat_panel.h"
#include "app/settings/trader_prefs.h"
#include "app/terminal/contract_catalog.h"
#include "core/clock.h"
#include "core/random.h"
#include "platform/app_lifecycle.h"
#include "platform/preferences_store.h"
#include "platform/secure_key_value_storage.h"

using namespace pm;
using Clock = std::chrono::steady_clock;

namespace {

// Answers nothing: the benchmark makes no call.
class SilentCaller final : public api::EndpointCaller {
  public:
    QCoro::Task<QByteArray> call(QString, QString, QByteArray, bool, bool,
                                 api::CallOptions) override {
        // The co_return makes this a coroutine that finishes with an empty body, which is enough
        // to satisfy the controller's caller option.
        co_return QByteArray();
    }
};

// A trader's line in each language the benchmarks measure, with a mention, a symbol and a
// figure.
QString lineIn(app::i18n::AppLocale locale, std::int64_t id) {
    // Each language's line carries the same @ann mention and $GLD symbol, so the runs differ in
    // script and wording and not in what there is to pick out. The id at the end keeps each line's
    // text distinct.
    switch (locale) {
        case app::i18n::AppLocale::ja:
            return QStringLiteral(
                       "今日のCLDは重そうですね、@annさんは$GLDについてどう思いますか %1")
                .arg(id);
        case app::i18n::AppLocale::zhHans:
            return QStringLiteral("今天CLD看起来很沉重，@ann 你觉得$GLD怎么样 %1").arg(id);
        case app::i18n::AppLocale::ko:
            return QStringLiteral("오늘 CLD는 무거워 보이네요, @ann 님은 $GLD 어떻게 생각하세요 %1")
                .arg(id);
        default:
            return QStringLiteral("CLD looks heavy today, @ann what do you think about $GLD %1")
                .arg(id);
    }
}

// Everything in an item follows from its id, so a run can be repeated exactly. Id 10, for example,
// is a "buy" from u-3 alias trader3, ten seconds after the base time.
api::ChatItemWire benchItem(std::int64_t id,
                            app::i18n::AppLocale locale = app::i18n::AppLocale::en) {
    api::ChatItemWire item;
    item.id = id;
    // One item in five is a buy: 40 of the 200 in the snapshot, beside 160 messages.
    item.kind = id % 5 == 0 ? QStringLiteral("buy") : QStringLiteral("message");
    // User id and handle use the same remainder, so each of the seven users keeps one handle
    // throughout.
    item.userId = QStringLiteral("u-%1").arg(id % 7);
    item.handle = QStringLiteral("trader%1").arg(id % 7);
    item.symbol = QStringLiteral("CLD");
    item.qty = 2;
    item.price = 70.25;
    item.text = lineIn(locale, id);
    item.atMs = 1'700'000'000'000 + id * 1000;
    return item;
}

// A chat controller with in-memory stores, stub fetchers and a fake clock, so no network or real
// timer enters the figures. Members are built in the order declared and destroyed in reverse:
// whatever a later member refers to, above all the clock, has to stay above it.
struct BenchRoom {
    explicit BenchRoom(app::i18n::AppLocale locale = app::i18n::AppLocale::en) {
        // The controller is started and the clock settled before the snapshot is added, so that
        // the 200 items reach a controller that is already running.
        chat.start();
        clock.settle();
        api::ChatFrameWire snapshot;
        snapshot.kind = QStringLiteral("snapshot");
        for (std::int64_t id = 1; id <= 200; ++id) {
            snapshot.items.push_back(benchItem(id, locale));
        }
        room->add(snapshot);
        clock.settle();
    }
    // Runs before any member is destroyed, so the controller is disposed while the stream, clock
    // and preferences it was given still exist.
    ~BenchRoom() { chat.dispose(); }

    // The line is always English, the default of benchItem, which matches the room that
    // BM_ItemIntoFullRoom builds. A caller with a room in another language would mix the two.
    void item(std::int64_t id) {
        api::ChatFrameWire frame;
        frame.kind = QStringLiteral("item");
        frame.items.push_back(benchItem(id));
        room->add(frame);
    }

    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::seeded(3);
    platform::InMemoryPreferencesStore preferences;
    app::terminal::ContractCatalog catalog{
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return api::CatalogWire{}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .language = nullptr,
         .preferences = preferences,
         .clock = clock,
         .random = *random}};
    api::ClientAuthSessionManager session{std::make_shared<api::KeyValueClientAuthSuccessStorage>(
        std::make_shared<platform::InMemorySecureKeyValueStorage>(), QStringLiteral("k"))};
    app::auth::Identity identity{
        {.handle = []() -> QCoro::Task<api::TraderNameWire> { co_return api::TraderNameWire{}; },
         .session = session}};
    app::shell::TraderPrefs prefs{
        {.fetch = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
         .save = [](QString) -> QCoro::Task<void> { co_return; },
         .timers = clock}};
    SilentCaller caller;
    core::Observable<bool> signingOut{false};
    // BM_ItemIntoFullRoom adds a frame and lays out straight after, without settling the clock, so
    // it depends on the synchronous delivery asked for here. With deferred delivery the timed part
    // could miss the work.
    std::unique_ptr<core::StreamController<api::ChatFrameWire>> room =
        std::make_unique<core::StreamController<api::ChatFrameWire>>(
            core::StreamControllerOptions{.sync = true});
    app::chat::ChatController chat{{.room = [this] { return room->stream(); },
                                    .connection = {},
                                    .caller = caller,
                                    .prefs = prefs,
                                    .identity = identity,
                                    .preferences = preferences,
                                    .signIn = {.signingOut = &signingOut, .session = &session},
                                    .clock = clock}};
    platform::FakeAppLifecycle lifecycle;
    core::Observable<std::optional<std::int64_t>> keyView;
};

// The panel is handed references and pointers into the room, so the room must outlive it. Both
// benchmarks declare the room first and drop each panel within its iteration.
std::unique_ptr<app::chat::ChatPanel> benchPanel(BenchRoom& room) {
    auto panel = std::make_unique<app::chat::ChatPanel>(app::chat::ChatPanel::Options{
        .chat = room.chat,
        .onSymbol = {},
        .touch = false,
        .catalog = &room.catalog,
        .lifecycle = &room.lifecycle,
        .keyView = &room.keyView,
        .isWindowOf = [](std::int64_t, const QWidget*) { return true; },
        .timers = &room.clock,
        .openTrader = {}});
    // A fixed size gives every build the same width to wrap lines in, so layout costs can be
    // compared.
    panel->resize(420, 900);
    panel->show();
    // Lays out at once instead of waiting for a posted layout request, which puts that cost inside
    // the caller's timing.
    panel->layout()->activate();
    return panel;
}

// Turns the clock's integer ticks into fractional seconds, the unit SetIterationTime expects:
// 2,500,000 ns becomes 0.0025.
double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ItemIntoFullRoom(benchmark::State& state) {
    BenchRoom room;
    // Ids go on from the snapshot's 1 to 200. The room lives through the whole loop, so 20
    // iterations add 201 to 220 without repeating an id.
    std::int64_t next = 201;
    double frames = 0;
    double builds = 0;
    for (auto _ : state) {
        // Built outside the timed span, so that only the new item and its layout count as the
        // iteration's time.
        auto panel = benchPanel(room);
        const auto start = Clock::now();
        room.item(next++);
        panel->layout()->activate();
        const auto framed = Clock::now();
        state.SetIterationTime(seconds(framed - start));
        frames += seconds(framed - start);

        const auto buildStart = Clock::now();
        // Built after the item has arrived, while the first panel is still alive. Both are
        // destroyed at the end of the iteration, outside either measurement.
        auto rebuilt = benchPanel(room);
        builds += seconds(Clock::now() - buildStart);
    }
    // A ratio of totals and not a mean of ratios: 20 ms of items against 400 ms of builds gives
    // 0.05.
    state.counters["ratio"] = frames / builds;
}
// Manual time leaves out the two panel builds in each iteration. The fixed count matters because
// the library would otherwise repeat until the small timed part added up, with all the untimed
// builds in between.
BENCHMARK(BM_ItemIntoFullRoom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The timed part, a function of its own: under callgrind, --toggle-collect='*timedPanel*' counts
// it alone.
[[gnu::noinline]] std::unique_ptr<app::chat::ChatPanel> timedPanel(BenchRoom& room) {
    auto panel = benchPanel(room);
    bench::settleViews();
    return panel;
}

void BM_PanelOver200Lines(benchmark::State& state) {
    const app::i18n::AppLocale locale = bench::localeOf(state);
    // The language is set before the room and the panel exist, so both are created under it.
    bench::speak(locale);
    BenchRoom room(locale);
    // An untimed build, dropped at once, takes the one-off costs of the first panel in this
    // language.
    timedPanel(room);
    for (auto _ : state) {
        const auto start = Clock::now();
        auto panel = timedPanel(room);
        // The time is taken while the panel is still alive, so its destruction is not counted.
        state.SetIterationTime(seconds(Clock::now() - start));
    }
    state.SetLabel(app::i18n::languageTag(locale).toStdString());
    // The language is process-wide state here, so it is put back for whatever benchmark runs next.
    bench::speak(app::i18n::AppLocale::en);
}
BENCHMARK(BM_PanelOver200Lines)
    ->Apply(bench::inEachLanguage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QApplication>(argc, argv);
}
