// Every fuzz target's harness in one libFuzzer binary, the fuzz build's `fuzz_all`, so that they
// are compiled and linked once: each `<target>_fuzzer` is a link to it, and the name the binary
// was started by picks the harness (libFuzzer starts its own workers by that name too).
// $PLOVERMINT_FUZZ_TARGET names the harness of a binary started by another name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "harnesses.h"

namespace {

int (*chosen)(const uint8_t* data, size_t size) = nullptr;

std::string_view targetName(const char* started) {
    if (const char* named = std::getenv("PLOVERMINT_FUZZ_TARGET"); named != nullptr && *named) {
        return named;
    }
    std::string_view name = started != nullptr ? started : "";
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    constexpr std::string_view suffix = "_fuzzer";
    if (name.ends_with(suffix)) {
        name.remove_suffix(suffix.size());
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string_view name = targetName(*argc > 0 ? (*argv)[0] : nullptr);
    for (const auto& [target, harness] : kFuzzHarnesses) {
        if (name == target) {
            chosen = harness;
        }
    }
    if (chosen == nullptr) {
        std::fprintf(stderr,
                     "fuzz_all: no fuzz target \"%.*s\": start it by a link named "
                     "<target>_fuzzer, or name the target in PLOVERMINT_FUZZ_TARGET\n",
                     static_cast<int>(name.size()), name.data());
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return chosen(data, size);
}
