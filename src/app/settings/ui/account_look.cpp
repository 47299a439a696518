/*
 * Turns a terminal theme, either one passed in or the one of the window a widget sits in, into the
 * few colours and the corner radius that the account views paint with.
 */
#include "app/settings/ui/account_look.h"

#include <QWidget>

#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::shell {

// The chart theme may leave out its strong and soft text colours; the tile's letter and the soft
// text then take the chart's plain text colour.
AccountLook AccountLook::fromTheme(const terminal::TerminalTheme& theme) {
    const chart::ChartTheme& chart = *theme.chart;
    return AccountLook{
        .tile = terminal::argb(theme.chrome.highlight),
        .letter = terminal::argb(chart.textStrong.value_or(chart.text)),
        .text = terminal::argb(theme.chrome.text),
        .textSoft = terminal::argb(chart.textSoft.value_or(chart.text)),
        .surface = terminal::argb(theme.chrome.raised),
        .border = terminal::argb(theme.chrome.border),
        .down = terminal::argb(chart.down),
        .ink = theme.style == terminal::ThemeStyle::ink,
        .mediumRadius = theme.radii().md,
    };
}

AccountLook AccountLook::of(const QWidget* widget) {
    const terminal::WindowContext* context = terminal::WindowContext::find(widget);
    return fromTheme(context != nullptr ? context->theme()
                                        : terminal::TerminalTheme::builtInDark());
}

}  // namespace pm::app::shell
