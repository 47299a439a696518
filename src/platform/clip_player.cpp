/*
 * Plays clips through a Qt media player that is created on demand and then reused. play() checks
 * the file, then the output, then loads and starts the clip; the player's status and error signals
 * come back as completed() or failed(). Failures found before playback are queued, so they arrive
 * after play() has returned.
 */
#include "platform/clip_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QStandardPaths>
#include <QUrl>

namespace pm::platform {

// Defined here because the header only forward-declares the Qt classes that the unique_ptr members
// delete.
MediaClipPlayer::MediaClipPlayer() = default;

namespace {

// Qt's audio on Linux goes through a PulseAudio server (PipeWire offers the same socket); without
// one, asking for the devices only makes Qt complain on the terminal.
bool soundServerReachable() {
    if (qEnvironmentVariableIsSet("PULSE_SERVER")) {
        return true;
    }
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native"));
}

}  // namespace

bool MediaClipPlayer::makePlayer() {
    if (player_) {
        return true;
    }
    // The server check comes first, so devices are not asked for without one. A refusal stores
    // nothing, so the next clip checks again.
    if (!soundServerReachable() || QMediaDevices::audioOutputs().isEmpty()) {
        return false;
    }
    output_ = std::make_unique<QAudioOutput>();
    player_ = std::make_unique<QMediaPlayer>();
    // The player does not own the output; output_ is declared before player_ and so is destroyed
    // after it.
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
    return true;
}

MediaClipPlayer::~MediaClipPlayer() {
    // Cut the connections first, so that nothing the player emits while being destroyed reaches a
    // half-destroyed object.
    if (player_) {
        player_->disconnect(this);
    }
}

void MediaClipPlayer::failLater(const QString& message) {
    // Reported from the event loop, like the player's own failures.
    QMetaObject::invokeMethod(
        this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
}

void MediaClipPlayer::play(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        failLater(QStringLiteral("clip: no file ") + path);
        return;
    }
    if (!makePlayer()) {
        failLater(kNoOutput);
        return;
    }
    // Stopping rewinds, so the same path played twice starts from the beginning.
    player_->stop();
    player_->setSource(QUrl::fromLocalFile(path));
    player_->play();
}

void MediaClipPlayer::stop() {
    if (player_) {
        player_->stop();
    }
}

}  // namespace pm::platform
