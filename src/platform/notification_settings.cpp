#include "platform/notification_settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <map>

#include "core/log.h"

namespace pm::platform {
namespace {

constexpr qsizetype kMaxEntryBytes = 256 * 1024;
constexpr qsizetype kMaxNameBytes = 256;

// The desktop entry specification's escapes of a string value.
QByteArray unescaped(QByteArrayView value) {
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const char next = value[++i];
        switch (next) {
            case 's':
                out.append(' ');
                break;
            case 'n':
                out.append('\n');
                break;
            case 't':
                out.append('\t');
                break;
            case 'r':
                out.append('\r');
                break;
            default:
                out.append(next);  // "\\" and anything else: the character itself
        }
    }
    return out;
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.chop(1);
    }
    return text;
}

std::optional<QString> nameIn(const QStringList& folders, const QStringList& entries,
                              const QStringList& locales) {
    for (const QString& entry : entries) {
        for (const QString& folder : folders) {
            QFile file(folder + QStringLiteral("/applications/") + entry);
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            if (std::optional<QString> name =
                    desktopEntryName(file.read(kMaxEntryBytes), locales)) {
                return name;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

const std::vector<KnownNotificationSettings>& knownNotificationSettings() {
    static const std::vector<KnownNotificationSettings> known{
        {.desktop = QStringLiteral("GNOME"),
         .program = QStringLiteral("gnome-control-center"),
         .arguments = {QStringLiteral("notifications")},
         .settingsEntries = {QStringLiteral("org.gnome.Settings.desktop"),
                             QStringLiteral("gnome-control-center.desktop")},
         .pageEntries = {QStringLiteral("gnome-notifications-panel.desktop")},
         .englishName = QStringLiteral("Settings")},
        {.desktop = QStringLiteral("KDE"),
         .program = QStringLiteral("systemsettings"),
         .arguments = {QStringLiteral("kcm_notifications")},
         .settingsEntries = {QStringLiteral("systemsettings.desktop"),
                             QStringLiteral("org.kde.systemsettings.desktop")},
         .pageEntries = {QStringLiteral("kcm_notifications.desktop")},
         .englishName = QStringLiteral("System Settings")},
    };
    return known;
}

std::optional<QString> desktopEntryName(QByteArrayView entry, const QStringList& locales) {
    bool inMainGroup = false;
    std::optional<QByteArray> plain;
    std::map<QByteArray, QByteArray> localised;
    for (qsizetype start = 0; start <= entry.size();) {
        qsizetype end = entry.indexOf('\n', start);
        if (end < 0) {
            end = entry.size();
        }
        const QByteArrayView line = trimmed(entry.sliced(start, end - start));
        start = end + 1;
        if (line.isEmpty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            inMainGroup = line == QByteArrayView("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0) {
            continue;
        }
        const QByteArrayView key = trimmed(line.first(equals));
        const QByteArrayView value = trimmed(line.sliced(equals + 1));
        if (value.isEmpty() || value.size() > kMaxNameBytes) {
            continue;
        }
        // A string value is UTF-8 by the standard; anything else is no name (decoded, each
        // invalid byte would grow to a replacement character).
        const bool isName = key == QByteArrayView("Name");
        const bool isLocalisedName = key.startsWith("Name[") && key.endsWith("]");
        if ((!isName && !isLocalisedName) || !value.isValidUtf8()) {
            continue;
        }
        if (isName) {
            plain = unescaped(value);
        } else {
            localised[key.sliced(5, key.size() - 6).toByteArray()] = unescaped(value);
        }
    }
    for (const QString& locale : locales) {
        if (const auto found = localised.find(locale.toUtf8()); found != localised.end()) {
            return QString::fromUtf8(found->second);
        }
    }
    if (plain) {
        return QString::fromUtf8(*plain);
    }
    return std::nullopt;
}

QStringList desktopLocalesFor(const QString& languageTag) {
    if (languageTag == u"zh-Hans") {
        return {QStringLiteral("zh_CN"), QStringLiteral("zh_SG"), QStringLiteral("zh")};
    }
    if (languageTag == u"zh-Hant") {
        return {QStringLiteral("zh_TW"), QStringLiteral("zh_HK")};
    }
    if (languageTag == u"nb") {
        return {QStringLiteral("nb_NO"), QStringLiteral("nb"), QStringLiteral("no")};
    }
    if (languageTag == u"pt") {
        return {QStringLiteral("pt_BR"), QStringLiteral("pt")};
    }
    return {languageTag.section(u'-', 0, 0)};
}

DesktopNotificationSettings::Environment DesktopNotificationSettings::ofProcess() {
    return {.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
            .path = qEnvironmentVariable("PATH"),
            .dataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)};
}

DesktopNotificationSettings::DesktopNotificationSettings(Environment environment)
    : environment_(std::move(environment)) {
    const QStringList desktops = environment_.currentDesktop.split(u':', Qt::SkipEmptyParts);
    const QStringList path = environment_.path.split(u':', Qt::SkipEmptyParts);
    for (const KnownNotificationSettings& known : knownNotificationSettings()) {
        if (!desktops.contains(known.desktop, Qt::CaseInsensitive)) {
            continue;
        }
        // Only a folder named on PATH: the current folder is never searched.
        QString executable =
            path.isEmpty() ? QString() : QStandardPaths::findExecutable(known.program, path);
        if (!executable.isEmpty() && QDir::isAbsolutePath(executable)) {
            known_ = known;
            executable_ = std::move(executable);
            return;
        }
    }
}

std::optional<NotificationSettingsNames> DesktopNotificationSettings::names(
    const QString& languageTag) const {
    if (!known_) {
        return std::nullopt;
    }
    const QStringList locales = desktopLocalesFor(languageTag);
    return NotificationSettingsNames{
        .settings = nameIn(environment_.dataFolders, known_->settingsEntries, locales)
                        .value_or(known_->englishName),
        .page = nameIn(environment_.dataFolders, known_->pageEntries, locales)};
}

bool DesktopNotificationSettings::open() {
    if (!known_) {
        return false;
    }
    if (!QProcess::startDetached(executable_, known_->arguments)) {
        core::logDebug(QStringLiteral("push: the desktop's notification settings did not start: ") +
                       known_->program);
        return false;
    }
    return true;
}

}  // namespace pm::platform
