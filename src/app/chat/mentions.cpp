#include "app/chat/mentions.h"

namespace pm::app::chat {

const QRegularExpression& mentionPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9_.@-])@([A-Za-z0-9][A-Za-z0-9_-]{2,38})(?![A-Za-z0-9_-])"));
    return pattern;
}

bool mentions(const QString& text, const QString& handle) {
    const QString wanted = handle.toLower();
    auto matches = mentionPattern().globalMatch(text);
    while (matches.hasNext()) {
        if (matches.next().captured(1).toLower() == wanted) {
            return true;
        }
    }
    return false;
}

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
