// A notification's data as the push platform delivers it: lines of "key=value" pairs. Any data
// gives no target or a sound one (a chart target always names a symbol, the kind is one the
// program knows), and opening it never calls more than one opener operation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QSet>
#include <QString>

#include "app/push/push_targets.h"
#include "support/fuzz_check.h"

namespace {

using namespace pm::app::push;

class CountingOpener final : public PushOpener {
  public:
    void openFloor() override { ++calls; }
    void openStrategy() override { ++calls; }
    void openChat() override { ++calls; }
    void openRanks() override { ++calls; }
    void openChart(const QString& symbol) override {
        if (symbol.isEmpty()) {
            pm::test::fuzzCheckFailed("a chart opens for a symbol");
        }
        ++calls;
    }
    int calls = 0;
};

PushData dataOf(const QString& text) {
    PushData data;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            data.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const PushData pushData = dataOf(text);
    const std::optional<PushTarget> target = pushTargetOf(pushData);
    if (!target) {
        return 0;
    }
    if (!pushData.contains(QStringLiteral("kind"))) {
        pm::test::fuzzCheckFailed("only data with a kind has a target");
    }
    if (target->to == PushDestination::chart &&
        (!target->symbol || *target->symbol != pushData.value(QStringLiteral("symbol")) ||
         target->symbol->isEmpty())) {
        pm::test::fuzzCheckFailed("a chart's target is the data's symbol");
    }
    for (const bool access : {false, true}) {
        CountingOpener opener;
        const StrategyLink link{.hasAccess = [access] { return access; }, .showToday = [] {}};
        openPushTarget(*target, opener, link);
        if (opener.calls != 1) {
            pm::test::fuzzCheckFailed("a target opens one screen");
        }
    }
    return 0;
}
