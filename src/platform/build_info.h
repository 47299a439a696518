#pragma once

#include <QString>
#include <optional>

namespace pm::platform {

// What this build of the program is. The build number comes from the build
// (-DPLOVERMINT_BUILD_NUMBER=<n>); none when it is not a positive whole number.
struct BuildInfo {
    QString version;                 // "1.1.0"
    std::optional<int> buildNumber;  // 42
    QString commit;                  // "c5bea6f": the short commit, "unknown" outside a checkout

    // The name error reports carry: "plovermint@1.1.0+c5bea6f".
    QString releaseName() const;

    static BuildInfo current();
    // The number of a build-number text: digits only, at least 1, fitting an int.
    static std::optional<int> parseBuildNumber(const QString& text);
};

}  // namespace pm::platform
