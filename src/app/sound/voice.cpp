#include "app/sound/voice.h"

#include <QMetaEnum>

#include "app/i18n/app_locale.h"
#include "app/i18n/locale_settings.h"
#include "core/errors.h"
#include "core/failures.h"
#include "core/log.h"
#include "platform/app_lifecycle.h"
#include "platform/asset_bundle.h"
#include "platform/clip_player.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"

namespace pm::app::sound {

QString voiceLineName(VoiceLine line) {
    return QString::fromLatin1(QMetaEnum::fromType<VoiceLine>().valueToKey(static_cast<int>(line)));
}

QString fileName(VoiceLine line) {
    QString name;
    for (const QChar c : voiceLineName(line)) {
        if (c.isUpper()) {
            name += u'_';
            name += c.toLower();
        } else {
            name += c;
        }
    }
    return name + QStringLiteral(".mp3");
}

QString voiceAsset(VoiceLine line, const QString& languageTag) {
    return QStringLiteral("voice/") + languageTag + u'/' + fileName(line);
}

Voice& Voice::instance() {
    auto& platform = platform::PlatformServices::instance();
    // Never destroyed: its player must not outlive the application object at exit.
    static Voice* const voice = new Voice(Services{
        .preferences = *platform.preferences,
        .assets = *platform.assets,
        .makePlayer = platform.makeClipPlayer,
        .lifecycle = *platform.lifecycle,
        .clock = core::Clock::system(),
    });
    return *voice;
}

Voice::Voice(Services services, QObject* parent)
    : ChangeNotifier(parent), services_(std::move(services)) {}

Voice::~Voice() = default;

QCoro::Task<void> Voice::load() {
    try {
        enabled_ = services_.preferences.getBool(kPreferenceKey).value_or(true);
    } catch (...) {
        core::logDebug(QStringLiteral("voice: loading failed: ") +
                       core::errorMessage(std::current_exception()));
    }
    notifyListeners();
    co_return;
}

bool Voice::inFront() const {
    const platform::LifecycleState state = services_.lifecycle.state();
    return state == platform::LifecycleState::unknown || state == platform::LifecycleState::resumed;
}

void Voice::say(VoiceLine line) {
    if (!enabled_ || !inFront()) {
        return;
    }
    const std::chrono::milliseconds now = services_.clock.monotonic();
    if (const auto last = lastStart_.find(line);
        last != lastStart_.end() && now - last->second < kRepeatGap) {
        return;
    }
    if (playing_) {
        next_ = line;
        return;
    }
    playing_ = true;
    lastStart_[line] = now;
    start(line);
}

void Voice::start(VoiceLine line) {
    try {
        const QString asset =
            voiceAsset(line, i18n::languageTag(i18n::LocaleSettings::instance().currentLocale()));
        const std::optional<QString> file = services_.assets.localFile(asset);
        if (!file) {
            throw platform::AssetError("voice: no recording " + asset.toStdString());
        }
        player().play(*file);
    } catch (...) {
        core::logDebug(QStringLiteral("voice: playing failed: ") +
                       core::errorMessage(std::current_exception()));
        done();
    }
}

platform::ClipPlayer& Voice::player() {
    if (!player_) {
        if (!services_.makePlayer) {
            throw core::StateError("voice: no clip player");
        }
        player_ = services_.makePlayer();
        if (!player_) {
            throw core::StateError("voice: no clip player");
        }
        connect(player_.get(), &platform::ClipPlayer::completed, this, [this] {
            forgetSaidFailures();
            done();
        });
        connect(player_.get(), &platform::ClipPlayer::failed, this, [this](const QString& message) {
            sayFailureOnce(message);
            done();
        });
    }
    return *player_;
}

// A machine without sound fails every line the same way, at every start: a failure is said once,
// and the preferences remember it until a line plays again.
void Voice::sayFailureOnce(const QString& message) {
    if (!saidFailures_.insert(message).second) {
        return;
    }
    QStringList said;
    try {
        said = services_.preferences.getStringList(kFailuresSaidKey).value_or(QStringList());
    } catch (...) {
        // Unreadable: said again, and stored afresh.
    }
    if (said.contains(message)) {
        return;
    }
    core::logDebug(QStringLiteral("voice: ") + message);
    try {
        said.append(message);
        services_.preferences.setStringList(kFailuresSaidKey, said);
    } catch (...) {
        // Not kept: the next start says it again.
    }
}

void Voice::forgetSaidFailures() {
    saidFailures_.clear();
    try {
        if (services_.preferences.containsKey(kFailuresSaidKey)) {
            services_.preferences.remove(kFailuresSaidKey);
        }
    } catch (...) {
        core::logDebug(QStringLiteral("voice: forgetting the failures said failed: ") +
                       core::errorMessage(std::current_exception()));
    }
}

void Voice::done() {
    if (!playing_) {
        return;
    }
    playing_ = false;
    const std::optional<VoiceLine> waiting = std::exchange(next_, std::nullopt);
    if (waiting) {
        say(*waiting);
    }
}

QCoro::Task<void> Voice::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        co_return;
    }
    enabled_ = enabled;
    notifyListeners();
    if (!enabled) {
        next_.reset();
        playing_ = false;
        if (player_) {
            player_->stop();
        }
    }
    services_.preferences.setBool(kPreferenceKey, enabled);
}

}  // namespace pm::app::sound
