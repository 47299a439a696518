#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pm::platform {

// Where the desktop lets the trader turn a program's notifications on: its settings program's
// notifications page, as the desktop names both in a language.
struct NotificationSettingsNames {
    QString settings;             // "Settings", "System Settings"
    std::optional<QString> page;  // "Notifications"; none: the desktop names it nowhere we read
    bool operator==(const NotificationSettingsNames&) const = default;
};

// The desktop's notification settings, where this desktop has settings we know how to open.
class NotificationSettingsLink {
  public:
    virtual ~NotificationSettingsLink() = default;
    // Their names in the language of `languageTag` ("de", "zh-Hant"); none without known
    // settings on this desktop.
    virtual std::optional<NotificationSettingsNames> names(const QString& languageTag) const = 0;
    // Opens them; false when there are none or they did not start.
    virtual bool open() = 0;
};

// A desktop's settings program that opens at its notifications page.
struct KnownNotificationSettings {
    QString desktop;  // its entry in XDG_CURRENT_DESKTOP
    QString program;  // found on PATH
    QStringList arguments;
    // The desktop entries that name the program and the page, the first found in the data
    // folders serving; the program's English name when none is.
    QStringList settingsEntries;
    QStringList pageEntries;
    QString englishName;
};
// GNOME's Settings (gnome-control-center notifications) and KDE's System Settings
// (systemsettings kcm_notifications).
const std::vector<KnownNotificationSettings>& knownNotificationSettings();

// The Name of a desktop entry's [Desktop Entry] group in the first of `locales` ("de_DE",
// "de") that it has, else its plain Name; none without one. Escapes (\s \n \t \r \\) are read;
// the text is the desktop's own (a file of the system), shown as plain text.
std::optional<QString> desktopEntryName(QByteArrayView entry, const QStringList& locales);
// The desktop entry locales for an interface language, best first ("zh-Hant": zh_TW, zh_HK).
QStringList desktopLocalesFor(const QString& languageTag);

// Over the desktop the program runs on: the known settings of a desktop named in
// XDG_CURRENT_DESKTOP whose program is on PATH, started detached with fixed arguments.
class DesktopNotificationSettings final : public NotificationSettingsLink {
  public:
    struct Environment {
        QString currentDesktop;   // XDG_CURRENT_DESKTOP: names separated by colons
        QString path;             // PATH
        QStringList dataFolders;  // XDG_DATA_HOME, then XDG_DATA_DIRS
    };
    static Environment ofProcess();

    explicit DesktopNotificationSettings(Environment environment = ofProcess());

    std::optional<NotificationSettingsNames> names(const QString& languageTag) const override;
    bool open() override;

  private:
    Environment environment_;
    std::optional<KnownNotificationSettings> known_;
    QString executable_;
};

// For tests: the names it is given, and the count of opens.
class FakeNotificationSettingsLink final : public NotificationSettingsLink {
  public:
    std::optional<NotificationSettingsNames> names(const QString& languageTag) const override {
        (void)languageTag;
        return shown;
    }
    bool open() override {
        ++opened;
        return shown.has_value();
    }
    std::optional<NotificationSettingsNames> shown;
    int opened = 0;
};

}  // namespace pm::platform
