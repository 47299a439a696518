#include "app/chat/mentions.h"

namespace pm::app::chat {

int unreadMentions(const std::vector<api::ChatItemWire>& items,
                   const std::optional<QString>& handle, const std::optional<QString>& me,
                   std::int64_t seenMs) {
    if (!handle || handle->isEmpty()) {
        return 0;
    }
    int count = 0;
    for (const api::ChatItemWire& item : items) {
        if (item.kind == u"message" && (!me || item.userId != *me) && item.atMs > seenMs &&
            mentions(item.text.value_or(QString()), *handle)) {
            ++count;
        }
    }
    return count;
}

}  // namespace pm::app::chat
