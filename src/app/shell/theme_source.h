#pragma once

#include <QString>

#include <cstdint>
#include <optional>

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

// The themes known by id. The theme catalogue implements it; until it exists the placeholder
// below answers for the four built-in themes.
class ThemeSource {
  public:
    virtual ~ThemeSource() = default;
    // The theme with exactly this id, or none.
    virtual std::optional<ThemeInfo> byId(const QString& id) const = 0;
};

// Placeholder until the theme catalogue replaces it: "plovermint-dark", "plovermint-light",
// "classic-dark" and "classic-light" with their chart background and chrome text colours.
const ThemeSource& builtInThemes();

}  // namespace pm::app::shell
