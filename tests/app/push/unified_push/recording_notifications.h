#pragma once

// org.freedesktop.Notifications for the push tests: it notes what it was asked to show, and
// plays the trader's click (with the desktop's activation token, as services that have one send
// it).

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace pm::test {

class RecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct Shown {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit RecordingNotifications(QDBusConnection bus);

    // The user clicks the notification; a service that gives activation tokens sends the
    // desktop's token for the click first.
    void click(uint id, const QString& activationToken = {});

    std::vector<Shown> shown;

  public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint id) { (void)id; }

  private:
    QDBusConnection bus_;
};

}  // namespace pm::test
