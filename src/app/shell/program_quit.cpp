/*
 * Quitting leaves the application's event loop with status 0, nothing more.
 */
#include "app/shell/program_quit.h"

#include <QCoreApplication>

namespace pm::app {

void quitProgram() {
    QCoreApplication::exit(0);
}

}  // namespace pm::app
