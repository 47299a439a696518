#pragma once

class QMainWindow;

namespace pm::app {

// The app library's start routine: the host program calls it once, after creating the main
// window, and the app wires its services and fills the window.
void startApp(QMainWindow& mainWindow);

}  // namespace pm::app
