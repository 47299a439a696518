#pragma once

#include <QColor>
#include <QEvent>
#include <QWidget>

#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal::ui {

// The theme colours the ticket and trail views draw with: the terminal theme of the widget's
// window (the built-in dark one outside a window with a context).
struct ViewColors {
    QColor buy;
    QColor sell;
    QColor chipText;   // text on a buy or sell fill
    QColor sunken;     // a disabled fill
    QColor textSoft;   // text on a disabled fill
    QColor accent;     // the selected segment's frame
    QColor raised;     // the selected segment's fill
    QColor secondary;  // small secondary text
    QColor text;
    QColor border;    // fields, cards and chips
    QColor onAccent;  // text on the accent
    QColor warning;   // a missing stop
    QColor panel;     // the docked ticket's ground
    friend bool operator==(const ViewColors&, const ViewColors&) = default;

    static ViewColors of(const QWidget* widget) {
        const TerminalTheme theme = WindowContext::themeOf(widget);
        const chart::ChartTheme& chart = *theme.chart;
        return ViewColors{
            .buy = argb(theme.ask()),
            .sell = argb(theme.bid()),
            .chipText = argb(chart.chipText),
            .sunken = argb(theme.chrome.sunken),
            .textSoft = argb(chart.textSoft.value_or(chart.text)),
            .accent = argb(theme.chrome.accent),
            .raised = argb(theme.chrome.raised),
            .secondary = argb(theme.chrome.textSecondary),
            .text = argb(theme.textPrimary()),
            .border = argb(theme.chrome.border),
            .onAccent = argb(theme.chrome.onAccent),
            .warning = argb(theme.chrome.warning),
            .panel = argb(theme.panel()),
        };
    }
};

// Whether after the event a ticket or trail view may show other texts or colours: a language
// change, a palette change, or a new parent (in another window, another theme).
inline bool refreshesOn(const QEvent* event) {
    const auto type = event->type();
    return type == QEvent::LanguageChange || type == QEvent::PaletteChange ||
           type == QEvent::ParentChange;
}

}  // namespace pm::app::terminal::ui
