/*
 * Answers theme lookups by id, either from a fixed map or through a process-wide source that
 * forwards to an installed catalogue. The shared state is one static pointer, set by installThemes
 * and read at each lookup, with the built-in themes standing in while it is null.
 */
#include "app/settings/theme_source.h"

#include "app/settings/terminal_theme.h"

namespace pm::app::shell {

namespace {

const ThemeSource*& installedCatalogue() {
    static const ThemeSource* catalogue = nullptr;
    return catalogue;
}

// Forwards to the catalogue installed at the time of each call.
class ProcessThemes final : public ThemeSource {
  public:
    std::optional<ThemeInfo> byId(const QString& id) const override { return current().byId(id); }
    std::shared_ptr<const terminal::TerminalTheme> terminalThemeById(
        const QString& id) const override {
        return current().terminalThemeById(id);
    }

  private:
    static const ThemeSource& current() {
        const ThemeSource* catalogue = installedCatalogue();
        return catalogue != nullptr ? *catalogue : builtInThemes();
    }
};

}  // namespace

ThemeInfo themeInfoOf(const terminal::TerminalTheme& theme) {
    // Reads through the chart pointer, so the theme must have a chart.
    return {.id = theme.id,
            .brightness = theme.brightness,
            .chartBackground = theme.chart->background,
            .chromeText = theme.chrome.text};
}

ThemesById::ThemesById(const std::vector<std::shared_ptr<const terminal::TerminalTheme>>& themes) {
    for (const auto& theme : themes) {
        // emplace keeps the first theme when two share an id; each pointer must be non-null, as
        // its id is read here.
        themes_.emplace(theme->id, theme);
    }
}

std::optional<ThemeInfo> ThemesById::byId(const QString& id) const {
    if (const auto theme = terminalThemeById(id)) {
        return themeInfoOf(*theme);
    }
    return std::nullopt;
}

std::shared_ptr<const terminal::TerminalTheme> ThemesById::terminalThemeById(
    const QString& id) const {
    const auto it = themes_.find(id);
    return it == themes_.end() ? nullptr : it->second;
}

const ThemeSource& builtInThemes() {
    static const ThemesById own(terminal::ownThemes());
    return own;
}

const ThemeSource& processThemes() {
    static const ProcessThemes themes;
    return themes;
}

void installThemes(const ThemeSource& catalogue) {
    // Only the address is kept, and a later call replaces it for the lookups that follow.
    installedCatalogue() = &catalogue;
}

}  // namespace pm::app::shell
