// A bot trade's tag as the server sends it. Any text names at most one version; a version is
// exactly what the digits after "strategy:v" say, and the trade lands in that version's results
// alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "app/strategy/version_results.h"

namespace {

using namespace pm::app;

void checkTag(bool holds) {
    if (!holds)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString tag =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<int> version = strategy::versionOfTag(tag);
    const strategy::VersionResults results =
        strategy::resultsByVersion({pm::api::TradeWire{.pnl = 1, .tag = tag}});
    if (!version) {
        checkTag(results.empty());
        return 0;
    }
    checkTag(*version >= 0);
    checkTag(tag.startsWith(u"strategy:v"));
    QString digits = tag.mid(10);
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    checkTag(digits == QString::number(*version));
    checkTag(results.size() == 1 && results.begin()->first == *version &&
             results.begin()->second.size() == 1);
    return 0;
}
