#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace pm::app {

// One program per data folder: a second start (the desktop's handler of "plovermint:" addresses,
// or a plain second launch) hands its address to the running program and ends.

// True when a running instance took this start's address or activation; the caller exits.
bool handOffToRunningInstance(const QStringList& arguments);
// A start by the session bus for a push message: true when a program runs already (it was told,
// and brings nothing forward); the caller then waits for it to take its name on the bus.
bool handOffPushActivation();

// Makes this process the running instance while `owner` lives: later starts reach the sign-in
// sheet or the router, and each runs `activate` with the desktop's activation token of that
// start (may be empty). The start's own address is handled as if a later start had sent it.
// Once it holds the data folder's socket, the browser hand-off pages that a killed program of
// that data folder left are removed.
void becomeRunningInstance(QObject& owner, std::function<void(const QString& token)> activate,
                           const QStringList& arguments);

}  // namespace pm::app
