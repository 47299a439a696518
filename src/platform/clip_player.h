#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace pm::platform {

// Plays one short sound file at a time (the voice lines). Made once and kept: stopping or
// finishing a clip keeps the audio device open for the next one.
class ClipPlayer : public QObject {
    Q_OBJECT
  public:
    // Starts `path` (a local file), replacing what plays. A file that cannot be played ends in
    // failed() rather than completed().
    virtual void play(const QString& path) = 0;
    virtual void stop() = 0;

  signals:
    void completed();
    void failed(const QString& message);
};

// Over one QMediaPlayer with its QAudioOutput, made at the first clip. A machine without a sound
// output (no sound server, no device) gets no player at all, whose media backend would complain
// on every clip: each clip fails with kNoOutput instead.
class MediaClipPlayer final : public ClipPlayer {
    Q_OBJECT
  public:
    static inline const QString kNoOutput =
        QStringLiteral("clip: no sound output on this machine; the voice stays silent");

    MediaClipPlayer();
    ~MediaClipPlayer() override;
    void play(const QString& path) override;
    void stop() override;

  private:
    bool makePlayer();
    void failLater(const QString& message);

    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
};

// For tests: records what was played; finish() and fail() end the clip.
class FakeClipPlayer final : public ClipPlayer {
    Q_OBJECT
  public:
    void play(const QString& path) override {
        played.append(path);
        playing = true;
    }
    void stop() override {
        ++stops;
        playing = false;
    }
    void finish() {
        playing = false;
        emit completed();
    }
    void fail(const QString& message) {
        playing = false;
        emit failed(message);
    }

    QStringList played;
    bool playing = false;
    int stops = 0;
};

}  // namespace pm::platform
