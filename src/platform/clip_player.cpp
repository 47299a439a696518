#include "platform/clip_player.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace pm::platform {

MediaClipPlayer::MediaClipPlayer()
    : output_(std::make_unique<QAudioOutput>()), player_(std::make_unique<QMediaPlayer>()) {
    player_->setAudioOutput(output_.get());
    connect(
        player_.get(), &QMediaPlayer::mediaStatusChanged, this,
        [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia) {
                emit completed();
            } else if (status == QMediaPlayer::InvalidMedia) {
                emit failed(QStringLiteral("clip: cannot play ") + player_->source().fileName());
            }
        });
    connect(player_.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& message) {
                emit failed(QStringLiteral("clip: ") + message);
            });
}

MediaClipPlayer::~MediaClipPlayer() {
    player_->disconnect(this);
}

void MediaClipPlayer::play(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        // Reported from the event loop, like the player's own failures.
        QMetaObject::invokeMethod(
            this, [this, path] { emit failed(QStringLiteral("clip: no file ") + path); },
            Qt::QueuedConnection);
        return;
    }
    player_->stop();
    player_->setSource(QUrl::fromLocalFile(path));
    player_->play();
}

void MediaClipPlayer::stop() {
    player_->stop();
}

}  // namespace pm::platform
