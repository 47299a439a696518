#pragma once

#include <qcoro/qcorotask.h>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "app/settings/ui/account_look.h"
#include "core/observable.h"

namespace pm::app::auth {
class Identity;
}

namespace pm::app::shell {

class AvatarImages;

// The letter of a letter tile: the handle's first character in upper case, "?" without one.
QString avatarLetter(const std::optional<QString>& handle);

// A trader's picture, square and rounded, or while it loads and when it fails, the letter tile.
class HandleAvatar : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        AvatarImages* images = nullptr;   // none: the program's
        std::optional<QUrl> avatarHost;   // none: the build's setting
        std::optional<AccountLook> look;  // none: the window's
    };

    HandleAvatar(std::optional<QString> handle, bool github, std::optional<QString> imageUrl,
                 qreal size, QWidget* parent = nullptr);
    HandleAvatar(std::optional<QString> handle, bool github, std::optional<QString> imageUrl,
                 qreal size, Options options, QWidget* parent = nullptr);

    // Shows another trader (the picture is fetched when its address changed).
    void setTrader(std::optional<QString> handle, bool github, std::optional<QString> imageUrl);

    qreal avatarSize() const { return size_; }
    QString letter() const { return avatarLetter(handle_); }
    // The picture's address; none shows the letter tile only.
    const std::optional<QUrl>& address() const { return address_; }
    // The picture arrived and is drawn.
    bool showsPicture() const { return picture_.has_value(); }
    qreal radius() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void loadPicture();
    QCoro::Task<void> receive(QUrl address, int serial);
    AccountLook look() const;

    std::optional<QString> handle_;
    bool github_ = false;
    std::optional<QString> imageUrl_;
    qreal size_;
    Options options_;
    std::optional<QUrl> address_;
    std::optional<QImage> picture_;
    int loadSerial_ = 0;
};

// The signed-in trader's avatar, following the identity.
class TraderAvatar : public HandleAvatar {
    Q_OBJECT

  public:
    TraderAvatar(auth::Identity& identity, qreal size, Options options = {},
                 QWidget* parent = nullptr);

  private:
    void refresh();

    auth::Identity& identity_;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::shell
