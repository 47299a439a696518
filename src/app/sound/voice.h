#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/clock.h"
#include "core/observable.h"

namespace pm::platform {
class AppLifecycle;
class AssetBundle;
class ClipPlayer;
class PreferencesStore;
}  // namespace pm::platform

namespace pm::app::sound {

Q_NAMESPACE

// The recorded lines the program can say; each has a recording per interface language and its
// words under "voice.lines.<name>". The order carries no meaning.
enum class VoiceLine {
    orderPlaced,
    orderMoved,
    orderCanceled,
    orderRejected,
    buyFilled,
    sellFilled,
    positionClosed,
    takeProfitSet,
    takeProfitMoved,
    takeProfitRemoved,
    takeProfitHit,
    stopLossSet,
    stopLossMoved,
    stopLossRemoved,
    stopLossHit,
    trailOn,
    trailOff,
    liquidated,
    feedStale,
    feedLost,
    feedBack,
};
Q_ENUM_NS(VoiceLine)

inline constexpr int kVoiceLineCount = 21;

// "takeProfitHit".
QString voiceLineName(VoiceLine line);
// The name with each capital as "_" and the letter in lower case, then ".mp3":
// "take_profit_hit.mp3".
QString fileName(VoiceLine line);
// The recording in the asset bundle: "voice/<language tag>/<file name>".
QString voiceAsset(VoiceLine line, const QString& languageTag);

// Speaks the voice lines in the interface language: one at a time, never while the program is
// in the background, never the same line twice within three seconds. At most one line waits
// for the one that plays; a newer one takes its place.
class Voice : public core::ChangeNotifier {
    Q_OBJECT

  public:
    static inline const QString kPreferenceKey = QStringLiteral("pm.voice");
    // The player's failures said on the terminal already (once, not at every start), until a
    // line plays again.
    static inline const QString kFailuresSaidKey = QStringLiteral("pm.voice.failuresSaid");
    static constexpr std::chrono::milliseconds kRepeatGap{3000};

    struct Services {
        platform::PreferencesStore& preferences;
        const platform::AssetBundle& assets;
        // Makes the player when the first line plays; it is kept from then on.
        std::function<std::unique_ptr<platform::ClipPlayer>()> makePlayer;
        // Whether lines may play: the lifecycle state is unknown or resumed.
        const platform::AppLifecycle& lifecycle;
        core::Clock& clock;  // its monotonic time stamps each start
    };

    // Over the platform's services; made on first use.
    static Voice& instance();

    explicit Voice(Services services, QObject* parent = nullptr);
    ~Voice() override;

    // Start-up: reads "pm.voice" (on when absent) and notifies. A store that cannot be read is
    // logged and leaves voice alerts on.
    QCoro::Task<void> load();
    // Plays the line under the rules above; never fails (a missing or broken recording ends
    // the line as if it had played).
    void say(VoiceLine line);
    // Switching off drops the waiting line and stops what plays; the choice is stored. A store
    // failure reaches the caller.
    QCoro::Task<void> setEnabled(bool enabled);

    bool enabled() const { return enabled_; }
    bool playing() const { return playing_; }
    std::optional<VoiceLine> waiting() const { return next_; }

  private:
    bool inFront() const;
    void start(VoiceLine line);
    platform::ClipPlayer& player();
    void sayFailureOnce(const QString& message);
    void forgetSaidFailures();
    void done();

    Services services_;
    bool enabled_ = true;
    std::unique_ptr<platform::ClipPlayer> player_;
    bool playing_ = false;
    std::optional<VoiceLine> next_;
    std::map<VoiceLine, std::chrono::milliseconds> lastStart_;
    std::set<QString> saidFailures_;  // the player's failures met since a line last played
};

}  // namespace pm::app::sound
