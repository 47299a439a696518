// A build-number text: a number from 1 up that fits an int, or none; the number's own digits
// read back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/build_info.h"
#include "support/fuzz_check.h"

using pm::platform::BuildInfo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<int> number = BuildInfo::parseBuildNumber(text);
    if (number &&
        (*number < 1 || BuildInfo::parseBuildNumber(QString::number(*number)) != number)) {
        pm::test::fuzzCheckFailed("a build number read is above 0 and reads back from its digits");
    }
    return 0;
}
