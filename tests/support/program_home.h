#pragma once

// A home of its own for the program a test runs in another process: its configuration, data,
// cache and private runtime folders, and the environment that puts the program there, on the
// offscreen platform, away from the machine's display and session bus.

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>

namespace pm::test {

// Makes the home's folders, and any others named; the runtime folder ("run") is the user's alone.
inline bool makeProgramHome(const QTemporaryDir& home,
                            std::initializer_list<const char*> others = {}) {
    if (!home.isValid()) {
        return false;
    }
    for (const char* folder : {"config", "data", "cache", "run"}) {
        if (!QDir(home.path()).mkpath(QString::fromLatin1(folder))) {
            return false;
        }
    }
    for (const char* folder : others) {
        if (!QDir(home.path()).mkpath(QString::fromLatin1(folder))) {
            return false;
        }
    }
    return QFile::setPermissions(home.filePath("run"), QFileDevice::ReadOwner |
                                                           QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
}

// The system's environment with the home's folders, the offscreen platform, and neither the
// display nor the session bus nor a startup token of the machine's.
inline QProcessEnvironment programHomeEnvironment(const QTemporaryDir& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                             "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

// The lines the program wrote to a file (its report, what the stand-in browser was handed),
// none where it wrote none.
inline QStringList linesOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace pm::test
