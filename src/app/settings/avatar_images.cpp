/*
 * Turns an avatar's address into a picture, fetching each address at most once per store. load()
 * hands out a shared task that runs fetch(), which calls decode(), which in turn awaits download()
 * and decodes the bytes. Each stage answers a failure with none. Finished pictures are also put in
 * a second table, so cached() can answer without waiting. The coroutines can outlive the store, so
 * they test a life guard after an await before they touch members again.
 */
#include "app/settings/avatar_images.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

#include "core/delete_later.h"
#include "core/log.h"
#include "core/reply_end.h"
#include "platform/deployment_settings.h"

namespace pm::app::shell {
namespace {

using core::DeleteLater;

}  // namespace

std::optional<QUrl> avatarAddress(const std::optional<QString>& handle, bool github,
                                  const std::optional<QString>& imageUrl, const QUrl& avatarHost) {
    if (github) {
        if (!handle || handle->isEmpty()) {
            return std::nullopt;
        }
        // A trailing slash is cut so that the join below does not double it. Percent-encoding the
        // handle keeps it a single path segment: "a/b" becomes "a%2Fb".
        QString base = avatarHost.toString(QUrl::FullyEncoded);
        if (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(*handle));
        return QUrl(base + QLatin1Char('/') + encoded + QStringLiteral("?s=96"), QUrl::StrictMode);
    }
    if (!imageUrl || imageUrl->isEmpty()) {
        return std::nullopt;
    }
    return QUrl(*imageUrl);
}

// A body of exactly kMaxBytes still passes. The allocation limit guards against something else, a
// small file that unpacks to a huge picture: 4000 by 4000 pixels at four bytes each need about 61
// MB and are refused.
std::optional<QImage> decodeAvatarPicture(const QByteArray& body) {
    if (body.size() > AvatarImages::kMaxBytes) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(AvatarImages::kDecodeLimitMb);
    QImage picture = reader.read();
    if (picture.isNull()) {
        core::logDebug(QStringLiteral("avatar: not a picture: ") + reader.errorString());
        return std::nullopt;
    }
    return picture;
}

AvatarImages& AvatarImages::instance() {
    // Kept for the life of the process: never destroyed.
    static AvatarImages* const images = new AvatarImages();
    return *images;
}

AvatarImages::AvatarImages(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), network_(network != nullptr ? network : new QNetworkAccessManager(this)) {}

AvatarImages::~AvatarImages() = default;

// The task is stored, not its result, so a second call during the download shares it. A failure is
// kept as well: that address is not tried again by this store.
core::SharedTask<std::optional<QImage>> AvatarImages::load(const QUrl& address) {
    if (const auto known = pictures_.constFind(address); known != pictures_.constEnd()) {
        return *known;
    }
    core::SharedTask<std::optional<QImage>> picture(fetch(address));
    pictures_.insert(address, picture);
    return picture;
}

std::optional<QImage> AvatarImages::cached(const QUrl& address) const {
    const auto known = fetched_.constFind(address);
    if (known == fetched_.constEnd()) {
        return std::nullopt;
    }
    return *known;
}

// The address is taken by value because the coroutine may run on after the caller's reference is
// gone. The picture is local, so it is returned even when the store no longer exists to keep it.
QCoro::Task<std::optional<QImage>> AvatarImages::fetch(QUrl address) {
    const core::LifeGuard guard = life_.guard();
    std::optional<QImage> picture = co_await decode(address);
    if (guard && picture) {
        fetched_.insert(address, *picture);
    }
    co_return picture;
}

// The address is checked before any request is made; redirects are checked separately in
// download().
QCoro::Task<std::optional<QImage>> AvatarImages::decode(QUrl address) {
    if (!address.isValid() || !platform::isAllowedEndpoint(address)) {
        co_return std::nullopt;
    }
    const core::LifeGuard guard = life_.guard();
    const std::optional<QByteArray> body = co_await download(address);
    if (!guard || !body) {
        co_return std::nullopt;
    }
    co_return decodeAvatarPicture(*body);
}

QCoro::Task<std::optional<QByteArray>> AvatarImages::download(QUrl address) {
    QNetworkRequest request(address);
    // Every hop must be an address that may be fetched at all.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Counts requests, not hops: a fetch redirected three times adds one.
    ++fetches_;
    std::unique_ptr<QNetworkReply, DeleteLater> reply(network_->get(request));
    QPointer<QNetworkReply> watched(reply.get());
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, so the signal
    // must be answered one way or the other.
    connect(reply.get(), &QNetworkReply::redirected, reply.get(), [watched](const QUrl& next) {
        if (!watched) {
            return;
        }
        if (platform::isAllowedEndpoint(next)) {
            emit watched->redirectAllowed();
        } else {
            watched->abort();
        }
    });
    bool tooLarge = false;
    // The total is -1 when the server names no length, so both numbers are tested. An announced
    // 3,000,000 bytes stops at the first progress signal, an unannounced body once more than
    // 2,097,152 have arrived.
    connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
            [watched, &tooLarge](qint64 received, qint64 total) {
                if (watched && (received > kMaxBytes || total > kMaxBytes)) {
                    tooLarge = true;
                    watched->abort();
                }
            });
    co_await core::replyEnd(reply.get());
    if (!watched) {
        // Deleted with the manager under way (the store is going): nothing to read or delete.
        static_cast<void>(reply.release());
        co_return std::nullopt;
    }
    // A reply without a status gives 0 here and fails the range test below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        co_return std::nullopt;
    }
    QByteArray body = reply->readAll();
    // Measures the bytes really read, whatever the progress signals reported.
    if (body.size() > kMaxBytes) {
        co_return std::nullopt;
    }
    co_return body;
}

}  // namespace pm::app::shell
