#pragma once

#include "app/host_api.h"

namespace pm::app {

// The app library's start routine: the host program runs it once, after it has registered the
// main window's view and installed the handlers of its channels.
void startApp(const HostApi& host);

}  // namespace pm::app
