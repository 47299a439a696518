/*
 * Answers a version request on standard output and exits with 0; otherwise runProgram() gets the
 * same arguments and its result becomes the exit code.
 */
#include <cstdio>

#include "host/program.h"
#include "platform/build_info.h"

namespace {

// "--version" answers without a display, so it runs before the GUI exists.
bool printVersion(int argc, char** argv) {
    // Starts at 1 to skip the program name; the flag counts at any position, but only as an exact
    // match.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--version") == 0) {
            const auto info = pm::platform::BuildInfo::current();
            if (info.buildNumber) {
                std::printf("plovermint %s (build %d)\n", qPrintable(info.version),
                            *info.buildNumber);
            } else {
                std::printf("plovermint %s\n", qPrintable(info.version));
            }
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (printVersion(argc, argv)) {
        return 0;
    }
    return pm::host::runProgram(argc, argv);
}
