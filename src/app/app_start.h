#pragma once

#include <QUrl>

#include "app/host_api.h"

namespace pm::app {

// The app library's start routine: the host program runs it once, after it has registered the
// main window's view and installed the handlers of its channels.
void startApp(const HostApi& host);

// Wires the process-wide client, loads the app's services and puts the main window's app into
// the main window's view (view 0). Runs once; the host calls it after startApp.
void showMainWindow(const HostApi& host);

// An address the program was opened with that no waiting sign-in took: handed to the main
// window's router once it exists (kept until then).
void openUnclaimedAddress(const QUrl& address);

}  // namespace pm::app
