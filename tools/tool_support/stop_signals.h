#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace pm::tools {

// Runs `onStop` on the event loop when the process gets SIGINT, SIGTERM or SIGHUP (through a socket
// pair, so the handler itself only writes a byte). The returned object listens for as long as
// it lives.
std::unique_ptr<QObject> onStopSignal(std::function<void()> onStop);

}  // namespace pm::tools
