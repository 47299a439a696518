// The desktop's notification settings: which desktop has settings the program knows (by
// XDG_CURRENT_DESKTOP and the program on PATH), their names in the trader's language from the
// desktop's own entries, and opening them.
#include "platform/notification_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/run_task.h"

namespace pm::platform {
namespace {

// A folder with stand-in settings programs that note their arguments, and data folders with the
// desktops' entries.
struct Desktop {
    // Deleted with its contents when the Desktop is destroyed, so programs, entries and notes last
    // as long as the test's Desktop.
    QTemporaryDir folder;

    QString bin() const { return folder.filePath("bin"); }
    QString data() const { return folder.filePath("data"); }
    QString noted() const { return folder.filePath("noted.txt"); }

    void program(const QString& name) const {
        QDir().mkpath(bin());
        QFile file(bin() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(name, noted()).toUtf8());
        // Closing puts the whole script on disk before it is made executable; without the execute
        // bit it could not be started from PATH.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
    }
    // Puts the text as given into applications/ under the data folder. A test that skips this sees
    // the names used without entries.
    void entry(const QString& name, const QByteArray& text) const {
        QDir().mkpath(data() + "/applications");
        QFile file(data() + "/applications/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Hands the values over as an argument instead of setting process variables, so one test can
    // hold a GNOME and a KDE desktop at once.
    DesktopNotificationSettings::Environment environment(const QString& current) const {
        return {
            .currentDesktop = current, .path = bin() + ":/nonexistent", .dataFolders = {data()}};
    }
};

TEST(NotificationSettings, KnownSettingsNeedTheirDesktopAndTheirProgramOnPath) {
    Desktop desktop;
    desktop.program("gnome-control-center");
    desktop.program("systemsettings");
    // Both programs are installed, so a row without settings turns on its desktop text or its
    // path. The text is a list split at colons, matched without regard to case but against whole
    // entries: ubuntu:GNOME matches by its second part, kde matches KDE, and GNOME-Flashback
    // matches nothing.
    const struct {
        const char* current;
        bool onPath;
        std::optional<QString> settings;
    } cases[] = {
        {"GNOME", true, QStringLiteral("Settings")},
        {"ubuntu:GNOME", true, QStringLiteral("Settings")},
        {"KDE", true, QStringLiteral("System Settings")},
        {"kde", true, QStringLiteral("System Settings")},
        {"XFCE", true, std::nullopt},
        {"", true, std::nullopt},
        {"GNOME-Flashback", true, std::nullopt},  // not GNOME's own entry
        {"GNOME", false, std::nullopt},           // the desktop, but not its program
    };
    for (const auto& c : cases) {
        DesktopNotificationSettings::Environment environment =
            desktop.environment(QString::fromLatin1(c.current));
        if (!c.onPath) {
            environment.path = QStringLiteral("/nonexistent");
        }
        DesktopNotificationSettings settings(environment);
        const std::optional<NotificationSettingsNames> names = settings.names("en");
        EXPECT_EQ(names.has_value(), c.settings.has_value()) << c.current << c.onPath;
        if (names && c.settings) {
            EXPECT_EQ(names->settings, *c.settings) << c.current;
            EXPECT_EQ(names->page, std::nullopt)
                << "no entry: the program says it in its own words";
        }
        EXPECT_EQ(settings.open(), c.settings.has_value()) << c.current << c.onPath;
    }
}

TEST(NotificationSettings, NamesComeFromTheDesktopsEntriesInTheTradersLanguage) {
    Desktop desktop;
    desktop.program("gnome-control-center");
    desktop.entry("org.gnome.Settings.desktop",
                  "[Desktop Entry]\nName=Settings\nName[de]=Einstellungen\n"
                  "Name[zh_TW]=設定\nName[pt_BR]=Configurações\n");
    desktop.entry("gnome-notifications-panel.desktop",
                  "[Desktop Entry]\nName=Notifications\nName[de]=Benachrichtigungen\n");
    const DesktopNotificationSettings settings(desktop.environment("GNOME"));
    EXPECT_EQ(settings.names("de"), (NotificationSettingsNames{.settings = "Einstellungen",
                                                               .page = "Benachrichtigungen"}));
    // The entries use locale names, not the program's language tags, so zh-Hant has to reach
    // Name[zh_TW] and pt has to reach Name[pt_BR]. Just the settings name is compared, as the
    // panel's entry has no such translations.
    EXPECT_EQ(settings.names("zh-Hant")->settings, QStringLiteral("設定"));
    EXPECT_EQ(settings.names("pt")->settings, QStringLiteral("Configurações"));
    EXPECT_EQ(settings.names("fr"),
              (NotificationSettingsNames{.settings = "Settings",
                                         .page = QStringLiteral("Notifications")}))
        << "the entry's plain name where it has none in the language";
}

TEST(NotificationSettings, OpeningRunsTheSettingsProgramAtItsNotificationsPage) {
    Desktop desktop;
    desktop.program("gnome-control-center");
    desktop.program("systemsettings");
    DesktopNotificationSettings gnome(desktop.environment("GNOME"));
    DesktopNotificationSettings kde(desktop.environment("KDE"));
    ASSERT_TRUE(gnome.open());
    ASSERT_TRUE(kde.open());
    // The programs run on their own after open() returns, so their notes come later. The file is
    // opened anew on each try, as it may not exist yet, and newlines are counted so that a
    // half-written line does not pass for a finished one.
    ASSERT_TRUE(test::processEventsUntil([&] {
        QFile file(desktop.noted());
        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') == 2;
    }));
    QFile file(desktop.noted());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // The two programs may finish in either order, so the lines are looked for and not compared as
    // a sequence.
    EXPECT_TRUE(lines.contains(QStringLiteral("gnome-control-center notifications")));
    EXPECT_TRUE(lines.contains(QStringLiteral("systemsettings kcm_notifications")));
}

TEST(DesktopEntryName, ReadsTheMainGroupsNameInTheFirstLocaleItHas) {
    const QStringList de{QStringLiteral("de_DE"), QStringLiteral("de")};
    // Locales are tried in the order given, not in file order: B wins for de_DE although A stands
    // first. A value that is not UTF-8 is passed over, so the bad Name[de], where \xc3 lacks its
    // second byte, gives way to Settings; the name of 300 bytes yields nothing. The escapes row
    // holds A\sB\\C in the entry, which reads as A, space, B, backslash, C.
    const struct {
        const char* what;
        QByteArray entry;
        std::optional<QString> name;
    } cases[] = {
        {"plain", "[Desktop Entry]\nName=Settings\n", QStringLiteral("Settings")},
        {"localised", "[Desktop Entry]\nName=Settings\nName[de]=Einstellungen\n",
         QStringLiteral("Einstellungen")},
        {"the better locale first", "[Desktop Entry]\nName[de]=A\nName[de_DE]=B\n",
         QStringLiteral("B")},
        {"spaces round the sign, CRLF", "[Desktop Entry]\r\nName = Settings \r\n",
         QStringLiteral("Settings")},
        {"escapes", "[Desktop Entry]\nName=A\\sB\\\\C\n", QStringLiteral("A B\\C")},
        {"other groups only", "[Desktop Action x]\nName[de]=No\n", std::nullopt},
        {"after another group", "[Desktop Entry]\nName=Yes\n[Desktop Action x]\nName[de]=No\n",
         QStringLiteral("Yes")},
        {"comments and noise", "# Name=No\n[Desktop Entry]\nGenericName=No\nName\n=x\n",
         std::nullopt},
        {"empty", "", std::nullopt},
        {"an overlong name", "[Desktop Entry]\nName=" + QByteArray(300, 'a') + "\n", std::nullopt},
        {"a name that is not UTF-8", "[Desktop Entry]\nName=" + QByteArray(86, '\xff'),
         std::nullopt},
        {"the plain name past a localised one that is not UTF-8",
         "[Desktop Entry]\nName=Settings\nName[de]=Ein\xc3stellungen\n",
         QStringLiteral("Settings")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktopEntryName(c.entry, de), c.name) << c.what;
    }
    // A bare language may widen to several locales, best first: nb gives nb_NO, nb and then no,
    // while de stays by itself.
    EXPECT_EQ(desktopLocalesFor("zh-Hans").front(), QStringLiteral("zh_CN"));
    EXPECT_EQ(desktopLocalesFor("nb"), (QStringList{"nb_NO", "nb", "no"}));
    EXPECT_EQ(desktopLocalesFor("de"), QStringList{"de"});
}

}  // namespace
}  // namespace pm::platform
