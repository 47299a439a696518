#include "platform/app_directories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace pm::platform {
namespace {

QString ensureDirectory(const QString& path) {
    if (path.isEmpty() || !QDir().mkpath(path)) {
        throw std::runtime_error("directories: cannot create \"" + path.toStdString() + "\"");
    }
    return path;
}

// `folder` made for this user alone where it is missing, when it is (or then is) this user's own.
bool madePrivate(const QString& folder) {
    const QFileInfo where(folder);
    if (!where.isAbsolute() || !QDir().mkpath(where.absolutePath())) {
        return false;
    }
    // A folder that is there already, anyone's, is taken as it is: checked, never changed.
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder);
}

}  // namespace

bool isPrivateFolder(const QString& folder) {
    struct stat info {};
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<QString> privateRuntimeFolder(const std::function<bool(const QString&)>& takes,
                                            QString* refused) {
    const auto taken = [&](const QString& folder) { return !takes || takes(folder); };
    QStringList passed;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (isPrivateFolder(runtime) && taken(runtime)) {
        return runtime;
    }
    passed.append(runtime.isEmpty() ? QStringLiteral("no runtime folder") : runtime);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString own = QDir(cache).filePath(QLatin1String(kPrivateRuntimeFolderName));
        if (madePrivate(own) && taken(own)) {
            return own;
        }
        passed.append(own);
    }
    if (refused != nullptr) {
        *refused = passed.join(QStringLiteral(", "));
    }
    return std::nullopt;
}

QString instanceNameFor(const QString& dataFolder, const QString& homeFolder) {
    const QString data = QDir::cleanPath(dataFolder);
    if (data == QDir::cleanPath(homeFolder + QStringLiteral("/.local/share"))) {
        return QStringLiteral("plovermint");
    }
    // Short enough for a socket address (108 bytes) in any usual runtime folder.
    const QByteArray digest = QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("plovermint-") + QString::fromLatin1(digest.toHex().left(16));
}

QString instanceName() {
    return instanceNameFor(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                           QDir::homePath());
}

QString StandardAppDirectories::applicationSupportDirectory() {
    return ensureDirectory(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString FixedAppDirectories::applicationSupportDirectory() {
    return ensureDirectory(path_);
}

}  // namespace pm::platform
