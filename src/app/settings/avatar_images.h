#pragma once

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include "core/life_token.h"
#include "core/shared_task.h"

class QNetworkAccessManager;

namespace pm::app::shell {

// The picture address of an avatar: with the GitHub flag, the avatar host's picture of the
// handle ("<host>/<handle as a URL component>?s=96"), or none without a handle; otherwise the
// trader's image address, none when empty.
std::optional<QUrl> avatarAddress(const std::optional<QString>& handle, bool github,
                                  const std::optional<QString>& imageUrl, const QUrl& avatarHost);

// A downloaded avatar body as a picture: none for a body over AvatarImages::kMaxBytes, for what
// is no picture, and for a picture whose decoding would need more than the decoder's limit.
std::optional<QImage> decodeAvatarPicture(const QByteArray& body);

// The avatar pictures of the whole program, fetched once per address through one network
// manager and kept for the run. The addresses come from outside, so only https is fetched (plain
// http only on this machine), a body over kMaxBytes is cut off, and the picture is decoded under
// an allocation limit. Anything that fails gives none, and the avatar keeps its letter tile.
class AvatarImages : public QObject {
    Q_OBJECT

  public:
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
    // The decoder's limit in megabytes for the decoded picture.
    static constexpr int kDecodeLimitMb = 32;

    // Over a network manager of its own; made on first use.
    static AvatarImages& instance();

    explicit AvatarImages(QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);
    ~AvatarImages() override;

    // The picture at the address: from the cache, joining a fetch under way, or fetched now.
    // Never fails; none when it cannot be had.
    core::SharedTask<std::optional<QImage>> load(const QUrl& address);
    // A picture already fetched; none while it loads, when it failed or was never asked for.
    std::optional<QImage> cached(const QUrl& address) const;
    // Network requests made so far.
    int fetches() const { return fetches_; }

  private:
    QCoro::Task<std::optional<QImage>> fetch(QUrl address);
    QCoro::Task<std::optional<QImage>> decode(QUrl address);
    QCoro::Task<std::optional<QByteArray>> download(QUrl address);

    QNetworkAccessManager* network_;
    QHash<QUrl, core::SharedTask<std::optional<QImage>>> pictures_;
    QHash<QUrl, QImage> fetched_;
    int fetches_ = 0;
    core::LifeToken life_;  // last
};

}  // namespace pm::app::shell
