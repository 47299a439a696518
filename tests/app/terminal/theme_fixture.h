#pragma once

// An appearance over an in-memory store and a theme catalogue stand-in, for tests of what the
// terminal draws with.

#include <QString>

#include <map>
#include <memory>

#include "app/settings/appearance.h"
#include "app/settings/system_brightness.h"
#include "app/settings/terminal_theme.h"
#include "platform/preferences_store.h"

namespace pm::app::terminal::test {

// Knows the built-in ids as the placeholder does, plus the whole themes added to it and ids
// it only has the brightness of (a theme whose palette it cannot build).
class CatalogueStub final : public shell::ThemeSource {
  public:
    std::optional<shell::ThemeInfo> byId(const QString& id) const override {
        if (const auto it = themes.find(id); it != themes.end()) {
            return shell::ThemeInfo{.id = id, .brightness = it->second.brightness};
        }
        if (const auto it = infoOnly.find(id); it != infoOnly.end()) {
            return shell::ThemeInfo{.id = id, .brightness = it->second};
        }
        return shell::builtInThemes().byId(id);
    }
    std::shared_ptr<const TerminalTheme> terminalThemeById(const QString& id) const override {
        if (const auto it = themes.find(id); it != themes.end()) {
            return std::make_shared<const TerminalTheme>(it->second);
        }
        return nullptr;
    }

    void add(const TerminalTheme& theme) { themes[theme.id] = theme; }

    std::map<QString, TerminalTheme> themes;
    std::map<QString, shell::Brightness> infoOnly;
};

// A theme built on a built-in one with another id, name and style.
inline TerminalTheme variantOf(const TerminalTheme& base, const QString& id, ThemeStyle style) {
    TerminalTheme theme = base;
    theme.id = id;
    theme.name = id;
    theme.style = style;
    return theme;
}

struct ThemeWorld {
    CatalogueStub catalogue;
    platform::InMemoryPreferencesStore store;
    shell::Appearance appearance{{.preferences = store, .themes = catalogue}};
    shell::FixedBrightness platform{shell::Brightness::light};
    shell::ScopedSystemBrightness scopedPlatform{platform};
};

}  // namespace pm::app::terminal::test
