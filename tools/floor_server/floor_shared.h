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

// An id in its stored form, without braces.
inline QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

}  // namespace pm::floor
