// The web site's versions feed: any text either reads as a feed (an update address for a build
// below the channel's minimum, or none) or fails as JSON, never otherwise; and the update button
// opens only an https address on the web site's host, else the web site itself.
//
// The first two bytes are the running build's number (big-endian, signed), the first bit of the
// third picks the channel, the rest is the feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/settings/update_gate.h"
#include "core/json.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using pm::app::shell::UpdateGate;
    if (size < 3) {
        return 0;
    }
    const auto build = static_cast<std::int16_t>((data[0] << 8) | data[1]);
    const QString channel =
        (data[2] & 1) != 0 ? QStringLiteral("macos-dmg") : QStringLiteral("linux-deb");
    const QByteArray text(reinterpret_cast<const char*>(data) + 3,
                          static_cast<qsizetype>(size - 3));
    std::optional<pm::core::Json> feed;
    try {
        feed = pm::core::parseJson(text);
    } catch (const pm::core::JsonFormatError&) {
        return 0;
    }
    const std::optional<QString> update = UpdateGate::updateUrlFor(*feed, channel, build);
    const QUrl site(QStringLiteral("https://plovermint.example/"));
    const QUrl target = UpdateGate::updateTargetFor(update, site);
    const bool onSite =
        target.scheme() == u"https" && target.host().compare(site.host(), Qt::CaseInsensitive) == 0;
    if (!onSite || (!update && target != site)) {
        pm::test::fuzzCheckFailed("the update button never leaves the web site");
    }
    return 0;
}
