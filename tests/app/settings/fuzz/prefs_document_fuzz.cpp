// The trader-preferences document as the server sends it: any text either loads or leaves the
// preferences unloaded, never crashes; a loaded document is written back whole as a JSON object
// with the same sections, each with the same text; and the appearance that follows it keeps its
// own rules whatever the "appearance" section holds (themes of the wanted brightness, known names).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include <QString>

#include "app/settings/appearance.h"
#include "app/settings/trader_prefs.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "core/json.h"
#include "core/log.h"
#include "platform/preferences_store.h"

namespace {

using namespace pm;
using app::shell::Appearance;
using app::shell::Brightness;
using app::shell::TraderPrefs;

QCoro::Task<std::optional<QString>> answerWith(std::optional<QString> text) {
    co_return text;
}

QCoro::Task<void> recordSave(std::vector<QString>* saves, QString document) {
    saves->push_back(std::move(document));
    co_return;
}

void requirePrefs(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkSavedDocument(const QString& saved, const TraderPrefs::Document& document) {
    const core::Json parsed = core::parseJson(saved);
    requirePrefs(parsed.is_object());
    requirePrefs(parsed.size() == document.size());
    for (const auto& [name, value] : document) {
        const auto it = parsed.find(name.toStdString());
        requirePrefs(it != parsed.end());
        requirePrefs(core::writeJson(*it) == core::writeJson(value));
    }
}

void checkAppearance(const Appearance& appearance) {
    const auto& themes = app::shell::builtInThemes();
    const auto dark = themes.byId(appearance.darkTheme());
    const auto light = themes.byId(appearance.lightTheme());
    requirePrefs(dark && dark->brightness == Brightness::dark);
    requirePrefs(light && light->brightness == Brightness::light);
    requirePrefs(!app::shell::themeModeName(appearance.mode()).isEmpty());
    requirePrefs(!app::shell::textSizeName(appearance.textSize()).isEmpty());
}

void fuzzDocument(const QString& text) {
    core::FakeClock clock;
    platform::InMemoryPreferencesStore store;
    Appearance appearance({.preferences = store});
    std::vector<QString> saves;
    TraderPrefs prefs({
        .fetch = [&text] { return answerWith(text); },
        .save = [&saves](QString document) { return recordSave(&saves, std::move(document)); },
        .timers = clock,
    });
    prefs.put(QStringLiteral("ticket"), core::parseJson(R"({"quickQty":[1,5]})"));
    appearance.follow(prefs);
    prefs.load();
    clock.settle();
    checkAppearance(appearance);
    if (!prefs.isLoaded()) {
        requirePrefs(saves.empty());
        return;
    }
    requirePrefs(!saves.empty());  // the local section made it save at once
    clock.advance(std::chrono::seconds(1));
    for (const QString& saved : saves) {
        const core::Json parsed = core::parseJson(saved);
        requirePrefs(parsed.is_object());
    }
    checkSavedDocument(saves.back(), prefs.document());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        core::setLogSink([](const QString&) {});  // load failures are expected here
        return true;
    }();
    (void)quiet;
    fuzzDocument(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    core::runPostedWork();
    return 0;
}
