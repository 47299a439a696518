/*
 * Stands in for the desktop's notification service on a session bus: incoming Notify calls end up
 * in a list that a test reads, and click sends back the signals a service emits for a chosen id.
 */
#include "recording_notifications.h"

#include <QDBusMessage>

#include "platform/unified_push_messaging.h"

namespace pm::test {

namespace up = platform::unified_push;

RecordingNotifications::RecordingNotifications(QDBusConnection bus) : bus_(std::move(bus)) {
    // The object goes on the bus before the name, so a caller that finds the name also finds the
    // object. ExportAllSlots is what makes Notify callable from outside.
    bus_.registerObject(up::kNotificationsPath, up::kNotifications, this,
                        QDBusConnection::ExportAllSlots);
    bus_.registerService(up::kNotifications);
}

// The id is sent as given, without a look into shown.
void RecordingNotifications::click(uint id, const QString& activationToken) {
    if (!activationToken.isEmpty()) {
        QDBusMessage token = QDBusMessage::createSignal(up::kNotificationsPath, up::kNotifications,
                                                        QStringLiteral("ActivationToken"));
        token << id << activationToken;
        bus_.send(token);
    }
    QDBusMessage signal = QDBusMessage::createSignal(up::kNotificationsPath, up::kNotifications,
                                                     QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    bus_.send(signal);
}

uint RecordingNotifications::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints,
                                    int expireTimeout) {
    (void)replacesId;
    (void)appIcon;
    (void)expireTimeout;
    // The size is read before the entry is added, so ids count up from 41: the first notification
    // gets 41, the second 42.
    shown.push_back(Shown{.id = static_cast<uint>(shown.size() + 41),
                          .appName = appName,
                          .summary = summary,
                          .body = body,
                          .actions = actions,
                          .hints = hints});
    return shown.back().id;
}

}  // namespace pm::test
