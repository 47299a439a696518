#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "host/launcher_badge.h"
#include "host/status_menu.h"
#include "platform/method_channel.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace pm::host {

inline const QString kStatusChannel = QStringLiteral("plovermint/status");

// The host's side of the status channel: the tray icon with the day's result and its menu, and
// the launcher badge. Menu commands go back to the app.
class StatusItemController : public QObject {
    Q_OBJECT
  public:
    struct Options {
        platform::Messenger& messenger;
        std::function<void()> showMain;
        // Off where the desktop has no tray (and in tests): the menu is still kept up to date.
        bool withTray = true;
        LauncherBadge* badge = nullptr;  // the launcher badge, when there is one
    };

    explicit StatusItemController(Options options);
    ~StatusItemController() override;

    platform::MethodReply handle(const platform::MethodCall& call);
    // Applies one status update; nothing of an earlier one stays.
    void update(const QVariantMap& update);
    bool hasUpdate() const { return hasUpdate_; }

    // Runs a menu command as the trader's choice of it would.
    void run(StatusCommand command, const QString& symbol = {});

    QMenu* menu() const { return menu_.get(); }
    const StatusMenu& shown() const { return shown_; }
    QString toolTip() const;
    QSystemTrayIcon* tray() const { return tray_; }
    bool trayVisible() const;
    std::int64_t badgeCount() const { return badgeCount_; }

    // The icon: Lucide's "chart-line" glyph, or a drawn line chart without the icon font.
    static QIcon productIcon();
    // A dot in the colour of a trend: green up, red down, the text colour otherwise.
    static QIcon trendIcon(const std::optional<QString>& trend);

  private:
    void apply(const StatusMenu& menu);
    void rebuildMenu(const StatusMenu& menu);
    void fill(QAction& action, const StatusEntry& entry);
    void refreshToolTip();

    platform::MethodChannel channel_;
    std::function<void()> showMain_;
    LauncherBadge* badge_;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    std::vector<QAction*> actions_;
    StatusMenu shown_;
    std::optional<StatusMenu> pending_;  // waits while the menu is open
    bool hasUpdate_ = false;
    std::int64_t badgeCount_ = 0;
};

}  // namespace pm::host
