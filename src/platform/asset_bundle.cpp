#include "platform/asset_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pm::platform {
namespace {

bool isBundleFolder(const QString& folder) {
    return QFileInfo(folder + QStringLiteral("/fonts")).isDir() ||
           QFileInfo(folder + QStringLiteral("/voice")).isDir();
}

}  // namespace

bool AssetBundle::isPlainPath(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))) {
        return false;
    }
    const QStringList segments = path.split(QLatin1Char('/'));
    return std::none_of(segments.begin(), segments.end(), [](const QString& segment) {
        return segment.isEmpty() || segment == QStringLiteral(".") ||
               segment == QStringLiteral("..");
    });
}

DirectoryAssetBundle::DirectoryAssetBundle(QString root) : root_(std::move(root)) {}

std::optional<QString> DirectoryAssetBundle::localFile(const QString& path) const {
    if (root_.isEmpty() || !isPlainPath(path)) {
        return std::nullopt;
    }
    const QString file = root_ + QLatin1Char('/') + path;
    return QFileInfo(file).isFile() ? std::optional<QString>(file) : std::nullopt;
}

QByteArray DirectoryAssetBundle::read(const QString& path) const {
    if (!isPlainPath(path)) {
        throw AssetError("assets: not a plain relative path: \"" + path.toStdString() + "\"");
    }
    const auto file = localFile(path);
    QFile asset(file.value_or(QString()));
    if (!file || !asset.open(QIODevice::ReadOnly)) {
        throw AssetError("assets: missing " + path.toStdString());
    }
    return asset.readAll();
}

std::optional<QString> DirectoryAssetBundle::locate() {
    const QString configured = qEnvironmentVariable("PLOVERMINT_ASSETS_DIR");
    if (!configured.isEmpty()) {
        return configured;
    }
    const QDir program(QCoreApplication::applicationDirPath());
    const QString installed =
        program.absoluteFilePath(QStringLiteral("../share/plovermint/assets"));
    if (isBundleFolder(installed)) {
        return QDir::cleanPath(installed);
    }
    // The build tree: the program lives a few folders below the build folder.
    QDir folder = program;
    for (int up = 0; up < 5; ++up) {
        const QString candidate = folder.absoluteFilePath(QStringLiteral("assets"));
        if (isBundleFolder(candidate)) {
            return QDir::cleanPath(candidate);
        }
        if (!folder.cdUp()) {
            break;
        }
    }
    return std::nullopt;
}

DirectoryAssetBundle DirectoryAssetBundle::located() {
    return DirectoryAssetBundle(locate().value_or(QString()));
}

QByteArray InMemoryAssetBundle::read(const QString& path) const {
    ++reads;
    if (!isPlainPath(path) || !files.contains(path)) {
        throw AssetError("assets: missing " + path.toStdString());
    }
    return files.value(path);
}

}  // namespace pm::platform
