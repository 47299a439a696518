/*
 * Tells by the query alone, whatever the host or path, whether an address comes back from the key
 * exchange.
 */
#include "app/strategy/assistant_return.h"

#include <QUrlQuery>

namespace pm::app::strategy {

bool isOpenRouterReturn(const QUrl& address) {
    const QUrlQuery query(address);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (!state.startsWith(QStringLiteral("or."))) {
        return false;
    }
    // Presence is enough: a parameter with an empty value counts too.
    return query.hasQueryItem(QStringLiteral("code")) ||
           query.hasQueryItem(QStringLiteral("error"));
}

}  // namespace pm::app::strategy
