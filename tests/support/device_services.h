#pragma once

// The device-side services a settings page reads (appearance, language, voice) over in-memory
// preferences and fakes, apart from the process's own. Header only: tests and benchmarks that
// link the app library use it.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include "app/i18n/locale_settings.h"
#include "app/settings/appearance.h"
#include "app/settings/language.h"
#include "app/settings/system_brightness.h"
#include "app/sound/voice.h"
#include "core/clock.h"
#include "platform/app_lifecycle.h"
#include "platform/asset_bundle.h"
#include "platform/clip_player.h"
#include "platform/device_locales.h"
#include "platform/preferences_store.h"

namespace pm::test {

// A bundle without files: every read fails, as a missing asset does.
class NoAssets final : public platform::AssetBundle {
  public:
    QByteArray read(const QString& path) const override {
        throw platform::AssetError("no assets: " + path.toStdString());
    }
    std::optional<QString> localFile(const QString&) const override { return std::nullopt; }
};

struct DeviceServices {
    platform::InMemoryPreferencesStore preferences;
    app::shell::FixedBrightness brightness{app::shell::Brightness::dark};
    app::shell::Appearance appearance{{.preferences = preferences}};
    app::i18n::LocaleSettings locales;
    platform::FakeDeviceLocales deviceLocales;
    app::shell::Language language{
        {.settings = locales, .preferences = preferences, .deviceLocales = deviceLocales}};
    NoAssets assets;
    platform::FakeAppLifecycle lifecycle;
    core::FakeClock clock;
    app::sound::Voice voice{
        {.preferences = preferences,
         .assets = assets,
         .makePlayer = [] { return std::make_unique<platform::FakeClipPlayer>(); },
         .lifecycle = lifecycle,
         .clock = clock}};
};

}  // namespace pm::test
