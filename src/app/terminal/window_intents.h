#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>

namespace pm::app::terminal {

class DeskWindow;

// Opens a window of its own for a symbol; completes once the window manager has asked for it.
using OpenSymbolWindow = std::function<QCoro::Task<void>(QString symbol)>;

// What the window manager offers the views of a floor. It installs them on the floor's services
// while it follows that floor; until then, and without one, the main window is the only one.
struct WindowIntents {
    // Who installed them, so only its own are withdrawn.
    const void* owner = nullptr;
    OpenSymbolWindow openSymbolWindow;
    // The desk window that menu commands and toasts address: the key window's, none while the
    // key symbol window has no desk.
    std::function<DeskWindow*()> keyDeskWindow;
};

}  // namespace pm::app::terminal
