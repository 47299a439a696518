#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace pm::app::terminal::ui {

// The colours the ticket and trail views draw with, taken in one place from the widget's
// palette (and the two trading hues), so that the terminal theme can replace them here alone.
struct ViewColors {
    QColor buy;
    QColor sell;
    QColor chipText;   // text on a buy or sell fill
    QColor sunken;     // a disabled fill
    QColor textSoft;   // text on a disabled fill
    QColor accent;     // the selected segment's frame
    QColor raised;     // the selected segment's fill
    QColor secondary;  // small secondary text

    static ViewColors of(const QWidget* widget) {
        const QPalette palette = widget != nullptr ? widget->palette() : QPalette();
        const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
        return ViewColors{
            .buy = dark ? QColor(0x22, 0xc5, 0x5e) : QColor(0x16, 0xa3, 0x4a),
            .sell = dark ? QColor(0xef, 0x44, 0x44) : QColor(0xdc, 0x26, 0x26),
            .chipText = QColor(0xff, 0xff, 0xff),
            .sunken = palette.color(QPalette::Disabled, QPalette::Button),
            .textSoft = palette.color(QPalette::Disabled, QPalette::ButtonText),
            .accent = palette.color(QPalette::Highlight),
            .raised = palette.color(QPalette::Button).lighter(dark ? 130 : 104),
            .secondary = palette.color(QPalette::PlaceholderText),
        };
    }
};

}  // namespace pm::app::terminal::ui
