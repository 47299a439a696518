#pragma once

#include <QString>

namespace pm::core {

// Debug output with a fixed English prefix ("push: registering failed: "). Every log line of the
// program goes through here. Silent in tests unless PLOVERMINT_TEST_LOG is set.
void logDebug(const QString& message);

}  // namespace pm::core
