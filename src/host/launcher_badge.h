#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>

namespace pm::host {

// The unread count on the launcher icon, through the launcher-entry signal that Ubuntu's dock,
// KDE's task manager, Dash to Dock and Plank read. Other docks show nothing; the tray tooltip
// carries the count there.
class LauncherBadge {
  public:
    inline static const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
    inline static const QString kPath =
        QStringLiteral("/com/canonical/unity/launcherentry/plovermint");
    inline static const QString kAppUri = QStringLiteral("application://plovermint.desktop");

    explicit LauncherBadge(QDBusConnection connection = QDBusConnection::sessionBus())
        : connection_(std::move(connection)) {}

    // Shows `count` when it is 1 or more, else clears the badge. False when the signal could not
    // be sent (no session bus).
    bool setCount(std::int64_t count);
    std::int64_t count() const { return count_; }

  private:
    QDBusConnection connection_;
    std::int64_t count_ = 0;
};

}  // namespace pm::host
