#pragma once

// Small helpers and constants that the floor server's stores and methods share: one definition
// each, so that files compiled together (a unity build) do not bring two.

#include <QString>
#include <QUuid>
#include <cstdint>
#include <string>

#include "core/calendar.h"
#include "core/json.h"

namespace pm::floor {

inline constexpr std::int64_t kMinuteMs = core::millisecondsPerMinute;
inline constexpr std::int64_t kDayMs = core::millisecondsPerDay;

inline std::string text(const QString& value) {
    return value.toStdString();
}

// The string held by a JSON value (throws when it is not a string).
inline QString qtext(const core::Json& json) {
    return QString::fromStdString(json.get<std::string>());
}

// A hash of the text that is the same in every run (FNV-1a over its UTF-8; qHash is seeded per
// process): what seeds a contract's or a made-up stretch's random walk.
inline std::uint64_t stableHash(const QString& text) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char byte : text.toUtf8()) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
    }
    return hash;
}

// The multiple of step at or below value, negative values included.
inline std::int64_t floorTo(std::int64_t value, std::int64_t step) {
    const std::int64_t q = value / step;
    return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

// An id in its stored form, without braces.
inline QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

}  // namespace pm::floor
