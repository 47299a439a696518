// A desktop entry gives a name or none, never crashes; a name is never longer than what a line
// of the entry may hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/notification_settings.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QStringList locales{QStringLiteral("zh_TW"), QStringLiteral("zh_HK"),
                                     QStringLiteral("de")};
    const QByteArrayView entry(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto name = pm::platform::desktopEntryName(entry, locales)) {
        if (name->isEmpty() || name->toUtf8().size() > 256) {
            pm::test::fuzzCheckFailed("a name read is 1 to 256 bytes");
        }
    }
    return 0;
}
