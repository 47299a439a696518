/*
 * Forwards to the theme catalogue, so callers need only the interface.
 */
#include "app/shell/theme_source.h"

#include "app/theme/themes.h"

namespace pm::app::shell {

const ThemeSource& builtInThemes() {
    return theme::Themes::source();
}

}  // namespace pm::app::shell
