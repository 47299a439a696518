#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>
#include <stdexcept>

namespace pm::platform {

// An asset that is missing, or a path that leaves the bundle.
class AssetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The program's read-only assets (fonts, icons, voice lines) by relative path
// ("voice/de/order_placed.mp3").
class AssetBundle {
  public:
    virtual ~AssetBundle() = default;
    // The bytes of an asset; AssetError when it is missing or the path is not a plain relative one.
    virtual QByteArray read(const QString& path) const = 0;
    // The asset as a file on disk (for players that take files), or none.
    virtual std::optional<QString> localFile(const QString& path) const = 0;

    // A relative path without "..", empty segments, backslashes or a leading "/".
    static bool isPlainPath(const QString& path);
};

// The asset folder on disk.
class DirectoryAssetBundle final : public AssetBundle {
  public:
    explicit DirectoryAssetBundle(QString root);
    QByteArray read(const QString& path) const override;
    std::optional<QString> localFile(const QString& path) const override;
    const QString& root() const { return root_; }

    // The folder found from the executable: PLOVERMINT_ASSETS_DIR when set, else an installed
    // program's "../share/plovermint/assets", else the "assets" folder of the build tree above it.
    static std::optional<QString> locate();
    // A bundle over the located folder, or over an empty path (every read fails) when none.
    static DirectoryAssetBundle located();

  private:
    QString root_;
};

// For tests: assets in memory; localFile gives none.
class InMemoryAssetBundle final : public AssetBundle {
  public:
    QByteArray read(const QString& path) const override;
    std::optional<QString> localFile(const QString&) const override { return std::nullopt; }
    QMap<QString, QByteArray> files;
    mutable int reads = 0;
};

}  // namespace pm::platform
