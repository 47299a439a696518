/*
 * Both lookups go from a widget to its window's context and fall back to the shown theme, or to
 * not compact, without one.
 */
#include "app/terminal/ui/view_theme.h"

#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal {

TerminalTheme themeOf(const QWidget* widget) {
    if (const auto* context = WindowContext::find(widget)) {
        return context->theme();
    }
    return TerminalTheme::shown();
}

bool isCompactView(const QWidget* widget) {
    const auto* context = WindowContext::find(widget);
    return context != nullptr && context->isCompact();
}

}  // namespace pm::app::terminal
