#include "app/terminal/ui/shown_theme.h"

#include "app/settings/appearance.h"
#include "app/settings/theme_resolver.h"

namespace pm::app::terminal {

namespace {

ThemeRadii shownRadii() {
    return shell::ThemeResolver::instance().radii(shell::Appearance::instance());
}

}  // namespace

TerminalTheme shownTheme() {
    return shell::ThemeResolver::instance().shown(shell::Appearance::instance());
}

QString uiFontFamily() {
    return shell::ThemeResolver::uiFontFamily(shell::Appearance::instance());
}

QString displayFontOf(ThemeStyle style) {
    return shell::ThemeResolver::displayFontOf(style, shell::Appearance::instance());
}

double TerminalRadius::xs() {
    return shownRadii().xs;
}

double TerminalRadius::sm() {
    return shownRadii().sm;
}

double TerminalRadius::md() {
    return shownRadii().md;
}

double TerminalRadius::lg() {
    return shownRadii().lg;
}

}  // namespace pm::app::terminal
