#include "platform/app_directories.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace pm::platform {
namespace {

QString ensureDirectory(const QString& path) {
    if (path.isEmpty() || !QDir().mkpath(path)) {
        throw std::runtime_error("directories: cannot create \"" + path.toStdString() + "\"");
    }
    return path;
}

}  // namespace

QString StandardAppDirectories::applicationSupportDirectory() {
    return ensureDirectory(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString FixedAppDirectories::applicationSupportDirectory() {
    return ensureDirectory(path_);
}

}  // namespace pm::platform
