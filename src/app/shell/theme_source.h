#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace pm::app::terminal {
class TerminalTheme;
}

namespace pm::app::shell {

enum class Brightness { dark, light };

// What the appearance needs of a theme: its brightness and the two colours of the launch record
// (32-bit ARGB, alpha in the top byte).
struct ThemeInfo {
    QString id;
    Brightness brightness = Brightness::dark;
    std::uint32_t chartBackground = 0;
    std::uint32_t chromeText = 0;
};

// The themes known by id; the theme catalogue (app/theme/themes.h) implements it.
class ThemeSource {
  public:
    virtual ~ThemeSource() = default;
    // The theme with exactly this id, or none.
    virtual std::optional<ThemeInfo> byId(const QString& id) const = 0;
    // The whole theme to draw with, or none; the terminal then falls back to its built-in theme
    // of the brightness.
    virtual std::shared_ptr<const terminal::TerminalTheme> terminalThemeById(
        const QString& id) const {
        (void)id;
        return nullptr;
    }
};

// The theme catalogue's source: every theme of the catalogue by its id.
const ThemeSource& builtInThemes();

}  // namespace pm::app::shell
