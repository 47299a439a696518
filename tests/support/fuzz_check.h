#pragma once

// The checks of a fuzz harness. One that fails says what it checked on stderr ("check failed:
// ...", with the harness's file and line), where the fuzz smoke and a corpus replay show it beside
// the input, then aborts, which libFuzzer takes for a crash and keeps the input of.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pm::test {

// Stops the harness, naming `what` it checked and where.
[[noreturn]] inline void fuzzCheckFailed(const char* what, const char* file = __builtin_FILE(),
                                         int line = __builtin_LINE()) {
    const char* slash = std::strrchr(file, '/');
    std::fprintf(stderr, "check failed: %s (%s:%d)\n", what, slash != nullptr ? slash + 1 : file,
                 line);
    std::fflush(stderr);
    std::abort();
}

// Goes on when `holds`; otherwise stops the harness, naming `what` it checked and where.
inline void fuzzCheck(bool holds, const char* what, const char* file = __builtin_FILE(),
                      int line = __builtin_LINE()) {
    if (!holds) {
        fuzzCheckFailed(what, file, line);
    }
}

}  // namespace pm::test
