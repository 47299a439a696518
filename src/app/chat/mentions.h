#pragma once

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"

namespace pm::app::chat {

// An "@" that follows no letter, digit, "_", ".", "@" or "-", then a handle of 3 to 39 ASCII
// letters, digits, "_" or "-" that starts with a letter or digit and is not followed by another
// handle character. Group 1 is the handle without the "@". Case-sensitive.
const QRegularExpression& mentionPattern();

// Whether some mention in `text` names `handle`, ignoring case.
bool mentions(const QString& text, const QString& handle);

// The messages of others after `seenMs` that mention `handle`; 0 without a handle.
int unreadMentions(const std::vector<api::ChatItemWire>& items,
                   const std::optional<QString>& handle, const std::optional<QString>& me,
                   std::int64_t seenMs);

}  // namespace pm::app::chat
