#include "api/chat_mentions.h"

#include <algorithm>

namespace pm::api {

const QRegularExpression& mentionPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9_.@-])@([A-Za-z0-9][A-Za-z0-9_-]{2,38})(?![A-Za-z0-9_-])"));
    return pattern;
}

bool mentions(const QString& text, const QString& handle) {
    const std::vector<QString> named = mentionedHandles(text);
    return std::find(named.begin(), named.end(), handle.toLower()) != named.end();
}

std::vector<QString> mentionedHandles(const QString& text) {
    std::vector<QString> handles;
    auto matches = mentionPattern().globalMatch(text);
    while (matches.hasNext()) {
        QString handle = matches.next().captured(1).toLower();
        if (std::find(handles.begin(), handles.end(), handle) == handles.end()) {
            handles.push_back(std::move(handle));
        }
    }
    return handles;
}

}  // namespace pm::api
