/*
 * Shows a trader as a rounded square picture, with a letter tile standing in until a picture is
 * there. setTrader works out the picture's address; when it changed, loadPicture takes the image
 * from the cache or starts receive, which stores it later and asks for a repaint. loadSerial_ ties
 * each answer to its request, so a slow picture of an earlier trader cannot replace the current
 * one. TraderAvatar feeds the same path again whenever its identity notifies.
 */
#include "app/settings/ui/avatars.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "app/auth/identity.h"
#include "app/settings/avatar_images.h"
#include "core/detach.h"
#include "platform/deployment_settings.h"

namespace pm::app::shell {

QString avatarLetter(const std::optional<QString>& handle) {
    if (!handle || handle->isEmpty()) {
        return QStringLiteral("?");
    }
    // QString counts UTF-16 units, and a character such as an emoji takes two of them. Cutting
    // after one would leave half a surrogate pair, so a leading high surrogate keeps its partner:
    // "anna" gives "A", an emoji handle gives the whole emoji.
    const qsizetype length = handle->at(0).isHighSurrogate() && handle->size() > 1 ? 2 : 1;
    return handle->left(length).toUpper();
}

HandleAvatar::HandleAvatar(std::optional<QString> handle, bool github,
                           std::optional<QString> imageUrl, qreal size, QWidget* parent)
    : HandleAvatar(std::move(handle), github, std::move(imageUrl), size, Options{}, parent) {}

HandleAvatar::HandleAvatar(std::optional<QString> handle, bool github,
                           std::optional<QString> imageUrl, qreal size, Options options,
                           QWidget* parent)
    : QWidget(parent), size_(size), options_(std::move(options)) {
    const int side = qRound(size_);
    setFixedSize(side, side);
    setTrader(std::move(handle), github, std::move(imageUrl));
}

void HandleAvatar::setTrader(std::optional<QString> handle, bool github,
                             std::optional<QString> imageUrl) {
    handle_ = std::move(handle);
    github_ = github;
    imageUrl_ = std::move(imageUrl);
    const QUrl host = options_.avatarHost.value_or(platform::DeploymentSettings::built().avatarUrl);
    std::optional<QUrl> next = avatarAddress(handle_, github_, imageUrl_, host);
    setAccessibleName(letter());
    // An unchanged address keeps the picture and any load under way, so a repeated notification
    // neither flickers nor fetches again.
    if (next != address_) {
        address_ = std::move(next);
        picture_.reset();
        loadPicture();
    }
    update();
}

qreal HandleAvatar::radius() const {
    return look().avatarRadius(size_);
}

QSize HandleAvatar::sizeHint() const {
    const int side = qRound(size_);
    return {side, side};
}

AccountLook HandleAvatar::look() const {
    return options_.look ? *options_.look : AccountLook::of(this);
}

void HandleAvatar::loadPicture() {
    // Counted up before the address is checked, so that changing to a trader without a picture
    // also makes a load under way stale.
    const int serial = ++loadSerial_;
    if (!address_) {
        return;
    }
    AvatarImages& images = options_.images != nullptr ? *options_.images : AvatarImages::instance();
    if (std::optional<QImage> known = images.cached(*address_)) {
        picture_ = std::move(known);
        return;
    }
    core::detach(receive(*address_, serial), QStringLiteral("avatar: "));
}

QCoro::Task<void> HandleAvatar::receive(QUrl address, int serial) {
    AvatarImages& images = options_.images != nullptr ? *options_.images : AvatarImages::instance();
    const QPointer<HandleAvatar> self(this);
    const core::SharedTask<std::optional<QImage>> loading = images.load(address);
    std::optional<QImage> picture = co_await loading;
    // The widget may be gone after the wait, so self is tested before any member is read. A failed
    // load leaves the letter tile.
    if (self.isNull() || serial != loadSerial_ || !picture) {
        co_return;
    }
    picture_ = std::move(picture);
    update();
}

void HandleAvatar::paintEvent(QPaintEvent*) {
    const AccountLook colours = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, size_, size_);
    QPainterPath clip;
    const qreal corner = colours.avatarRadius(size_);
    clip.addRoundedRect(square, corner, corner);
    painter.setClipPath(clip);
    if (picture_) {
        painter.drawImage(square, *picture_);
        return;
    }
    painter.fillRect(square, colours.tile);
    QFont letterFont = font();
    // For a size of 40 the letter is 18 pixels high; the lower bound of 1 is there because Qt
    // rejects a pixel size of zero.
    letterFont.setPixelSize(qMax(1, qRound(0.45 * size_)));
    letterFont.setWeight(QFont::DemiBold);
    painter.setFont(letterFont);
    painter.setPen(colours.letter);
    painter.drawText(square, Qt::AlignCenter, letter());
}

TraderAvatar::TraderAvatar(auth::Identity& identity, qreal size, Options options, QWidget* parent)
    : HandleAvatar(identity.name(), identity.github(), identity.imageUrl(), size,
                   std::move(options), parent),
      identity_(identity) {
    // The base constructor has already shown the identity's present state, so only later changes
    // need the listener.
    listening_ = identity_.addListener([this] { refresh(); });
}

void TraderAvatar::refresh() {
    setTrader(identity_.name(), identity_.github(), identity_.imageUrl());
}

}  // namespace pm::app::shell
