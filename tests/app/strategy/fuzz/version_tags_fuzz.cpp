// A bot trade's tag as the server sends it. Any text names at most one version; a version is
// exactly what the digits after "strategy:v" say, and the trade lands in that version's results
// alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "app/strategy/version_results.h"
#include "support/fuzz_check.h"

namespace {

using namespace pm::app;

using pm::test::fuzzCheck;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString tag =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<int> version = strategy::versionOfTag(tag);
    const strategy::VersionResults results =
        strategy::resultsByVersion({pm::api::TradeWire{.pnl = 1, .tag = tag}});
    if (!version) {
        fuzzCheck(results.empty(), "a trade without a version tag counts toward no version");
        return 0;
    }
    fuzzCheck(*version >= 0, "a version is not negative");
    fuzzCheck(tag.startsWith(u"strategy:v"), "a version tag starts \"strategy:v\"");
    QString digits = tag.mid(10);
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    fuzzCheck(digits == QString::number(*version), "a tag's digits are its version");
    fuzzCheck(results.size() == 1 && results.begin()->first == *version &&
                  results.begin()->second.size() == 1,
              "a tagged trade counts toward its version alone");
    return 0;
}
