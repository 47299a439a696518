#pragma once

// The checks of a fuzz harness. One that fails says what it checked on stderr, on one line
// ("check failed: ... (file:line)", with the harness's file and line), where the fuzz smoke and a
// corpus replay show it beside the input, then aborts, which libFuzzer takes for a crash and keeps
// the input of. A message may hold what the input made (a reply, a header): its line breaks and
// other control characters are written as escapes (`\n`, `\x1b`) and a long one is cut short, so
// that the line always ends in the check's place.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pm::test {

// How much of a message is written: a reply can run to kilobytes.
inline constexpr std::size_t kFuzzCheckMessageLimit = 2000;

// Writes `text` to stderr with its line breaks, control characters and backslashes escaped.
inline void writeFuzzCheckMessage(const char* text) {
    const std::size_t length = std::strlen(text);
    const std::size_t shown = length < kFuzzCheckMessageLimit ? length : kFuzzCheckMessageLimit;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const char* named = byte == '\n'   ? "\\n"
                            : byte == '\r' ? "\\r"
                            : byte == '\t' ? "\\t"
                            : byte == '\\' ? "\\\\"
                                           : nullptr;
        if (named != nullptr) {
            std::fputs(named, stderr);
        } else if (byte < 0x20 || byte == 0x7f) {
            std::fprintf(stderr, "\\x%02x", byte);
        } else {
            std::fputc(byte, stderr);
        }
    }
    if (shown < length) {
        std::fprintf(stderr, "... (%zu bytes more)", length - shown);
    }
}

// Stops the harness, naming `what` it checked and where.
[[noreturn]] inline void fuzzCheckFailed(const char* what, const char* file = __builtin_FILE(),
                                         int line = __builtin_LINE()) {
    const char* slash = std::strrchr(file, '/');
    std::fputs("check failed: ", stderr);
    writeFuzzCheckMessage(what);
    std::fprintf(stderr, " (%s:%d)\n", slash != nullptr ? slash + 1 : file, line);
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
