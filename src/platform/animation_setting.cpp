#include "platform/animation_setting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace pm::platform {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");

}  // namespace

AnimationSetting& AnimationSetting::desktop() {
    static PortalAnimationSetting* setting =
        new PortalAnimationSetting(QCoreApplication::instance());
    return *setting;
}

PortalAnimationSetting::PortalAnimationSetting(QObject* parent) : AnimationSetting(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kSettingsInterface, QStringLiteral("Read"));
    call << kInterfaceGroup << kAnimationsKey;
    // Asynchronous, so a missing or slow portal never holds up the first frame.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    adopt(fromPortalValue(reply.arguments().first()));
                }
            });
}

std::optional<bool> PortalAnimationSetting::fromPortalValue(const QVariant& value) {
    QVariant inner = value;
    // The portal wraps the value in one or two variants (Read answers a variant of the variant).
    for (int depth = 0; depth < 3 && inner.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        inner = inner.value<QDBusVariant>().variant();
    }
    if (inner.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return inner.toBool();
}

void PortalAnimationSetting::onSettingChanged(const QString& group, const QString& key,
                                              const QDBusVariant& value) {
    if (group == kInterfaceGroup && key == kAnimationsKey) {
        adopt(fromPortalValue(value.variant()));
    }
}

void PortalAnimationSetting::adopt(std::optional<bool> value) {
    const bool before = enabled();
    portal_ = value;
    if (enabled() != before) {
        notifyListeners();
    }
}

}  // namespace pm::platform
