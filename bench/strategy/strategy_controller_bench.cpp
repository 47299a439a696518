// The editor hands every keystroke to StrategyController::edit, which checks the draft, makes its
// rule records and notifies the views. Taking turns with the check alone of the same text, in one
// run, the whole edit should cost at most 1.3 times the check (x_check at most 1.3: the counter is
// the edit's time over the check's). "render" and "rules" show the part of the renderer and of
// the rule records.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "app/strategy/strategy_catalog.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/strategy_rules.h"
#include "core/clock.h"
#include "platform/secure_key_value_storage.h"
#include "strategy_language/checker.h"
#include "strategy_language/rule_renderer.h"
#include "support/qt_bench_main.h"
#include "support/take_turns.h"
#include "support/typical_strategy.h"

namespace strategy_controller_bench {

using pm::bench::Contestant;

constexpr int kRounds = 41;

// The controller as the program makes it, over a client that is never called here.
struct Rig {
    pm::api::Client client{QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("bench/1")};
    pm::api::ClientAuthSessionManager session{
        std::make_shared<pm::api::KeyValueClientAuthSuccessStorage>(
            std::make_shared<pm::platform::InMemorySecureKeyValueStorage>(),
            QStringLiteral("bench")),
        &pm::core::Clock::system()};
    pm::core::FakeClock clock;
    pm::app::strategy::StrategyController controller{
        {.strategy = client.strategy, .signIns = session.authInfo(), .clock = clock}};
};

void BM_EditAgainstCheck(benchmark::State& state) {
    Rig rig;
    // Before the contracts load the controller checks against the empty catalog: the typical
    // strategy, with its contract names taken out, checks without errors there.
    const pm::app::strategy::ClientStrategyCatalog& catalog = rig.controller.catalog();
    QString text = pm::bench::typicalStrategy();
    text.replace(QStringLiteral("universe all except energy, XYZ"),
                 QStringLiteral("universe all except ai"));
    text.replace(QStringLiteral("BTC.close"), QStringLiteral("close"));
    const QString texts[2] = {text, text + QStringLiteral("#")};
    if (!pm::strategy_language::checkStrategy(texts[0], catalog).errors.empty()) {
        state.SkipWithError("the strategy has errors");
        return;
    }
    int views = 0;
    const auto listening = rig.controller.addListener([&] { ++views; });
    int edits = 0;
    int checks = 0;
    const std::vector<Contestant> contestants{
        {"edit", [&] { rig.controller.edit(texts[++edits % 2]); }},
        {"check",
         [&] {
             benchmark::DoNotOptimize(
                 pm::strategy_language::checkStrategy(texts[++checks % 2], catalog));
         }},
    };
    // Where the time beyond the check goes: the renderer, and the rule records over it.
    const auto checked = pm::strategy_language::checkStrategy(texts[0], catalog);
    std::vector<Contestant> all = contestants;
    all.push_back({"render", [&] {
                       benchmark::DoNotOptimize(
                           pm::strategy_language::renderStrategy(checked.program));
                   }});
    all.push_back(
        {"rules", [&] { benchmark::DoNotOptimize(pm::app::strategy::rulesOf(checked.program)); }});
    pm::bench::reportTurns(state, all, kRounds);
    state.counters["rules"] = double(rig.controller.rules().size());
    if (rig.controller.rules().empty() || views == 0) {
        state.SkipWithError("the edits made no rules or told no view");
    }
}
BENCHMARK(BM_EditAgainstCheck)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace strategy_controller_bench

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QCoreApplication>(argc, argv);
}
