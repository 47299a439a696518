#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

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

// The themes known by id.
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

// What the appearance keeps of a theme.
ThemeInfo themeInfoOf(const terminal::TerminalTheme& theme);

// A fixed list of whole themes by their exact (case-sensitive) ids.
class ThemesById final : public ThemeSource {
  public:
    explicit ThemesById(const std::vector<std::shared_ptr<const terminal::TerminalTheme>>& themes);
    std::optional<ThemeInfo> byId(const QString& id) const override;
    std::shared_ptr<const terminal::TerminalTheme> terminalThemeById(
        const QString& id) const override;

  private:
    std::unordered_map<QString, std::shared_ptr<const terminal::TerminalTheme>> themes_;
};

// The terminal's own themes (terminal::ownThemes), which need no catalogue.
const ThemeSource& builtInThemes();

// The themes of the process: the catalogue installed with installThemes, else the terminal's own
// themes. Reads the installed catalogue at every call, so what holds it from before the
// installation sees the catalogue too.
const ThemeSource& processThemes();
// Hands the process its theme catalogue (app_start, with the views' catalogue); it must live
// for the rest of the process.
void installThemes(const ThemeSource& catalogue);

}  // namespace pm::app::shell
