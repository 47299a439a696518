#pragma once

#include <functional>

namespace pm::core {

// Work run "soon" on the main thread: after the current call stack unwinds, in the order it was
// posted, ahead of timers and input. Stream deliveries and shared-task wake-ups go through here so
// that tests with a FakeClock can settle them without a real event loop.
//
// Main thread only. An exception thrown by the work is caught and logged.
void postToEventLoop(std::function<void()> work);

// Runs every posted piece of work now, including work posted meanwhile; returns how many ran.
// The Qt event loop calls this on its own; FakeClock and tests call it to settle.
int runPostedWork();

}  // namespace pm::core
