#pragma once

#include <QString>
#include <QStringView>
#include <map>
#include <optional>
#include <set>
#include <span>

#include <qcoro/qcorotask.h>
#include <functional>

#include "core/life_token.h"
#include "core/observable.h"
#include "core/shared_task.h"

namespace pm::platform {
class AssetBundle;
class FontRegistrar;
}  // namespace pm::platform

namespace pm::app::i18n {
class Fmt;
}

namespace pm::app::shell {
class Appearance;
}

namespace pm::app::fonts {

// One interface font the trader can choose. `asset` is none for a font declared with the
// application (registered at start); the others are registered the first time they are needed.
struct UiFont {
    QString id;     // the stored value
    QString label;  // shown to the trader
    QString family;
    std::optional<QString> asset;
};

// The nine, in the picker's order.
std::span<const UiFont> uiFonts();

// The font of an id; an unknown id gives the first of the list ("work-sans").
const UiFont& uiFontFor(QStringView id);
QString fontFamilyFor(QStringView id);

// Where the chosen font's id is kept (the appearance): read it, change it, hear of changes.
struct FontChoice {
    std::function<QString()> fontId;
    std::function<QCoro::Task<void>(QString id)> setFontId;
    core::ChangeNotifier* changes = nullptr;

    // The font of an appearance (kept on the device and in the trader's preferences); the
    // process's appearance.
    static FontChoice of(shell::Appearance& appearance);
    static FontChoice appearance();
};

// Registers the asset fonts with the text engine on demand, each once. A font is all its weight
// files. A load that fails is forgotten, so the next request tries again.
class FontLoader {
  public:
    struct Services {
        const platform::AssetBundle& assets;
        platform::FontRegistrar& registrar;
    };

    // Over the platform's asset bundle and text engine; made on first use.
    static FontLoader& instance();

    explicit FontLoader(Services services) : services_(services) {}

    // True for a font without asset and for one already registered.
    bool isLoaded(QStringView id) const;
    // Completes when the font can be drawn (at once when it can already); fails when its files
    // cannot be read or registered. Callers during a load share it.
    core::SharedTask<void> ensureLoaded(QStringView id);
    // Whether a load of the font is under way.
    bool isLoading(QStringView id) const { return loads_.contains(uiFontFor(id).id); }

    // Start-up: from now on every newly chosen font starts loading (failures ignored); then waits
    // for the current one, whose failure is ignored too (text falls back to the engine's face
    // until a later load succeeds).
    QCoro::Task<void> loadSaved(FontChoice choice);

  private:
    void load(const UiFont& font, core::Completer<void> completer);

    Services services_;
    std::set<QString> loaded_;
    std::map<QString, core::SharedTask<void>> loads_;
    FontChoice followed_;
    QString lastSeen_;
    core::ListenerList<>::Handle following_;
    core::LifeToken life_;
};

// The process-wide loader's answers.
bool isFontLoaded(QStringView id);
core::SharedTask<void> ensureFontLoaded(QStringView id);
// The start-up step: the process-wide loader follows the appearance's font.
QCoro::Task<void> loadSavedFont(FontChoice choice = FontChoice::appearance());

// Registers the fonts declared with the application (Work Sans, Plus Jakarta Sans, the
// monospaced figures, the display face and the icons). Start-up calls it before the first window;
// a font that cannot be registered is logged and the others still are.
void registerDeclaredFonts();

// The sample line under each font in the picker: "CLD 151.75 +2.30 (+1.54%)" in English.
QString fontSample(const i18n::Fmt& fmt);

}  // namespace pm::app::fonts
