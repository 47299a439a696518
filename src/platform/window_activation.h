#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class QWindow;

namespace pm::platform {

// Bringing a window of the running program to the front for something the trader did elsewhere:
// a sign-in that came back from the browser, a second start of the program, a notification's
// action. Desktops let a program take the focus only with the desktop's permission for that one
// action, a freedesktop activation token: XDG_ACTIVATION_TOKEN on Wayland (xdg-activation-v1),
// the startup-notification id DESKTOP_STARTUP_ID on X11, whose "_TIME<n>" is the X server time
// of the trader's action. The process the desktop started takes it from its environment and hands
// it to the running program with its message.

// The token this process was started with (XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID), or an
// empty text. Read before the application exists; left in the environment, where Qt takes it for
// the first window of a first start.
QString activationTokenOfThisStart();

// The X server time of a startup-notification id ("...._TIME<n>"), none without one.
std::optional<std::uint32_t> startupIdTime(const QString& startupId);

// Shows the window above the others and gives it the focus, with the token when there is one:
// on Wayland through xdg-activation (Qt's requestActivate takes XDG_ACTIVATION_TOKEN), on X11 as
// a _NET_ACTIVE_WINDOW request stamped with the token's time, which a window manager that
// prevents focus stealing accepts, and the end of that start's launch feedback. Without a token
// the window manager decides (most raise it or mark it as wanting attention).
void raiseAndActivate(QWindow& window, const QString& activationToken = {});

}  // namespace pm::platform
