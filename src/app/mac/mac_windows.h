#pragma once

namespace pm::app::terminal {
class DeskWindow;
}

namespace pm::app::mac {

// The program's windows as the app sees them.
//
// Placeholder until the symbol windows land: the main window is the only one, so the key
// window's desk window is always the main window's, as the published floor services hold it.
class MacWindows {
  public:
    static MacWindows& instance();

    // The desk window of the key window; none while no floor session is published.
    terminal::DeskWindow* keyDeskWindow() const;
};

}  // namespace pm::app::mac
