#pragma once

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/chat_mentions.h"
#include "api/generated/records.h"

namespace pm::app::chat {

// The mention rule is the floor's, which the server reads too (api/chat_mentions.h).
using api::mentionPattern;
using api::mentions;

// The messages of others after `seenMs` that mention `handle`; 0 without a handle.
int unreadMentions(const std::vector<api::ChatItemWire>& items,
                   const std::optional<QString>& handle, const std::optional<QString>& me,
                   std::int64_t seenMs);

}  // namespace pm::app::chat
