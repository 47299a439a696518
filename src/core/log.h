#pragma once

#include <QString>
#include <functional>

namespace pm::core {

// Debug output with a fixed English prefix ("push: registering failed: "). Every log line of the
// program goes through here.
void logDebug(const QString& message);

// Where log lines go. Without a sink they go to qDebug. Tests install a silent sink unless
// PLOVERMINT_TEST_LOG is set, and may install a capturing one. Returns the previous sink.
// Meant to be set from the main thread while nothing logs concurrently.
using LogSink = std::function<void(const QString& message)>;
LogSink setLogSink(LogSink sink);

}  // namespace pm::core
