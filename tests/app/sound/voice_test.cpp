#include "app/sound/voice.h"

#include <gtest/gtest.h>

#include <QMetaEnum>
#include <QSet>
#include <QTemporaryDir>

#include "app/i18n/locale_settings.h"
#include "core/clock.h"
#include "core/log.h"
#include "platform/app_lifecycle.h"
#include "platform/asset_bundle.h"
#include "platform/clip_player.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"

namespace pm::app::sound {
namespace {

using namespace std::chrono_literals;
using platform::LifecycleState;

// Every recording is a file under /voice-assets/ except the ones listed as missing.
class FileAssets final : public platform::AssetBundle {
  public:
    QByteArray read(const QString& path) const override {
        throw platform::AssetError("not read here: " + path.toStdString());
    }
    std::optional<QString> localFile(const QString& path) const override {
        if (missing.contains(path)) {
            return std::nullopt;
        }
        return QStringLiteral("/voice-assets/") + path;
    }
    QSet<QString> missing;
};

QString played(VoiceLine line, const QString& tag = QStringLiteral("en")) {
    return QStringLiteral("/voice-assets/") + voiceAsset(line, tag);
}

struct VoiceFixture : ::testing::Test {
    platform::InMemoryPreferencesStore preferences;
    FileAssets assets;
    platform::FakeAppLifecycle lifecycle;
    core::FakeClock clock;
    platform::FakeClipPlayer* player = nullptr;  // made on first use
    int playersMade = 0;
    Voice voice{services()};

    // The fixture's preferences, assets, lifecycle and clock, with players it keeps the last of.
    Voice::Services services() {
        return {
            .preferences = preferences,
            .assets = assets,
            .makePlayer =
                [this] {
                    auto made = std::make_unique<platform::FakeClipPlayer>();
                    player = made.get();
                    ++playersMade;
                    return made;
                },
            .lifecycle = lifecycle,
            .clock = clock,
        };
    }

    QStringList playedSoFar() const { return player ? player->played : QStringList(); }
};

TEST(VoiceLine, NamesFilesAndAssets) {
    const struct {
        VoiceLine line;
        const char* file;
    } cases[] = {
        {VoiceLine::takeProfitHit, "take_profit_hit.mp3"},
        {VoiceLine::buyFilled, "buy_filled.mp3"},
        {VoiceLine::liquidated, "liquidated.mp3"},
        {VoiceLine::feedLost, "feed_lost.mp3"},
        {VoiceLine::stopLossRemoved, "stop_loss_removed.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileName(c.line), QString::fromLatin1(c.file));
    }
    EXPECT_EQ(voiceAsset(VoiceLine::orderPlaced, "de"), u"voice/de/order_placed.mp3");
    EXPECT_EQ(voiceAsset(VoiceLine::feedLost, "zh-Hans"), u"voice/zh-Hans/feed_lost.mp3");
    EXPECT_EQ(voiceLineName(VoiceLine::orderCanceled), u"orderCanceled");

    // 21 lines with 21 different files, each with words in the English table.
    QSet<QString> files;
    for (int i = 0; i < kVoiceLineCount; ++i) {
        const auto line = static_cast<VoiceLine>(i);
        files.insert(fileName(line));
        EXPECT_TRUE(i18n::t()[QStringLiteral("voice.lines.") + voiceLineName(line)].has_value())
            << voiceLineName(line).toStdString();
    }
    EXPECT_EQ(files.size(), kVoiceLineCount);
    EXPECT_EQ(QMetaEnum::fromType<VoiceLine>().keyCount(), kVoiceLineCount);
}

TEST_F(VoiceFixture, TheSameLineWaitsThreeSecondsFromItsStart) {
    voice.say(VoiceLine::orderPlaced);
    player->finish();
    clock.advance(2000ms);
    voice.say(VoiceLine::orderPlaced);  // 2 s after the first start: dropped
    EXPECT_EQ(playedSoFar().size(), 1);
    clock.advance(999ms);
    voice.say(VoiceLine::orderPlaced);  // 2,999 ms: dropped
    EXPECT_EQ(playedSoFar().size(), 1);
    clock.advance(1ms);
    voice.say(VoiceLine::orderPlaced);  // 3,000 ms: spoken again
    EXPECT_EQ(playedSoFar(),
              QStringList({played(VoiceLine::orderPlaced), played(VoiceLine::orderPlaced)}));
    EXPECT_EQ(playersMade, 1);
}

TEST_F(VoiceFixture, OneLineWaitsAndANewerOneTakesItsPlace) {
    voice.say(VoiceLine::buyFilled);
    voice.say(VoiceLine::orderPlaced);
    voice.say(VoiceLine::stopLossSet);
    EXPECT_EQ(voice.waiting(), VoiceLine::stopLossSet);
    EXPECT_EQ(playedSoFar(), QStringList{played(VoiceLine::buyFilled)});
    player->finish();
    player->finish();
    EXPECT_EQ(playedSoFar(),
              QStringList({played(VoiceLine::buyFilled), played(VoiceLine::stopLossSet)}));
    EXPECT_FALSE(voice.playing());

    // The waiting line's start is recorded when it plays, not when it was said: 3 s after the
    // moment it waited it is still too soon after its own start.
    voice.say(VoiceLine::feedLost);
    clock.advance(1500ms);
    voice.say(VoiceLine::feedBack);  // waits
    clock.advance(1500ms);
    player->finish();  // feedBack starts now, 1.5 s after it was said
    clock.advance(1600ms);
    player->finish();
    voice.say(VoiceLine::feedBack);  // 1.6 s after its start: dropped
    EXPECT_EQ(playedSoFar().last(), played(VoiceLine::feedBack));
    EXPECT_EQ(playedSoFar().size(), 4);
    EXPECT_FALSE(voice.playing());
}

TEST_F(VoiceFixture, LinesInTheBackgroundAreDroppedNotKept) {
    lifecycle.set(LifecycleState::resumed);
    voice.say(VoiceLine::buyFilled);
    player->finish();
    for (const LifecycleState away : {LifecycleState::inactive, LifecycleState::hidden}) {
        lifecycle.set(away);
        voice.say(VoiceLine::sellFilled);
        lifecycle.set(LifecycleState::resumed);
        pm::test::drainEvents();
        EXPECT_EQ(playedSoFar(), QStringList{played(VoiceLine::buyFilled)});
    }
    voice.say(VoiceLine::sellFilled);
    EXPECT_EQ(playedSoFar().size(), 2);
}

TEST_F(VoiceFixture, SwitchingOffStopsThePlayerDropsTheWaitingLineAndIsStored) {
    voice.say(VoiceLine::buyFilled);
    voice.say(VoiceLine::sellFilled);
    int notified = 0;
    const auto listening = voice.addListener([&] { ++notified; });
    pm::test::runTask(voice.setEnabled(false));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(player->stops, 1);
    EXPECT_FALSE(voice.playing());
    EXPECT_EQ(voice.waiting(), std::nullopt);
    EXPECT_EQ(preferences.getBool(Voice::kPreferenceKey), false);
    player->finish();  // a late completion changes nothing
    voice.say(VoiceLine::orderMoved);
    EXPECT_EQ(playedSoFar(), QStringList{played(VoiceLine::buyFilled)});

    pm::test::runTask(voice.setEnabled(false));  // the same value: nothing
    EXPECT_EQ(notified, 1);
    pm::test::runTask(voice.setEnabled(true));
    EXPECT_EQ(preferences.getBool(Voice::kPreferenceKey), true);
    // The sample of the settings screen plays only while voice alerts are on.
    voice.say(VoiceLine::buyFilled);
    EXPECT_EQ(playedSoFar().size(), 1);  // still within 3 s of its start
    clock.advance(3s);
    voice.say(VoiceLine::buyFilled);
    EXPECT_EQ(playedSoFar().size(), 2);
}

TEST_F(VoiceFixture, AMissingOrBrokenRecordingLetsTheNextLinePlay) {
    assets.missing.insert(voiceAsset(VoiceLine::orderRejected, "en"));
    voice.say(VoiceLine::orderPlaced);
    player->fail("clip: cannot play");
    EXPECT_FALSE(voice.playing());
    voice.say(VoiceLine::orderRejected);  // no file: ends at once
    EXPECT_FALSE(voice.playing());
    voice.say(VoiceLine::orderCanceled);
    EXPECT_TRUE(voice.playing());
    EXPECT_EQ(playedSoFar(),
              QStringList({played(VoiceLine::orderPlaced), played(VoiceLine::orderCanceled)}));
}

TEST_F(VoiceFixture, AMachineWithoutSoundStaysSilentAndSaysSoOnce) {
    QStringList logged;
    const core::LogSink before = core::setLogSink([&](const QString& line) { logged << line; });
    for (VoiceLine line : {VoiceLine::orderPlaced, VoiceLine::orderMoved, VoiceLine::orderPlaced}) {
        clock.advance(3s);
        voice.say(line);
        player->fail(platform::MediaClipPlayer::kNoOutput);
        EXPECT_FALSE(voice.playing());
    }
    core::setLogSink(before);
    EXPECT_EQ(logged, QStringList{"voice: " + platform::MediaClipPlayer::kNoOutput});
    EXPECT_EQ(playersMade, 1);
}

// The note is said at one start, not at every one: the preferences remember it until a line
// plays again, and a failure of another kind is said as well.
TEST_F(VoiceFixture, TheMissingOutputIsSaidOnceAcrossStartsUntilALinePlays) {
    QStringList logged;
    const core::LogSink before = core::setLogSink([&](const QString& line) { logged << line; });
    const auto start = [&] {
        auto next = std::make_unique<Voice>(services());
        next->say(VoiceLine::orderPlaced);
        return next;
    };
    const QString noOutput = "voice: " + platform::MediaClipPlayer::kNoOutput;

    auto first = start();
    player->fail(platform::MediaClipPlayer::kNoOutput);
    auto second = start();
    player->fail(platform::MediaClipPlayer::kNoOutput);
    EXPECT_EQ(logged, QStringList{noOutput}) << "said again at the second start";

    clock.advance(3s);
    second->say(VoiceLine::orderMoved);
    player->fail("clip: cannot play");
    EXPECT_EQ(logged, QStringList({noOutput, "voice: clip: cannot play"}));

    // The sound came back: a later start without it says so again.
    auto third = start();
    player->finish();
    auto fourth = start();
    player->fail(platform::MediaClipPlayer::kNoOutput);
    core::setLogSink(before);
    EXPECT_EQ(logged, QStringList({noOutput, "voice: clip: cannot play", noOutput}));
}

TEST_F(VoiceFixture, LoadReadsTheSwitchAndNotifies) {
    int notified = 0;
    const auto listening = voice.addListener([&] { ++notified; });
    pm::test::runTask(voice.load());
    EXPECT_TRUE(voice.enabled());
    EXPECT_EQ(notified, 1);
    preferences.setBool(Voice::kPreferenceKey, false);
    pm::test::runTask(voice.load());
    EXPECT_FALSE(voice.enabled());
    // A value of another kind does not stop the start: logged, and what was read stays.
    preferences.setString(Voice::kPreferenceKey, "yes");
    EXPECT_NO_THROW(pm::test::runTask(voice.load()));
    EXPECT_FALSE(voice.enabled());
    EXPECT_EQ(notified, 3);
}

TEST_F(VoiceFixture, ThePathFollowsTheInterfaceLanguage) {
    const struct {
        i18n::AppLocale locale;
        const char* tag;
    } cases[] = {{i18n::AppLocale::zhHant, "zh-Hant"}, {i18n::AppLocale::icelandic, "is"}};
    for (const auto& c : cases) {
        pm::test::runTask(i18n::LocaleSettings::instance().setLocale(c.locale));
        clock.advance(3s);
        voice.say(VoiceLine::feedStale);
        player->finish();
        EXPECT_EQ(playedSoFar().last(), played(VoiceLine::feedStale, c.tag));
    }
    pm::test::runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en));
    EXPECT_TRUE(playedSoFar().last().startsWith(u"/voice-assets/voice/is/feed_stale"));
}

#ifdef PLOVERMINT_BUILT_ASSETS
// The real player with a real recording ends in a completion or, without a sound device, an
// error; either way within a few seconds.
TEST(MediaClipPlayer, ARecordingEndsOrFails) {
    const platform::DirectoryAssetBundle assets(QStringLiteral(PLOVERMINT_BUILT_ASSETS));
    const std::optional<QString> file =
        assets.localFile(voiceAsset(VoiceLine::orderPlaced, QStringLiteral("en")));
    ASSERT_TRUE(file);
    platform::MediaClipPlayer player;
    bool ended = false;
    QObject::connect(&player, &platform::ClipPlayer::completed, [&] { ended = true; });
    QObject::connect(&player, &platform::ClipPlayer::failed, [&] { ended = true; });
    player.play(*file);
    EXPECT_TRUE(pm::test::processEventsUntil([&] { return ended; }, 5s));
    player.stop();
}
#endif

}  // namespace
}  // namespace pm::app::sound
