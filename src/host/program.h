#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "app/app_start.h"

namespace pm::host {

// The argument of a start by the session bus for a push message (the program's D-Bus
// activation file passes it): the program starts in the tray, or minimised where there is no
// tray, rather than in front of the trader; the notification it shows brings it up.
inline const QString kPushActivationArgument = QStringLiteral("--push-activation");

// The argument of a start that only brings the running program's main window forward (the run
// command's second start): it ends with status 0 when a program of this data folder took it,
// and with 1, starting nothing, when none runs.
inline const QString kBringForwardArgument = QStringLiteral("--bring-forward");

// How a start came about, from its arguments (without the program name).
struct StartRequest {
    bool byPush = false;
    bool onlyBringForward = false;

    static StartRequest of(const QStringList& arguments);
};

// What a start that the trader did not ask for does with the main window at the end of the
// start-up: nothing when something (a tapped notification) brought it up meanwhile; else it
// stays hidden in the tray, or shows minimised without one.
enum class BackgroundShow { keep, hidden, minimised };
BackgroundShow backgroundShow(bool windowVisible, bool trayVisible);

// What tests change of the program's start: their own platform services and client wiring
// before the start-up, their own steps.
struct ProgramOptions {
    // Runs once the application exists, before any window is made.
    std::function<void()> prepare;
    // Edits the start-up's steps before they run.
    std::function<void(app::StartSteps&)> adjustSteps;
};

// The program: hands a second start over to the running one, else makes the application, the
// main window and the host, starts the app and runs the event loop. Returns the exit status.
int runProgram(int argc, char** argv, const ProgramOptions& options = {});

}  // namespace pm::host
