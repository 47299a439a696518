#pragma once

namespace pm::app {

// Ends the program as its Quit does, the menu's, the tray's or a stop signal's: the event loop
// ends with status 0, and what a quit saves and removes runs on the application's aboutToQuit.
// Not QCoreApplication::quit(): that first asks every window to close, and the main window
// refuses (it hides or minimises), which would cancel the quit. Symbol windows stay open too,
// so that they come back at the next start.
void quitProgram();

}  // namespace pm::app
