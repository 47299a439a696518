/*
 * Takes the account widgets' colours from a Qt palette, apart from the red and the corner radius,
 * which are fixed here; a null widget gets the colours of a default-constructed palette.
 */
#include "app/shell/ui/account_look.h"

#include <QWidget>

namespace pm::app::shell {

AccountLook AccountLook::fromPalette(const QPalette& palette) {
    return AccountLook{
        .tile = palette.color(QPalette::AlternateBase),
        .letter = palette.color(QPalette::WindowText),
        .text = palette.color(QPalette::WindowText),
        .textSoft = palette.color(QPalette::PlaceholderText),
        .down = QColor(0xC6, 0x28, 0x28),
        .ink = true,
        .mediumRadius = 8,
    };
}

AccountLook AccountLook::of(const QWidget* widget) {
    return fromPalette(widget != nullptr ? widget->palette() : QPalette());
}

}  // namespace pm::app::shell
