/*
 * Holds the table of interface fonts and loads the ones that come as assets. Ids are resolved
 * through uiFontFor(), so loading state is kept under ids from the table. A request moves from
 * loads_ to loaded_ within FontLoader: ensureLoaded() enters it and posts load() to the event
 * loop, and load() removes it and completes the shared task. loadSaved() drives the same path from
 * the stored choice, while registerDeclaredFonts() registers its fonts directly, without touching
 * the loader's state.
 */
#include "app/fonts/fonts.h"

#include <array>

#include "app/i18n/fmt.h"
#include "app/settings/appearance.h"
#include "core/detach.h"
#include "core/event_loop.h"
#include "core/failures.h"
#include "core/log.h"
#include "platform/asset_bundle.h"
#include "platform/font_registrar.h"
#include "platform/platform_services.h"

namespace pm::app::fonts {
namespace {

// The list is static, so references and spans into it stay valid for the whole run; ensureLoaded()
// relies on that when it posts a reference to a font. The first entry is also the fallback for
// unknown ids.
const std::array<UiFont, 9>& fontList() {
    static const std::array<UiFont, 9> list{{
        {"work-sans", "Work Sans", "WorkSans", std::nullopt},
        {"plus-jakarta-sans", "Plus Jakarta Sans", "PlusJakartaSans", std::nullopt},
        {"inter", "Inter", "Inter", "fonts/ui/inter/Inter[opsz,wght].ttf"},
        {"geist", "Geist", "Geist", "fonts/ui/geist/Geist[wght].ttf"},
        {"ibm-plex-sans", "IBM Plex Sans", "IBMPlexSans",
         "fonts/ui/ibmplexsans/IBMPlexSans[wdth,wght].ttf"},
        {"manrope", "Manrope", "Manrope", "fonts/ui/manrope/Manrope[wght].ttf"},
        {"dm-sans", "DM Sans", "DMSans", "fonts/ui/dmsans/DMSans[opsz,wght].ttf"},
        {"figtree", "Figtree", "Figtree", "fonts/ui/figtree/Figtree[wght].ttf"},
        {"instrument-sans", "Instrument Sans", "InstrumentSans",
         "fonts/ui/instrumentsans/InstrumentSans[wdth,wght].ttf"},
    }};
    return list;
}

// Awaits inside its own coroutine, so the failure ends in the debug log and neither start-up nor a
// detached load sees it.
QCoro::Task<void> ignoreFailure(core::SharedTask<void> load) {
    try {
        co_await load;
    } catch (...) {
        core::logDebug(QStringLiteral("fonts: loading failed: ") +
                       core::errorMessage(std::current_exception()));
    }
}

}  // namespace

// The functions and `changes` point at the appearance without owning it, so it must outlive the
// choice and whoever follows it.
FontChoice FontChoice::of(shell::Appearance& appearance) {
    shell::Appearance* kept = &appearance;
    return FontChoice{
        .fontId = [kept] { return kept->fontId(); },
        .setFontId = [kept](QString id) { return kept->setFontId(std::move(id)); },
        .changes = kept,
    };
}

FontChoice FontChoice::appearance() {
    return of(shell::Appearance::instance());
}

std::span<const UiFont> uiFonts() {
    return fontList();
}

const UiFont& uiFontFor(QStringView id) {
    for (const UiFont& font : fontList()) {
        if (font.id == id) {
            return font;
        }
    }
    return fontList().front();
}

QString fontFamilyFor(QStringView id) {
    return uiFontFor(id).family;
}

FontLoader& FontLoader::instance() {
    auto& platform = platform::PlatformServices::instance();
    static FontLoader loader(Services{.assets = *platform.assets, .registrar = *platform.fonts});
    return loader;
}

bool FontLoader::isLoaded(QStringView id) const {
    const UiFont& font = uiFontFor(id);
    return !font.asset || loaded_.contains(font.id);
}

core::SharedTask<void> FontLoader::ensureLoaded(QStringView id) {
    const UiFont& font = uiFontFor(id);
    core::Completer<void> completer;
    // Fonts without an asset end here too. An unknown id such as "foo" resolves to "work-sans",
    // which has no asset, and so completes at once.
    if (isLoaded(font.id)) {
        completer.complete();
        return completer.future();
    }
    if (const auto running = loads_.find(font.id); running != loads_.end()) {
        return running->second;
    }
    const core::SharedTask<void> future = completer.future();
    // Entered before the load is posted, so that a second request finds it and isLoading() is true
    // from now on.
    loads_.emplace(font.id, future);
    // The engine registers synchronously; the load still ends on a later turn of the event
    // loop, so that everyone who asks meanwhile shares it.
    core::postToEventLoop([this, guard = life_.guard(), &font, completer] {
        // A loader destroyed before this turn must not be touched through `this`.
        if (guard) {
            load(font, completer);
        }
    });
    return future;
}

void FontLoader::load(const UiFont& font, core::Completer<void> completer) {
    // Removed before anything can fail, so a failed load leaves no entry behind and the next
    // request starts anew. `asset` must be set here; ensureLoaded() has already answered for fonts
    // without one.
    loads_.erase(font.id);
    try {
        const QStringList families =
            platform::registerFontAsset(services_.assets, services_.registrar, *font.asset);
        // Registration can succeed under another family name. Text asks for the font by `family`,
        // so a mismatch counts as a failure.
        if (!families.contains(font.family)) {
            throw platform::FontLoadError("fonts: " + font.asset->toStdString() + " is not " +
                                          font.family.toStdString());
        }
        // Marked before completing, so that a waiter that resumes finds isLoaded() true.
        loaded_.insert(font.id);
        completer.complete();
    } catch (...) {
        completer.completeError(std::current_exception());
    }
}

QCoro::Task<void> FontLoader::loadSaved(FontChoice choice) {
    followed_ = std::move(choice);
    lastSeen_ = followed_.fontId();
    if (followed_.changes != nullptr) {
        // Listening starts before the wait below, so a choice made while the first font loads is
        // noticed as well.
        following_ = followed_.changes->addListener([this] {
            const QString id = followed_.fontId();
            // A notification that leaves the font id as it was starts no load.
            if (id == lastSeen_) {
                return;
            }
            lastSeen_ = id;
            core::detach(ignoreFailure(ensureLoaded(id)), QStringLiteral("fonts: "));
        });
    }
    co_await ignoreFailure(ensureLoaded(lastSeen_));
}

bool isFontLoaded(QStringView id) {
    return FontLoader::instance().isLoaded(id);
}

core::SharedTask<void> ensureFontLoaded(QStringView id) {
    return FontLoader::instance().ensureLoaded(id);
}

QCoro::Task<void> loadSavedFont(FontChoice choice) {
    co_await FontLoader::instance().loadSaved(std::move(choice));
}

void registerDeclaredFonts() {
    auto& platform = platform::PlatformServices::instance();
    for (const QString& asset : platform::declaredFontAssets()) {
        // The try sits inside the loop so that one failure does not stop the remaining fonts.
        try {
            platform::registerFontAsset(*platform.assets, *platform.fonts, asset);
        } catch (...) {
            core::logFailure(
                QStringLiteral("fonts: registering ") + asset + QStringLiteral(" failed: "),
                std::current_exception());
        }
    }
}

QString fontSample(const i18n::Fmt& fmt) {
    return fmt.ltr(QStringLiteral("CLD ") + fmt.number(151.75, 2) + u' ' + fmt.signed_(2.3, 2) +
                   QStringLiteral(" (") + fmt.percent(1.54, {.decimals = 2, .signed_ = true}) +
                   u')');
}

}  // namespace pm::app::fonts
