/*
 * Turns three texts set at compile time into a BuildInfo, with fallbacks for a plain build.
 */
#include "platform/build_info.h"

namespace pm::platform {

#ifndef PLOVERMINT_BUILD_NUMBER_TEXT
#define PLOVERMINT_BUILD_NUMBER_TEXT ""
#endif
#ifndef PLOVERMINT_COMMIT_TEXT
#define PLOVERMINT_COMMIT_TEXT "unknown"
#endif
#ifndef PLOVERMINT_VERSION_TEXT
#define PLOVERMINT_VERSION_TEXT "0.0.0"
#endif

BuildInfo BuildInfo::current() {
    return BuildInfo{
        .version = QStringLiteral(PLOVERMINT_VERSION_TEXT),
        .buildNumber = parseBuildNumber(QStringLiteral(PLOVERMINT_BUILD_NUMBER_TEXT)),
        .commit = QStringLiteral(PLOVERMINT_COMMIT_TEXT),
    };
}

QString BuildInfo::releaseName() const {
    return QStringLiteral("plovermint@") + version + u'+' + commit;
}

std::optional<int> BuildInfo::parseBuildNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 9) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    // Nine digits reach at most 999999999, below the int limit of 2147483647, so toInt() cannot
    // overflow here.
    const int number = text.toInt();
    // Zero is refused after the conversion: "000" passes the digit check and gives none, while
    // "042" gives 42.
    return number >= 1 ? std::optional(number) : std::nullopt;
}

}  // namespace pm::platform
