#pragma once

#include <QLoggingCategory>
#include <QString>
#include <functional>

namespace pm::core {

// Debug output with a fixed English prefix ("push: registering failed: "). Every log line of the
// program goes through here.
void logDebug(const QString& message);

// Notes for whoever develops or debugs the program, not for the trader at the terminal: how long
// each start-up step took, which platform service is missing and what stands in for it. Off
// unless their category is turned on, e.g. QT_LOGGING_RULES="plovermint.*.debug=true".
const QLoggingCategory& startupLog();   // "plovermint.startup"
const QLoggingCategory& platformLog();  // "plovermint.platform"
const QLoggingCategory& chartLog();     // "plovermint.chart": art a chart could not draw
// "plovermint.signin": how a sign-in ended without a session, and why (a closed sheet, the
// provider's answer, the error behind what the sign-in screen said).
const QLoggingCategory& signInLog();
// Writes the message as logDebug does, when the category's debug output is on.
void logNote(const QLoggingCategory& category, const QString& message);

// Where log lines go. Without a sink they go to qDebug. Tests install a silent sink unless
// PLOVERMINT_TEST_LOG is set, and may install a capturing one. Returns the previous sink.
// Meant to be set from the main thread while nothing logs concurrently.
using LogSink = std::function<void(const QString& message)>;
LogSink setLogSink(LogSink sink);

}  // namespace pm::core
