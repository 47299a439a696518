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
#include "support/fuzz_check.h"

namespace {

using namespace pm;
using app::shell::Appearance;
using app::shell::Brightness;
using app::shell::TraderPrefs;

// Takes the text by value, so the task owns its copy and does not depend on the caller's string.
// An empty optional passes through unchanged.
QCoro::Task<std::optional<QString>> answerWith(std::optional<QString> text) {
    co_return text;
}

// The list is passed as a pointer and must outlive the task, while the document is moved into it.
QCoro::Task<void> recordSave(std::vector<QString>* saves, QString document) {
    saves->push_back(std::move(document));
    co_return;
}

using pm::test::fuzzCheck;

// Equal sizes together with a successful lookup of each held name rule out lost, extra and renamed
// sections. Values are compared as written JSON text, so both sides pass through the same writer.
void checkSavedDocument(const QString& saved, const TraderPrefs::Document& document) {
    const core::Json parsed = core::parseJson(saved);
    fuzzCheck(parsed.is_object(), "a saved document is a JSON object");
    fuzzCheck(parsed.size() == document.size(), "a saved document has every section, once");
    for (const auto& [name, value] : document) {
        const auto it = parsed.find(name.toStdString());
        fuzzCheck(it != parsed.end(), "a section is saved");
        fuzzCheck(core::writeJson(*it) == core::writeJson(value), "a section is saved as held");
    }
}

// Each lookup is tested before its brightness is read, since an id may be unknown to the built-in
// themes. A document that names a light theme as the dark one must not get it through to
// darkTheme().
void checkAppearance(const Appearance& appearance) {
    const auto& themes = app::shell::builtInThemes();
    const auto dark = themes.byId(appearance.darkTheme());
    const auto light = themes.byId(appearance.lightTheme());
    fuzzCheck(dark && dark->brightness == Brightness::dark, "the dark theme is a dark theme");
    fuzzCheck(light && light->brightness == Brightness::light, "the light theme is a light theme");
    fuzzCheck(!app::shell::themeModeName(appearance.mode()).isEmpty(), "the theme mode has a name");
    fuzzCheck(!app::shell::textSizeName(appearance.textSize()).isEmpty(),
              "the text size has a name");
}

void fuzzDocument(const QString& text) {
    core::FakeClock clock;
    platform::InMemoryPreferencesStore store;
    Appearance appearance({.preferences = store});
    // Declared before prefs, whose save callback refers to it, so the list is still there while
    // prefs is destroyed.
    std::vector<QString> saves;
    TraderPrefs prefs({
        .fetch = [&text] { return answerWith(text); },
        .save = [&saves](QString document) { return recordSave(&saves, std::move(document)); },
        .timers = clock,
    });
    // Put in before the load, so the local state holds a section that the fetched document has to
    // be merged with. That is why a successful load must lead to a save.
    prefs.put(QStringLiteral("ticket"), core::parseJson(R"({"quickQty":[1,5]})"));
    appearance.follow(prefs);
    prefs.load();
    clock.settle();
    // Checked whether or not the load succeeded, since the appearance must keep its rules without
    // a document too.
    checkAppearance(appearance);
    if (!prefs.isLoaded()) {
        fuzzCheck(saves.empty(), "nothing is saved before the document is loaded");
        return;
    }
    fuzzCheck(!saves.empty(), "the local section made it save at once");
    // Moves the fake time on so that a save waiting on a timer is recorded too, before the last
    // one is compared with the document held now.
    clock.advance(std::chrono::seconds(1));
    for (const QString& saved : saves) {
        const core::Json parsed = core::parseJson(saved);
        fuzzCheck(parsed.is_object(), "every saved document is a JSON object");
    }
    checkSavedDocument(saves.back(), prefs.document());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initializer runs once per process, so the log sink is replaced at the first input
    // and stays for all later ones.
    static const bool quiet = [] {
        core::setLogSink([](const QString&) {});  // load failures are expected here
        return true;
    }();
    (void)quiet;
    // fromUtf8() puts replacement characters in place of invalid bytes, so any input becomes a
    // text, though not always the one the bytes spelled.
    fuzzDocument(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // Runs after the objects in fuzzDocument() are gone, so work still posted by this input does
    // not spill over into the next.
    core::runPostedWork();
    return 0;
}
