#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

#include "app/host_api.h"

namespace pm::app {

// One step of the start-up: its name (also the log's), whether the next step waits for it, and
// the call. A step not waited for runs on by itself; its failure is logged.
struct StartStep {
    QString name;
    bool waited = true;
    std::function<QCoro::Task<void>()> call;
};
using StartSteps = std::vector<StartStep>;

// The start-up over the process's services, in their fixed order: the bindings, error reports,
// the client, the update gate, the assistant following the trader, appearance, language, the
// cached catalog, the e-mail language report, the font, voice alerts, push, analytics, the
// symbol windows, the status bridge, and last the root view of the main window.
StartSteps startSteps(const HostApi& host);

// Runs the steps in order on the event loop, each after the previous waited one. Never fails: a
// waited step that throws is logged as "start-up: <name> failed: " (and reported while crash
// reports run), and the next step runs all the same, so the root view is always attached.
QCoro::Task<void> runStartSteps(StartSteps steps);

// The app library's one entry point: the host runs it on the event loop once it has made the
// application, registered the main window's view and installed its channels' handlers. Runs
// once per process; a second call fails with core::StateError.
QCoro::Task<void> main(const HostApi& host);
// The same over a given table (tests swap services for fakes); counts as the one run.
QCoro::Task<void> main(StartSteps steps);

// Whether the update gate runs against this server: only against the production server, whose
// sign-in keychain key names no host.
bool updateGateEnabledFor(const QUrl& serverUrl);

// The names under which the settings store and the keychain file the program's entries. The
// host calls it as soon as the application exists (its window frames are settings too); the
// first start-up step makes sure of it.
void nameApplication();

// What quitting runs: the error reporter's queue stops, so that no report is sent while the
// program ends. A pending preference save is flushed by the preferences themselves, within
// their bound.
void stopServicesAtQuit();

// An address the program was opened with that no waiting sign-in took: handed to the main
// window's router once the root view is attached (kept until then).
void openUnclaimedAddress(const QUrl& address);

}  // namespace pm::app
