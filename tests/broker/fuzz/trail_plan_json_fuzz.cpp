// Trail plans arrive as JSON text from the server and from stored preferences. Reading one
// either fails cleanly or gives a plan whose JSON reads back to the same plan; previews of any
// plan never crash.
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "broker/trail_plan.h"
#include "core/json.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pm::broker;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TrailPlan fallback = TrailPlan::usableStandard();
    const TrailPlan plan = TrailPlan::fromJsonText(text, fallback);
    if (!(TrailPlan::fromJson(plan.toJson()) == plan)) {
        pm::test::fuzzCheckFailed("a plan reads back as it was written");
    }
    (void)plan.problem();
    (void)trailStop(0.5, true, plan, 105, 100, 105, 99, 0.25);
    (void)nextTrailMove(0.5, 103.0, false, plan, 101.0, 100, 0.25);
    return 0;
}
