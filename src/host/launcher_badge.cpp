/*
 * Sends the clamped count as a D-Bus signal with a visibility flag.
 */
#include "host/launcher_badge.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace pm::host {

bool LauncherBadge::setCount(std::int64_t count) {
    // Kept before the connection check, so count() reports it even when sending fails; -3 becomes
    // 0.
    count_ = count >= 1 ? count : 0;
    if (!connection_.isConnected()) {
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("count"), qint64(count_)},
                                 {QStringLiteral("count-visible"), count_ >= 1}};
    signal << kAppUri << properties;
    return connection_.send(signal);
}

}  // namespace pm::host
